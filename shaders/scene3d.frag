// The standard 3D material: albedo times the modulate colour and the picture, lit by the
// ambient light and one directional light (Lambert diffuse and a Blinn-Phong highlight
// whose sharpness follows roughness and whose colour follows metallic), plus emission.
// Output is premultiplied, like everything the 2D layer draws.
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_local_uv;
in vec4 v_color;
in vec4 v_params;
in vec4 v_custom0;
in vec4 v_custom1;
uniform vec4 u_albedo;           // straight alpha
uniform vec3 u_emission_color;
uniform float u_emission_energy; // the node's glow (v_params.x) adds to it
uniform float u_metallic;
uniform float u_roughness;
uniform int u_unlit;
uniform int u_tex_mode;          // 0: none, 1: premultiplied picture, 2: coverage in red (glyph atlas)
uniform int u_opaque;
uniform sampler2D u_tex;
uniform vec3 u_ambient;
uniform vec3 u_light_direction;
uniform vec3 u_light_color;
uniform vec3 u_camera_position;
out vec4 frag;

vec3 shade(vec3 albedo, float alpha) {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -u_light_direction;
    float ndl = max(dot(n, l), 0.0);
    vec3 v = normalize(u_camera_position - v_world);
    vec3 h = normalize(l + v);
    float smooth_ = 1.0 - clamp(u_roughness, 0.0, 1.0);
    float shininess = exp2(10.0 * smooth_ + 1.0);
    float highlight = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.1327 * smooth_ * smooth_;
    vec3 specular = mix(vec3(0.04) * alpha, albedo, u_metallic);
    // No reflections of surroundings here, so metals keep part of their diffuse colour.
    vec3 diffuse = albedo * (1.0 - 0.6 * u_metallic);
    return diffuse * (u_ambient + u_light_color * ndl) + specular * u_light_color * highlight * ndl;
}

void main() {
    vec4 c = u_albedo * v_color;
    c.rgb *= c.a;
    if (u_tex_mode == 1)
        c *= texture(u_tex, v_uv);
    else if (u_tex_mode == 2)
        c *= texture(u_tex, v_uv).r;
    if (u_opaque == 1) {
        if (c.a < 0.5) discard;
        c = vec4(c.rgb / c.a, 1.0);
    } else if (c.a <= 0.002 && u_emission_energy + v_params.x <= 0.0) {
        discard;
    }
    vec3 rgb = u_unlit == 1 ? c.rgb : shade(c.rgb, c.a);
    rgb += u_emission_color * max(u_emission_energy + v_params.x, 0.0) * c.a;
    frag = vec4(rgb, c.a);
}
