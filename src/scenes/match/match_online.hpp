#pragma once
// The match screen's link to the other device. Offline every action of the viewer is a rule
// call; online it becomes an action record handed to Net, which the host judges (its own at
// once, the joining device's on request) and both devices then apply in the same order, so
// the screen learns of an accepted action only through the match's events. This part also
// opens the session the command line asks for (a room, a host's IP, the matchmaking
// server) or takes the one the lobby made, and shows what the connection is doing: the wait
// for an opponent, refusals by the host, a player away and coming back, the opponent gone.
#include "engine/gfx/widget.hpp"
#include "engine/json_util.hpp"
#include "engine/signal.hpp"
#include "rules/card_manager.hpp"

#include <functional>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
namespace gfx {
class Label;
}

struct MatchOnlineOptions {
    enum class Mode {
        NONE,     // an offline match
        SESSION,  // the session Net already holds (opened by the lobby)
        HOST,     // open a room named `target`
        JOIN,     // join the host at `target`
        RELAY,    // queue on the matchmaking server at `target`
    };
    Mode mode = Mode::NONE;
    std::string target;
    int port = 0;  // 0: the game's own port for that kind of session
    bool online() const { return mode != Mode::NONE; }
};

// Reads the online option at args[i] (--online, --host NAME, --join IP[:PORT],
// --relay ADDR[:PORT]) and moves i past it. False when args[i] is none of them; true with
// `error` set when it is one but malformed.
bool parse_online_option(const std::vector<std::string>& args, std::size_t& i, MatchOnlineOptions& out,
                         std::string& error);
constexpr const char* MATCH_ONLINE_USAGE = "--online, --host NAME, --join IP[:PORT], --relay ADDR[:PORT]";

class MatchOnline {
public:
    MatchOnline(GameServices& services, MatchOnlineOptions options);
    ~MatchOnline();
    MatchOnline(const MatchOnline&) = delete;
    MatchOnline& operator=(const MatchOnline&) = delete;

    bool online() const { return options_.online(); }
    const MatchOnlineOptions& options() const { return options_; }

    // Shows its dialogs on `layer` (the screen's page); `back` leaves the screen for the menu.
    void attach(gfx::Widget& layer, std::function<void()> back);
    // Opens the session the options ask for; the wait dialog stays up until the match is set.
    // Nothing to do for an offline match or the lobby's session.
    void open_session();
    // A running online match configuration is there to start from.
    bool ready() const;
    // The seat this device plays online (1 offline).
    int local_player() const;
    // Online play stands still: the opponent is away or this device is getting back.
    bool paused() const;
    // The online match ended without a game over (the opponent left, the connection is gone).
    bool ended() const { return ended_; }
    // The viewer leaves: a goodbye to the other device, then the session closes.
    void leave();

    // ---- the viewer's actions; the empty text or the refusal to show
    std::string play(int viewer, const CardPtr& card, const PlayTarget& target);
    std::string move(int viewer, const UnitPtr& unit, Tile to);
    std::string attack(int viewer, const UnitPtr& attacker, const UnitPtr& target);
    std::string wall_attack(int viewer, const UnitPtr& attacker, Tile tile);
    std::string end_turn(int viewer);
    std::string undo(int viewer);

    // The match configuration is set and the match may start (sessions opened here).
    Signal<> match_ready;
    // A refusal that came later than the action (the host's answer) or a short notice.
    Signal<const std::string&, gfx::Color> toast;
    // The online match is over without a game over: the screen drops what it was doing.
    Signal<> match_ended;
    // Play stopped or went on again (a player away and back): the controls change.
    Signal<> pause_changed;
    // This device got back in and rebuilt the match from its log: every view of it is stale.
    Signal<> match_rebuilt;

    // ---- for tests and scripts
    gfx::Widget* dialog() const { return dialog_.get(); }
    const std::string& dialog_title() const { return dialog_title_; }
    std::size_t submitted() const { return submitted_; }
    // Requests sent to the host that it has not answered yet (applied or refused).
    bool awaiting_answer() const { return unanswered_ > 0; }

private:
    std::string submit(const Json& action);
    void show_dialog(const std::string& title, const std::string& text, const std::string& button, bool live_status);
    void close_dialog();
    void on_opponent_left();
    void on_connection_failed();
    void on_wait(int seconds, bool opponent);
    void on_resumed();

    GameServices& services_;
    MatchOnlineOptions options_;
    gfx::Widget* layer_ = nullptr;
    std::function<void()> back_;
    gfx::WidgetRef dialog_;
    gfx::Label* dialog_status_ = nullptr;
    std::string dialog_title_;
    bool waiting_dialog_ = false;  // the dialog up is a wait that play going on closes
    bool ended_ = false;
    std::size_t submitted_ = 0;
    std::size_t unanswered_ = 0;
    Connections connections_;
};

}  // namespace zatra
