// What the card service costs per match: dealing both decks with the opening hands, and
// the legal targets and plays of a turn.
#include "data/cards/fielder_card.hpp"
#include "data/cards/supporter_card.hpp"
#include "rules/match_setup.hpp"
#include "rules/services.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace zatra;

namespace {

std::filesystem::path bench_dir() { return std::filesystem::temp_directory_path() / "zatra_cards_bench"; }

void BM_DealDefaultAndRandomDecks(benchmark::State& state) {
    Services s{ServicesOptions{bench_dir()}};
    Rng rng(1);
    long long seed = 0;
    for (auto _ : state) {
        s.card_manager.reset({}, CardManager::random_deck(&rng), seed++);
        benchmark::DoNotOptimize(s.card_manager.get_hand(2).data());
    }
}
BENCHMARK(BM_DealDefaultAndRandomDecks);

void BM_TargetsOfEveryCardInAHand(benchmark::State& state) {
    Services s{ServicesOptions{bench_dir()}};
    s.game_manager.vs_ai = false;
    s.game_manager.anim_speed = 0;
    s.game_manager.start_game();
    s.card_manager.reset({}, {}, 3);
    for (int x = 0; x < 4; ++x) s.game_manager.spawn_unit(1, CharacterData{}, Tile{x, 0});
    const auto hand = s.card_manager.get_hand(1);
    for (auto _ : state)
        for (const auto& c : hand) benchmark::DoNotOptimize(s.card_manager.get_valid_targets(1, c).tiles.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(hand.size()));
}
BENCHMARK(BM_TargetsOfEveryCardInAHand);

void BM_PlayAMineAndASupporter(benchmark::State& state) {
    Services s{ServicesOptions{bench_dir()}};
    s.game_manager.vs_ai = false;
    s.game_manager.anim_speed = 0;
    s.game_manager.start_game();
    s.card_manager.reset_with_cards({}, {}, 3);
    auto mine = std::make_shared<FielderCard>();
    mine->effect = FielderEffect::PLACE_MINE;
    mine->value = 2;
    auto coins = std::make_shared<SupporterCard>();
    coins->effect = SupporterEffect::ADD_MANA_NOW;
    coins->value = 1;
    Deck& deck = *s.card_manager.get_deck(1);
    for (auto _ : state) {
        deck.hand = {mine, coins};
        s.card_manager.reset_turn_flags(1);
        MatchSetup(s.game_manager).board().mines.clear();
        deck.discard_pile.clear();
        benchmark::DoNotOptimize(s.card_manager.try_play_card(1, mine, Tile{2, 4}));
        benchmark::DoNotOptimize(s.card_manager.try_play_card(1, coins));
    }
}
BENCHMARK(BM_PlayAMineAndASupporter);

void BM_RandomDeckOnly(benchmark::State& state) {
    Rng rng(1);
    for (auto _ : state) benchmark::DoNotOptimize(CardManager::random_deck(&rng).data());
}
BENCHMARK(BM_RandomDeckOnly);

// The same two decks every match, as a player's own deck against the default one.
void BM_DealDefaultDecksOnly(benchmark::State& state) {
    Services s{ServicesOptions{bench_dir()}};
    long long seed = 0;
    for (auto _ : state) s.card_manager.reset({}, {}, seed++);
}
BENCHMARK(BM_DealDefaultDecksOnly);

}  // namespace
