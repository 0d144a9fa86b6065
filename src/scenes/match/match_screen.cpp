/*
 * Runs a live match on screen: it turns command-line options into a match, starts it after an
 * intro or once an online session is ready, and turns taps and drags into plays, moves and
 * attacks. The constructor subscribes to the rules' events before build() creates the widgets, so
 * handlers that can fire early test hud_ first. Input goes from tap_board() or play_card() to
 * online_, which returns an empty text or a refusal to show. Results come back as GameManager
 * events that refresh controls, highlights and hints. What the viewer has chosen lives in
 * selected_, selected_card_, pending_attack_ and pending_wall_, and viewer_can_act() gates acting
 * on it.
 */
#include "scenes/match/match_screen.hpp"

#include "data/arenas.hpp"
#include "data/cards/card_catalogue.hpp"
#include "engine/cpu_clock.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/viewport.hpp"
#include "rules/hard_ai.hpp"
#include "rules/movement_system.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/game_over_panel.hpp"
#include "scenes/match/match_events_view.hpp"
#include "scenes/match/match_hud.hpp"
#include "scenes/match/played_card3d.hpp"
#include "scenes/replay/replay_screen.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <random>

namespace zatra {

using gfx::Color;

namespace {

constexpr Color COLOR_MOVE{0.49f, 0.78f, 1.0f, 0.55f};
// Marks what the rules allow but the viewer's coins don't cover, for attacks as well as moves, so
// such a tile is greyed instead of left dark.
constexpr Color COLOR_MOVE_EXPENSIVE{0.55f, 0.58f, 0.65f, 0.4f};
constexpr Color COLOR_ATTACK{1.0f, 0.42f, 0.42f, 0.65f};
constexpr Color COLOR_HEAL{0.39f, 0.9f, 0.6f, 0.65f};
constexpr Color COLOR_SELECTED{0.97f, 0.87f, 0.56f, 0.6f};
constexpr Color COLOR_CARD_TARGET{0.97f, 0.87f, 0.56f, 0.5f};
// Nearly the same red as COLOR_PENDING but much fainter: an attack already queued stays in the
// background, while the one awaiting confirmation stands out.
constexpr Color COLOR_QUEUED{1.0f, 0.25f, 0.25f, 0.35f};
constexpr Color COLOR_HOVER{1.0f, 1.0f, 1.0f, 0.65f};
constexpr Color COLOR_PENDING{1.0f, 0.2f, 0.2f, 0.85f};

// The whole text must be the number. "42" passes; "42x" stops early at the x, "" and "+5" have no
// number from_chars accepts, and a value too large for long long reports a range error, so all of
// these return false.
bool parse_ll(const std::string& s, long long& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// Reads options left to right and writes each into `o` at once, so a repeated option keeps its
// last value and a failed parse leaves `o` partly filled. `error` must come in empty: the online
// branch takes any text in it as a malformed option.
bool parse_match_options(const std::vector<std::string>& args, MatchScreenOptions& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--watch") {
            o.watch = true;
            continue;
        }
        if (a == "--report") {
            o.report = true;
            continue;
        }
        // A true return covers both outcomes, a well-formed online option and a malformed one, and
        // only `error` tells them apart. The parser moves `i` itself when it takes a value.
        if (parse_online_option(args, i, o.online, error)) {
            if (!error.empty()) return false;
            continue;
        }
        if (a == "--deck" || a == "--rival-deck") {
            if (!parse_deck_option(args, i, a == "--deck" ? o.deck : o.rival_deck, error)) return false;
            continue;
        }
        // Names are checked before the value is looked for, so a mistyped last argument is
        // reported as unknown and not as lacking a value.
        if (a != "--vs" && a != "--seed" && a != "--ai" && a != "--speed") {
            error = "unknown option '" + a + "' for this screen";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        // Moves `i` onto the value so the loop doesn't read it as an option. `a` still refers to
        // the option's name, which the branches below compare.
        const std::string& v = args[++i];
        if (a == "--vs") {
            if (v != "ai" && v != "local") {
                error = "--vs takes ai or local";
                return false;
            }
            o.vs_ai = v == "ai";
        } else if (a == "--ai") {
            if (v != "normal" && v != "hard") {
                error = "--ai takes normal or hard";
                return false;
            }
            o.hard = v == "hard";
        } else if (a == "--seed") {
            if (!parse_ll(v, o.seed) || o.seed < 0) {
                error = "--seed takes a whole number from 0";
                return false;
            }
        } else {
            char* end = nullptr;
            const double x = std::strtod(v.c_str(), &end);
            // An empty text has to be tested apart, because strtod then stops at its start, which
            // is also its end. The range test is written as a negation so that "nan" fails too:
            // every comparison with NaN is false.
            if (v.empty() || end != v.c_str() + v.size() || !(x >= 0.25 && x <= 8)) {
                error = "--speed takes a number from 0.25 to 8";
                return false;
            }
            o.speed = x;
        }
    }
    return true;
}

// Works in two stages: options are parsed when the factory is called, and the screen is built only
// when the returned opener runs. The opener keeps its own copy of the options and asks for the
// services again at that moment. An empty opener means failure, with the reason in `error`.
gfx::ScreenRegistry::Factory match_screen_factory(std::function<GameServices&()> services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        MatchScreenOptions o;
        if (!parse_match_options(options, o, error)) return {};
        // Only the session mode needs a match that is already running; hosting, joining and
        // queueing open their session later, from build().
        if (o.online.mode == MatchOnlineOptions::Mode::SESSION && !services().net.in_match) {
            error = "--online needs a running online match";
            return {};
        }
        return [services, o](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<MatchScreen>(services(), o)); };
    };
}

// ---------------------------------------------------------------- life

MatchScreen::MatchScreen(GameServices& services, MatchScreenOptions options)
    : gfx::Screen("match"), services_(services), options_(options) {
    board_ = std::make_unique<Board3D>(services_);
    events_ = std::make_unique<MatchEventsView>(services_, *board_);
    board_->viewer = viewer_;
    board_->set_view_side(viewer_);
    board_->apply_arena(Arenas::index_for(services_.player_profile.trophies()));
    board_->set_plaque_visible(viewer_, !options_.watch);

    GameManager& gm = services_.game_manager;
    // These handlers capture `this`, so their connections are kept in connections_, which the
    // destructor clears before it takes anything apart.
    connections_ += gm.turn_started.connect([this](int p) { on_turn_started(p); });
    // The rewards are stored before on_game_over() because the end panel reads them later, when
    // its timer fires.
    connections_ += gm.game_over.connect([this](int winner, const OrderedJson& rewards) {
        rewards_ = rewards;
        on_game_over(winner);
    });
    connections_ += gm.card_played.connect([this](int p, CardPtr c) { on_card_played(p, c); });
    connections_ += gm.changed.connect([this] {
        update_controls();
        update_highlights();
        update_info();
    });
    connections_ += gm.attack_queued.connect([this](UnitPtr, UnitPtr) { update_highlights(); });
    // Lets go of a chosen piece as it dies, so that highlights and later taps don't work from a
    // dead unit.
    connections_ += gm.unit_died.connect([this](UnitPtr u) {
        if (u && selected_ == u) selected_.reset();
    });
    connections_ += gm.cards_revealed.connect([this](int player, std::vector<CardPtr> cards) {
        if (!hud_ || player != viewer_) return;
        // Watching, the window shows what the player would see and closes by itself.
        if (options_.watch)
            hud_->show_reveal(cards, services_.loc.t("PREVISÃO", "FORESIGHT"), 2.5);
        else if (services_.game_manager.is_human(player))
            hud_->show_reveal(cards, services_.loc.t("PREVISÃO", "FORESIGHT"));
    });
    connections_ += board_->camera_view_changed.connect([this](CamMode) {
        if (hud_) hud_->set_camera_label(camera_label());
    });
    frame_ = services_.scheduler.frame.connect([this](double dt) { on_frame(dt); });
    rebuild_on(services_.loc.language_changed);
    setup_online();
}

MatchScreen::~MatchScreen() {
    // The frame and event connections go first, so nothing that the teardown below sets off can
    // call back into a screen that is half destroyed.
    frame_.disconnect();
    connections_.clear();
    GameManager& gm = services_.game_manager;
    // The rules outlive this screen, so a match it started and left unfinished is abandoned here.
    // A finished match, or rules already back at the menu, are left alone.
    if (started_ && gm.state() != GameManager::State::GAME_OVER && gm.state() != GameManager::State::MENU) gm.abandon();
    drop_hard_ai();
    services_.ai_controller.drive_default();
    // Gone without its leave button (the window closed): the other device is told.
    if (online_ && !online_->ended()) online_->leave();
    // The events view reaches into the board's scene: it goes first.
    events_.reset();
}

// Sets up the shared GameManager and AI, then starts the rules. started_ makes a second call
// harmless and also tells the destructor that there is a match to abandon.
void MatchScreen::start_match() {
    if (started_) return;
    started_ = true;
    if (online_->online()) return start_online_match();
    GameManager& gm = services_.game_manager;
    AIController& ai = services_.ai_controller;
    // A seed of 0 or more makes the set-up repeatable; a negative one draws from the system.
    // Decks, match seed and AI seeds all come from this one generator in a fixed order, so adding,
    // removing or moving a draw changes what a given --seed produces.
    Rng rng(options_.seed >= 0 ? static_cast<std::uint64_t>(options_.seed) : std::random_device{}());
    MatchStart start;
    // Slot 0 is player 1 and slot 1 the rival. The first list stays empty unless the match is
    // watched, and the deck options are applied afterwards so that they can replace either one.
    start.decks = {std::vector<std::string>{}, CardCatalogue::random_deck(&rng)};
    if (options_.watch) start.decks[0] = CardCatalogue::random_deck(&rng);
    apply_deck_options(start);
    start.seed = rng.next_u32();
    ai.seed((static_cast<std::uint64_t>(rng.next_u32()) << 32) | rng.next_u32());
    // GameManager is shared between screens, so mode, speed and timer flags are all set again
    // here; a value left by an earlier match would otherwise carry over.
    gm.online = false;
    // A watched match is two computers on one device: it pays nothing.
    gm.vs_ai = options_.watch ? false : options_.vs_ai;
    // A duration factor, hence the inverse: --speed 2 gives 0.5, half the animation time, and
    // --speed 0.25 gives 4.
    gm.anim_speed = 1.0 / options_.speed;
    gm.timer_enabled = true;
    gm.timer_paused = false;
    if (options_.watch)
        ai.drive_players(true, true);
    else
        ai.drive_default();
    // Tests gm.vs_ai and not the option, so a watched match, where it was just set to false, never
    // gets the hard AI even with --ai hard. The seed is drawn only when that AI is used.
    if (options_.hard && gm.vs_ai) attach_hard_ai((static_cast<std::uint64_t>(rng.next_u32()) << 32) | rng.next_u32());
    gm.start_game(start);
    // The constructor chose an arena from the profile's trophies to have something to show; the
    // started match now decides. Hazards and played cards are redrawn after it to match the new
    // state.
    board_->apply_arena(gm.arena_index());
    events_->refresh_hazards();
    board_->refresh_played_cards();
    if (hud_) hud_->refresh();
    update_controls();
}

// Builds the page and wires its widgets. It runs again when the language changes, possibly in
// mid-match, so the end of it looks at intro_shown_ and over_ to restore the current stage instead
// of starting over.
void MatchScreen::build() {
    UITheme& theme = services_.ui_theme;
    const float safe = theme.safe_top();
    add_board_background(page(), theme);

    auto* view = board_view_.add_view(page(), safe + MatchHud::BOARD_TOP, MatchHud::BOTTOM_H - 6);
    view->before_draw = [this](gfx::Renderer& r) { draw_board(r); };
    view->on_pointer = [this](const gfx::InputEvent& e, gfx::Vec2 px) { return on_pointer(e, px); };
    view_ = view;

    auto hud = std::make_unique<MatchHud>(services_, options_.watch);
    hud->viewer = viewer_;
    hud->set_anchors(0, 0, 1, 1);
    hud->set_offsets(0, safe, 0, 0);
    // The page takes ownership and hud_ is only a borrowed pointer, replaced by each rebuild.
    // game_over_ below works the same way.
    hud_ = page().add_child(std::move(hud));
    // The camera mode is static in Board3D, so it is shared and outlasts this screen. The controls
    // are updated too because the HUD's end-turn button depends on the view.
    hud_->camera_mode_pressed.connect([this] {
        board_->set_camera_mode(next_camera_mode(Board3D::cam_mode));
        hud_->set_camera_label(camera_label());
        update_controls();
    });
    hud_->end_turn_pressed.connect([this] { end_turn(); });
    hud_->undo_pressed.connect([this] { undo(); });
    hud_->leave_confirmed.connect([this] { leave_match(); });
    hud_->attack_confirmed.connect([this] { confirm_attack(); });
    hud_->play_selected_pressed.connect([this] { play_selected(); });
    hud_->cancel_selection_pressed.connect([this] { cancel_selected_card(); });
    hud_->hand_card_tapped.connect([this](CardPtr card) {
        // Watching, a tap on a card only shows it large (another tap anywhere closes it).
        if (options_.watch) {
            if (hud_->tooltip_open())
                hud_->hide_tooltip();
            else
                hud_->show_tooltip(card);
            return;
        }
        // A second tap on the chosen card puts it back. This comes before play_card(), which would
        // simply choose it again.
        if (card && card == selected_card_) return cancel_selected_card();
        play_card(card, std::nullopt);
    });
    hud_->hand_card_drag_started.connect([this](CardPtr card) { drag_card_started(card); });
    hud_->hand_card_drag_moved.connect([this](CardPtr, gfx::Vec2 pos) { drag_card_moved(pos); });
    hud_->hand_card_drag_cancelled.connect([this](CardPtr) { drag_card_ended(); });
    hud_->hand_card_drag_released.connect([this](CardPtr card, gfx::Vec2 pos) {
        drag_card_ended();
        // Dropped on the board: played there; anywhere else it went back to the hand.
        const gfx::Rect r = view_->canvas_rect();
        // The width test also protects the division below, as a view not laid out yet has no size.
        if (!r.contains(pos) || view_->size().x <= 0) return;
        // Converts canvas units into the board's render pixels. With a view 400 wide and a board
        // rendered 800 wide, k is 2, so a drop 100 right and 50 down from the view's corner
        // becomes pixel (200, 100).
        const float k = board_->view_size().x / view_->size().x;
        play_card(card, gfx3d::Vec2((pos - r.pos) * k));
    });
    hud_->set_camera_label(camera_label());
    auto panel = std::make_unique<GameOverPanel>(services_);
    panel->set_anchors(0, 0, 1, 1);
    game_over_ = page().add_child(std::move(panel));
    game_over_->play_again_pressed.connect([this] {
        // The new screen takes the same options, so a match started with a fixed --seed draws the
        // same decks and seeds again.
        if (gfx::ScreenNavigator* nav = navigator()) nav->show(std::make_unique<MatchScreen>(services_, options_));
    });
    game_over_->back_to_menu_pressed.connect([this] { leave_match(); });
    game_over_->watch_replay_pressed.connect([this] {
        // The match just kept takes the screen again as its replay.
        const std::filesystem::path file = services_.match_recorder.last_file();
        if (gfx::ScreenNavigator* nav = navigator(); nav && !file.empty()) open_replay_screen(*nav, services_, file);
    });
    hud_->layout_now();
    hud_->refresh();

    online_->attach(page(), [this] { leave_match(); });
    // Three cases: an online match starts at once or opens its session, an offline one starts
    // after the intro, and a rebuild after the end brings the result back. A rebuild in mid-match
    // matches none of them and leaves the match running.
    if (online_->online() && !intro_shown_) {
        // Online the match runs from the start: the other device does not wait for an intro.
        if (online_->ready()) {
            show_intro();
            start_match();
        } else {
            show_pending_labels(true);
            online_->open_session();
        }
    } else if (!intro_shown_) {
        show_intro();
        // The match begins as the intro ends.
        start_timer_.start(services_.scheduler, 2.0, [this] { start_match(); });
    } else if (over_) {
        on_game_over(winner_);
    }
    update_controls();
}

void MatchScreen::show_intro() {
    intro_shown_ = true;
    // Players are numbered 1 and 2, so 3 minus one gives the other.
    const int opponent = 3 - viewer_;
    hud_->show_versus(hud_->player_title(opponent), UITheme::player_color(opponent), hud_->player_title(viewer_),
                      UITheme::player_color(viewer_),
                      Arenas::display_name(Arenas::index_for(services_.player_profile.trophies()), services_.loc));
}

// Clearing the flag keeps the report from being printed twice if the screen is left more than
// once.
void MatchScreen::leave() {
    if (options_.report) report();
    options_.report = false;
}

// Returns an empty text when all is well, otherwise the first problem found. Views under 4 pixels
// a side are skipped, since a camera can't be expected to be usable before layout. Pieces are
// checked only once the match has started.
std::string MatchScreen::self_check() const {
    const gfx::Vec2 v = board_->view_size();
    if (v.x >= 4 && v.y >= 4 && !board_->camera().valid()) return "board camera is not usable";
    if (board_->shake_strength() > 1.2f) return "board shake above its cap";
    // Every piece stands for a living unit of the match.
    for (const UnitPtr& u : services_.game_manager.all_units())
        if (u && !u->is_dead() && started_ && !board_->get_piece(*u)) return "a unit without its piece";
    return {};
}

std::string MatchScreen::camera_label() const { return camera_mode_label(Board3D::cam_mode, services_.loc); }

// ---------------------------------------------------------------- frame

void MatchScreen::on_frame(double dt) {
    // Measures the thread's processor time, not wall time, so waiting doesn't count. draw_board()
    // adds the draw list's build time to this figure to make one sample.
    const double t0 = thread_cpu_ms();
    board_->update(dt);
    if (hud_) hud_->update_timer();
    sync_play_bar();
    frame_own_ms_ = thread_cpu_ms() - t0;
}

void MatchScreen::draw_board(gfx::Renderer& r) {
    // When nothing was drawn no sample is taken, so the report counts only frames that reached the
    // screen. own_ms_ and draw_calls_ always grow together.
    if (!board_view_.draw(r, *board_)) return;
    highlight_probe_frame();
    const BoardFrameStats& s = board_->frame_stats();
    // The 3D backend draws on the same context: its calls and driver time join the frame's.
    r.add_external(s.scene.draw_calls, s.driver_ms);
    own_ms_.push_back(frame_own_ms_ + s.build_ms);
    draw_calls_.push_back(s.scene.draw_calls);
}

void MatchScreen::report() const {
    // This early return also covers draw_calls_, which has the same length; without it the maximum
    // below would be read from an empty list.
    if (own_ms_.empty()) {
        std::fprintf(stderr, "match: no frame drawn\n");
        return;
    }
    std::vector<double> ms = own_ms_;
    std::sort(ms.begin(), ms.end());
    // Picks a value from the sorted samples by rank: with 200 frames, 0.95 gives index 190. The
    // minimum keeps the index inside the list.
    auto pct = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    const int max_calls = *std::max_element(draw_calls_.begin(), draw_calls_.end());
    std::fprintf(stderr,
                 "match: %zu frames, board and HUD update plus 3D draw list ms p50 %.3f p95 %.3f max %.3f; 3D draw "
                 "calls max %d; %zu pieces, %zu played cards, winner %d\n",
                 ms.size(), pct(0.5), pct(0.95), ms.back(), max_calls, board_->piece_count(), board_->played_count(),
                 winner_);
    report_controls();
}

// ---------------------------------------------------------------- match flow

void MatchScreen::on_turn_started(int player) {
    if (!hud_) return;
    const Loc& loc = services_.loc;
    const GameManager& gm = services_.game_manager;
    selected_.reset();
    drop_pending_attack();
    attack_warned_ = false;
    // Only for two people on one device. It doesn't compare with viewer_, so the cover also comes
    // up when the screen already faces this player.
    if (!options_.watch && !gm.vs_ai && !online_->online() && gm.is_human(player) && player != 0) hand_over(player);
    char round[64];
    std::snprintf(round, sizeof round, "%s %d", loc.t("RONDA", "ROUND").c_str(), gm.round_number());
    if (options_.watch)
        hud_->show_banner(hud_->player_title(player), UITheme::player_color(player), round);
    else if (player == viewer_ && gm.is_human(player))
        hud_->show_banner(loc.t("A TUA VEZ", "YOUR TURN"), UITheme::POSITIVE, round);
    else
        hud_->show_banner(loc.t("VEZ DO RIVAL", "RIVAL'S TURN"), UITheme::PLAYER2);
    if (options_.watch)
        hud_->set_info(hud_->player_title(player) + loc.t(" está a jogar.", " is playing."));
    else if (viewer_can_act())
        hud_->set_info(turn_hint());
    else
        hud_->set_info(loc.t("O rival está a jogar...", "The rival is playing..."));
    update_controls();
    update_highlights();
}

// Runs on the rules' event and again from build() when the page is rebuilt after the end. The
// outcome is kept in members before hud_ is tested, so it isn't lost if there is no HUD yet. A
// winner other than 1 or 2 is shown as a draw.
void MatchScreen::on_game_over(int winner) {
    over_ = true;
    winner_ = winner;
    // An attack still being confirmed and what was chosen have nothing left to act on.
    if (pending_attack_ || pending_wall_) services_.sfx.play("ui_back", -6);
    // Besides forgetting the attack, this releases the camera focus and the peek hold, which would
    // otherwise stay in place under the end screen.
    close_attack_confirm();
    selected_.reset();
    selected_card_.reset();
    if (!hud_) return;
    const Loc& loc = services_.loc;
    std::string sub;
    if (winner == 1 || winner == 2)
        sub = loc.t("Vence: ", "Winner: ") + hud_->player_title(winner);
    else
        sub = loc.t("Empate", "Draw");
    hud_->show_banner(loc.t("FIM DE JOGO", "GAME OVER"), UITheme::GOLD_BRIGHT, sub);
    hud_->set_info(sub);
    board_->clear_highlights();
    update_controls();
    // The end screen comes up once the last effects have had their moment.
    end_timer_.start(services_.scheduler, 0.8, [this] {
        if (game_over_) game_over_->show_result(winner_, rewards_);
    });
}

void MatchScreen::on_card_played(int player, const CardPtr& card) {
    if (hud_) hud_->show_card_showcase(card, player);
}

// Two players on one device: the screen turns to the player on turn behind a cover that
// stays, with the turn's clock stopped, until that player continues.
void MatchScreen::hand_over(int player) {
    GameManager& gm = services_.game_manager;
    viewer_ = player;
    board_->viewer = player;
    board_->set_view_side(player);
    board_->set_plaque_visible(player, true);
    board_->set_plaque_visible(3 - player, false);
    events_->refresh_hazards();
    hud_->viewer = player;
    hud_->refresh();
    gm.timer_paused = true;
    hud_->show_pass_device(player, [this] {
        services_.game_manager.timer_paused = false;
        handing_over_ = false;
        update_controls();
        // The hint was written while the cover was up, as for a turn not the viewer's.
        show_turn_hint();
    });
    handing_over_ = true;
}

// The one test for whether input may change the match. It is false while watching, before the
// start, behind the pass-the-device cover, on another's turn, and while online play is paused or
// over. Code that acts for the viewer should ask this, not just whose turn it is.
bool MatchScreen::viewer_can_act() const {
    const GameManager& gm = services_.game_manager;
    return !options_.watch && started_ && !handing_over_ && gm.is_turn_of(viewer_) && gm.is_human(viewer_) &&
           !online_->paused() && !online_->ended();
}

// Must be called after anything that changes viewer_can_act() or the camera mode. The HUD's
// end-turn button appears only in the cards view, while the board's own follows the turn in every
// view.
void MatchScreen::update_controls() {
    if (!hud_) return;
    const GameManager& gm = services_.game_manager;
    const bool act = viewer_can_act();
    board_->set_end_turn_active(viewer_, act);
    hud_->set_end_turn_visible(act && board_->effective_cam_mode() == CamMode::CARDS);
    hud_->set_undo_visible(act && gm.can_undo(viewer_));
}

// Rebuilds the whole set of lit tiles from current state. One map holds one colour per tile, so
// later writes win. Below the queued attacks only one mode applies, in this order: an attack being
// confirmed, a dragged or chosen card, a chosen piece.
void MatchScreen::update_highlights() {
    const GameManager& gm = services_.game_manager;
    const CombatManager& combat = services_.combat_manager;
    const BoardState& board = gm.board();
    std::map<Tile, Color> lit;
    // The viewer's queued attacks: their targets stay marked until they resolve.
    for (const AttackRecord& a : combat.queued())
        if (a.attacker && a.attacker->owner_id == viewer_) lit[combat.target_pos(a)] = COLOR_QUEUED;
    const bool act = viewer_can_act();
    if (pending_attack_) {
        // Units are looked up by id each time, so one that has left the match yields nothing
        // instead of a stale tile. For a wall attack the second id is not used and pending_wall_
        // gives the tile.
        const UnitPtr attacker = gm.find_unit(pending_attack_->first);
        const UnitPtr target = pending_wall_ ? nullptr : gm.find_unit(pending_attack_->second);
        if (attacker) lit[attacker->pos] = COLOR_SELECTED;
        const bool heal = attacker && attacker->data && attacker->data->is_healer();
        if (pending_wall_)
            lit[*pending_wall_] = COLOR_PENDING;
        else if (target)
            lit[target->pos] = heal ? COLOR_HEAL : COLOR_PENDING;
    } else if (const CardPtr& card = dragged_card_ ? dragged_card_ : selected_card_; card && act) {
        const CardTargets t = services_.card_manager.get_valid_targets(viewer_, card);
        for (Tile tile : t.tiles) lit[tile] = COLOR_CARD_TARGET;
        for (const UnitPtr& u : t.units)
            if (u) lit[u->pos] = COLOR_CARD_TARGET;
    } else if (selected_ && !selected_->is_dead()) {
        // Any chosen piece is marked, including a rival's picked to read its figures, but moves
        // and attacks are shown only for the viewer's own.
        lit[selected_->pos] = COLOR_SELECTED;
        if (act && selected_->owner_id == viewer_ && gm.check_can_act_with(*selected_).empty()) {
            // Colours compare a cost with these coins: holding 3, a move costing 2 gets the move
            // colour and one costing 4 the grey one. Equal counts as affordable.
            const int coins = services_.mana_system.get_mana(viewer_);
            if (gm.check_can_move(*selected_).empty())
                for (const auto& e : MovementSystem::get_reachable_tiles(*selected_, board))
                    lit[e.tile] =
                        MovementSystem::get_move_cost(*selected_, e.steps) <= coins ? COLOR_MOVE : COLOR_MOVE_EXPENSIVE;
            if (gm.check_can_attack(*selected_).empty() && !combat.has_queued_attack_for(selected_)) {
                // One colour serves walls and units alike, as the cost depends only on the
                // attacker. A healer gets no walls, and its targets turn green only when the cost
                // is covered; otherwise they keep the grey.
                const Color hit = combat.get_attack_cost(*selected_) <= coins ? COLOR_ATTACK : COLOR_MOVE_EXPENSIVE;
                const bool healer = selected_->data && selected_->data->is_healer();
                if (!healer)
                    for (const auto& [tile, hp] : board.walls())
                        if (BoardState::chebyshev(selected_->pos, tile) <= selected_->data->attack_range)
                            lit[tile] = hit;
                for (const UnitPtr& u : gm.all_units())
                    if (u && combat.can_target(*selected_, u))
                        lit[u->pos] = healer && hit == COLOR_ATTACK ? COLOR_HEAL : hit;
            }
        }
    }
    // Written last so that the tile under a dragged card shows over any other mark.
    if (hover_tile_ && dragged_card_) lit[*hover_tile_] = COLOR_HOVER;
    board_->set_highlights(lit);
}

// ---------------------------------------------------------------- the viewer's actions

void MatchScreen::refuse(const std::string& message) {
    if (message.empty()) return;
    last_refusal_ = message;
    if (hud_) hud_->show_toast(message, UITheme::DAMAGE_TEXT);
}

// Choosing a piece drops the chosen card and any attack being confirmed; play_card() drops the
// piece in turn, so the two choices don't compete for the next tap. Null clears everything and
// brings the turn hint back.
void MatchScreen::select(const UnitPtr& unit) {
    selected_ = unit;
    selected_card_.reset();
    close_attack_confirm();
    if (hud_ && unit) hud_->set_info(unit_hint(*unit));
    if (!unit) show_turn_hint();
    update_highlights();
}

// Decides what a tap means, in a fixed order: an attack being confirmed first, then letting go,
// reading a played card, ending the turn, playing the chosen card, and last choosing, attacking or
// moving a piece. An earlier case hides the later ones, so moving a branch changes what a tap
// does. Dropped cards arrive here too, through play_card().
void MatchScreen::tap_board(gfx3d::Vec2 px) {
    const HitRecord raw = board_->pick(px);
    const HitRecord hit = resolve_pick(raw);
    if (options_.watch) {
        if (hud_ && hit.kind == HitRecord::Kind::PLAYED_CARD) {
            hud_->show_tooltip(hit.card);
        } else if (hud_) {
            hud_->hide_tooltip();
        }
        return;
    }
    if (hud_) hud_->hide_tooltip();
    if (!started_ || over_ || handing_over_) return;
    // An attack being confirmed takes over every tap, and gets the raw pick instead of the
    // resolved one.
    if (pending_wall_) return tap_pending_wall(raw);
    if (pending_attack_) return tap_pending_attack(raw);
    // A tap on nothing (beside the board, on the frame or the cards' zone) lets go of what was chosen.
    if (hit.kind == HitRecord::Kind::NONE) {
        if (selected_ || selected_card_) select(nullptr);
        return;
    }
    if (hit.kind == HitRecord::Kind::PLAYED_CARD) return tap_played_card(hit.card);
    if (!viewer_can_act()) {
        // Not the viewer's turn: a piece may still be chosen to read its figures.
        if (hit.kind == HitRecord::Kind::UNIT && hit.unit) select(hit.unit);
        return;
    }
    GameManager& gm = services_.game_manager;
    if (hit.kind == HitRecord::Kind::END_TURN) {
        if (hit.player == viewer_) end_turn();
        return;
    }
    if (selected_card_) {
        PlayTarget target;
        if (hit.kind == HitRecord::Kind::UNIT) target = hit.unit;
        if (hit.kind == HitRecord::Kind::TILE) target = hit.tile;
        // A hit that is neither a unit nor a tile gives the card nothing to aim at, so the tap
        // puts the card back without asking the rules.
        if (target.is_none()) {
            selected_card_.reset();
            update_highlights();
            return;
        }
        const CardPtr card = selected_card_;
        // Cleared before the play because an offline play runs the rules at once, and their events
        // refresh the highlights; the card would still be lit as chosen. It therefore doesn't stay
        // chosen if the play is refused.
        selected_card_.reset();
        // Set before the play so that it is in place for events raised during the call, and
        // withdrawn on refusal so that it can't attach to a later spawn.
        events_->set_pending_spawn_screen_pos(px);
        const std::string err = online_->play(viewer_, card, target);
        if (!err.empty()) {
            events_->set_pending_spawn_screen_pos(std::nullopt);
            refuse(err);
        }
        update_highlights();
        return;
    }
    UnitPtr unit = hit.kind == HitRecord::Kind::UNIT ? hit.unit : nullptr;
    const Tile tile = unit ? unit->pos : hit.tile;
    // An own piece is chosen, or let go if it was chosen already. When heals() accepts it as a
    // target, it falls through to the attack steps below, so healing uses the same confirmation.
    if (unit && unit->owner_id == viewer_ && !heals(unit)) {
        select(unit == selected_ ? nullptr : unit);
        return;
    }
    if (!selected_) {
        // Nothing chosen: an enemy piece is chosen to read its figures.
        if (unit) select(unit);
        return;
    }
    if (unit) {
        // Checked before anything is shown, so a forbidden attack gives a refusal and not a
        // confirmation.
        const std::string err = services_.combat_manager.check_attack(selected_, unit);
        if (!err.empty()) {
            refuse(err);
            return;
        }
        // Ids are stored, not pointers, so that confirm_attack() looks the target up again and
        // notices if it has gone. Nothing is queued yet.
        pending_attack_ = std::pair<int, int>{selected_->uid, unit->uid};
        const AttackPreview p = services_.combat_manager.preview_attack(selected_, unit);
        const gfx3d::Vec2 at =
            events_->focus_attack(selected_->card, unit->card, selected_->data && selected_->data->is_healer());
        board_->set_peek_hold(true);
        if (hud_)
            if (auto canvas = view_px_to_canvas(at))
                hud_->show_attack_confirm(hud_->to_local(*canvas), p.heal, attack_caption(p, false), p.kill);
        events_->pulse_unit(*unit);
        if (hud_)
            hud_->set_info(services_.loc.t("Toca outra vez no alvo para atacar.", "Tap the target again to attack."));
        update_highlights();
        return;
    }
    if (hit.kind == HitRecord::Kind::TILE) {
        // A wall asks for confirmation like any attack, but a move is sent at once; a move that
        // went through can be taken back with undo while the rules allow it.
        if (gm.board().has_wall(tile)) {
            ask_wall_attack(tile);
        } else {
            refuse(online_->move(viewer_, selected_, tile));
        }
        update_highlights();
    }
}

// The single way out of a confirmation. State, focus, peek hold and bubble go together; leaving
// one out would keep the camera held or show a bubble with nothing behind it. Calling it with
// nothing pending is fine.
void MatchScreen::close_attack_confirm() {
    pending_attack_.reset();
    pending_wall_.reset();
    events_->clear_focus();
    board_->set_peek_hold(false);
    if (hud_) hud_->hide_attack_confirm();
}

void MatchScreen::confirm_attack() {
    if (pending_wall_) return confirm_wall_attack();
    if (!pending_attack_ || !viewer_can_act()) return close_attack_confirm();
    // The target must be fetched before closing, which wipes the ids. It can be null if the unit
    // has left since the first tap, and the attack is then dropped quietly.
    const UnitPtr target = services_.game_manager.find_unit(pending_attack_->second);
    close_attack_confirm();
    if (!selected_ || !target) return;
    attack_queued_result(online_->attack(viewer_, selected_, target));
    update_highlights();
}

// `px` tells a drop from a tap. A dropped card is played there at once; a tapped one is only
// chosen, and the next board tap or the PLAY bar finishes the play.
void MatchScreen::play_card(const CardPtr& card, std::optional<gfx3d::Vec2> px) {
    if (!card) return;
    if (!viewer_can_act()) {
        if (hud_ && started_ && !options_.watch)
            hud_->show_toast(services_.loc.t("Espera pela tua vez.", "Wait for your turn."), UITheme::TEXT_PRIMARY);
        return;
    }
    if (hud_ && hud_->card_play_locked()) return refuse_locked_play();
    selected_.reset();
    if (card->get_target_kind() == CardBase::TargetKind::NONE) {
        // Dropped: played at once; tapped: chosen, and the PLAY bar plays it.
        if (px) {
            refuse(online_->play(viewer_, card, nullptr));
            return;
        }
        selected_card_ = card;
        sync_play_bar();
        if (hud_) hud_->set_info(card_hint(card));
        update_highlights();
        return;
    }
    selected_card_ = card;
    if (hud_) hud_->set_info(card_hint(card));
    update_highlights();
    // The card was chosen just above, so this tap goes through the chosen-card branch of
    // tap_board() with the same targeting and refusals as a real tap.
    if (px) tap_board(*px);
}

// The HUD shows the chosen card lifted, and the PLAY bar for a card without a target.
void MatchScreen::sync_play_bar() {
    if (hud_) hud_->set_selected_card(viewer_can_act() ? selected_card_ : nullptr);
}

void MatchScreen::play_selected() {
    const CardPtr card = selected_card_;
    if (!card || !viewer_can_act()) return;
    if (hud_ && hud_->card_play_locked()) return;
    const std::string err = online_->play(viewer_, card, nullptr);
    refuse(err);
    // A refused card stays chosen.
    if (err.empty()) {
        selected_card_.reset();
        show_turn_hint();
    }
    sync_play_bar();
    update_highlights();
}

void MatchScreen::cancel_selected_card() {
    selected_card_.reset();
    show_turn_hint();
    sync_play_bar();
    update_highlights();
}

void MatchScreen::show_turn_hint() {
    if (hud_ && viewer_can_act()) hud_->set_info(turn_hint());
}

void MatchScreen::end_turn() {
    if (!viewer_can_act()) return;
    if (end_turn_held()) return;
    // Choices are cleared before the call because offline the turn changes within it, and its
    // events would otherwise redraw highlights for a piece or card of the turn just ended.
    selected_.reset();
    selected_card_.reset();
    close_attack_confirm();
    refuse(online_->end_turn(viewer_));
}

void MatchScreen::undo() {
    if (!viewer_can_act()) return;
    const std::string err = online_->undo(viewer_);
    refuse(err);
    // The piece went back: choosing starts over.
    if (err.empty()) select(nullptr);
    update_highlights();
}

// Tells the other device first, then abandons a match still in progress, then opens the menu. Once
// the menu has opened nothing else here is touched; if it can't open, the screen stays and says
// that the match has ended.
void MatchScreen::leave_match() {
    GameManager& gm = services_.game_manager;
    online_->leave();
    if (started_ && gm.state() != GameManager::State::GAME_OVER && gm.state() != GameManager::State::MENU) gm.abandon();
    gfx::ScreenNavigator* nav = navigator();
    std::string error;
    if (nav && nav->open("menu", {}, error)) return;
    if (hud_) hud_->set_info(services_.loc.t("Partida terminada.", "Match ended."));
}

}  // namespace zatra
