// A piece drawn flat in the interface (skin previews): piece.glsl goes before this file.
// u_pic is the piece atlas, u_cell the piece's place in it (u0, v0, u1, v1: a mirrored
// piece has u1 < u0), u_pic_uv where the atlas lies in what is bound.
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
uniform sampler2D u_pic;
uniform vec4 u_pic_uv;
uniform vec4 u_cell;
uniform float u_outline_texels;
uniform vec4 u_tint;     // rgb tint, a: alpha
uniform vec4 u_outline;  // rgb, a: shine
uniform vec4 u_glow;
uniform vec4 u_flash;
uniform float u_time;
out vec4 frag;
void main() {
    vec2 cell_uv = mix(u_cell.xy, u_cell.zw, v_uv);
    vec2 uv = mix(u_pic_uv.xy, u_pic_uv.zw, cell_uv);
    vec2 texel = 1.0 / vec2(textureSize(u_pic, 0));
    float alpha = u_tint.a * v_color.a;
    frag = piece_shade(u_pic, uv, texel, u_outline_texels, u_tint.rgb, alpha, u_outline.rgb, u_outline.a, u_glow,
                       u_flash, v_uv, u_time);
}
