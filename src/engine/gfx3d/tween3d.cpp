/*
 * Builds tweens for vectors, colours and rotations on top of a 2D tween that only interpolates
 * numbers. Each of these runs a number from 0 to 1 and mixes the start value with the target by
 * that progress, while glow, a plain float, goes to the 2D tween directly. The node helpers only
 * supply a getter and a setter.
 */
#include "engine/gfx3d/tween3d.hpp"

#include <memory>

namespace zatra::gfx3d {

namespace {
// The 2D tween interpolates numbers; a track of progress 0..1 whose start hook captures
// the property's value carries any type with the same timing, easing and delay.
template <class T, class Mix>
gfx::Tweener progress_track(gfx::Tween& t, std::function<T()> get, std::function<void(T)> set, T to, double duration,
                            Mix mix) {
    // Shared because the start hook writes the value and the separate setter closure reads it
    // later; both must see the same one.
    auto from = std::make_shared<T>();
    // At a progress of exactly 1 the target itself is written, so no rounding from the mix remains
    // in the final value.
    return t.property<double>(
        [get, from] {
            *from = get();
            return 0.0;
        },
        [set, from, to, mix](double k) { set(k == 1.0 ? to : mix(*from, to, static_cast<float>(k))); }, 1.0, duration);
}
// Not clamped, so an overshooting curve passes the target: from 0 to 10, a progress of 1.1 gives
// 11.
Vec3 mix3(Vec3 a, Vec3 b, float k) { return a + (b - a) * k; }
}  // namespace

gfx::Tweener tween_vec3(gfx::Tween& t, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                        double duration) {
    return progress_track<Vec3>(t, std::move(get), std::move(set), to, duration, mix3);
}

gfx::Tweener tween_color(gfx::Tween& t, std::function<Color()> get, std::function<void(Color)> set, Color to,
                         double duration) {
    return progress_track<Color>(t, std::move(get), std::move(set), to, duration,
                                 [](Color a, Color b, float k) { return Color::lerp(a, b, k); });
}

// The closures hold the node by reference, here and in the helpers below, so the node must outlive
// the tween.
gfx::Tweener tween_position(gfx::Tween& t, Node& n, Vec3 to, double duration) {
    return tween_vec3(
        t, [&n] { return n.position; }, [&n](Vec3 v) { n.position = v; }, to, duration);
}

gfx::Tweener tween_scale(gfx::Tween& t, Node& n, Vec3 to, double duration) {
    return tween_vec3(
        t, [&n] { return n.scale; }, [&n](Vec3 v) { n.scale = v; }, to, duration);
}

gfx::Tweener tween_rotation(gfx::Tween& t, Node& n, Quat to, double duration) {
    return progress_track<Quat>(
        t, [&n] { return n.rotation; }, [&n](Quat q) { n.rotation = q; }, to, duration,
        [](Quat a, Quat b, float k) {
            // Overshooting curves run past 1; slerp extrapolates them.
            if (glm::dot(a, b) < 0) b = -b;
            // Opposite signs describe the same rotation, so the flip changes only the path taken.
            // Normalising keeps the unit length a rotation needs.
            return glm::normalize(glm::slerp(a, b, k));
        });
}

gfx::Tweener tween_modulate(gfx::Tween& t, Node& n, Color to, double duration) {
    return tween_color(
        t, [&n] { return n.modulate; }, [&n](Color c) { n.modulate = c; }, to, duration);
}

gfx::Tweener tween_glow(gfx::Tween& t, Node& n, float to, double duration) {
    return t.property<float>([&n] { return n.glow; }, [&n](float g) { n.glow = g; }, to, duration);
}

}  // namespace zatra::gfx3d
