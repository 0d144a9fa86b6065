#include "rules/hard_ai.hpp"

#include "rules/match_copy.hpp"
#include "rules/match_setup.hpp"
#include "rules/services.hpp"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zatra {

namespace {

std::uint64_t next_u64(Rng& rng) { return (static_cast<std::uint64_t>(rng.next_u32()) << 32) | rng.next_u32(); }

// For a vector of cards and a pile alike.
template <class Cards>
void shuffle(Cards& cards, Rng& rng) {
    for (std::size_t i = cards.size(); i-- > 1;) {
        const auto j = static_cast<std::size_t>(rng.randi_range(0, static_cast<std::int64_t>(i)));
        std::swap(cards[i], cards[j]);
    }
}

// One order for cards that cannot be told apart: by id (two copies of one card are alike).
template <class Cards>
void sort_by_id(Cards& cards) {
    std::stable_sort(cards.begin(), cards.end(),
                     [](const CardPtr& a, const CardPtr& b) { return (a ? a->id : "") < (b ? b->id : ""); });
}

std::filesystem::path make_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-search-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder for the computer's search");
    return tmpl;
}

}  // namespace

// A set of rule services of its own, over a throw-away profile folder that nothing is saved to.
struct HardAI::Sandbox {
    std::filesystem::path dir;
    std::unique_ptr<Services> services;
    Sandbox() : dir(make_temp_dir()), services(std::make_unique<Services>(ServicesOptions{dir})) {
        services->ai_controller.drive_players(true, true);
        services->game_manager.anim_speed = 0.0;
    }
    ~Sandbox() {
        services.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

HardAI::HardAI(Services& live, Options options) : live_(live), options_(options), rng_(options.seed) {}

HardAI::~HardAI() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    for (int pid : attached_) live_.ai_controller.set_planner(pid, nullptr);
}

void HardAI::attach(int player_id) {
    if (player_id != 1 && player_id != 2) return;
    live_.ai_controller.set_planner(player_id, [this](int pid) { return plan(pid); });
    if (std::find(attached_.begin(), attached_.end(), player_id) == attached_.end()) attached_.push_back(player_id);
}

void HardAI::take_position(int player_id) {
    // Both sandboxes are made here, on the caller's thread; a worker only uses them.
    if (!root_) root_ = std::make_unique<Sandbox>();
    if (!work_) work_ = std::make_unique<Sandbox>();
    Services& s = *root_->services;
    MatchCopy::copy(live_, s);
    // What the player cannot see is put in one fixed order, so that nothing of the real order
    // reaches the search: the opponent's hand and pile as one set, its own pile, and no mine
    // of the opponent's.
    if (Deck* d = s.card_manager.get_deck(3 - player_id)) {
        std::vector<CardPtr> pool = d->hand;
        pool.insert(pool.end(), d->draw_pile.begin(), d->draw_pile.end());
        sort_by_id(pool);
        const auto in_hand = static_cast<std::ptrdiff_t>(d->hand.size());
        d->hand.assign(pool.begin(), pool.begin() + in_hand);
        d->draw_pile.assign(pool.begin() + in_hand, pool.end());
    }
    if (Deck* d = s.card_manager.get_deck(player_id)) sort_by_id(d->draw_pile);
    auto& mines = MatchSetup(s.game_manager).board().mines;
    mines.erase(std::remove_if(mines.begin(), mines.end(), [&](const Mine& m) { return m.owner != player_id; }),
                mines.end());
}

double HardAI::play_future(int player_id, const AIController::Style& style, std::uint64_t future_seed) {
    // Every variant meets the same futures (the same deals and choices), so that they are
    // compared on equal terms.
    Rng rng(future_seed);
    Services& s = *work_->services;
    MatchCopy::copy(*root_->services, s);
    // A deal of the hidden cards consistent with what the player has seen.
    if (Deck* d = s.card_manager.get_deck(3 - player_id)) {
        const std::size_t in_hand = d->hand.size();
        std::vector<CardPtr> pool = d->hand;
        pool.insert(pool.end(), d->draw_pile.begin(), d->draw_pile.end());
        shuffle(pool, rng);
        d->hand.assign(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(in_hand));
        d->draw_pile.assign(pool.begin() + static_cast<std::ptrdiff_t>(in_hand), pool.end());
    }
    if (Deck* d = s.card_manager.get_deck(player_id)) shuffle(d->draw_pile, rng);
    MatchCopy::reseed_cards(s, next_u64(rng));

    GameManager& gm = s.game_manager;
    AIController& ai = s.ai_controller;
    ai.seed(next_u64(rng));
    ai.set_next_style(player_id, style);
    const int cap = gm.round_number() + FUTURE_ROUNDS;
    bool capped = false;
    ScopedConnection cap_conn = gm.round_started.connect([&](int round) {
        if (round > cap && !capped) {
            capped = true;
            gm.abandon();
        }
    });
    static_cast<void>(ai.play_turn(player_id));
    for (int i = 0; i < 4 && gm.is_turn_state(); ++i) s.scheduler.update(0.0);

    double score = 0.5;
    if (gm.state() == GameManager::State::GAME_OVER) {
        score = gm.winner_id() == player_id ? 1.0 : 0.0;
    } else {
        // Stopped: what stands decides, a little.
        int hp = 0;
        for (const auto& u : gm.get_units(player_id)) hp += std::max(0, u->current_hp);
        for (const auto& u : gm.get_units(3 - player_id)) hp -= std::max(0, u->current_hp);
        score = 0.5 + 0.4 * std::tanh(hp / 10.0);
        if (gm.state() != GameManager::State::MENU) gm.abandon();
    }
    return score;
}

AIController::Style HardAI::search(int player_id) {
    std::vector<AIController::Style> styles(VARIANTS);
    for (int i = 0; i < VARIANTS; ++i) {
        styles[static_cast<std::size_t>(i)].noise = i == 0 ? 0.0 : 0.35 + 0.65 * (i - 1) / (VARIANTS - 2);
        styles[static_cast<std::size_t>(i)].seed = next_u64(rng_);
    }
    std::vector<double> wins(VARIANTS, 0.0);
    std::vector<int> tries(VARIANTS, 0);
    const int budget = std::max(options_.budget, VARIANTS);
    // Rounds of one future per variant still in the race; after half the budget only the
    // better half races on, after three quarters the better quarter.
    std::vector<std::size_t> racing(VARIANTS);
    for (std::size_t i = 0; i < racing.size(); ++i) racing[i] = i;
    auto mean = [&](std::size_t i) { return tries[i] ? wins[i] / tries[i] : 0.0; };
    auto keep_best = [&](std::size_t n) {
        std::stable_sort(racing.begin(), racing.end(), [&](std::size_t a, std::size_t b) { return mean(a) > mean(b); });
        if (racing.size() > n) racing.resize(n);
    };
    int used = 0;
    int stage = 0;
    while (used + static_cast<int>(racing.size()) <= budget && !stop_) {
        if (stage == 0 && used >= budget / 2) {
            keep_best(std::max<std::size_t>(2, VARIANTS / 2));
            stage = 1;
        } else if (stage == 1 && used >= budget * 3 / 4) {
            keep_best(std::max<std::size_t>(2, VARIANTS / 4));
            stage = 2;
        }
        const std::uint64_t future_seed = next_u64(rng_);
        for (std::size_t i : racing) {
            wins[i] += play_future(player_id, styles[i], future_seed);
            tries[i] += 1;
        }
        used += static_cast<int>(racing.size());
    }
    scores_.assign(VARIANTS, 0.0);
    for (std::size_t i = 0; i < styles.size(); ++i) scores_[i] = mean(i);
    // The best of the last race; the plain plan (first) wins a tie.
    std::sort(racing.begin(), racing.end());
    std::size_t best = racing.front();
    for (std::size_t i : racing)
        if (mean(i) > mean(best)) best = i;
    figures_.futures += used;
    return styles[best];
}

AIController::Style HardAI::choose(int player_id) {
    const auto t0 = std::chrono::steady_clock::now();
    take_position(player_id);
    const AIController::Style style = search(player_id);
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    figures_.turns += 1;
    figures_.seconds += sec;
    figures_.max_seconds = std::max(figures_.max_seconds, sec);
    return style;
}

Task<std::optional<AIController::Style>> HardAI::plan(int player_id) {
    if (!options_.threaded) co_return choose(player_id);
    const auto t0 = std::chrono::steady_clock::now();
    // The copy is taken here, on the frame loop; the worker touches only its own sandboxes.
    take_position(player_id);
    done_ = false;
    worker_ = std::thread([this, player_id] {
        answer_ = search(player_id);
        done_ = true;
    });
    while (!done_) co_await live_.scheduler.wait(1.0 / 120.0, &lifetime_);
    worker_.join();
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    figures_.turns += 1;
    figures_.seconds += sec;
    figures_.max_seconds = std::max(figures_.max_seconds, sec);
    co_return answer_;
}

}  // namespace zatra
