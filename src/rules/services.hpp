#pragma once
// The services of the rules layer, owned together and reached by name. Created once in
// main() and once in every test fixture; members are built in dependency order and
// destroyed in reverse.
#include "core/loc.hpp"
#include "engine/scheduler.hpp"
#include "engine/storage.hpp"
#include "progression/player_profile.hpp"
#include "rules/ai_controller.hpp"
#include "rules/card_manager.hpp"
#include "rules/combat_manager.hpp"
#include "rules/game_manager.hpp"
#include "rules/mana_system.hpp"
#include "rules/match_recorder.hpp"
#include "rules/movement_system.hpp"

#include <filesystem>

namespace zatra {

struct ServicesOptions {
    std::filesystem::path data_dir;  // empty: the platform's per-user folder
};

class Services {
    // First of all members: the profile reads it while it is built.
    std::filesystem::path data_dir_;

public:
    explicit Services(ServicesOptions opts = {});
    virtual ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    const std::filesystem::path& data_dir() const { return data_dir_; }

    Scheduler scheduler;
    Loc loc;
    // Loads the save file and hands its language to loc.
    PlayerProfile player_profile{loc, data_dir_};
    // Match rules; each holds this object and reaches the others through it.
    ManaSystem mana_system{*this};
    MovementSystem movement_system{*this};
    CombatManager combat_manager{*this};
    CardManager card_manager{*this};
    GameManager game_manager{*this};
    // Plays player 2 against the computer (or both players in a simulation).
    AIController ai_controller{*this};
    // Keeps every match as a replay once the program turns it on.
    MatchRecorder match_recorder{*this};
};

}  // namespace zatra
