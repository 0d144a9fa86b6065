/*
 * Plays a recorded match again on the game's own rules and shows it with the match's board and
 * HUD. The constructor loads the file and tries it out in full; a refused file gets a message and
 * a way back, with no board and no frame handler. Otherwise on_frame drives everything: it starts
 * the runner on the second frame, then applies one action at a time, lets it settle and compares
 * it with the file before the next. finish() compares the result, and fail_at() stops playback at
 * the first difference. The play, step and speed buttons mostly set state that on_frame acts on
 * later.
 */
#include "scenes/replay/replay_screen.hpp"

#include "data/arenas.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/utf8.hpp"
#include "rules/services.hpp"
#include "rules/state_checksum.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/match_events_view.hpp"
#include "scenes/match/match_hud.hpp"
#include "ui/game_services.hpp"

#include <unistd.h>

#include <cstdio>

namespace zatra {

namespace {

// cycle_speed walks through these in order. parse_replay_options spells out the same three values
// by hand, so the two have to change together.
constexpr int SPEEDS[] = {1, 2, 4};
constexpr std::size_t NAME_CHARS = 20;

// The format comes from the translated texts and may hold up to two %lld, which is why both
// numbers are long long. With a single %lld the second number is ignored. Results longer than 199
// bytes are cut.
std::string fmt(const std::string& f, long long a, long long b = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, f.c_str(), a, b);
    return buf;
}

// A text from the file shown as a name: well-formed UTF-8, at most NAME_CHARS characters.
std::string short_name(const std::string& s) {
    // at counts bytes and chars counts characters, so the cut never falls inside a character:
    // twenty two-byte letters keep all 40 bytes. The first malformed sequence or control character
    // ends the name, so "Ana", a line break and "B" give "Ana".
    std::size_t at = 0, chars = 0;
    while (at < s.size() && chars < NAME_CHARS) {
        const std::size_t n = utf8_sequence_length(s.data() + at, s.size() - at);
        if (n == 0 || static_cast<unsigned char>(s[at]) < 0x20) break;
        at += n;
        ++chars;
    }
    return s.substr(0, at);
}

// A private folder for the rules that check a replay before it is shown, removed after.
class CheckFolder {
public:
    CheckFolder() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "zatra-replay-check-XXXXXX").string();
        if (ec) tmpl = "/tmp/zatra-replay-check-XXXXXX";
        // mkdtemp replaces the six X in tmpl in place and returns null when it fails. path_ then
        // stays empty, which is how load() learns that there is no folder.
        if (char* made = mkdtemp(tmpl.data())) path_ = made;
    }
    ~CheckFolder() {
        // Removing with an error code keeps the destructor from throwing on a file system error.
        // Nothing is removed when no folder was made.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // Not copyable, because two copies would own the same folder and the first to go would remove
    // it under the other.
    CheckFolder(const CheckFolder&) = delete;
    CheckFolder& operator=(const CheckFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Takes exactly one digit, so "10", "-1" and an empty text all fail and nothing can overflow. On
// failure out keeps its old value.
bool parse_small(const std::string& v, int& out) {
    if (v.size() != 1 || v[0] < '0' || v[0] > '9') return false;
    out = v[0] - '0';
    return true;
}

}  // namespace

// Reads the options from left to right. A repeated option takes its last value, and --replay is
// the only one that must be there. After a false return error holds the reason, and o may be
// partly filled and should not be used.
bool parse_replay_options(const std::vector<std::string>& args, ReplayScreenOptions& o, std::string& error) {
    bool have_file = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--paused") {
            o.paused = true;
            continue;
        }
        if (a != "--replay" && a != "--viewer" && a != "--speed") {
            error = "unknown option '" + a + "' for this screen";
            return false;
        }
        // The next argument is taken as the value whatever it looks like: "--replay --paused"
        // names a file called "--paused". An empty value counts as a missing one.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        if (a == "--replay") {
            o.file = v;
            have_file = true;
        } else if (a == "--viewer") {
            // parse_small stores the digit before its range is checked, so a refused "3" is left
            // in o.viewer. That does no harm as long as callers drop o on failure, as the factory
            // below does.
            if (!parse_small(v, o.viewer) || (o.viewer != 1 && o.viewer != 2)) {
                error = "--viewer takes 1 or 2";
                return false;
            }
        } else if (!parse_small(v, o.speed) || (o.speed != 1 && o.speed != 2 && o.speed != 4)) {
            error = "--speed takes 1, 2 or 4";
            return false;
        }
    }
    if (!have_file) {
        error = "the replay screen needs --replay FILE";
        return false;
    }
    return true;
}

// Works in two steps. The options are checked when the opener is asked for, so a bad one is
// reported before any screen is replaced, and an empty opener signals that. services() is called
// only when the screen is really opened.
gfx::ScreenRegistry::Factory replay_screen_factory(std::function<GameServices&()> services) {
    return [services](const gfx::ScreenRegistry::Options& options, std::string& error) -> gfx::ScreenRegistry::Opener {
        ReplayScreenOptions o;
        if (!parse_replay_options(options, o, error)) return {};
        return [services, o](gfx::ScreenNavigator& nav) { nav.show(std::make_unique<ReplayScreen>(services(), o)); };
    };
}

void open_replay_screen(gfx::ScreenNavigator& navigator, GameServices& services, const std::filesystem::path& file) {
    ReplayScreenOptions o;
    o.file = file;
    navigator.show(std::make_unique<ReplayScreen>(services, o));
}

// ---------------------------------------------------------------- life

ReplayScreen::ReplayScreen(GameServices& services, ReplayScreenOptions options)
    : gfx::Screen("replay"), services_(services), options_(std::move(options)) {
    speed_ = options_.speed;
    playing_ = !options_.paused;
    // Everything below needs the loaded replay, so this comes first and a refused file returns
    // before the board is made.
    load();
    rebuild_on(services_.loc.language_changed);
    if (refused()) return;
    // A viewer of 0 means no side was asked for, and the side stored in the replay as its local
    // player is taken.
    viewer_ = options_.viewer != 0 ? options_.viewer : replay_->local_player;
    board_ = std::make_unique<Board3D>(services_);
    events_ = std::make_unique<MatchEventsView>(services_, *board_);
    board_->viewer = viewer_;
    board_->set_view_side(viewer_);
    board_->set_plaque_visible(1, false);
    board_->set_plaque_visible(2, false);
    // The arena number comes from the file, so anything outside the known arenas, such as -1,
    // falls back to arena 0.
    const int arena = static_cast<int>(json_int(replay_->config, "arena", 0));
    board_->apply_arena(arena >= 0 && arena < Arenas::count() ? arena : 0);

    GameManager& gm = services_.game_manager;
    // The game manager is shared with the screen that was open before. started_ keeps the handlers
    // from showing events of that screen's match, and hud_ is null until build() has run.
    connections_ += gm.turn_started.connect([this](int player) {
        if (!hud_ || !started_) return;
        const Loc& loc = services_.loc;
        // The first turn begins under the intro, which names the players already.
        if (services_.scheduler.now() >= intro_end_)
            hud_->show_banner(hud_->player_title(player), UITheme::player_color(player),
                              loc.t("RONDA ", "ROUND ") + std::to_string(services_.game_manager.round_number()));
        hud_->set_info(hud_->player_title(player) + loc.t(" está a jogar.", " is playing."));
    });
    connections_ += gm.card_played.connect([this](int player, CardPtr card) {
        if (hud_ && started_) hud_->show_card_showcase(card, player);
    });
    connections_ += gm.game_over.connect([this](int winner, const OrderedJson&) {
        if (!hud_ || !started_) return;
        const Loc& loc = services_.loc;
        const std::string sub = loc.t("Vence: ", "Winner: ") + hud_->player_title(winner);
        hud_->show_banner(loc.t("FIM DE JOGO", "GAME OVER"), UITheme::GOLD_BRIGHT, sub);
        hud_->set_info(sub);
    });
    connections_ += gm.changed.connect([this] { refresh_bar(); });
    connections_ += board_->camera_view_changed.connect([this](CamMode) {
        if (hud_) hud_->set_camera_label(camera_mode_label(Board3D::cam_mode, services_.loc));
    });
    // Connected last, when the board and the events view exist. A refused replay has returned by
    // now and never gets frames.
    frame_ = services_.scheduler.frame.connect([this](double dt) { on_frame(dt); });
}

ReplayScreen::~ReplayScreen() {
    // The callbacks are cut first, because ending the match below can set off signals that would
    // otherwise reach a screen being taken apart.
    frame_.disconnect();
    connections_.clear();
    // The runner gives the match options back and leaves the match; the board still sees it go.
    runner_.reset();
    // The events view was made with a reference to the board, so it goes while the board is still
    // there.
    events_.reset();
}

// Ends in one of two states: replay_ ready to be played, or refusal_ set for the player and
// replay_ empty. detail is the plainer reason for the error output.
void ReplayScreen::load() {
    ReplayError error;
    replay_ = load_replay_file(options_.file, &error);
    const Loc& loc = services_.loc;
    std::string detail = error.message;
    if (!replay_) {
        switch (error.kind) {
            case ReplayError::UNREADABLE:
                refusal_ = loc.t("Não foi possível ler o ficheiro da repetição.", "The replay file cannot be read.");
                break;
            case ReplayError::OTHER_VERSION:
                refusal_ = loc.t("Esta repetição é de outra versão do jogo.",
                                 "This replay comes from another version of the game.");
                break;
            case ReplayError::DAMAGED:
                refusal_ = loc.t("O ficheiro da repetição está danificado.", "The replay file is damaged.");
                break;
        }
    } else {
        // The whole match is played first on rules of its own: a file the rules refuse
        // partway is refused here, before any of it is shown.
        CheckFolder folder;
        // Stays empty when no folder could be made, which is told apart below from a replay that
        // was checked and found wrong.
        std::optional<ReplayOutcome> outcome;
        if (!folder.path().empty()) {
            // These services work in the temporary folder, apart from the ones this screen uses.
            // They are declared after the folder and inside this block, so they are gone before
            // the folder is removed.
            Services check(ServicesOptions{folder.path()});
            outcome = play_replay(check, *replay_);
        }
        if (!outcome) {
            detail = "no temporary folder to check the replay in";
            refusal_ = loc.t("Não foi possível verificar a repetição.", "The replay could not be checked.");
        } else if (outcome->bad_file) {
            detail = outcome->error;
            refusal_ = loc.t("O ficheiro da repetição está danificado.", "The replay file is damaged.");
        } else if (!outcome->agreed) {
            // The index counts actions from 0, and a value equal to the number of actions means
            // that the final result differs. With 40 actions, 12 is shown to the player as action
            // 13, while 40 gives the text about the ending.
            const std::size_t at = *outcome->first_difference;
            detail = at >= replay_->actions.size() ? std::string("the result differs")
                                                   : "the checksums differ at action " + std::to_string(at);
            refusal_ = at >= replay_->actions.size()
                           ? loc.t("Esta repetição não acaba como as regras desta versão a jogam.",
                                   "This replay does not end as this version's rules play it.")
                           : fmt(loc.t("Esta repetição não coincide com as regras desta versão (ação %lld).",
                                       "This replay does not agree with this version's rules (action %lld)."),
                                 static_cast<long long>(at + 1));
        }
    }
    if (refused()) {
        // With no replay left, start() can never begin one.
        replay_.reset();
        std::fprintf(stderr, "zatra: replay: %s: %s\n", options_.file.string().c_str(), detail.c_str());
    }
}

// Begins the match once. Later calls, and calls on a refused screen, do nothing.
void ReplayScreen::start() {
    if (started_ || !replay_) return;
    // Set first: starting runs the scheduler once, and with it this screen's frame.
    started_ = true;
    wait_ = START_DELAY;
    runner_ = std::make_unique<ReplayRunner>(services_, *replay_);
    // The runner takes a length factor, not a speed: x4 gives 0.25. cycle_speed writes the same
    // value to anim_speed when the speed changes later.
    runner_->start(1.0 / speed_);
    events_->refresh_hazards();
    board_->refresh_played_cards();
    if (hud_) hud_->refresh();
    refresh_bar();
}

void ReplayScreen::build() {
    UITheme& theme = services_.ui_theme;
    const float safe = theme.safe_top();
    add_board_background(page(), theme);
    // build() runs again when the language changes. The pointers are cleared first because the
    // signal handlers test them, and one left over from the last build would lead to a widget that
    // is gone.
    status_ = check_ = nullptr;
    play_ = speed_button_ = viewer_button_ = nullptr;
    hud_ = nullptr;
    if (refused()) {
        build_refusal();
        return;
    }

    // BAR_H is part of the bottom margin here and of the HUD's offset below, so the board and the
    // HUD both end above the bar. A change to one needs the same change to the other.
    auto* view = board_view_.add_view(page(), safe + MatchHud::BOARD_TOP, MatchHud::BOTTOM_H - 6 + BAR_H);
    view->before_draw = [this](gfx::Renderer& r) { board_view_.draw(r, *board_); };
    view->on_pointer = [this](const gfx::InputEvent& e, gfx::Vec2 px) { return on_pointer(e, px); };

    // Watching: nothing of the HUD plays; the names are the match's.
    auto hud = std::make_unique<MatchHud>(services_, true);
    hud->title_override = [this](int player) { return player_name(player); };
    hud->viewer = viewer_;
    hud->set_anchors(0, 0, 1, 1);
    hud->set_offsets(0, safe, 0, -BAR_H);
    hud_ = page().add_child(std::move(hud));
    hud_->camera_mode_pressed.connect([this] {
        board_->set_camera_mode(next_camera_mode(Board3D::cam_mode));
        hud_->set_camera_label(camera_mode_label(Board3D::cam_mode, services_.loc));
    });
    // cam_mode is static and not tied to this board, so the label is read from it on each build
    // and shows a mode chosen earlier.
    hud_->set_camera_label(camera_mode_label(Board3D::cam_mode, services_.loc));
    // Any tap closes an open tooltip, even a tap on another card. It takes a second tap to see
    // that one.
    hud_->hand_card_tapped.connect([this](CardPtr card) {
        if (hud_->tooltip_open())
            hud_->hide_tooltip();
        else
            hud_->show_tooltip(card);
    });
    hud_->leave_confirmed.connect([this] { leave_to_menu(); });
    hud_->layout_now();
    hud_->refresh();
    build_bar();

    // Shown once per screen, so a rebuild for a new language does not bring the intro back.
    // intro_end_ also holds back the banner of the first turn.
    if (!intro_shown_) {
        intro_shown_ = true;
        intro_end_ = services_.scheduler.now() + INTRO_TIME;
        // The players are 1 and 2, so 3 - viewer_ is the other side: 3 - 1 is 2 and 3 - 2 is 1.
        hud_->show_versus(player_name(3 - viewer_), UITheme::player_color(3 - viewer_), player_name(viewer_),
                          UITheme::player_color(viewer_), services_.loc.t("REPETIÇÃO", "REPLAY"));
    }
    refresh_bar();
}

// Makes the bar with mostly blank or provisional texts, which refresh_bar fills in at the end of
// build(). refresh_bar tests only status_ before using the other labels and buttons, so all of
// them must be made here together.
void ReplayScreen::build_bar() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto* bar = page().add<gfx::Widget>();
    bar->name = "replay_bar";
    bar->set_anchors(0, 1, 1, 1);
    bar->set_offsets(0, -BAR_H, 0, 0);
    bar->add_child(theme.make_panel(UITheme::SURFACE.with_alpha(0.92f), UITheme::GOLD_BORDER, 3, 0))->fill_parent();

    auto status = theme.make_label("", 30, UITheme::TEXT_PRIMARY, gfx::HAlign::LEFT);
    status->set_anchors(0, 0, 1, 0);
    status->set_offsets(32, 12, -32, 56);
    status->set_mouse_filter(gfx::MouseFilter::IGNORE);
    status_ = static_cast<gfx::Label*>(bar->add_child(std::move(status)));
    status_->name = "replay_status";
    auto check = theme.make_label("", 26, UITheme::TEXT_MUTED, gfx::HAlign::RIGHT);
    // Lies over the same strip as the status label, with one text aligned left and the other
    // right.
    check->set_anchors(0, 0, 1, 0);
    check->set_offsets(32, 14, -32, 56);
    check->set_mouse_filter(gfx::MouseFilter::IGNORE);
    check_ = static_cast<gfx::Label*>(bar->add_child(std::move(check)));
    check_->name = "replay_check";

    auto* row = bar->add<gfx::HBox>(16.f);
    row->set_alignment(gfx::BoxAlign::CENTER);
    row->set_anchors(0, 0, 1, 0);
    row->set_offsets(24, 66, -24, 176);
    auto add = [&](const std::string& text, gfx::Color color, float width, std::function<void()> fn) {
        auto b = theme.make_button(text, color, {width, 110}, 32);
        b->pressed.connect(std::move(fn));
        return static_cast<gfx::Button*>(row->add_child(std::move(b)));
    };
    play_ = add(loc.t("REPRODUZIR", "PLAY"), UITheme::BUTTON_GREEN, 300, [this] { toggle_play(); });
    add(loc.t("PASSO", "STEP"), UITheme::BUTTON_BLUE, 200, [this] { step_once(); });
    speed_button_ = add("x1", UITheme::BUTTON_PURPLE, 140, [this] { cycle_speed(); });
    viewer_button_ = add("", UITheme::BUTTON_TEAL, 300, [this] { switch_viewer(); });
}

void ReplayScreen::build_refusal() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto panel = theme.make_panel(UITheme::SURFACE.with_alpha(0.96f), UITheme::DAMAGE_TEXT, 5, 28);
    panel->name = "replay_refused";
    panel->set_anchors(0, 0.5f, 1, 0.5f);
    panel->set_offsets(60, -330, -60, 330);
    auto* box = panel->add<gfx::VBox>(28.f);
    box->set_alignment(gfx::BoxAlign::CENTER);
    box->set_anchors(0, 0, 1, 1);
    box->set_offsets(40, 40, -40, -40);
    box->add_child(theme.make_label(loc.t("REPETIÇÃO RECUSADA", "REPLAY REFUSED"), 56, UITheme::DAMAGE_TEXT));
    auto message = theme.make_label(refusal_, 36, UITheme::TEXT_PRIMARY);
    message->set_autowrap(true);
    message->name = "replay_refusal";
    box->add_child(std::move(message));
    // The file name is cut like a player's name, to 20 characters and at the first malformed or
    // control character.
    auto file = theme.make_label(short_name(options_.file.filename().string()), 26, UITheme::TEXT_MUTED);
    file->set_autowrap(true);
    box->add_child(std::move(file));
    auto back = theme.make_button(loc.t("VOLTAR AO MENU", "BACK TO MENU"), UITheme::BUTTON_GREY, {440, 110}, 36);
    back->set_h_flags(gfx::SHRINK_CENTER);
    back->pressed.connect([this] { leave_to_menu(); });
    box->add_child(std::move(back));
    page().add_child(std::move(panel));
}

// Returns the first broken rule as text, or an empty string when all hold. A refused screen must
// have neither replay nor runner, and it returns before board_ is used because it has none.
std::string ReplayScreen::self_check() const {
    if (refused()) return replay_ || runner_ ? "a refused replay is being played" : std::string();
    const gfx::Vec2 v = board_->view_size();
    // The camera is judged only when the view is at least 4 by 4, since a board that has not been
    // laid out yet has no useful camera.
    if (v.x >= 4 && v.y >= 4 && !board_->camera().valid()) return "board camera is not usable";
    if (board_->shake_strength() > 1.2f) return "board shake above its cap";
    if (position() > total()) return "the replay is past its last action";
    // Before the start, the game manager may still hold the units of an earlier match, for which
    // this board has no pieces.
    if (started_)
        for (const UnitPtr& u : services_.game_manager.all_units())
            if (u && !u->is_dead() && !board_->get_piece(*u)) return "a unit without its piece";
    if (!agreed_) return "the replay no longer agrees with its file";
    return {};
}

// ---------------------------------------------------------------- playing

std::size_t ReplayScreen::position() const { return runner_ ? runner_->position() : 0; }

// Moves the picture on, then does at most one thing for the replay: settle a waiting check,
// finish, or apply the next action. Each of these waits until the runner has settled.
void ReplayScreen::on_frame(double dt) {
    if (!board_) return;
    // The screen this one replaced goes at the end of the frame that opened this one (and
    // with it, its match): the replay's match begins after that.
    if (!started_ && ++frames_ >= 2) start();
    if (!runner_) return;
    // The board and the timer go on after the end or a difference. Only the actions stop, through
    // the test below.
    board_->update(dt);
    if (hud_) hud_->update_timer();
    if (!runner_ || ended_ || !agreed_) return;
    // An action's check comes before the next action, so a difference is pinned to the action that
    // caused it.
    if (pending_check_) {
        if (!runner_->settled()) return;
        settle_check();
        if (!agreed_) return;
    }
    if (runner_->at_end()) {
        if (runner_->settled()) finish();
        return;
    }
    // Keeps falling while paused or while an action plays out, so it can go below zero. The next
    // action is then due as soon as the other conditions allow.
    wait_ -= dt;
    // A wanted step skips the wait but not the settling or the card on show. The flag stays set
    // until the action can be applied.
    const bool due = step_wanted_ || (playing_ && wait_ <= 0);
    // At x1 a card played is shown in full before the next action; faster, the next one comes.
    const bool showing = speed_ == 1 && hud_ && hud_->card_play_locked();
    if (!due || !runner_->settled() || showing) return;
    step_wanted_ = false;
    advance();
}

// Applies one action and notes its index for the check. If nothing is left to play out, the check
// follows here at once, and otherwise on_frame does it later.
void ReplayScreen::advance() {
    if (runner_->at_end()) return;
    const ReplayRunner::Step s = runner_->step();
    if (!s.applied) {
        // Checked whole before it was shown, so only a changed rule gets here.
        fail_at(s.index);
        return;
    }
    pending_check_ = s.index;
    // The pause shrinks with the speed: at x4 it is a quarter of ACTION_PAUSE.
    wait_ = ACTION_PAUSE / speed_;
    if (runner_->settled()) settle_check();
    refresh_bar();
}

// Needs a waiting index in pending_check_, which both callers make sure of. The index is taken out
// first, so each action is checked once.
void ReplayScreen::settle_check() {
    const std::size_t index = *pending_check_;
    pending_check_.reset();
    const ReplayRunner::Check c = runner_->check(index);
    if (!c.agreed) return fail_at(index);
    refresh_bar();
}

// Runs once, since ended_ stops on_frame from coming back here.
void ReplayScreen::finish() {
    const GameManager& gm = services_.game_manager;
    ended_ = true;
    playing_ = false;
    winner_ = gm.winner_id();
    final_checksum_ = match_state_checksum(services_);
    // Only a recording that reached its end has a result to compare, so one broken off is accepted
    // as it stands. A difference here is reported with the number of actions as its index, which
    // refresh_bar shows as a different result.
    if (replay_->finished && (gm.state() != GameManager::State::GAME_OVER || winner_ != replay_->winner ||
                              final_checksum_ != replay_->final_checksum))
        fail_at(replay_->actions.size());
    refresh_bar();
}

// Stops playback for good: on_frame applies nothing more while agreed_ is false, and toggle_play
// cannot set playing_ again. The index counts from 0 here and in the error output, and from 1 in
// the bar.
void ReplayScreen::fail_at(std::size_t index) {
    agreed_ = false;
    playing_ = false;
    first_difference_ = index;
    std::fprintf(stderr, "zatra: replay: %s: the match differs from the file at action %zu\n",
                 options_.file.string().c_str(), index);
    refresh_bar();
}

// Does one of three things: before the start it only chooses whether playback begins by itself,
// after the end it opens the replay again, and in between it pauses or resumes.
void ReplayScreen::toggle_play() {
    if (!runner_ && !started_) {
        playing_ = !playing_;
        refresh_bar();
        return;
    }
    if (ended_) {
        // Again from the start: a fresh screen on the same file.
        if (gfx::ScreenNavigator* nav = navigator()) {
            // Takes over the side and speed in use now, which may differ from those this screen
            // was opened with.
            ReplayScreenOptions o = options_;
            o.viewer = viewer_;
            o.speed = speed_;
            o.paused = false;
            nav->show(std::make_unique<ReplayScreen>(services_, o));
        }
        return;
    }
    playing_ = !playing_ && agreed_;
    // Resuming does not sit out what is left of the pause: a wait of 0.5 becomes 0, and one
    // already below zero stays as it is.
    if (playing_) wait_ = std::min(wait_, 0.0);
    refresh_bar();
}

// Only asks for a step and pauses playback. on_frame applies the action when the last one has
// settled, so several presses before that still give one step.
void ReplayScreen::step_once() {
    if (!runner_ || ended_ || !agreed_) return;
    playing_ = false;
    step_wanted_ = true;
    refresh_bar();
}

void ReplayScreen::cycle_speed() {
    std::size_t i = 0;
    while (i < std::size(SPEEDS) && SPEEDS[i] != speed_) ++i;
    // Goes 1, 2, 4 and back to 1: at x4 the index is 2, and (2 + 1) % 3 is 0.
    speed_ = SPEEDS[(i + 1) % std::size(SPEEDS)];
    // The match's own pauses follow at once; the next action comes sooner or later too.
    if (started_) services_.game_manager.anim_speed = 1.0 / speed_;
    // Only ever shortens the wait under way. Going from x1 to x2 cuts it to at most half the
    // pause, while going from x4 to x1 leaves it alone.
    wait_ = std::min(wait_, ACTION_PAUSE / speed_);
    refresh_bar();
}

void ReplayScreen::switch_viewer() {
    if (!board_) return;
    viewer_ = 3 - viewer_;
    apply_viewer();
    refresh_bar();
}

// Hands the new side to the board before the hazards and the HUD are refreshed. The tooltip closes
// because its card may belong to the hand that is no longer shown.
void ReplayScreen::apply_viewer() {
    board_->viewer = viewer_;
    board_->set_view_side(viewer_);
    events_->refresh_hazards();
    if (hud_) {
        hud_->hide_tooltip();
        hud_->viewer = viewer_;
        hud_->refresh();
    }
}

std::string ReplayScreen::status_text() const {
    const Loc& loc = services_.loc;
    // The round is shown as at least 1, so the bar never reads "Round 0" before the match has
    // begun.
    return fmt(loc.t("Ação %lld / %lld", "Action %lld / %lld"), static_cast<long long>(position()),
               static_cast<long long>(total())) +
           "  ·  " + loc.t("Ronda ", "Round ") + std::to_string(std::max(1, services_.game_manager.round_number()));
}

// Signals can call this before the bar is built, and a refused screen has no bar, so it returns
// when status_ is null. A difference is tested before the end, because a replay can have both and
// the difference must show.
void ReplayScreen::refresh_bar() {
    if (!status_) return;
    const Loc& loc = services_.loc;
    status_->set_text(status_text());
    if (!agreed_) {
        // An index at or past the number of actions stands for the result: with 40 actions, 40
        // reads "Different result" and 12 reads "Difference at action 13".
        check_->set_text(first_difference_ && *first_difference_ >= total()
                             ? loc.t("Resultado diferente", "Different result")
                             : fmt(loc.t("Diferença na ação %lld", "Difference at action %lld"),
                                   static_cast<long long>(first_difference_.value_or(0) + 1)));
        check_->set_color(UITheme::DAMAGE_TEXT);
    } else if (ended_) {
        // A winner other than 1 or 2 means that the recording stopped before the match was
        // decided.
        check_->set_text(winner_ == 1 || winner_ == 2
                             ? loc.t("Fim: vence ", "End: winner ") + player_name(winner_)
                             : loc.t("Fim (partida interrompida)", "End (match left unfinished)"));
        check_->set_color(UITheme::POSITIVE);
    } else {
        check_->set_text(playing_ ? loc.t("A reproduzir", "Playing") : loc.t("Em pausa", "Paused"));
        check_->set_color(UITheme::TEXT_MUTED);
    }
    play_->set_text(ended_     ? loc.t("DE NOVO", "AGAIN")
                    : playing_ ? loc.t("PAUSA", "PAUSE")
                               : loc.t("REPRODUZIR", "PLAY"));
    speed_button_->set_text("x" + std::to_string(speed_));
    // Names the side a press would switch to, not the one in view: seen as player 1, it offers P2.
    viewer_button_->set_text(fmt(loc.t("VER COMO J%lld", "VIEW AS P%lld"), 3 - viewer_));
}

// ---------------------------------------------------------------- input and names

bool ReplayScreen::on_pointer(const gfx::InputEvent& e, gfx::Vec2 px) {
    // A press is reported as handled but does nothing yet, since the tap acts on release. Other
    // events, such as moves, are passed over.
    if (e.type != gfx::EventType::RELEASE) return e.type == gfx::EventType::PRESS;
    // Only the first finger acts. The release of any other one is taken without effect.
    if (e.touch != 0 || !hud_) return true;
    // Only looking: a played card shows large, a tap anywhere else closes it.
    const HitRecord hit = board_->pick(px);
    if (hit.kind == HitRecord::Kind::PLAYED_CARD)
        hud_->show_tooltip(hit.card);
    else
        hud_->hide_tooltip();
    return true;
}

void ReplayScreen::leave_to_menu() {
    gfx::ScreenNavigator* nav = navigator();
    std::string error;
    // After a successful open this screen has been replaced, so nothing of it is used any more. If
    // the menu cannot be opened, the screen stays and playback pauses.
    if (nav && nav->open("menu", {}, error)) return;
    playing_ = false;
    refresh_bar();
}

// The names come from the file and may be missing, not a string, or empty once short_name has cut
// them. Each of these cases falls back to "PLAYER 1" or "PLAYER 2".
std::string ReplayScreen::player_name(int player) const {
    const Json names = replay_ ? json_object(replay_->config, "names") : Json::object();
    const std::string key = std::to_string(player);
    const std::string name =
        names.contains(key) && names[key].is_string() ? short_name(names[key].get<std::string>()) : std::string();
    if (!name.empty()) return name;
    return fmt(services_.loc.t("JOGADOR %lld", "PLAYER %lld"), player);
}

}  // namespace zatra
