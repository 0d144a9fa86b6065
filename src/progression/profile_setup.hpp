#pragma once
// Test and tool support: writes a profile's fields directly, past its operations and repair.
// Screens never use it; they change the profile through its operations and setters.
#include "progression/player_profile.hpp"

namespace zatra {

class ProfileSetup {
public:
    explicit ProfileSetup(PlayerProfile& profile) : profile_(profile) {}

    ProfileData& data() { return profile_.data_; }

private:
    PlayerProfile& profile_;
};

}  // namespace zatra
