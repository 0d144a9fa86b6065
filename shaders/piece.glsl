// The look of a piece, shared by the board's piece program (piece.frag) and its 2D twin for
// skin previews (piece_preview.frag): the picture tinted, an outline around its opaque
// pixels, a sheen, a glow at its rim and a flash over everything. `uv` is the place in
// `tex` (premultiplied) of the point drawn; the picture is surrounded by transparent room
// at least `radius` texels wide. Colours straight; the result is premultiplied.
vec3 piece_unpack6(float p6) {
    float v = floor(p6 + 0.5);
    float b = floor(v / 4096.0);
    float g = floor((v - b * 4096.0) / 64.0);
    float r = v - b * 4096.0 - g * 64.0;
    return vec3(r, g, b) / 63.0;
}

vec4 piece_shade(sampler2D tex, vec2 uv, vec2 texel, float radius, vec3 tint, float alpha, vec3 outline,
                 float shine, vec4 glow, vec4 flash, vec2 local_uv, float time) {
    vec4 c = texture(tex, uv);
    // The outline: the densest neighbour on two rings of twelve directions.
    float around = 0.0;
    float inner_min = 1.0;
    for (int i = 0; i < 12; ++i) {
        float a = float(i) * 0.5235988;
        vec2 d = vec2(cos(a), sin(a)) * texel;
        around = max(around, texture(tex, uv + d * radius).a);
        around = max(around, texture(tex, uv + d * radius * 0.5).a);
        inner_min = min(inner_min, texture(tex, uv + d * 1.5).a);
    }
    float edge = smoothstep(0.05, 0.6, around);
    // Glow: the outline band turns towards the glow colour, breathing slowly, and the
    // picture's own rim lights up.
    float breathe = 0.75 + 0.25 * sin(time * 2.6);
    vec3 band = mix(outline, glow.rgb, clamp(glow.a * breathe, 0.0, 1.0));
    float rim = clamp(c.a - inner_min, 0.0, 1.0);

    vec3 body = c.rgb * tint;
    // Sheen: a soft band sweeping across now and then, plus light from above.
    float phase = fract(time * 0.18);
    float sweep = local_uv.x * 0.8 + (1.0 - local_uv.y) * 0.45;
    float band_light = 1.0 - smoothstep(0.0, 0.12, abs(sweep - (phase * 2.2 - 0.4)));
    body += vec3(1.0) * c.a * shine * (0.55 * band_light + 0.22 * (1.0 - local_uv.y));
    body += glow.rgb * glow.a * rim * 0.8 * breathe;

    float out_a = edge * (1.0 - c.a);
    vec3 rgb = body + band * out_a;
    float a = c.a + out_a;
    rgb = mix(rgb, flash.rgb * a, clamp(flash.a, 0.0, 1.0));
    return vec4(rgb, a) * alpha;
}
