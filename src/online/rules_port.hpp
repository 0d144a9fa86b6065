#pragma once
// Net's view of this device's match rules and profile: applies action records through the
// public rule operations (never around them), builds the player info record from the
// profile, and gives the catalogue and league rules that validation and the server use.
#include "online/match_setup.hpp"
#include "online/net.hpp"

#include <functional>
#include <string>

namespace zatra {

class Services;

// The card and skin catalogues of the rules layer.
Catalogue rules_catalogue();
// The league tables as the server applies them to ranked pairs.
RankRules table_rank_rules();

class RulesMatchPort : public NetMatchPort {
public:
    explicit RulesMatchPort(Services& services);

    // Where the session token comes from (the account service's; empty when logged out).
    // Without one the profile's stored token is used.
    void set_token_source(std::function<std::string()> fn) { token_ = std::move(fn); }

    Json player_info() override;
    std::string session_token() override;
    void begin_match(const Json& config, int local_player) override;
    void set_online(bool online) override;
    bool is_busy() override;
    std::string apply(const Json& action) override;
    std::string checksum() override;
    void set_rank_points(int points) override;
    void set_match_mode(const std::string& mode) override;
    void restart_match(const Json& config, int local_player) override;
    void end_catch_up() override;
    void set_timer_paused(bool paused) override;
    std::string write_desync_report(const Json& report) override;

    // The checksum of a rules state, for any Services (tests compare two devices with it).
    static std::string checksum_of(Services& services);

private:
    Services& services_;
    std::function<std::string()> token_;
    bool catching_up_ = false;
    double saved_anim_speed_ = 1.0;
};

}  // namespace zatra
