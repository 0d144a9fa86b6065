// The 2D batch: every quad of every mode in one vertex format. Positions arrive in
// framebuffer pixels with the origin at the top left.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;  // premultiplied
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec4 a_box;
layout(location = 5) in vec4 a_border;  // premultiplied
layout(location = 6) in vec2 a_mode;
layout(location = 7) in vec4 a_clip;
uniform vec2 u_viewport;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
flat out vec4 v_box;
flat out vec4 v_border;
flat out vec2 v_mode;
flat out vec4 v_clip;
// The pixel position from the bottom left, as the clip rectangle is given. Not taken from
// gl_FragCoord: some drivers (Mesa 22's llvmpipe) report a stale y right after drawing to
// a framebuffer of another height.
out vec2 v_px;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_local = a_local;
    v_box = a_box;
    v_border = a_border;
    v_mode = a_mode;
    v_clip = a_clip;
    v_px = vec2(a_pos.x, u_viewport.y - a_pos.y);
    gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
