// The 3D scene: one instanced mesh per draw. Per vertex: position, normal, texture
// coordinates; per instance: the model matrix, a modulate colour, the part of the picture
// to show, glow (params.x) and two vectors a custom program may use.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 i_model0;
layout(location = 4) in vec4 i_model1;
layout(location = 5) in vec4 i_model2;
layout(location = 6) in vec4 i_model3;
layout(location = 7) in vec4 i_color;
layout(location = 8) in vec4 i_uv_rect;
layout(location = 9) in vec4 i_params;
layout(location = 10) in vec4 i_custom0;
layout(location = 11) in vec4 i_custom1;
uniform mat4 u_view_projection;
uniform int u_flip_v;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec2 v_local_uv;
out vec4 v_color;
out vec4 v_params;
out vec4 v_custom0;
out vec4 v_custom1;
void main() {
    mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
    vec4 world = model * vec4(a_position, 1.0);
    v_world = world.xyz;
    // The inverse transpose keeps normals right under stretching (boxes of any size).
    v_normal = transpose(inverse(mat3(model))) * a_normal;
    v_local_uv = a_uv;
    vec2 uv = i_uv_rect.xy + a_uv * i_uv_rect.zw;
    v_uv = u_flip_v == 1 ? vec2(uv.x, 1.0 - uv.y) : uv;
    v_color = i_color;
    v_params = i_params;
    v_custom0 = i_custom0;
    v_custom1 = i_custom1;
    gl_Position = u_view_projection * world;
}
