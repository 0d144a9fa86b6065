/*
 * Runs the online side of a match: it reads the command line choice, opens the connection, sends
 * the player's actions and shows what happens to the link. Each action method of MatchOnline goes
 * straight to the local managers offline, and online becomes a JSON record handed to Net, with an
 * empty string meaning no refusal. Net's signals come back through the constructor's connections,
 * which keep one dialog and the ended_ flag up to date and emit the signals that MatchScreen joins
 * in setup_online. The layer must be attached before a dialog can appear, and once ended_ is set,
 * later connection news is ignored.
 */
#include "scenes/match/match_online.hpp"

#include "engine/gfx/widgets.hpp"
#include "rules/action_record.hpp"
#include "scenes/match/match_events_view.hpp"
#include "scenes/match/match_hud.hpp"
#include "scenes/match/match_screen.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace zatra {

using T = UITheme;

namespace {

// "ADDR" or "ADDR:PORT"; false when the port is there but not a number from 1 to 65535.
bool split_port(const std::string& text, std::string& address, int& port) {
    // Splits at the last colon: "host:7000" gives "host" and 7000. Without a colon the port is 0,
    // which open_session takes as "keep the port Net already has".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        address = text;
        port = 0;
        return true;
    }
    address = text.substr(0, colon);
    const std::string p = text.substr(colon + 1);
    int n = 0;
    const auto r = std::from_chars(p.data(), p.data() + p.size(), n);
    // from_chars stops at the first character that is not part of the number, so r.ptr must reach
    // the end: "70x" fails here, and "70000" parses but is out of range. An empty address passes;
    // the caller checks for it.
    if (p.empty() || r.ec != std::errc() || r.ptr != p.data() + p.size() || n < 1 || n > 65535) return false;
    port = n;
    return true;
}

Json tile_json(Tile t) { return encode_tile(t.x, t.y); }

}  // namespace

// The result tells whether args[i] was one of these options, not whether it was valid: a bad one
// also returns true, with `error` filled. When a value follows, i is moved onto it, so for "--join
// host:7000" the caller's loop goes on after the address.
bool parse_online_option(const std::vector<std::string>& args, std::size_t& i, MatchOnlineOptions& out,
                         std::string& error) {
    using Mode = MatchOnlineOptions::Mode;
    const std::string& a = args[i];
    Mode mode = Mode::NONE;
    if (a == "--online") mode = Mode::SESSION;
    if (a == "--host") mode = Mode::HOST;
    if (a == "--join") mode = Mode::JOIN;
    if (a == "--relay") mode = Mode::RELAY;
    if (mode == Mode::NONE) return false;
    // The first option stays in `out`; a second one, even the same again, only sets the error.
    if (out.mode != Mode::NONE) {
        error = "only one of --online, --host, --join and --relay";
        return true;
    }
    out.mode = mode;
    if (mode == Mode::SESSION) return true;
    if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + (mode == Mode::HOST ? " needs a room name" : " needs an address");
        return true;
    }
    const std::string& v = args[++i];
    // A room name is taken whole, so a colon in it is not read as a port.
    if (mode == Mode::HOST) {
        out.target = v;
        return true;
    }
    if (!split_port(v, out.target, out.port) || out.target.empty())
        error = a + " takes " + (mode == Mode::JOIN ? "IP[:PORT]" : "ADDR[:PORT]") + ", not '" + v + "'";
    return true;
}

MatchOnline::MatchOnline(GameServices& services, MatchOnlineOptions options)
    : services_(services), options_(std::move(options)) {
    // Offline nothing is connected, and the object only passes actions on to the local managers.
    if (!online()) return;
    Net& net = services_.net;
    connections_ += net.match_ready.connect([this] {
        // The wait for an opponent is over.
        close_dialog();
        match_ready.emit();
    });
    // Only the local player's own actions answer a request; the opponent's pass through here too
    // and must not lower the count. With two requests out, one applied action of ours leaves one.
    connections_ += net.action_applied.connect([this](const Json& action, const std::string&) {
        if (unanswered_ > 0 && json_int(action, "pid", 0) == services_.net.local_player()) --unanswered_;
    });
    connections_ += net.action_rejected.connect([this](const std::string& why) {
        if (unanswered_ > 0) --unanswered_;
        std::fprintf(stderr, "match: the host refused: %s\n", why.c_str());
        services_.sfx.play("error", -4.0);
        toast.emit(why, T::DAMAGE_TEXT);
    });
    connections_ += net.opponent_left.connect([this] { on_opponent_left(); });
    connections_ += net.connection_failed.connect([this] { on_connection_failed(); });
    connections_ += net.opponent_waiting.connect([this](int s) { on_wait(s, true); });
    connections_ += net.reconnect_waiting.connect([this](int s) { on_wait(s, false); });
    connections_ += net.opponent_returned.connect([this] { on_resumed(); });
    // The order matters: match_rebuilt lets the screen drop its old units and cards before
    // on_resumed emits pause_changed, which makes it update controls and highlights.
    connections_ += net.resynced.connect([this] {
        // What was asked before the break was answered in the log taken back, or lost.
        unanswered_ = 0;
        if (!ended_) match_rebuilt.emit();
        on_resumed();
    });
    connections_ +=
        net.desync_detected.connect([this](const DesyncNotice& n) { toast.emit(n.message, T::DAMAGE_TEXT); });
    // Only a dialog opened with live_status follows the status; the label pointer is null for the
    // others, whose text must stay as it was written.
    connections_ += net.status_changed.connect([this](const std::string& text) {
        if (dialog_status_ && waiting_dialog_) dialog_status_->set_text(text);
    });
}

// The callbacks hold `this`, so they are cut before the members they use are destroyed.
MatchOnline::~MatchOnline() { connections_.clear(); }

// Has to come before open_session: without a layer show_dialog returns with nothing shown. `layer`
// is kept as a plain pointer and must outlive its use here.
void MatchOnline::attach(gfx::Widget& layer, std::function<void()> back) {
    layer_ = &layer;
    back_ = std::move(back);
}

void MatchOnline::open_session() {
    using Mode = MatchOnlineOptions::Mode;
    // A SESSION match has no connection to open here; the other modes start theirs now and then
    // wait for match_ready.
    if (!online() || options_.mode == Mode::SESSION) return;
    Net& net = services_.net;
    const Loc& loc = services_.loc;
    std::string refusal;
    switch (options_.mode) {
        case Mode::HOST:
            if (options_.port) net.options().game_port = options_.port;
            refusal = net.host(options_.target);
            break;
        case Mode::JOIN:
            if (options_.port) net.options().game_port = options_.port;
            refusal = net.join(options_.target);
            break;
        case Mode::RELAY:
            if (options_.port) net.options().server_port = options_.port;
            refusal = net.find_match(options_.target);
            break;
        case Mode::NONE:
        case Mode::SESSION: break;
    }
    if (!refusal.empty()) {
        // Marks the match as over before it began, so that later failure or wait signals leave the
        // refusal on screen.
        ended_ = true;
        show_dialog(loc.t("SEM LIGAÇÃO", "NOT CONNECTED"), refusal, loc.t("VOLTAR AO MENU", "BACK TO MENU"), false);
        return;
    }
    show_dialog(loc.t("À ESPERA DE ADVERSÁRIO", "WAITING FOR AN OPPONENT"), net.status, loc.t("CANCELAR", "CANCEL"),
                true);
}

bool MatchOnline::ready() const {
    const Net& net = services_.net;
    // Both sides must agree: Net is in a match and the game manager has been set up for online
    // play. In a session this can hold from the start, which setup_online checks.
    return online() && net.in_match && services_.game_manager.online;
}

int MatchOnline::local_player() const { return online() ? services_.net.local_player() : 1; }

bool MatchOnline::paused() const { return online() && services_.net.play_paused(); }

void MatchOnline::leave() {
    if (online()) services_.net.leave();
}

// ---------------------------------------------------------------- routing

std::string MatchOnline::submit(const Json& action) {
    // Counts every attempt, even a refused one, while unanswered_ grows only for a client whose
    // request was accepted for sending. That client still waits for action_applied or
    // action_rejected; a host's actions are not counted as waiting.
    ++submitted_;
    std::string refusal = services_.net.submit(action);
    if (refusal.empty() && services_.net.role == Net::Role::CLIENT) ++unanswered_;
    return refusal;
}

// Online the card travels as its place in the hand together with its id, since a pointer means
// nothing on the other device. The card must be the very object in the hand, as std::find compares
// pointers; null or a card no longer held is refused before anything is sent.
std::string MatchOnline::play(int viewer, const CardPtr& card, const PlayTarget& target) {
    if (!online()) return services_.card_manager.try_play_card(viewer, card, target);
    const auto& hand = services_.card_manager.get_hand(viewer);
    const auto it = std::find(hand.begin(), hand.end(), card);
    if (!card || it == hand.end()) return services_.loc.t("Carta inválida.", "Invalid card.");
    // Stays null for a card without a target. A unit is sent as the tile it stands on, so unit and
    // tile targets have the same form in the record.
    Json where = nullptr;
    if (const UnitPtr* u = target.unit(); u && *u) where = tile_json((*u)->pos);
    if (const Tile* t = target.tile()) where = tile_json(*t);
    return submit(Json{{"t", "play"},
                       {"pid", viewer},
                       {"hand", static_cast<int>(it - hand.begin())},
                       {"card", card->id},
                       {"target", where}});
}

// The record names the piece by the tile it stands on now, so unit->pos must be the position
// before the move.
std::string MatchOnline::move(int viewer, const UnitPtr& unit, Tile to) {
    if (!online()) return services_.movement_system.try_move(unit, to);
    if (!unit) return services_.loc.t("Peça inválida.", "Invalid piece.");
    return submit(Json{{"t", "move"}, {"pid", viewer}, {"from", tile_json(unit->pos)}, {"to", tile_json(to)}});
}

std::string MatchOnline::attack(int viewer, const UnitPtr& attacker, const UnitPtr& target) {
    if (!online()) return services_.combat_manager.queue_attack(attacker, target);
    if (!attacker || !target) return services_.loc.t("Ataque inválido.", "Invalid attack.");
    return submit(
        Json{{"t", "attack"}, {"pid", viewer}, {"from", tile_json(attacker->pos)}, {"to", tile_json(target->pos)}});
}

// Sends the same "attack" record as attack does: only what stands at the "to" tile can tell a wall
// from a unit.
std::string MatchOnline::wall_attack(int viewer, const UnitPtr& attacker, Tile tile) {
    if (!online()) return services_.combat_manager.queue_wall_attack(attacker, tile);
    if (!attacker) return services_.loc.t("Ataque inválido.", "Invalid attack.");
    return submit(Json{{"t", "attack"}, {"pid", viewer}, {"from", tile_json(attacker->pos)}, {"to", tile_json(tile)}});
}

std::string MatchOnline::end_turn(int viewer) {
    if (!online()) {
        // Offline the result is dropped and an empty string returned, so a caller sees no refusal
        // from ending the turn.
        static_cast<void>(services_.game_manager.end_turn());
        return {};
    }
    return submit(Json{{"t", "end"}, {"pid", viewer}});
}

std::string MatchOnline::undo(int viewer) {
    if (!online()) return services_.game_manager.undo(viewer);
    return submit(Json{{"t", "undo"}, {"pid", viewer}});
}

// ---------------------------------------------------------------- what the connection does

void MatchOnline::show_dialog(const std::string& title, const std::string& text, const std::string& button,
                              bool live_status) {
    // One dialog at a time: the old one goes first, even when there is no layer to put a new one
    // on.
    close_dialog();
    if (!layer_) return;
    UITheme& theme = services_.ui_theme;
    UITheme::Modal m = theme.make_modal(title, 860);
    gfx::Label* body = m.content->add_child(theme.make_label(text, 30, T::TEXT_MUTED));
    body->name = "online_dialog_text";
    body->set_autowrap(true);
    // Kept only for a live dialog. on_wait and status_changed write through this pointer, so it
    // must be null whenever the text is fixed or the dialog is gone.
    dialog_status_ = live_status ? body : nullptr;
    waiting_dialog_ = live_status;
    auto* center = m.content->add<gfx::CenterContainer>();
    gfx::Button* b = center->add_child(theme.make_button(button, T::BUTTON_GREY, {520, 100}, 36));
    b->name = "online_dialog_button";
    // Leaves the connection before going back. back_ is the caller's code and runs last, with
    // nothing of this object touched after it.
    b->pressed.connect([this] {
        services_.sfx.play("ui_back", -6.0);
        leave();
        if (back_) back_();
    });
    gfx::Widget* root = layer_->add_child(std::move(m.root));
    root->name = "online_dialog";
    root->fill_parent();
    // Held as a reference rather than a pointer, so that close_dialog can ask through get()
    // whether the widget still exists.
    dialog_ = root->ref();
    dialog_title_ = title;
}

void MatchOnline::close_dialog() {
    if (gfx::Widget* d = dialog_.get()) {
        // Hidden at once, because a widget queued for freeing can stay in the tree for a while.
        // The label pointer below is cleared along with it, as the label belongs to the same tree.
        d->set_visible(false);
        d->queue_free();
    }
    dialog_ = {};
    dialog_status_ = nullptr;
    dialog_title_.clear();
    waiting_dialog_ = false;
}

void MatchOnline::on_opponent_left() {
    GameManager& gm = services_.game_manager;
    // After the end screen the other device going is no news.
    if (gm.state() == GameManager::State::GAME_OVER || ended_) return;
    // Set before abandon and the dialog, so that a further signal about the lost link finds the
    // match already ended and does not report it twice.
    ended_ = true;
    const Loc& loc = services_.loc;
    const std::string why = services_.net.status;
    std::fprintf(stderr, "match: the online match ended: %s\n", why.empty() ? "the opponent left" : why.c_str());
    gm.abandon();
    std::string text = loc.t("A ligação terminou. A partida acabou sem recompensas.",
                             "The connection ended. The match finished with no rewards.");
    // The server or the host going is worth saying: the opponent may not have left at all.
    const bool server_gone = why == loc.t("O servidor desligou-se.", "The server disconnected.") ||
                             why == loc.t("O anfitrião saiu.", "The host left.");
    // The reason is added only when the status equals one of the two texts above in the current
    // language, so a change in their wording has to be made in both places.
    if (server_gone) text = why + "\n" + text;
    show_dialog(loc.t("O ADVERSÁRIO SAIU", "OPPONENT LEFT"), text, loc.t("VOLTAR AO MENU", "BACK TO MENU"), false);
    match_ended.emit();
}

void MatchOnline::on_connection_failed() {
    if (ended_) return;
    ended_ = true;
    const Loc& loc = services_.loc;
    const std::string why =
        services_.net.status.empty() ? loc.t("A ligação falhou.", "Connection failed.") : services_.net.status;
    std::fprintf(stderr, "match: the online match ended: %s\n", why.c_str());
    // Before the match the wait dialog says why; during it (the server stopping) the match
    // ends as when the opponent goes, with no rewards.
    GameManager& gm = services_.game_manager;
    std::string text = why;
    // Any state other than MENU and GAME_OVER means a match is under way and has to be abandoned;
    // otherwise the dialog gives only the reason.
    if (gm.state() != GameManager::State::MENU && gm.state() != GameManager::State::GAME_OVER) {
        gm.abandon();
        text += "\n" + loc.t("A partida acabou sem recompensas.", "The match finished with no rewards.");
    }
    show_dialog(loc.t("SEM LIGAÇÃO", "NOT CONNECTED"), text, loc.t("VOLTAR AO MENU", "BACK TO MENU"), false);
    match_ended.emit();
}

// Called again as the countdown runs. The first call opens the dialog and emits pause_changed;
// with 30 and then 29 seconds, the second only rewrites the text, so the button is not rebuilt
// under the player's finger and the screen is not told again.
void MatchOnline::on_wait(int seconds, bool opponent) {
    if (ended_ || services_.game_manager.state() == GameManager::State::GAME_OVER) return;
    const Loc& loc = services_.loc;
    const std::string text = opponent ? loc.tf("À espera que o adversário volte (%d s)",
                                               "Waiting for the opponent to reconnect (%d s)", seconds)
                                      : loc.tf("Ligação perdida. A tentar voltar… (%d s)",
                                               "Connection lost. Trying to get back… (%d s)", seconds);
    if (waiting_dialog_ && dialog_status_) {
        dialog_status_->set_text(text);
        return;
    }
    show_dialog(opponent ? loc.t("ADVERSÁRIO AUSENTE", "OPPONENT AWAY") : loc.t("LIGAÇÃO PERDIDA", "CONNECTION LOST"),
                text, loc.t("SAIR DA PARTIDA", "LEAVE MATCH"), true);
    pause_changed.emit();
}

void MatchOnline::on_resumed() {
    if (ended_) return;
    // Only a waiting dialog is closed, so one with a fixed text is left alone. pause_changed comes
    // after that, when the screen can update its controls for a running match.
    if (waiting_dialog_) close_dialog();
    toast.emit(services_.loc.t("A partida continua.", "The match goes on."), T::POSITIVE);
    pause_changed.emit();
}

// ---------------------------------------------------------------- the match screen's side

void MatchScreen::setup_online() {
    // Created offline as well, so the screen can send its actions through the same object in
    // either case; the signals are joined only online.
    online_ = std::make_unique<MatchOnline>(services_, options_.online);
    if (!online_->online()) return;
    // The seat is taken before the intro so that both use the right viewer, and the intro goes up
    // before the match starts because start_online_match asks intro_up whether to hold the clock.
    connections_ += online_->match_ready.connect([this] {
        show_pending_labels(false);
        take_online_seat();
        if (hud_ && !intro_shown_) show_intro();
        start_match();
    });
    connections_ += online_->toast.connect([this](const std::string& text, gfx::Color color) {
        if (hud_) hud_->show_toast(text, color);
    });
    // Serves the end of a match and both edges of a pause. When play has stopped, the selection
    // and the open attack button are dropped, so nothing can be confirmed from them; on a resume
    // only controls and highlights are refreshed.
    auto settle = [this] {
        if (online_->ended() || online_->paused()) {
            selected_.reset();
            selected_card_.reset();
            close_attack_confirm();
        }
        update_controls();
        update_highlights();
    };
    connections_ += online_->match_rebuilt.connect([this] { resync_views(); });
    connections_ += online_->match_ended.connect(settle);
    connections_ += online_->pause_changed.connect(settle);
    // With the match already running in the session there may be no match_ready to wait for, so
    // the seat is taken straight away.
    if (online_->ready()) take_online_seat();
}

// The match was played in again from its log with new units and cards: what the screen held
// of the old one goes, and board and HUD show the match as it stands.
void MatchScreen::resync_views() {
    // The selection still points at objects of the old match, so it is dropped before the views
    // are rebuilt; controls and highlights come last because they are worked out from the new
    // state.
    selected_.reset();
    selected_card_.reset();
    close_attack_confirm();
    events_->resync();
    if (hud_) {
        hud_->set_selected_card(nullptr);
        hud_->refresh();
    }
    update_controls();
    update_highlights();
}

// Before the opponent is there nothing of the match is known: the rows name no one's turn and
// the opponent only as such.
void MatchScreen::show_pending_labels(bool pending) {
    if (!hud_) return;
    hud_->match_pending = pending;
    if (pending)
        hud_->title_override = [this](int player) {
            // viewer_ is read when a name is asked for, not when the function is set, so the
            // titles stay right if the seat changes in between.
            return player == viewer_ ? services_.loc.t("TU", "YOU") : services_.loc.t("ADVERSÁRIO", "OPPONENT");
        };
    else
        hud_->title_override = nullptr;
    hud_->refresh();
}

// Online the screen shows the seat this device plays, from the first frame to the last.
void MatchScreen::take_online_seat() {
    viewer_ = online_->local_player();
    board_->viewer = viewer_;
    board_->set_view_side(viewer_);
    board_->set_plaque_visible(viewer_, true);
    // The players are 1 and 2, so 3 - viewer_ is the other one: 3 - 1 = 2 and 3 - 2 = 1.
    board_->set_plaque_visible(3 - viewer_, false);
    events_->refresh_hazards();
    if (hud_) {
        hud_->viewer = viewer_;
        hud_->refresh();
    }
}

// The match comes from the configuration both devices hold: its seed, decks, skins, arena.
void MatchScreen::start_online_match() {
    GameManager& gm = services_.game_manager;
    const Net& net = services_.net;
    gm.timer_enabled = true;
    // While the log plays in, the match runs at full speed with its clock stopped.
    if (!net.catching_up()) {
        // The speed is inverted: an option of 2 gives an anim_speed of 0.5.
        gm.anim_speed = 1.0 / options_.speed;
        gm.timer_paused = false;
    }
    services_.ai_controller.drive_default();
    // Taken back after a restart, the match is already running from its log.
    if (!net.back_after_restart()) gm.start_game();
    // The intro covers the board and takes the input: the first turn's clock waits for it, as
    // offline, where the match starts only once the intro is over.
    if (intro_up()) {
        gm.timer_paused = true;
        // The clock is released after a delay of 2.0, unless the connection is paused by then: a
        // player waiting for the other must not lose turn time.
        start_timer_.start(services_.scheduler, 2.0, [this] {
            if (!online_->paused()) services_.game_manager.timer_paused = false;
        });
    }
    // Read only now that the match is running, whether just started or taken back from its log, so
    // board and HUD show its arena and cards.
    board_->apply_arena(gm.arena_index());
    events_->refresh_hazards();
    board_->refresh_played_cards();
    if (hud_) hud_->refresh();
    update_controls();
}

namespace {
// Searches depth first and gives up on a hidden or freed widget together with everything below it,
// so an intro that is only waiting to be deleted no longer counts as up.
bool has_named(const gfx::Widget& w, const std::string& name) {
    if (w.free_queued() || !w.visible()) return false;
    if (w.name == name) return true;
    for (const auto& c : w.children())
        if (has_named(*c, name)) return true;
    return false;
}
}  // namespace

// Goes by the widget's name, so the intro in the HUD has to be called "versus" for the clock to
// wait for it. Without a HUD there is no intro and the answer is false.
bool MatchScreen::intro_up() const { return hud_ && has_named(*hud_, "versus"); }

}  // namespace zatra
