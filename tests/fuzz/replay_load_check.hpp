#pragma once
// Loads one replay file's bytes and, when the loader takes them, plays them on a fresh match:
// whatever the bytes, no crash, and a replay the loader took is played to its end or to a
// reported difference. Returns the first broken rule, or the empty text.
#include "rules/replay.hpp"
#include "rules/services.hpp"

#include <string>
#include <string_view>

namespace zatra::fuzz {

inline std::string check_replay_load(std::string_view bytes, Services& services) {
    ReplayError error;
    const auto replay = parse_replay(bytes, &error);
    if (!replay) return error.message.empty() ? "refused without a message" : "";
    const ReplayOutcome out = play_replay(services, *replay);
    if (out.bad_file && out.error.empty()) return "bad file without a message";
    if (!out.agreed && !out.bad_file && !out.first_difference) return "disagreement without an index";
    if (out.actions > replay->actions.size()) return "more actions played than the file holds";
    if (services.game_manager.state() != GameManager::State::MENU) return "the played match was not put away";
    return "";
}

}  // namespace zatra::fuzz
