/*
 * Driven by the scheduler's frame signal: the constructor gathers the paths, then step() moves the
 * clocks, reads a few resources, advances the bar and hands over once all have been tried and the
 * bar is full. build() can run again when the language changes, so progress lives in the members
 * and fresh widgets are filled from them. leave_now() keeps the pictures, darkens the curtain and
 * then asks the navigator for the next screen.
 */
#include "scenes/loading/loading_screen.hpp"

#include "data/cards/card_catalogue.hpp"
#include "data/skins.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/storage.hpp"
#include "scenes/menu/main_menu.hpp"
#include "ui/game_services.hpp"
#include "ui/menu_background.hpp"

#include <chrono>
#include <cmath>
#include <set>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

// Row n here and row n of the English table must be the same tip, since one index serves both. A
// table with fewer than TIPS rows still compiles, but its last entries are null pointers that
// show_tip() would append to a string.
constexpr const char* TIPS_PT[LoadingScreen::TIPS] = {
    "Jogar cartas é grátis: só mover e atacar custam moedas.",
    "Em cada turno só um Tático pode mover-se e atacar.",
    "Todos os ataques resolvem-se juntos no fim do turno.",
    "O Assassino causa dano a dobrar quando ataca pelas costas.",
    "O Cavalo salta em L e o salto custa sempre 1 moeda.",
    "A Curandeira cura mais quando tem uma Ferramenta equipada.",
    "A primeira vitória do dia dá um bónus no passe de batalha.",
    "Mantém o dedo numa carta para a ver em grande.",
    "A loja tem um presente grátis por dia e três cartas novas.",
};
constexpr const char* TIPS_EN[LoadingScreen::TIPS] = {
    "Playing cards is free: only moving and attacking cost coins.",
    "Only one Tactician may move and attack each turn.",
    "All attacks resolve together at the end of the turn.",
    "The Assassin deals double damage when attacking from behind.",
    "The Cavalry jumps in an L, and the jump always costs 1 coin.",
    "The Healer heals more with a Tool equipped.",
    "The first win of the day gives a battle-pass bonus.",
    "Hold a finger on a card to see it enlarged.",
    "The shop has a free daily gift and three new cards.",
};

// The fallback keeps the label from reading a bare "v" when the version is defined as empty.
std::string app_version() {
    const std::string v = ZATRA_VERSION;
    return v.empty() ? "1.0" : v;
}

}  // namespace

const char* LoadingScreen::tip(bool english, int index) {
    // The remainder of a negative number is negative in C++, so it is shifted and reduced again:
    // -1 gives -1, then 8, then 8, the last tip. Index 9 wraps to 0.
    const int i = ((index % TIPS) + TIPS) % TIPS;
    return english ? TIPS_EN[i] : TIPS_PT[i];
}

LoadingScreen::LoadingScreen(GameServices& services, std::function<std::unique_ptr<Screen>()> next)
    : Screen("loading"), services_(services), next_(std::move(next)) {
    rebuild_on(services_.loc.language_changed);
    for (std::string& path : resource_list(services_)) resources_.emplace_back(std::move(path));
    // Only the first tip is random; step() goes on from it in table order.
    tip_ = static_cast<int>(Rng::from_entropy().randi_mod(TIPS));
    // Held by the last declared member, which is destroyed first, so the connection ends before
    // the fields step() works on.
    frame_ = services_.scheduler.frame.connect([this](double dt) { step(dt); });
}

LoadingScreen::~LoadingScreen() = default;

std::vector<std::string> LoadingScreen::resource_list(GameServices& services) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    // The set rejects repeats while the vector keeps the loading order. An empty path, as from a
    // card without art, is dropped here and does not count in the total.
    auto add = [&](const std::string& path) {
        if (!path.empty() && seen.insert(path).second) out.push_back(path);
    };
    // The programs that shade the pieces, then the pictures of the menus and the match.
    add("shaders/piece.frag");
    add("shaders/piece_preview.frag");
    add("art/ui/card_back.png");
    add("art/pieces/Cavaleiro.png");
    for (const std::string& id : CardCatalogue::ALL_CARD_NAMES)
        if (CardPtr card = services.card_manager.load_card(id)) add(card->get_art());
    // The equipped table background at full size (the match shows it); the others as the
    // thumbnails the shop shows: a full-size picture decoded is 8 MB.
    add(Skins::background_path(services.player_profile.equipped(Skins::TYPE_BACKGROUND)));
    for (const SkinInfo& s : Skins::BACKGROUNDS()) add(Skins::background_path(s.id, true));
    for (const SkinInfo& s : Skins::CARDS()) add(Skins::card_back_path(s.id));
    return out;
}

void LoadingScreen::build() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    bar_ = nullptr;
    Widget& root = page();
    root.add<MenuBackground>(theme, services_.player_profile)->fill_parent();
    root.add<ColorRect>(Color(0, 0, 0, 0.35f))->fill_parent();

    auto* center = root.add<CenterContainer>();
    center->fill_parent();
    auto* col = center->add<VBox>(26.f);
    col->set_custom_min_size({900, 0});

    // Read at the size it is shown.
    auto* icon = col->add<TextureRect>(theme.pictures.get_sized("art/ui/app_icon.png", ICON_SIZE, ICON_SIZE),
                                       Stretch::KEEP_ASPECT_CENTERED);
    icon->set_custom_min_size({ICON_SIZE, ICON_SIZE});
    icon->set_h_flags(SHRINK_CENTER);
    icon->set_pivot_centered(true);
    icon_ = icon;

    auto* title = col->add_child(theme.make_label("ZATRA", 170, T::GOLD_BRIGHT));
    title->set_outline(14, Color::hex(0x2A1A05));
    col->add_child(
        theme.make_label(loc.t("Estratégia tática por turnos", "Turn-based tactics strategy"), 36, T::TEXT_PRIMARY));
    col->add<Widget>()->set_custom_min_size({0, 40});

    auto* holder = col->add<Widget>();
    holder->set_custom_min_size({760, 56});
    holder->set_h_flags(SHRINK_CENTER);
    bar_ = holder->add<ProgressBar>(T::flat_style(T::SURFACE.with_alpha(0.9f), T::GOLD_BORDER, 3, 28),
                                    T::flat_style(T::MANA.darkened(0.1f), Color(0, 0, 0, 0), 0, 28));
    bar_->fill_parent();
    bar_->set_range(0, 1);
    // A rebuild halfway through starts the new bar at the progress already reached, not at zero.
    bar_->set_value(shown_);
    percent_ = holder->add_child(theme.make_label("0%", 30, T::TEXT_PRIMARY));
    percent_->fill_parent();
    percent_->set_v_align(VAlign::CENTER);
    percent_->set_outline(4, Color(0, 0, 0, 0.6f));

    col->add_child(theme.make_label(loc.t("A CARREGAR…", "LOADING…"), 34, T::TEXT_MUTED));
    auto* tip = col->add_child(theme.make_label("", 30, T::TEXT_PRIMARY));
    tip->set_autowrap(true);
    tip->set_custom_min_size({880, 90});
    tip_label_ = tip;
    // The tip fades in on the first build only; after a language switch the translated tip stands
    // there at once.
    show_tip(builds() == 1);

    auto* version = root.add_child(theme.make_label("v" + app_version(), 24, T::TEXT_MUTED));
    version->set_anchors(0, 1, 1, 1);
    version->set_offsets(0, -70, 0, -30);

    curtain_ = root.add<ColorRect>(Color(0, 0, 0, 1));
    curtain_->fill_parent();
    // The first build lifts the curtain from black. A rebuild gets a clear one straight away,
    // otherwise a language switch would black out the page again.
    if (builds() == 1) {
        Tween& t = curtain_->create_tween(services_.scheduler);
        curtain_->tween_alpha(t, 0, FADE_IN);
    } else {
        curtain_->color.a = 0;
        curtain_->set_modulate(Color(1, 1, 1, 0));
    }
    // A zero step fills the bar, percentage and icon scale from the current progress without
    // reading anything, because load_some() runs only for a positive dt.
    step(0);
}

void LoadingScreen::show_tip(bool fade) {
    if (!tip_label_) return;
    tip_label_->set_text(services_.loc.t("Dica: ", "Tip: ") + tip(services_.loc.is_en(), tip_));
    if (!fade) return;
    // A fade still running from the previous tip would fight the new one over the same alpha.
    tip_label_->kill_tweens();
    tip_label_->set_modulate(Color(1, 1, 1, 0));
    Tween& t = tip_label_->create_tween(services_.scheduler);
    tip_label_->tween_alpha(t, 1, TIP_FADE);
}

// Failures count as done, so a missing picture cannot hold the bar back: 30 loaded and 2 failed of
// 40 give 0.8. An empty list is complete, which also avoids dividing zero by zero.
double LoadingScreen::real_progress() const {
    if (resources_.empty()) return 1.0;
    return static_cast<double>(loaded_ + failed_) / static_cast<double>(resources_.size());
}

void LoadingScreen::load_some() {
    const auto start = std::chrono::steady_clock::now();
    auto spent_ms = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // The budget is checked between items, not inside one: a picture begun at 7.9 ms is still
    // finished, so a frame can overrun by one item.
    while (next_index_ < resources_.size() && spent_ms() < FRAME_BUDGET_MS) {
        Resource& r = resources_[next_index_++];
        const bool shader = r.path.rfind("shaders/", 0) == 0;
        // The stored int is only a non-null mark that the file could be read; leave_now() leaves
        // shader entries out of the cache.
        if (shader) {
            // Only checked here: the renderer compiles it the first time a piece is drawn.
            if (read_file(resource_path(r.path), 256u << 10)) r.value = std::make_shared<int>(0);
        } else if (TextureRef tex = services_.ui_theme.pictures.preload(r.path)) {
            // Checked and kept as the file's bytes: decoded when a screen first draws it, so
            // pictures no screen has shown yet take no room as pixels.
            r.value = tex;
        }
        r.state = r.value ? Resource::State::LOADED : Resource::State::FAILED;
        // Each item taken raises exactly one of the two counters, so together they equal
        // next_index_.
        ++(r.value ? loaded_ : failed_);
    }
    work_ms_ += spent_ms();
}

void LoadingScreen::step(double dt) {
    // Once leaving_ is set the clocks, the reading and the bar stop, which also keeps leave_now()
    // from starting twice.
    if (leaving_ || !navigator()) return;
    elapsed_ += dt;
    tip_clock_ += dt;
    if (tip_clock_ >= TIP_TIME) {
        // Subtracting keeps the remainder, so the rhythm does not drift: a clock at 2.7 goes on
        // from 0.1.
        tip_clock_ -= TIP_TIME;
        tip_ = (tip_ + 1) % TIPS;
        show_tip(true);
    }
    if (dt > 0) load_some();
    // The slower of work and time leads. With everything read after 0.55 s, the default 2.2 s
    // still holds the bar at 25 %.
    const double target = std::min(real_progress(), elapsed_ / min_time_);
    // The speed limit smooths jumps: at 60 frames a second the bar gains at most about 0.027 a
    // frame, so filling it takes at least 0.625 s.
    shown_ = std::min(target, shown_ + MAX_SPEED * dt);
    shown_ = std::max(shown_, 0.0);
    if (bar_) bar_->set_value(shown_);
    if (percent_) percent_->set_text(std::to_string(static_cast<int>(std::lround(shown_ * 100))) + "%");
    if (icon_) icon_->set_scale(Vec2(1.f + 0.03f * static_cast<float>(std::sin(3 * elapsed_))));
    // The bar's value comes from floating-point sums, so just under 1 is accepted as full.
    if (next_index_ >= resources_.size() && shown_ >= 0.999) leave_now();
}

void LoadingScreen::leave_now() {
    leaving_ = true;
    // The pictures stay for the whole run (the theme's picture cache holds them too, by path,
    // so later screens find them read already).
    for (Resource& r : resources_)
        if (r.value && r.path.rfind("shaders/", 0) != 0)
            services_.ui_theme.resource_cache.push_back(std::move(r.value));
    if (!curtain_) return;
    Tween& t = curtain_->create_tween(services_.scheduler);
    // The opening fade worked on the modulate alpha and left it at 0. This fade drives the
    // colour's own alpha, so modulate must be opaque again or the curtain would stay invisible.
    curtain_->set_modulate(Color(1, 1, 1, 1));
    curtain_->color.a = 0;
    t.method<float>([c = curtain_](float a) { c->color.a = a; }, 0.f, 1.f, FADE_OUT);
    t.callback([this] {
        // Asked for again after the fade, since the screen may have left its navigator in the
        // meantime.
        ScreenNavigator* nav = navigator();
        if (!nav) return;
        nav->show(next_ ? next_() : std::make_unique<MainMenu>(services_));
    });
}

}  // namespace zatra
