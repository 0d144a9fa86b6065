/*
 * Carries a drawn card from its pile to a hand, with a glow beneath it. frame_at is pure
 * arithmetic that gives the pose for one progress value. start adds a holder whose tween waits,
 * creates the glow and the card, applies frame_at at each step and then lands. Its callbacks share
 * one Flight and one Parts, and a null Parts::card tells the later ones that the flight was
 * skipped.
 */
#include "scenes/match/draw_flight.hpp"

#include "engine/gfx/widgets.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <cmath>
#include <memory>

namespace zatra::draw_flight {

using gfx::Color;
using gfx::Vec2;
using gfx::Widget;

namespace {

constexpr float PI = 3.14159265f;
constexpr float PILE_W = 64.f;

// The shorter way from a to b, in radians.
float shortest(float a, float b) {
    // fmod keeps the sign of b - a and stays within one turn, so a single correction is enough:
    // from 0 to 6 rad gives 6, which becomes about -0.28.
    float d = std::fmod(b - a, 2 * PI);
    if (d > PI) d -= 2 * PI;
    if (d < -PI) d += 2 * PI;
    return d;
}

}  // namespace

Frame frame_at(double t_in, Vec2 start, const Pose& to, bool own) {
    const float t = static_cast<float>(std::clamp(t_in, 0.0, 1.0));
    // Zero at both ends and 1 halfway, so the extra size, swing and glow vanish exactly at the
    // pile and at the target.
    const float swell = std::sin(PI * t);
    const Vec2 control = (start + to.center) * 0.5f + (own ? Vec2(-120, -220) : Vec2(120, 160));
    const float u = 1 - t;
    Frame f;
    f.pose.center = start * (u * u) + control * (2 * u * t) + to.center * (t * t);
    const float from_scale = PILE_W / CardView::BASE_SIZE.x;
    f.pose.scale = (from_scale + (to.scale - from_scale) * t) * (1 + 0.45f * swell);
    // The width falls from 1 at t = 0.35 to 0 at 0.5 and is back to 1 at 0.65. start swaps the
    // face at 0.5, when the card is edge-on, so the change is not seen.
    if (own && t >= 0.35f && t <= 0.65f) f.x_scale = std::fabs(std::cos(PI * (t - 0.35f) / 0.3f));
    f.pose.rotation = shortest(0, to.rotation) * t + (own ? 0.35f : -0.35f) * swell;
    f.glow_alpha = swell;
    return f;
}

void start(GameServices& services, Widget& layer, Flight flight, double delay) {
    // The holder carries the flight's tween: everything goes when the layer goes.
    auto* holder = layer.add<Widget>();
    holder->name = "draw_flight";
    holder->set_mouse_filter(gfx::MouseFilter::IGNORE);
    auto shared = std::make_shared<Flight>(std::move(flight));
    struct Parts {
        Widget* glow = nullptr;
        CardView* card = nullptr;
        bool face_up = false;
    };
    auto parts = std::make_shared<Parts>();
    GameServices* gs = &services;
    auto& tween = holder->create_tween(services.scheduler);
    tween.interval(delay);
    tween.callback([gs, holder, shared, parts] {
        // A layer that is off screen by now ends the flight here; card stays null, so the two
        // later tween steps do nothing and arrived is not called twice.
        if (!holder->ui_root()) {
            holder->queue_free();
            if (shared->arrived) shared->arrived();
            return;
        }
        auto glow = std::make_unique<gfx::TextureRect>(
            UITheme::radial_texture(UITheme::GOLD_BRIGHT.with_alpha(0.85f), UITheme::GOLD_BRIGHT.with_alpha(0)),
            gfx::Stretch::SCALE);
        glow->set_mouse_filter(gfx::MouseFilter::IGNORE);
        glow->set_size({GLOW_SIZE, GLOW_SIZE});
        glow->set_pivot({GLOW_SIZE / 2, GLOW_SIZE / 2});
        glow->set_modulate(Color(1, 1, 1, 0));
        parts->glow = holder->add_child(std::move(glow));
        auto view = std::make_unique<CardView>(*gs);
        view->setup(shared->card, true, shared->skin);
        view->name = "flying_card";
        view->set_mouse_filter(gfx::MouseFilter::IGNORE);
        view->set_size(CardView::BASE_SIZE);
        view->set_pivot(CardView::BASE_SIZE / 2.f);
        parts->card = holder->add_child(std::move(view));
        if (shared->started) shared->started();
    });
    tween
        .method<float>(
            [shared, parts](float t) {
                if (!parts->card) return;
                const Pose to = shared->target ? shared->target() : Pose{};
                const Frame f = frame_at(t, shared->start, to, shared->own);
                CardView* c = parts->card;
                // face_up makes this second setup run once, not at every step of the second half.
                if (shared->own && !parts->face_up && t >= 0.5f) {
                    parts->face_up = true;
                    c->setup(shared->card, false, shared->skin);
                }
                // The pivot is the card's middle, so taking off half the unscaled size puts that
                // middle on the pose's centre at any scale.
                c->set_position(f.pose.center - CardView::BASE_SIZE / 2.f);
                c->set_scale({f.pose.scale * f.x_scale, f.pose.scale});
                c->set_rotation(f.pose.rotation);
                const float g = 0.6f + f.pose.scale;
                parts->glow->set_position(f.pose.center - Vec2(GLOW_SIZE, GLOW_SIZE) / 2.f);
                parts->glow->set_scale({g, g});
                parts->glow->set_modulate(Color(1, 1, 1, f.glow_alpha));
            },
            0.f, 1.f, DRAW_TIME)
        .trans(Trans::SINE)
        .ease(Ease::IN_OUT);
    tween.callback([holder, shared, parts] {
        if (!parts->card) return;
        holder->queue_free();
        if (shared->arrived) shared->arrived();
    });
}

}  // namespace zatra::draw_flight
