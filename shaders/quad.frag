// The 2D batch's modes: 0 picture, 1 glyph, 2 rounded box with border and anti-aliased
// edge, 3 soft shadow, 4 radial gradient. Colours and pictures are premultiplied by alpha
// and blended with ONE, ONE_MINUS_SRC_ALPHA.
// PICTURE_SLOTS (set by the renderer) pictures are bound to u_tex[0..PICTURE_SLOTS).
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
flat in vec4 v_box;
flat in vec4 v_border;
flat in vec2 v_mode;
flat in vec4 v_clip;
in vec2 v_px;
uniform sampler2D u_tex[PICTURE_SLOTS];
uniform sampler2D u_atlas;
out vec4 frag;
// GLSL ES 3.0 indexes samplers only by constants, hence the branches. The slot is flat
// and a 2x2 pixel block never mixes primitives, so every block takes one branch and the
// mipmap level stays right (explicit gradients are several times slower in software GL).
vec4 picture(int s, vec2 uv) {
    if (s < 8) {
        if (s < 4) {
            if (s < 2) {
                if (s == 0) return texture(u_tex[0], uv);
                return texture(u_tex[1], uv);
            }
            if (s == 2) return texture(u_tex[2], uv);
            return texture(u_tex[3], uv);
        }
        if (s < 6) {
            if (s == 4) return texture(u_tex[4], uv);
            return texture(u_tex[5], uv);
        }
        if (s == 6) return texture(u_tex[6], uv);
        return texture(u_tex[7], uv);
    }
#if PICTURE_SLOTS > 8
    if (s < 12) {
        if (s < 10) {
            if (s == 8) return texture(u_tex[8], uv);
            return texture(u_tex[9], uv);
        }
        if (s == 10) return texture(u_tex[10], uv);
        return texture(u_tex[11], uv);
    }
    if (s < 14) {
        if (s == 12) return texture(u_tex[12], uv);
        return texture(u_tex[13], uv);
    }
    return texture(u_tex[14], uv);
#else
    return vec4(0.0);
#endif
}
float rounded_box(vec2 p, vec2 half_size, float r) {
    vec2 q = abs(p) - half_size + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    if (v_px.x < v_clip.x || v_px.y < v_clip.y || v_px.x > v_clip.z || v_px.y > v_clip.w) discard;
    int mode = int(v_mode.x + 0.5);
    if (mode == 0) {
        frag = picture(int(v_mode.y + 0.5), v_uv) * v_color;
    } else if (mode == 1) {
        frag = v_color * texture(u_atlas, v_uv).r;
    } else if (mode == 2) {
        float d = rounded_box(v_local, v_box.xy, v_box.z);
        float aa = v_mode.y > 0.0 ? max(fwidth(d), 1e-4) : 1e-4;
        float outer = clamp(0.5 - d / aa, 0.0, 1.0);
        vec4 c = v_color;
        if (v_box.w > 0.0) {
            // The border fills the ring; the fill covers the inner shape, over the border.
            float di = rounded_box(v_local, v_box.xy - vec2(v_box.w), max(v_box.z - v_box.w, 0.0));
            float inside = clamp(0.5 - di / aa, 0.0, 1.0);
            vec4 fill = v_color * inside;
            c = fill + v_border * (1.0 - inside) * (1.0 - fill.a);
        }
        frag = c * outer;
    } else if (mode == 3) {
        float d = rounded_box(v_local, v_box.xy, v_box.z);
        float s = max(v_mode.y, 1e-3);
        float t = clamp(1.0 - d / s, 0.0, 1.0);
        frag = v_color * (t * t);
    } else {
        float t = clamp(length(v_local / max(v_box.xy, vec2(1e-3))), 0.0, 1.0);
        frag = mix(v_color, v_border, t);
    }
}
