// The board's piece program: piece.glsl goes before this file. Per instance: tint in the
// modulate colour, custom0 = outline colour and shine, custom1 = flash colour (packed),
// flash strength, glow colour (packed), glow strength; uv_rect is the piece's place in the
// atlas (a negative width mirrors it).
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_local_uv;
in vec4 v_color;
in vec4 v_params;
in vec4 v_custom0;
in vec4 v_custom1;
uniform sampler2D u_tex;
uniform float u_time;
uniform float u_outline_texels;
out vec4 frag;
void main() {
    vec2 texel = 1.0 / vec2(textureSize(u_tex, 0));
    vec4 flash = vec4(piece_unpack6(v_custom1.x), v_custom1.y);
    vec4 glow = vec4(piece_unpack6(v_custom1.z), v_custom1.w);
    vec4 c = piece_shade(u_tex, v_uv, texel, u_outline_texels, v_color.rgb, v_color.a, v_custom0.rgb, v_custom0.w,
                         glow, flash, v_local_uv, u_time);
    if (c.a <= 0.003) discard;
    frag = c;
}
