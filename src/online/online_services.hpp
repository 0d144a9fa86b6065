#pragma once
// The services of a device that can play online: the rule services, plus the HTTP client,
// the account service and Net, wired to this device's match. Members are built in
// dependency order and destroyed in reverse.
#include "online/account.hpp"
#include "online/http_client.hpp"
#include "online/net.hpp"
#include "online/rules_port.hpp"
#include "rules/services.hpp"

namespace zatra {

struct OnlineServicesOptions {
    ServicesOptions services;
    NetOptions net;
};

class OnlineServices : public Services {
public:
    explicit OnlineServices(OnlineServicesOptions opts = {})
        : Services(std::move(opts.services)),
          net(scheduler, loc, http, rules_catalogue(), table_rank_rules(), std::move(opts.net)) {
        net.set_match_port(&match_port);
        net.set_rejoin_file(data_dir() / RejoinFile::FILE_NAME);
        // Ranked results: the device reports what it saw at the end of the match.
        connections_ +=
            game_manager.game_over.connect([this](int winner, const OrderedJson&) { net.on_game_over(winner); });
        // Online only the host ends a turn whose time ran out, for whichever player it was.
        connections_ += game_manager.turn_timed_out.connect([this](int player) {
            if (net.is_authority()) net.submit(Json{{"t", "end"}, {"pid", player}});
        });
    }
    ~OnlineServices() override {
        connections_.clear();
        net.set_match_port(nullptr);
    }

    HttpClient http{scheduler};
    Account account{*this, http};
    RulesMatchPort match_port{*this};
    Net net;

private:
    Connections connections_;
};

}  // namespace zatra
