// One headless computer-against-computer match, shared by `zatra simulate`, its tests and
// its benchmark.
#include "app/headless/sim_match.hpp"

#include "rules/hard_ai.hpp"
#include "rules/services.hpp"
#include "rules/state_checksum.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace zatra::app {

std::uint64_t match_seed(std::uint64_t run_seed, std::uint64_t index) {
    std::uint64_t z = run_seed + (index + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

namespace {

// The round cap of the matches played on one game manager. Its slot is connected at the
// first match and acts only while a match is played here: connecting and dropping a slot
// for every match cost about as much as the match's checksum.
struct RoundCap {
    GameManager* gm = nullptr;
    int cap = 0;
    bool active = false;
    bool capped = false;
    ScopedConnection conn;
};

RoundCap& round_cap_of(GameManager& gm) {
    thread_local std::vector<std::unique_ptr<RoundCap>> caps;
    RoundCap* spare = nullptr;
    for (const auto& c : caps) {
        if (!c->conn.connected())
            spare = c.get();  // its game manager is gone
        else if (c->gm == &gm)
            return *c;
    }
    if (!spare) spare = caps.emplace_back(std::make_unique<RoundCap>()).get();
    RoundCap& c = *spare;
    c.gm = &gm;
    c.active = false;
    c.conn = gm.round_started.connect([&c](int round) {
        if (c.active && round > c.cap && !c.capped) {
            c.capped = true;
            c.gm->abandon();
        }
    });
    return c;
}

}  // namespace

std::string match_checksum(const Services& services) {
    const GameManager& gm = services.game_manager;
    ChecksumInput in;
    in.round = gm.round_number();
    for (int p = 1; p <= 2; ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        in.coins[i] = services.mana_system.get_mana(p);
        if (const Deck* d = services.card_manager.get_deck(p)) {
            in.piles[i].hand = static_cast<int>(d->hand.size());
            in.piles[i].draw = static_cast<int>(d->draw_pile.size());
            in.piles[i].discard = static_cast<int>(d->discard_pile.size());
        }
    }
    in.board = &gm.board();
    return state_checksum(in);
}

std::vector<std::string> simulate_player1_deck(const Services& services, bool from_profile) {
    if (!from_profile) return {};
    return services.player_profile.deck();
}

SimMatchResult play_sim_match(Services& services, const SimMatchOptions& opts) {
    GameManager& gm = services.game_manager;
    AIController& ai = services.ai_controller;

    Rng rng(opts.seed);
    CardCatalogue::IndexDeck player2_deck = CardCatalogue::random_index_deck(rng);
    const long long deal_seed = rng.next_u32();
    const std::uint64_t ai_seed = (static_cast<std::uint64_t>(rng.next_u32()) << 32) | rng.next_u32();

    gm.anim_speed = 0.0;
    gm.timer_enabled = false;
    gm.online = false;
    // Rewards are paid only for a match against the computer; otherwise it is a match of two
    // people on one device, which earns nothing.
    gm.vs_ai = opts.pay_rewards;
    MatchStart start;
    start.decks[0] = opts.player1_deck;
    start.deck_places[1] = std::move(player2_deck);
    start.seed = deal_seed;
    ai.drive_players(true, true);
    ai.seed(ai_seed);
    std::array<std::unique_ptr<HardAI>, 2> hard;
    for (int pid = 1; pid <= 2; ++pid) {
        if (!opts.hard[static_cast<std::size_t>(pid - 1)]) continue;
        HardAI::Options ho;
        // Its own stream from the match seed; the match's generators never see it.
        ho.seed = match_seed(opts.seed ^ 0x68617264u, static_cast<std::uint64_t>(pid));
        if (opts.hard_budget > 0) ho.budget = opts.hard_budget;
        auto& h = hard[static_cast<std::size_t>(pid - 1)];
        h = std::make_unique<HardAI>(services, ho);
        h->attach(pid);
    }

    // The cap is checked as each round begins; stopping there leaves the match as it stood.
    RoundCap& cap = round_cap_of(gm);
    cap.cap = std::max(1, opts.round_cap);
    cap.capped = false;
    cap.active = true;
    struct Off {
        RoundCap& c;
        ~Off() { c.active = false; }
    } cap_off{cap};

    SimMatchResult res;
    ScopedConnection played_conn;
    if (opts.record_cards) {
        res.deck_ids[0] = start.decks[0].empty() ? CardManager::DEFAULT_DECK_NAMES : start.decks[0];
        for (const std::uint8_t place : start.deck_places[1])
            res.deck_ids[1].push_back(CardManager::ALL_CARD_NAMES[place]);
        played_conn = gm.card_played.connect([&res](int pid, const CardPtr& card) {
            if ((pid == 1 || pid == 2) && card) res.played_ids[static_cast<std::size_t>(pid - 1)].push_back(card->id);
        });
    }
    gm.start_game(start);
    // Without pauses every turn starts the next from the scheduler within one update; the
    // bound only guards against a turn that somehow never ends.
    for (int i = 0; i < 4 && gm.is_turn_state(); ++i) services.scheduler.update(0.0);

    res.finished = gm.state() == GameManager::State::GAME_OVER;
    res.winner = res.finished ? gm.winner_id() : 0;
    res.rounds = cap.capped ? cap.cap : gm.round_number();
    res.checksum = match_checksum(services);
    if (!res.finished && gm.state() != GameManager::State::MENU) gm.abandon();
    for (const auto& h : hard) {
        if (!h) continue;
        res.hard_turns += h->figures().turns;
        res.hard_futures += h->figures().futures;
        res.hard_seconds += h->figures().seconds;
        res.hard_max_seconds = std::max(res.hard_max_seconds, h->figures().max_seconds);
    }
    ai.drive_default();
    return res;
}

}  // namespace zatra::app
