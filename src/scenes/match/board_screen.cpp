/*
 * Runs the 3D board as a screen of its own, set up from a list of text options, and measures what
 * each drawn frame costs. The constructor makes the board and applies the options; afterwards a
 * scheduler signal drives on_frame(), the view's hook drives draw_board(), and a pointer release
 * goes through the board's pick to a line of text. on_frame() leaves its time in a member for
 * draw_board(), so both halves of a frame land in one sample. Those samples feed report(), which
 * leave() prints at most once.
 */
#include "scenes/match/board_screen.hpp"

#include "data/arenas.hpp"
#include "data/cards/character_card.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/viewport.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/played_card3d.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>

namespace zatra {

using gfx::Color;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed time on a steady clock, so a change of the system time cannot disturb a figure. Time in
// which the thread was waiting counts too.
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// NORMAL leaves the switch by break, so a value outside the enum also gets a name and the function
// always returns one.
const char* mode_name(CamMode m) {
    switch (m) {
        case CamMode::BOARD: return "board";
        case CamMode::CARDS: return "cards";
        case CamMode::NORMAL: break;
    }
    return "normal";
}

// The strings are ids, with an empty tool for none. Damage comes off the spawned unit's health,
// and the last four numbers go as they are into the unit's fields in spawn_board_demo().
struct DemoPiece {
    const char* card_id;
    int player;
    Tile tile;
    const char* skin;
    int damage;
    const char* tool;
    int bonus, shackled, helm, discount;
};

// Both players' six classes: every piece skin, some hurt, some buffed, some with tools.
constexpr DemoPiece DEMO[] = {
    {"Cavaleiro", 1, {1, 1}, "classic", 0, "", 0, 0, 0, 0},
    {"Mago", 1, {3, 0}, "jade", 2, "", 0, 0, 0, 0},
    {"Cavalo", 1, {4, 2}, "gold", 0, "LaminaLeve", 2, 0, 0, 0},
    {"Curandeira", 1, {0, 0}, "frost", 0, "", 0, 0, 0, 1},
    {"Assassino", 1, {2, 3}, "obsidian", 1, "ElmoDeCouro", 0, 0, 2, 0},
    {"Arqueiro", 1, {5, 1}, "classic", 0, "", 0, 1, 0, 0},
    {"Assassino", 2, {2, 7}, "classic", 0, "", 0, 0, 0, 0},
    {"Arqueiro", 2, {4, 9}, "frost", 1, "BotasDePena", 0, 0, 0, 0},
    {"Curandeira", 2, {1, 8}, "gold", 0, "", 0, 0, 0, 0},
    {"Cavaleiro", 2, {3, 6}, "classic", 5, "", 1, 1, 0, 0},
    {"Mago", 2, {0, 9}, "obsidian", 0, "CapaDeCouro", 0, 0, 0, 0},
    {"Cavalo", 2, {5, 7}, "jade", 0, "", 0, 0, 1, 0},
};

// Takes the whole string or refuses it: "2x" stops before the end and "" has no digits, so both
// give false. For "2x" the 2 has already been written to `out`, so use `out` only after true.
bool parse_int(const std::string& s, int& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// Options are written into `o` as they are read, so after false it may hold the ones before the
// bad one and should be dropped. When an option is repeated, the last one wins.
bool parse_board_options(const std::vector<std::string>& args, BoardScreenOptions& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--demo") {
            o.demo = true;
        } else if (a == "--report") {
            o.report = true;
        } else if (a == "--arena" || a == "--view" || a == "--side") {
            if (!has_value) {
                error = a + " needs a value";
                return false;
            }
            // Stepping the loop index here keeps the value from being read as the next option.
            // "--arena --demo" therefore fails as a bad number and does not turn the demo on.
            const std::string& v = args[++i];
            if (a == "--arena") {
                if (!parse_int(v, o.arena) || o.arena < 0 || o.arena >= Arenas::count()) {
                    error = "--arena takes 0 to " + std::to_string(Arenas::count() - 1);
                    return false;
                }
            } else if (a == "--view") {
                if (v == "normal")
                    o.view = CamMode::NORMAL;
                else if (v == "board")
                    o.view = CamMode::BOARD;
                else if (v == "cards")
                    o.view = CamMode::CARDS;
                else {
                    error = "--view takes normal, board or cards";
                    return false;
                }
            } else if (!parse_int(v, o.side) || (o.side != 1 && o.side != 2)) {
                // Only --side gets this far, since the outer test admits three names and the other
                // two are handled above.
                error = "--side takes 1 or 2";
                return false;
            }
        } else {
            error = "unknown option '" + a + "' for this screen";
            return false;
        }
    }
    return true;
}

// Works in two steps: the options are parsed at once, so a mistake comes back through `error` with
// an empty opener, while services() is called only when the opener runs. The opener holds its own
// copy of the parsed options and can run more than once.
gfx::ScreenRegistry::Factory board_screen_factory(std::function<GameServices&()> services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        BoardScreenOptions o;
        if (!parse_board_options(options, o, error)) return {};
        return [services, o](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<BoardScreen>(services(), o)); };
    };
}

std::vector<Board3D::PlayedEntry> spawn_board_demo(GameServices& s, Board3D& board) {
    std::vector<Board3D::PlayedEntry> played;
    for (const DemoPiece& d : DEMO) {
        CardPtr def = s.card_manager.load_card(d.card_id);
        // Each unit gets a clone, because the same card ids appear for both players. The cast
        // gives null for a card that is not a character, and that row is then skipped.
        auto card = def ? std::dynamic_pointer_cast<CharacterCard>(def->clone()) : nullptr;
        if (!card) continue;
        UnitPtr u = s.game_manager.spawn_unit(d.player, card->shared_character(), d.tile, card);
        // A refused spawn skips the row before anything is added, so the pieces and the played
        // cards stay in step.
        if (!u) continue;
        // Keeps a hurt unit alive: 5 damage on 4 health leaves 1. These fields are set before
        // add_piece() because a piece copies them into its labels in refresh() and does not watch
        // them.
        u->current_hp = std::max(1, u->current_hp - d.damage);
        u->tool_id = d.tool;
        u->bonus_damage_next_attack = d.bonus;
        u->movement_blocked_turns = d.shackled;
        u->limited_reduction_charges = d.helm;
        u->movement_cost_discount = d.discount;
        board.add_piece(u, d.skin);
        played.push_back({d.player, card, u});
    }
    board.show_played_cards(played);
    return played;
}

BoardScreen::BoardScreen(GameServices& services, BoardScreenOptions options)
    : gfx::Screen("board"), services_(services), options_(options) {
    const auto t0 = Clock::now();
    board_ = std::make_unique<Board3D>(services_);
    // The camera mode is a static member, so this sets it for every board and it outlasts this
    // screen.
    Board3D::cam_mode = options_.view;
    board_->set_view_side(options_.side);
    board_->viewer = options_.side;
    board_->apply_arena(options_.arena);
    board_->set_plaque_visible(1, true);
    board_->set_plaque_visible(2, true);
    board_->set_end_turn_active(options_.side, true);
    if (options_.demo) {
        spawn_board_demo(services_, *board_);
        const gfx::Color move(0.49f, 0.78f, 1.0f, 0.55f), attack(1.0f, 0.42f, 0.42f, 0.65f),
            selected(0.97f, 0.87f, 0.56f, 0.6f);
        // The coordinates follow the demo table: {1, 1} holds player 1's Cavaleiro, {3, 6} holds
        // player 2's, and the three move tiles are empty there.
        board_->set_highlights({{{1, 1}, selected}, {{1, 2}, move}, {{0, 2}, move}, {{2, 2}, move}, {{3, 6}, attack}});
    }
    build_ms_ = ms_since(t0);
    // Keeps the constructor's share apart, because draw_board() later adds the first frame to
    // build_ms_.
    construct_ms_ = build_ms_;
    frame_ = services_.scheduler.frame.connect([this](double dt) { on_frame(dt); });
    rebuild_on(services_.loc.language_changed);
}

// The connected lambda holds `this`, so it must not outlive the screen.
BoardScreen::~BoardScreen() { frame_.disconnect(); }

// Runs again when the language changes. What has to survive, such as the board, the view target
// and the last pick, lives in members, and the widgets are made anew.
void BoardScreen::build() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    add_board_background(page(), theme);

    // The insets leave room for the rows around the view: the buttons end at safe_top + 120 and
    // the view starts 10 below, while the label starts 140 above the bottom edge and the view ends
    // at 150.
    auto* view = board_view_.add_view(page(), theme.safe_top() + 130, 150);
    view->before_draw = [this](gfx::Renderer& r) { draw_board(r); };
    view->on_pointer = [this](const gfx::InputEvent& e, gfx::Vec2 px) { return on_pointer(e, px); };

    auto* bar = page().add<gfx::HBox>(16.f);
    bar->set_anchors(0, 0, 1, 0);
    bar->set_offsets(20, theme.safe_top() + 10, -20, theme.safe_top() + 120);
    auto add = [&](const std::string& text, Color color, std::function<void()> fn) {
        auto b = theme.make_button(text, color, {300, 100}, 34);
        b->pressed.connect(std::move(fn));
        bar->add_child(std::move(b));
    };
    add(loc.t("VISTA", "VIEW"), UITheme::BUTTON_BLUE,
        [this] { board_->set_camera_mode(next_camera_mode(Board3D::cam_mode)); });
    add(loc.t("LADO", "SIDE"), UITheme::BUTTON_TEAL, [this] {
        // The side drawn, the viewer and the active end-turn plaque change together. 3 - side
        // gives the other player: 2 for 1 and 1 for 2.
        const int side = board_->view_side() == 1 ? 2 : 1;
        board_->set_view_side(side);
        board_->viewer = side;
        board_->set_end_turn_active(side, true);
        board_->set_end_turn_active(3 - side, false);
    });
    add("ARENA", UITheme::BUTTON_PURPLE, [this] { board_->apply_arena((board_->arena() + 1) % Arenas::count()); });

    // The last pick is shown again after a rebuild, still in the language it was described in.
    auto label = theme.make_label(last_pick_.empty() ? loc.t("Toca no tabuleiro", "Tap the board") : last_pick_, 32,
                                  UITheme::TEXT_PRIMARY);
    label->set_anchors(0, 1, 1, 1);
    label->set_offsets(20, -140, -20, -40);
    label->set_outline(6, UITheme::BOARD_FRAME);
    pick_label_ = static_cast<gfx::Label*>(page().add_child(std::move(label)));
}

void BoardScreen::leave() {
    if (options_.report) report();
    // Clearing the flag keeps a second leave() from printing the figures again.
    options_.report = false;
}

// An empty string means no complaint. The camera is checked only once the view is at least 4 by 4,
// so a screen without a layout does not fail.
std::string BoardScreen::self_check() const {
    const Board3D& b = *board_;
    const gfx::Vec2 v = b.view_size();
    if (v.x >= 4 && v.y >= 4 && !b.camera().valid()) return "board camera is not usable";
    if (b.shake_strength() > 1.2f) return "board shake above its cap";
    return {};
}

void BoardScreen::on_frame(double dt) {
    const auto t0 = Clock::now();
    board_->update(dt);
    // Holds the latest update only. If two updates run before a draw, the first is in no sample.
    update_ms_ = ms_since(t0);
}

void BoardScreen::draw_board(gfx::Renderer& r) {
    const auto t0 = Clock::now();
    // A frame without a target adds no sample, so the three sample vectors keep the same length,
    // which report() relies on.
    if (!board_view_.draw(r, *board_)) return;
    const BoardFrameStats& s = board_->frame_stats();
    // Own work: the update and the draw list, without the GL driver and the card faces
    // (drawn only when a face changes, counted in the first frame's build time).
    const double total = update_ms_ + ms_since(t0);
    board_ms_.push_back(update_ms_ + s.build_ms);
    total_ms_.push_back(total);
    draw_calls_.push_back(s.scene.draw_calls);
    texture_bytes_ = s.scene.texture_bytes;
    target_bytes_ = s.target_bytes;
    // The size is 1 only just after the first push, so exactly one frame is added to the build
    // time.
    if (board_ms_.size() == 1) build_ms_ += total;
}

bool BoardScreen::on_pointer(const gfx::InputEvent& e, gfx::Vec2 px) {
    // Only a release picks. A press is merely answered with true, and other events get false.
    if (e.type != gfx::EventType::RELEASE) return e.type == gfx::EventType::PRESS;
    last_pick_ = describe(board_->pick(px));
    // There is no label before the first build(), but the pick is stored either way and build()
    // shows it.
    if (pick_label_) pick_label_->set_text(last_pick_);
    return true;
}

std::string BoardScreen::describe(const HitRecord& hit) const {
    const Loc& loc = services_.loc;
    char buf[160];
    switch (hit.kind) {
        case HitRecord::Kind::NONE: return loc.t("Nada", "Nothing");
        case HitRecord::Kind::TILE: return loc.t("Casa ", "Tile ") + hit.tile.name();
        case HitRecord::Kind::END_TURN:
            return loc.t("Placa do jogador ", "Plaque of player ") + std::to_string(hit.player);
        case HitRecord::Kind::PLAYED_CARD:
            return loc.t("Carta ", "Card ") + (hit.card ? hit.card->get_display_name(loc) : std::string("?"));
        case HitRecord::Kind::UNIT: break;
    }
    // The temporary strings last until the call ends, so their c_str() pointers hold. Text beyond
    // the buffer is cut off.
    std::snprintf(buf, sizeof buf, "%s %s", hit.unit ? hit.unit->display_name(loc).c_str() : "?",
                  hit.tile.name().c_str());
    std::string out = buf;
    if (hit.height_frac) {
        std::snprintf(buf, sizeof buf, "  h %.2f", *hit.height_frac);
        out += buf;
    }
    if (hit.ground) out += loc.t("  chão ", "  ground ") + hit.ground->tile.name();
    return out;
}

void BoardScreen::report() const {
    // Works on copies, because sorting would lose the order of the frames.
    std::vector<double> ms = board_ms_;
    std::vector<int> calls = draw_calls_;
    // One test covers all three vectors, which grow together. The means, the percentiles and the
    // maximum below need at least one sample.
    if (ms.empty()) {
        std::fprintf(stderr, "board: no frame drawn\n");
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    // The index is 95 percent of the count, rounded down: 200 frames give index 190, the 191st
    // smallest, and a single frame gives index 0.
    const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    std::vector<double> all = total_ms_;
    std::sort(all.begin(), all.end());
    const double all_p95 = all[std::min(all.size() - 1, all.size() * 95 / 100)];
    const int max_calls = *std::max_element(calls.begin(), calls.end());
    // Starting from 0.0 sums as double, so the mean keeps its fraction: 3 and 4 calls give 3.5.
    const double mean_calls = std::accumulate(calls.begin(), calls.end(), 0.0) / static_cast<double>(calls.size());
    int particles = board_->frame_stats().scene.particles;
    std::fprintf(stderr,
                 "board: %zu frames, view %s side %d, %zu pieces, %zu played cards, %d particles; build %.1f ms "
                 "(%.1f ms before the first frame); own cpu ms mean %.3f p95 %.3f (with the GL driver p95 %.3f); 3D "
                 "draw calls mean "
                 "%.1f max %d; texture "
                 "memory: pictures %.2f MB, targets %.2f MB\n",
                 ms.size(), mode_name(board_->effective_cam_mode()), board_->view_side(), board_->piece_count(),
                 board_->played_count(), particles, build_ms_, construct_ms_, mean, p95, all_p95, mean_calls, max_calls,
                 texture_bytes_ / 1048576.0, target_bytes_ / 1048576.0);
}

}  // namespace zatra
