/*
 * Reads, checks, stores and plays back replays. Loading takes the text through parse_replay, which
 * tests size, nesting, JSON, format and game version before it looks at the configuration, the
 * actions and the result; the first failure fills the caller's ReplayError and ends the parse.
 * ReplayStore writes files whose names sort by time and removes the oldest. ReplayRunner borrows
 * the one GameManager: start() saves its settings and deals the recorded match, step() applies one
 * action, check() compares the checksum, and the destructor gives the settings back. play_replay
 * runs that cycle to the end without waiting for animations.
 */
#include "rules/replay.hpp"

#include "engine/storage.hpp"
#include "rules/action_record.hpp"
#include "rules/match_recorder.hpp"
#include "rules/services.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace zatra {

// Builds with an empty version all count as 0.0.0, so parse_replay sees them as the same version.
std::string game_version() {
    const std::string v = ZATRA_VERSION;
    return v.empty() ? std::string("0.0.0") : v;
}

// ---------------------------------------------------------------- the file

namespace {

constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxText = 1024;  // any one text of the file (checksums are ~200)
constexpr std::size_t kMaxDeck = 64;
// Up to 2^53 a double holds every integer exactly, so a seed in this range survives JSON tools
// that keep numbers as doubles.
constexpr std::int64_t kMaxSeed = (std::int64_t{1} << 53);

// The parser descends once per nesting level; a file of nested brackets is refused first.
bool shallow(std::string_view text) {
    // Counts brackets without parsing. Those inside strings do not count, so {"a":"[["} only
    // reaches depth 1. Surplus closing brackets are passed over here, as malformed text is the
    // parser's to refuse.
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash skips the character after it, so an escaped quote does not end the string
        // and bring the rest of its text into the count.
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Depth 32 still passes; the 33rd bracket open at the same time refuses the text.
            if (++depth > kMaxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// Carries the caller's error slot, which may be null, through the checks. Both methods return
// false, so a check can report and fail in one return statement.
struct Checker {
    ReplayError* out;
    bool fail(ReplayError::Kind kind, std::string message) {
        if (out) *out = ReplayError{kind, std::move(message)};
        return false;
    }
    bool damaged(std::string message) { return fail(ReplayError::DAMAGED, "damaged replay: " + std::move(message)); }
};

// Every argument arrives as long long whatever its type at the call, so a format may hold only
// %lld, three at most. Text beyond 199 characters is cut.
std::string fmt(const char* f, long long a, long long b = 0, long long c = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

bool short_text(const Json& v) { return v.is_string() && v.get_ref<const std::string&>().size() <= kMaxText; }

// Tests shape and size only: an empty deck passes, and card ids are not looked up, just held to 64
// bytes. ReplayRunner::start reads the same keys later.
bool check_config(const Json& config, Checker& c) {
    if (!config.is_object()) return c.damaged("no match configuration");
    // The const operator[] of the JSON library must not be given a missing key, so lookups here
    // and below ask contains() first.
    const auto seed = config.contains("seed") ? as_integer(config["seed"]) : std::nullopt;
    if (!seed || *seed < 0 || *seed > kMaxSeed) return c.damaged("the match configuration has no valid seed");
    const Json decks = json_object(config, "decks");
    for (const char* side : {"1", "2"}) {
        if (!decks.contains(side) || !decks[side].is_array() || decks[side].size() > kMaxDeck)
            return c.damaged(std::string("no valid deck for player ") + side);
        for (const auto& id : decks[side])
            if (!id.is_string() || id.get_ref<const std::string&>().size() > 64)
                return c.damaged(std::string("a card id of player ") + side + "'s deck is not a short text");
    }
    // Hands are optional as a whole and per side. A missing or null side is passed over, and
    // start() then sets no hand for it, which is not the same as an empty list.
    if (config.contains("hands")) {
        const Json& hands = config["hands"];
        if (!hands.is_object()) return c.damaged("the opening hands are not a record");
        for (const char* side : {"1", "2"}) {
            if (!hands.contains(side) || hands[side].is_null()) continue;
            if (!hands[side].is_array() || hands[side].size() > kMaxDeck)
                return c.damaged(std::string("the opening hand of player ") + side + " is not a list");
            for (const auto& id : hands[side])
                if (!id.is_string() || id.get_ref<const std::string&>().size() > 64)
                    return c.damaged(std::string("a card id of player ") + side + "'s hand is not a short text");
        }
    }
    if (config.contains("shuffle") && !config["shuffle"].is_boolean()) return c.damaged("shuffle is not yes or no");
    if (config.contains("extra_attackers")) {
        const auto n = as_integer(config["extra_attackers"]);
        if (!n || *n < -8 || *n > 8) return c.damaged("extra_attackers out of range");
    }
    return true;
}

bool check_action(const Json& entry, std::size_t index, Checker& c, ReplayAction& out) {
    if (!entry.is_object()) return c.damaged(fmt("action %lld is not a record", static_cast<long long>(index)));
    // The stored number must equal the position in the list, which exposes dropped, doubled or
    // swapped entries. With numbers 0, 1, 3 the third entry fails as "position 2 holds action 3";
    // an absent number is shown as -1.
    const auto n = entry.contains("n") ? as_integer(entry["n"]) : std::nullopt;
    if (!n || *n != static_cast<std::int64_t>(index))
        return c.damaged(
            fmt("actions out of order: position %lld holds action %lld", static_cast<long long>(index), n ? *n : -1));
    const auto pid = entry.contains("pid") ? as_integer(entry["pid"]) : std::nullopt;
    if (!pid || (*pid != 1 && *pid != 2))
        return c.damaged(fmt("action %lld has no acting player 1 or 2", static_cast<long long>(index)));
    // One branch is an element and the other a temporary, so the expression yields a copy, which
    // the reference keeps alive until the function returns.
    const Json& action = entry.contains("action") ? entry["action"] : Json();
    if (!action.is_object() || !is_action_kind(json_string(action, "t")))
        return c.damaged(fmt("action %lld is not an action record", static_cast<long long>(index)));
    // The player stands both beside the record and inside it. They have to agree because step()
    // tests the turn with the outer one but hands only the inner record to the rules.
    const auto apid = action.contains("pid") ? as_integer(action["pid"]) : std::nullopt;
    if (!apid || *apid != *pid)
        return c.damaged(fmt("action %lld is by player %lld but its record is for player %lld",
                             static_cast<long long>(index), *pid, apid ? *apid : 0));
    // Measured in bytes of compact JSON, so the file's own indentation does not count.
    if (action.dump().size() > kMaxText)
        return c.damaged(fmt("action %lld is too long", static_cast<long long>(index)));
    out.pid = static_cast<int>(*pid);
    out.action = action;
    out.checksum.reset();
    if (entry.contains("checksum") && !entry["checksum"].is_null()) {
        if (!short_text(entry["checksum"]))
            return c.damaged(fmt("the checksum of action %lld is not a short text", static_cast<long long>(index)));
        out.checksum = entry["checksum"].get<std::string>();
    }
    return true;
}

bool check_result(const Json& result, Checker& c, Replay& r) {
    // Null stands for a match left unfinished, as replay_to_json writes it; r is left untouched.
    if (result.is_null()) return true;
    if (!result.is_object()) return c.damaged("the result is not a record");
    // The default 0 lies outside both ranges below, so an absent winner or round count is refused
    // without a check of its own.
    const std::int64_t winner = json_int(result, "winner", 0);
    const std::int64_t rounds = json_int(result, "rounds", 0);
    if (winner < 1 || winner > 2) return c.damaged("the result has no winner 1 or 2");
    if (rounds < 1 || rounds > 1000000) return c.damaged("the result has no valid round");
    if (!short_text(result.contains("checksum") ? result["checksum"] : Json()))
        return c.damaged("the result has no checksum");
    r.finished = true;
    r.winner = static_cast<int>(winner);
    r.rounds = static_cast<int>(rounds);
    r.final_checksum = result["checksum"].get<std::string>();
    return true;
}

}  // namespace

Json replay_to_json(const Replay& r) {
    // Unknown fields kept by parse_replay go in first, so the known fields set afterwards win over
    // any of the same name.
    Json j = r.extra.is_object() ? r.extra : Json::object();
    j["format"] = r.format;
    j["game_version"] = r.game_version;
    j["mode"] = r.mode;
    j["ranked"] = r.ranked;
    j["local_player"] = r.local_player;
    j["config"] = r.config;
    Json actions = Json::array();
    // The index is written as "n", the very order check_action insists on. An action without a
    // checksum gets an explicit null.
    for (std::size_t i = 0; i < r.actions.size(); ++i) {
        const ReplayAction& a = r.actions[i];
        actions.push_back(
            {{"n", i}, {"pid", a.pid}, {"action", a.action}, {"checksum", a.checksum ? Json(*a.checksum) : Json()}});
    }
    j["actions"] = std::move(actions);
    j["result"] =
        r.finished ? Json{{"winner", r.winner}, {"rounds", r.rounds}, {"checksum", r.final_checksum}} : Json();
    return j;
}

// The cheap limits come first, so an oversized or deeply nested text never reaches the JSON
// parser. The error pointer may be null; the empty result alone tells of failure.
std::optional<Replay> parse_replay(std::string_view text, ReplayError* error) {
    Checker c{error};
    if (text.size() > REPLAY_MAX_BYTES) {
        c.damaged(fmt("the file is %lld bytes, more than the %lld a replay may have",
                      static_cast<long long>(text.size()), static_cast<long long>(REPLAY_MAX_BYTES)));
        return std::nullopt;
    }
    if (!shallow(text)) {
        c.damaged("nested too deeply");
        return std::nullopt;
    }
    std::string why;
    const auto parsed = parse_json(std::string(text), &why);
    if (!parsed) {
        c.damaged("not JSON (truncated?): " + why.substr(0, 200));
        return std::nullopt;
    }
    const Json& j = *parsed;
    if (!j.is_object()) {
        c.damaged("not a record");
        return std::nullopt;
    }
    Replay r;
    const auto format = j.contains("format") ? as_integer(j["format"]) : std::nullopt;
    if (!format || *format < 1) {
        c.damaged("no format number");
        return std::nullopt;
    }
    // A newer format is reported as another version and not as damage, because the file may be
    // whole. Lower format numbers go on to the version test.
    if (*format > REPLAY_FORMAT) {
        c.fail(ReplayError::OTHER_VERSION,
               fmt("replay format %lld is newer than this game reads (format %lld)", *format, REPLAY_FORMAT));
        return std::nullopt;
    }
    if (!short_text(j.contains("game_version") ? j["game_version"] : Json())) {
        c.damaged("no game version");
        return std::nullopt;
    }
    r.format = static_cast<int>(*format);
    r.game_version = j["game_version"].get<std::string>();
    // A replay holds actions and not positions, so it only leads to the same match under the same
    // rules; hence plain equality, with no older or newer. Testing this before the contents keeps
    // another version's layout from being reported as damage.
    if (r.game_version != game_version()) {
        c.fail(ReplayError::OTHER_VERSION,
               "replay of game version " + r.game_version.substr(0, 64) + "; this is game version " + game_version());
        return std::nullopt;
    }
    // These fields only describe the match, so odd values are mended and not refused: the mode is
    // cut to 16 bytes, and a local player other than 2 becomes 1.
    r.mode = json_string(j, "mode", "?").substr(0, 16);
    r.ranked = json_bool(j, "ranked");
    r.local_player = json_int(j, "local_player", 1) == 2 ? 2 : 1;
    if (!check_config(j.contains("config") ? j["config"] : Json(), c)) return std::nullopt;
    // check_config has just refused anything but an object, so the key is known to exist here.
    r.config = j["config"];
    const Json& actions = j.contains("actions") ? j["actions"] : Json();
    if (!actions.is_array()) {
        c.damaged("no list of actions");
        return std::nullopt;
    }
    if (actions.size() > REPLAY_MAX_ACTIONS) {
        c.damaged(fmt("%lld actions, more than the %lld a replay may have", static_cast<long long>(actions.size()),
                      static_cast<long long>(REPLAY_MAX_ACTIONS)));
        return std::nullopt;
    }
    // The count is already limited, so a file cannot ask for an unbounded allocation; check_action
    // then fills each slot in place.
    r.actions.resize(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (!check_action(actions[i], i, c, r.actions[i])) return std::nullopt;
    if (!check_result(j.contains("result") ? j["result"] : Json(), c, r)) return std::nullopt;
    // Fields this code does not know are kept, so a replay that is read and written again does not
    // lose them.
    r.extra = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
        static const std::vector<std::string> known = {"format",       "game_version", "mode",    "ranked",
                                                       "local_player", "config",       "actions", "result"};
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) r.extra[it.key()] = it.value();
    }
    return r;
}

std::optional<Replay> load_replay_file(const std::filesystem::path& file, ReplayError* error) {
    std::string why;
    // One byte more than allowed tells a file that is too big from one that fits exactly.
    auto text = read_file(file, REPLAY_MAX_BYTES + 1, &why);
    if (!text) {
        // The failed read may have been down to size, so the size is asked separately: above the
        // limit the file counts as damaged, otherwise, or if the size cannot be had either, as
        // unreadable.
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (!ec && size > REPLAY_MAX_BYTES) {
            if (error)
                *error = {ReplayError::DAMAGED,
                          fmt("damaged replay: the file is %lld bytes, more than the %lld a "
                              "replay may have",
                              static_cast<long long>(size), static_cast<long long>(REPLAY_MAX_BYTES))};
        } else if (error) {
            *error = {ReplayError::UNREADABLE, "cannot read " + file.string() + (why.empty() ? "" : ": " + why)};
        }
        return std::nullopt;
    }
    return parse_replay(*text, error);
}

// ---------------------------------------------------------------- the folder

std::filesystem::path ReplayStore::write(const std::string& prefix, const Json& body, std::string* error) {
    // A failure to create the folder is not reported here; the write below then fails and gives
    // the reason.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Tells apart files written in the same millisecond. It is shared by all stores of the process
    // and wraps after 9999.
    static std::atomic<unsigned> sequence{0};
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    char name[96];
    // At 1700000000000 ms with sequence 7 the name ends in -1700000000000-0007.json. The fixed
    // widths let list() sort by name. The buffer leaves 71 characters for the prefix; a longer one
    // would cut off the ending.
    std::snprintf(name, sizeof name, "%s-%013lld-%04u.json", prefix.c_str(), static_cast<long long>(ms),
                  sequence.fetch_add(1) % 10000u);
    const std::filesystem::path file = folder_ / name;
    // Invalid UTF-8 is replaced, where the default dump would throw. On failure the path is empty
    // and nothing is pruned, so older replays are given up only for one that was written.
    if (!write_file_atomic(file, body.dump(1, '\t', false, Json::error_handler_t::replace) + "\n", error)) return {};
    prune(prefix);
    return file;
}

std::vector<std::filesystem::path> ReplayStore::list(const std::string& prefix) const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // The error_code forms do not throw: a folder that does not exist yet simply gives an empty
    // list.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        // The dash keeps prefix "a" from taking files named "ab-...". The length test comes before
        // the subtraction, which would wrap below zero on a short name.
        if (n.rfind(prefix + "-", 0) == 0 && n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0 &&
            it->is_regular_file(ec))
            out.push_back(it->path());
    }
    // Names carry the time with a fixed width, so their order is the order of writing.
    std::sort(out.begin(), out.end());
    return out;
}

void ReplayStore::prune(const std::string& prefix) const {
    auto files = list(prefix);
    if (files.size() <= REPLAYS_KEPT) return;
    std::error_code ec;
    // Adding on the left avoids an unsigned subtraction. If 10 were kept, 12 files would lose
    // indexes 0 and 1, the oldest. A file that cannot be removed stays and is tried again after a
    // later write.
    for (std::size_t i = 0; i + REPLAYS_KEPT < files.size(); ++i) std::filesystem::remove(files[i], ec);
}

// ---------------------------------------------------------------- playing it

namespace {
// Anything but a list gives no ids, and entries that are not text are dropped: a Replay built in
// memory has not passed check_config.
std::vector<std::string> id_list(const Json& v) {
    std::vector<std::string> out;
    if (v.is_array())
        for (const auto& e : v)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}
}  // namespace

ReplayRunner::ReplayRunner(Services& services, Replay replay) : services_(services), replay_(std::move(replay)) {}

ReplayRunner::~ReplayRunner() {
    // Without a start() nothing was saved, and restoring would overwrite live settings with values
    // never taken from them.
    if (!started_) return;
    GameManager& gm = services_.game_manager;
    // The match is left before the settings return, so abandon() still runs with playback's
    // offline flags and with the recorder suspended.
    if (gm.state() != GameManager::State::MENU) gm.abandon();
    gm.vs_ai = vs_ai_;
    gm.online = online_;
    gm.anim_speed = anim_speed_;
    gm.timer_enabled = timer_;
    gm.sim_extra_actors = extra_actors_;
    services_.ai_controller.drive_default();
    services_.match_recorder.set_suspended(false);
}

void ReplayRunner::start(double anim_speed) {
    GameManager& gm = services_.game_manager;
    // Saved on the first start only. A second start would otherwise take playback's own values for
    // the player's settings, and the destructor would restore those.
    if (!started_) {
        vs_ai_ = gm.vs_ai;
        online_ = gm.online;
        anim_speed_ = gm.anim_speed;
        timer_ = gm.timer_enabled;
        extra_actors_ = gm.sim_extra_actors;
        started_ = true;
    }
    // Played again, a replay is not a new match to keep.
    services_.match_recorder.set_suspended(true);
    const Json& config = replay_.config;
    MatchStart deal;
    const Json decks = json_object(config, "decks");
    const Json hands = json_object(config, "hands");
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string side = i == 0 ? "1" : "2";
        deal.decks[i] = id_list(decks.contains(side) ? decks[side] : Json());
        // Set only when a list was recorded, so that an absent hand stays distinct from an empty
        // one.
        if (hands.contains(side) && hands[side].is_array()) deal.hands[i] = id_list(hands[side]);
    }
    deal.seed = json_int(config, "seed", 0);
    deal.shuffle = json_bool(config, "shuffle", true);
    // This and the flags below must be in place before start_game, so that the match begins under
    // them.
    gm.sim_extra_actors = static_cast<int>(json_int(config, "extra_attackers", 0));
    gm.vs_ai = false;  // two players on one device: no computer, no rewards
    gm.online = false;
    gm.anim_speed = anim_speed;
    gm.timer_enabled = false;
    services_.ai_controller.drive_players(false, false);
    gm.start_game(deal);
    next_ = 0;
    services_.scheduler.update(0.0);  // the first turn is announced on the next update
}

// Tries the next action and moves on only if the rules accept it, so a refused one is tried again
// by the next call. The refusal "?" means there was nothing to try: the list is at its end or the
// game is still busy.
ReplayRunner::Step ReplayRunner::step() {
    Step s;
    s.index = next_;
    if (at_end() || !settled()) {
        s.refusal = "?";
        return s;
    }
    const ReplayAction& a = replay_.actions[next_];
    // Reported apart from a refusal, because play_replay blames the file for a wrong player but
    // counts a refusal as a difference in play.
    if (!services_.game_manager.is_turn_of(a.pid)) {
        s.wrong_player = true;
        return s;
    }
    s.refusal = apply_action_record(services_, a.action);
    s.applied = s.refusal.empty();
    if (s.applied) ++next_;
    return s;
}

bool ReplayRunner::settled() const { return !services_.game_manager.is_busy(); }

// The checksum is that of the match as it stands now, whatever the index. Call it once the action
// has settled and before the next step, or it is compared with the wrong moment.
ReplayRunner::Check ReplayRunner::check(std::size_t index) const {
    Check c;
    c.actual = match_state_checksum(services_);
    if (index < replay_.actions.size() && replay_.actions[index].checksum) {
        c.compared = true;
        c.expected = *replay_.actions[index].checksum;
        c.agreed = c.expected == c.actual;
    }
    return c;
}

ReplayOutcome play_replay(Services& services, const Replay& replay) {
    ReplayOutcome out;
    // The destructor ends the match and restores the settings when this function returns, so
    // winner, rounds and checksum have to be read before that.
    ReplayRunner runner(services, replay);
    runner.start(0.0);
    GameManager& gm = services.game_manager;
    auto settle = [&] {
        // Updates of zero time run what is due without waiting. The limit of 64 prevents an
        // endless loop; if the game is still busy then, the next step() refuses with "?".
        for (int i = 0; i < 64 && !runner.settled(); ++i) services.scheduler.update(0.0);
    };
    auto differ = [&](std::size_t index, std::string expected, std::string actual) {
        out.first_difference = index;
        out.expected = std::move(expected);
        out.actual = std::move(actual);
    };
    for (std::size_t i = 0; i < replay.actions.size(); ++i) {
        const ReplayRunner::Step s = runner.step();
        if (s.wrong_player) {
            out.bad_file = true;
            out.error = fmt("damaged replay: action %lld is player %lld's, but it is not that player's turn",
                            static_cast<long long>(i), replay.actions[i].pid);
            break;
        }
        // A recorded action was once accepted, so a refusal means that play has parted from the
        // recording. The reason goes with the actual checksum.
        if (!s.applied) {
            differ(i, replay.actions[i].checksum.value_or("?"),
                   match_state_checksum(services) + " (the rules refused the action: " + s.refusal + ")");
            break;
        }
        settle();
        const ReplayRunner::Check c = runner.check(i);
        if (!c.agreed) {
            differ(i, c.expected, c.actual);
            break;
        }
        // Counts the actions that agreed: if action 5 differs, this stays at 5, for actions 0 to
        // 4.
        out.actions = i + 1;
    }
    // Read after an early stop too, where they describe the point playback reached.
    out.winner = gm.winner_id();
    out.rounds = gm.round_number();
    // The ending is compared only if the actions brought no trouble and a result was recorded. A
    // difference here gets the index one past the last action: 40 for a replay with actions 0 to
    // 39.
    if (!out.bad_file && !out.first_difference && replay.finished) {
        const std::string now = match_state_checksum(services);
        const bool over = gm.state() == GameManager::State::GAME_OVER;
        if (!over || gm.winner_id() != replay.winner || now != replay.final_checksum)
            differ(replay.actions.size(), replay.final_checksum, now + (over ? "" : " (the match did not end)"));
    }
    // An unfinished replay has no ending to compare, so its actions alone decide.
    out.agreed = !out.bad_file && !out.first_difference;
    return out;
}

}  // namespace zatra
