// Reach maps and a whole turn cycle of the match rules, without waits.
#include "rules/match_copy.hpp"
#include "rules/services.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

using namespace zatra;

namespace {

std::shared_ptr<const CharacterData> kind(TacticianClass cls, MovementType mt, int movement, int hp = 5) {
    auto d = std::make_shared<CharacterData>();
    d->id = "bench";
    d->tactician_class = cls;
    d->movement_type = mt;
    d->movement = movement;
    d->hp = hp;
    d->damage = 1;
    d->attack_cost = 1;
    d->attack_range = 1;
    return d;
}

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A mid-game board: a few units of both sides and two Boulders around the moving unit.
void crowd(BoardState& board) {
    const Tile others[] = {{0, 0}, {5, 1}, {1, 4}, {4, 6}, {2, 8}, {5, 9}};
    for (Tile t : others)
        board.place_unit(
            std::make_shared<Unit>(kind(TacticianClass::WARRIOR, MovementType::VERTICAL_HORIZONTAL, 2), 2, t), t);
    board.place_wall({3, 2}, 4);
    board.place_wall({2, 6}, 4);
}

void reach_map(benchmark::State& state, MovementType mt, int movement) {
    BoardState board;
    crowd(board);
    auto u = std::make_shared<Unit>(kind(TacticianClass::ASSASSIN, mt, movement), 1, Tile{2, 4});
    board.place_unit(u, u->pos);
    ReachMap out;
    for (auto _ : state) {
        MovementSystem::get_reachable_tiles(*u, board, out);
        benchmark::DoNotOptimize(out.size());
    }
}

void BM_ReachMapOrthogonal(benchmark::State& s) { reach_map(s, MovementType::VERTICAL_HORIZONTAL, 2); }
void BM_ReachMapDiagonal3(benchmark::State& s) { reach_map(s, MovementType::DIAGONAL, 3); }
void BM_ReachMapAllEight5(benchmark::State& s) { reach_map(s, MovementType::ALL_DIRECTIONS, 5); }
void BM_ReachMapKnight(benchmark::State& s) { reach_map(s, MovementType::L_SHAPE, 1); }

// The copy-returning form, as the screens call it.
void BM_ReachMapByValue(benchmark::State& state) {
    BoardState board;
    crowd(board);
    auto u = std::make_shared<Unit>(kind(TacticianClass::ASSASSIN, MovementType::DIAGONAL, 3), 1, Tile{2, 4});
    board.place_unit(u, u->pos);
    for (auto _ : state) benchmark::DoNotOptimize(MovementSystem::get_reachable_tiles(*u, board).size());
}

// Player 1 queues three attacks and ends the turn; player 2 ends theirs without acting, which
// runs the round start. (Pausing the timer around the queueing would cost more than the
// queueing itself, so the whole cycle is measured.)
void BM_TurnCycleThreeAttacks(benchmark::State& state) {
    Folder folder;
    Services s(ServicesOptions{folder.path});
    auto& gm = s.game_manager;
    gm.vs_ai = false;
    gm.anim_speed = 0;
    gm.sim_extra_actors = 2;
    gm.forced_decks = {{"-"}, {"-"}};
    gm.start_game();
    s.scheduler.advance(0);
    const auto sturdy = kind(TacticianClass::WARRIOR, MovementType::VERTICAL_HORIZONTAL, 2, 1'000'000'000);
    UnitPtr attackers[3];
    UnitPtr targets[3];
    for (int i = 0; i < 3; ++i) {
        attackers[i] = gm.spawn_unit(1, sturdy, {i * 2, 4});
        targets[i] = gm.spawn_unit(2, sturdy, {i * 2, 5});
    }
    for (auto _ : state) {
        s.mana_system.add_now(1, 10 - s.mana_system.get_mana(1));
        for (int i = 0; i < 3; ++i)
            if (!s.combat_manager.queue_attack(attackers[i], targets[i]).empty()) state.SkipWithError("queue refused");
        Task<> t1 = gm.end_turn();
        s.mana_system.add_now(2, -s.mana_system.get_mana(2));  // nothing to pay: no move is required
        Task<> t2 = gm.end_turn();
        if (gm.current_player() != 1 || !t1.done() || !t2.done()) state.SkipWithError("turn cycle did not finish");
    }
    state.counters["rounds"] = gm.round_number();
}

}  // namespace

// Copying a match as the hard level does for every future: mid-match (round 6 of a seeded
// match between two normal computers), units, piles, coins and queued attacks.
void BM_MatchCopyMidMatch(benchmark::State& state) {
    Folder f1, f2;
    Services live(ServicesOptions{f1.path});
    Services copy(ServicesOptions{f2.path});
    GameManager& gm = live.game_manager;
    gm.anim_speed = 0.0;
    live.ai_controller.drive_players(true, true);
    live.ai_controller.seed(5);
    bool stopped = false;
    ScopedConnection c = gm.round_started.connect([&](int round) {
        if (round == 6 && !stopped) {
            stopped = true;
            live.ai_controller.drive_players(false, false);
        }
    });
    MatchStart start;
    start.seed = 8;
    gm.start_game(start);
    live.scheduler.update(0.0);
    if (!gm.is_turn_state()) throw std::runtime_error("the match ended before round 6");
    for (auto _ : state) {
        MatchCopy::copy(live, copy);
        benchmark::DoNotOptimize(copy.game_manager.board().unit_count());
    }
    state.counters["units"] = static_cast<double>(gm.get_units(1).size() + gm.get_units(2).size());
}

BENCHMARK(BM_MatchCopyMidMatch);
BENCHMARK(BM_ReachMapOrthogonal);
BENCHMARK(BM_ReachMapDiagonal3);
BENCHMARK(BM_ReachMapAllEight5);
BENCHMARK(BM_ReachMapKnight);
BENCHMARK(BM_ReachMapByValue);
BENCHMARK(BM_TurnCycleThreeAttacks);
