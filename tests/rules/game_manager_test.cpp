/*
 * Drives whole matches through the GameManager and its card, coin, move and combat systems, then
 * checks state, statistics and the exact order of logged events. Time is a hand-advanced
 * scheduler: with the wait factor at 0 a turn end finishes inside the call, otherwise a test steps
 * the clock between pauses. Ending a turn makes an owed move first, then resolves the queued
 * attacks; after player 2's turn the hazards go off before the next round starts. A test therefore
 * puts units down, queues attacks, clears the log and only then ends the turn. Boards, profiles
 * and turn marks that the rules would not allow directly are arranged through MatchSetup and
 * ProfileSetup.
 */
#include "match_fixture.hpp"
#include "progression/profile_setup.hpp"
#include "rules/match_setup.hpp"

#include "data/arenas.hpp"
#include "data/skins.hpp"

#include <algorithm>
#include <functional>

using namespace zatra;
using namespace zatra::test;

namespace {

using State = GameManager::State;

// Of a hand or a pile alike.
template <class Cards>
std::vector<std::string> ids_of(const Cards& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c->id);
    return out;
}

// Every card a player was dealt, in pile order: hand first, then the draw pile.
std::vector<std::string> dealt(CardManager& cards, int pid) {
    // A player without a deck gives an empty list here, so a missing deck shows up as a failed
    // comparison instead of a crash.
    const Deck* d = cards.get_deck(pid);
    if (!d) return {};
    auto out = ids_of(d->hand);
    auto pile = ids_of(d->draw_pile);
    out.insert(out.end(), pile.begin(), pile.end());
    return out;
}

// Takes its argument by value, so the caller's list keeps its order. Comparing two sorted lists
// checks which cards were dealt, duplicates included, and ignores the shuffle; tests about the
// deal's order compare the raw lists instead.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Each test begins with a match already running at wait factor 0. Tests that need pauses call
// start again with a factor, which also throws away the first match.
class GameTest : public MatchTest {
protected:
    void SetUp() override { start(); }
    // Player 2 ends a turn without being made to move.
    void end_p2_turn_unmoved(double seconds = 10.0) {
        // A failed assertion leaves only this helper, not the test that called it. The check
        // matters because the coins below are taken from player 2, whoever is to play.
        ASSERT_EQ(gm.current_player(), 2);
        // With no coins a normally priced move cannot be paid, so none is owed and the units stay
        // where the test put them. A unit whose moves are free would still be moved.
        set_coins(2, 0);
        end_turn(seconds);
    }
};

}  // namespace

// ---------------------------------------------------------------- start

TEST_F(GameTest, StartPutsPlayerOneToPlayAndAnnouncesTheTurnAtTheEndOfTheFrame) {
    // The fixture has already started a match, so this is a restart: the id must rise by exactly
    // one, and events of the first start must not count.
    log.clear();
    const int id = gm.match_id();
    gm.start_game();
    EXPECT_EQ(gm.match_id(), id + 1);
    EXPECT_EQ(gm.state(), State::PLAYER_TURN);
    EXPECT_EQ(gm.current_player(), 1);
    EXPECT_EQ(gm.round_number(), 1);
    EXPECT_EQ(gm.turn_time_left(), GameManager::TURN_TIME);
    EXPECT_EQ(gm.overtime(), (std::array<double, 2>{15.0, 15.0}));
    EXPECT_EQ(mana.get_mana(1), 3);
    EXPECT_EQ(mana.get_mana(2), 2);
    EXPECT_EQ(gm.stats().player(1).turns, 1);
    EXPECT_EQ(gm.stats().player(2).turns, 0);
    EXPECT_TRUE(gm.is_turn_of(1));
    EXPECT_FALSE(gm.is_turn_of(2));
    // Only the change notice comes out during the call. The turn's announcement waits for the
    // scheduler, and advancing by 0 is enough to release it without any time passing.
    EXPECT_EQ(log.lines, std::vector<std::string>{"changed"});
    s.scheduler.advance(0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changed", "turn_started 1"}));
}

TEST_F(GameTest, StartEmptiesTheLastMatch) {
    // Leaves something behind in each place the restart must clear: units on both sides, a move
    // with its undo entry, a wall and a turn already passed on.
    auto u = put(1, TacticianClass::WARRIOR, {0, 0});
    put(2, TacticianClass::WARRIOR, {0, 9});
    ASSERT_EQ(moves.try_move(u, {1, 0}), "");
    MatchSetup(gm).board().place_wall({3, 3}, 2);
    end_turn();
    start();
    EXPECT_TRUE(gm.get_units(1).empty());
    EXPECT_TRUE(gm.get_units(2).empty());
    EXPECT_EQ(gm.board().unit_count(), 0u);
    EXPECT_FALSE(gm.board().has_wall({3, 3}));
    EXPECT_TRUE(gm.stats().units.empty());
    EXPECT_TRUE(gm.undo_stack().empty());
    EXPECT_EQ(gm.turn_mover(), nullptr);
    EXPECT_EQ(gm.has_deployed(), (std::array<bool, 2>{false, false}));
    EXPECT_EQ(gm.winner_id(), 0);
}

TEST_F(GameTest, DeckSources) {
    const std::vector<std::string> p1 = {"Mago", "Mina", "Mina", "Cavalo"};
    const std::vector<std::string> p2 = {"Arqueiro", "MuroBaixo"};
    // Forced decks are set together with vs_ai, so the test also shows that they take precedence
    // over the deck the computer would otherwise get.
    gm.forced_decks = {p1, p2};
    gm.vs_ai = true;
    gm.start_game();
    EXPECT_EQ(sorted(dealt(cards, 1)), sorted(p1)) << "forced decks come first";
    EXPECT_EQ(sorted(dealt(cards, 2)), sorted(p2));

    gm.forced_decks.clear();
    // Reversing alone would be invisible, since the decks are compared sorted. The card swapped in
    // at index 0 is what tells this deck from the default one.
    std::vector<std::string> mine = CardManager::DEFAULT_DECK_NAMES;
    std::reverse(mine.begin(), mine.end());
    mine[0] = "Mago";  // two Wizards, no Supporter
    s.player_profile.set_deck(mine);
    // Makes sure the profile accepted the deck; otherwise the later comparison would fail for a
    // reason that has nothing to do with how a match picks its decks.
    ASSERT_EQ(s.player_profile.deck(), mine);
    gm.start_game();
    EXPECT_EQ(sorted(dealt(cards, 1)), sorted(mine)) << "against the computer: the profile's deck";
    const auto computer = dealt(cards, 2);
    ASSERT_EQ(computer.size(), 18u);
    // The computer's deck is checked by its make-up, not card by card: 18 cards, of which 5 to 8
    // carry the name of a character card.
    const auto tacticians = std::count_if(computer.begin(), computer.end(), [](const std::string& id) {
        const auto& t = CardManager::CHARACTER_CARD_NAMES;
        return std::find(t.begin(), t.end(), id) != t.end();
    });
    EXPECT_GE(tacticians, 5);
    EXPECT_LE(tacticians, 8);

    gm.vs_ai = false;
    gm.start_game();
    EXPECT_EQ(sorted(dealt(cards, 1)), sorted(mine));
    EXPECT_EQ(sorted(dealt(cards, 2)), sorted(CardManager::DEFAULT_DECK_NAMES)) << "second local player: the default";
}

TEST_F(GameTest, MatchStartDealsTheGivenDecksHandsAndSeed) {
    const std::vector<std::string> p1 = {"Mago", "Mina", "Cavalo", "Mina", "Arqueiro", "MuroBaixo", "Cavaleiro"};
    const std::vector<std::string> p2 = {"Arqueiro", "MuroBaixo", "Mina", "Cavaleiro", "Mago", "Mina", "Cavalo"};
    // One-card decks that differ plainly from p1 and p2, so using them by mistake would show at
    // once in the card lists.
    gm.forced_decks = {{"Mina"}, {"Mina"}};  // the explicit start wins over the options

    MatchStart start;
    start.decks = {p1, p2};
    start.seed = 77;
    gm.start_game(start);
    EXPECT_EQ(gm.state(), State::PLAYER_TURN);
    EXPECT_EQ(sorted(dealt(cards, 1)), sorted(p1));
    EXPECT_EQ(sorted(dealt(cards, 2)), sorted(p2));
    EXPECT_EQ(cards.get_hand(1).size(), 5u) << "the usual opening draw";
    // Kept unsorted on purpose: the second start with the same seed must repeat the order of hand
    // and pile, not just the set of cards.
    const auto first1 = dealt(cards, 1), first2 = dealt(cards, 2);
    gm.start_game(start);
    EXPECT_EQ(dealt(cards, 1), first1) << "one seed, one deal";
    EXPECT_EQ(dealt(cards, 2), first2);

    // Given hands, in the order given; what is not in the deck (or no longer) is left out.
    start.hands[0] = std::vector<std::string>{"Mina", "Cavalo", "Mina", "Mina", "Dragao"};
    // Without a shuffle the order of the remaining pile can be predicted and compared exactly.
    start.shuffle = false;
    gm.start_game(start);
    // The deck holds two Minas, so the third one asked for is dropped, as is Dragao, which is not
    // in it. The hand stays at three cards and is not filled up to the usual five; the other 7 - 3
    // = 4 cards form the pile.
    EXPECT_EQ(ids_of(cards.get_hand(1)), (std::vector<std::string>{"Mina", "Cavalo", "Mina"}));
    EXPECT_EQ(ids_of(cards.get_deck(1)->draw_pile),
              (std::vector<std::string>{"Mago", "Arqueiro", "MuroBaixo", "Cavaleiro"}))
        << "the rest in the deck's order";
    // No card is lost or doubled by the deal: 5 in hand and 2 in the pile make the 7 of the deck.
    EXPECT_EQ(ids_of(cards.get_deck(2)->draw_pile).size() + cards.get_hand(2).size(), p2.size());
    EXPECT_EQ(cards.get_hand(2).size(), 5u) << "player 2 without a given hand draws as usual";
    EXPECT_EQ(ids_of(cards.get_hand(2)), (std::vector<std::string>(p2.begin(), p2.begin() + 5)));

    // Empty decks stand for the default deck.
    gm.start_game(MatchStart{});
    EXPECT_EQ(sorted(dealt(cards, 1)), sorted(CardManager::DEFAULT_DECK_NAMES));
    EXPECT_EQ(sorted(dealt(cards, 2)), sorted(CardManager::DEFAULT_DECK_NAMES));
}

TEST_F(GameTest, OnlineConfigurationGivesDecksSeedSkinsAndArena) {
    // Taken from the skin list itself, so the id is known to exist whatever the list holds; player
    // 1 gets an id that does not.
    const std::string piece = Skins::PIECES().back().id;
    gm.online = true;
    gm.forced_decks.clear();
    // Player keys are the strings "1" and "2". The empty deck for player 2 must fall back to the
    // default deck, and the skin types left out must fall back to their defaults.
    gm.match_config = Json::parse(R"({"seed": 1234, "arena": 3, "ranked": false,
        "decks": {"1": ["Mago", "Mina", "Cavalo", "Arqueiro", "Mina", "Grilhoes", "PinFixe"], "2": []},
        "skins": {"1": {"piece": "no-such-skin"}, "2": {"piece": ")" +
                                  piece + R"("}}})");
    gm.start_game();
    // Remembered in dealt order before the restart, so the second start can prove that the
    // configured seed, and not a fresh one, drives the shuffle.
    const auto hand1 = ids_of(cards.get_hand(1));
    const auto all2 = dealt(cards, 2);
    EXPECT_EQ(sorted(dealt(cards, 1)), sorted({"Mago", "Mina", "Cavalo", "Arqueiro", "Mina", "Grilhoes", "PinFixe"}));
    EXPECT_EQ(sorted(all2), sorted(CardManager::DEFAULT_DECK_NAMES));
    EXPECT_EQ(gm.arena_index(), 3);
    EXPECT_EQ(gm.skin(2, "piece"), piece);
    EXPECT_EQ(gm.skin(1, "piece"), Skins::default_for("piece")) << "an unknown skin is the default";
    EXPECT_EQ(gm.skin(1, "card"), Skins::default_for("card"));
    gm.start_game();
    EXPECT_EQ(ids_of(cards.get_hand(1)), hand1) << "the seed deals the same cards again";
    EXPECT_EQ(dealt(cards, 2), all2);
}

TEST_F(GameTest, SkinsAndArenaFromTheProfile) {
    // Writes the trophies straight into the profile's data, because the arena is worked out from
    // them when a match starts.
    ProfileSetup(s.player_profile).data().trophies = 100000;
    gm.vs_ai = true;
    gm.forced_decks.clear();
    gm.start_game();
    EXPECT_EQ(gm.arena_index(), Arenas::index_for(100000));
    EXPECT_GT(gm.arena_index(), 0);
    for (const char* type : Skins::TYPES) {
        SCOPED_TRACE(type);
        EXPECT_EQ(gm.skin(1, type), s.player_profile.equipped(type));
        // The computer's skin must differ from the default and from player 1's. That rules out up
        // to two entries, so a list needs at least three before the demand can be met for sure.
        if (Skins::list(type).size() > 2) {
            EXPECT_NE(gm.skin(2, type), Skins::default_for(type));
            EXPECT_NE(gm.skin(2, type), gm.skin(1, type));
            EXPECT_TRUE(Skins::exists(type, gm.skin(2, type)));
        }
    }
    // Without the computer the second side is a local guest, who must get plain defaults and not
    // keep the skins chosen for the match before.
    gm.vs_ai = false;
    gm.start_game();
    for (const char* type : Skins::TYPES) EXPECT_EQ(gm.skin(2, type), Skins::default_for(type));
}

// ---------------------------------------------------------------- per-turn checks

TEST_F(GameTest, CheckMessagesAndTheAttackerLimit) {
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto b = put(1, TacticianClass::ARCHER, {1, 2});
    auto c = put(1, TacticianClass::HEALER, {2, 2});
    EXPECT_EQ(gm.check_can_move(*a), "");
    EXPECT_EQ(gm.check_can_attack(*a), "");
    EXPECT_EQ(gm.check_can_act_with(*a), "");
    // The second argument records the action as the turn's move. The move and the attack are
    // counted apart, so a later unit can still attack.
    gm.mark_acted(b, true);
    EXPECT_EQ(gm.check_can_move(*a), "Only 1 move per turn (you moved: Archer).");
    EXPECT_EQ(gm.check_can_move(*b), "Only 1 move per turn (you moved: Archer).") << "one move in all";
    EXPECT_EQ(gm.check_can_act_with(*a), "") << "an attack is still possible";
    // Marking the same unit twice must leave one entry; otherwise a single attacker would use up
    // two places of the limit.
    gm.mark_acted(a);
    gm.mark_acted(a);
    EXPECT_EQ(gm.turn_actors(), std::vector<UnitPtr>{a});
    EXPECT_EQ(gm.check_can_attack(*a), "") << "already among the attackers";
    EXPECT_EQ(gm.check_can_attack(*c), "Only 1 attack per turn (you attacked with: Warrior).");
    EXPECT_EQ(gm.check_can_act_with(*c), "Only 1 attack per turn (you attacked with: Warrior).");
    // The limit is one attacker plus the extra ones: 1 + 1 = 2, so the Healer refused above is now
    // allowed.
    gm.sim_extra_actors = 1;
    EXPECT_EQ(gm.attacker_limit(), 2);
    EXPECT_EQ(gm.check_can_attack(*c), "");
    gm.mark_acted(c);
    gm.sim_extra_actors = -3;  // a nonsensical setting still lets the turn's first attacker act
    // Needed to test the setting on an empty list. By plain addition the limit would be 1 - 3 = -2
    // and would refuse everybody, yet the first attacker must pass.
    MatchSetup(gm).clear_turn_actors();
    EXPECT_EQ(gm.check_can_attack(*c), "");
    gm.sim_extra_actors = 1;
    // Fills both places, so that the Archer is refused and a message is produced to compare in the
    // other language.
    gm.mark_acted(a);
    gm.mark_acted(c);
    // The texts are built when the check is called, so changing the language in the middle of a
    // match changes the sentence and the unit names in it: Warrior becomes Cavaleiro.
    s.loc.load_language("pt");
    EXPECT_EQ(gm.check_can_attack(*b), "Só podes fazer 1 ataque por turno (já atacaste com: Cavaleiro).");
    EXPECT_EQ(gm.check_can_move(*a), "Só podes fazer 1 movimento por turno (já moveste: Arqueiro).");
}

TEST_F(GameTest, MoveRequiredAfterPlayerOnesFirstTurn) {
    EXPECT_EQ(gm.move_required_error(1), "") << "round 1, player 1";
    end_turn();
    EXPECT_EQ(gm.move_required_error(2), "") << "no units";
    // From here one condition is changed at a time: a free unit with coins owes a move, and having
    // no coins, being blocked or having moved each lifts the duty.
    auto u = put(2, TacticianClass::WARRIOR, {0, 9});
    EXPECT_EQ(gm.move_required_error(2), "You must move a Tactician before ending your turn.");
    set_coins(2, 0);
    EXPECT_EQ(gm.move_required_error(2), "") << "no move it can pay";
    set_coins(2, 1);
    u->block_movement(1);
    EXPECT_EQ(gm.move_required_error(2), "") << "no possible move";
    // Lifts the block by hand, since no turn passes here that could count it down.
    u->movement_blocked_turns = 0;
    ASSERT_EQ(moves.try_move(u, {1, 9}), "");
    EXPECT_EQ(gm.move_required_error(2), "") << "already moved";
    s.loc.load_language("pt");
    // Makes the move owed again. The successful move used up the single coin, so coins must be set
    // again too, or the check would pass for lack of money.
    MatchSetup(gm).clear_turn_mover();
    set_coins(2, 1);
    EXPECT_EQ(gm.move_required_error(2), "Tens de mover um Tactician antes de terminar o turno.");
}

// ---------------------------------------------------------------- end of turn

TEST_F(GameTest, EndTurnPassesToPlayerTwoWithCoinsAndNoDrawOnTheFirstTurn) {
    // Seven cards are more than the opening hand of five, so two remain to be drawn. As they are
    // all alike, the shuffle has no influence on the test.
    gm.forced_decks = {{"Mina", "Mina", "Mina", "Mina", "Mina", "Mina", "Mina"},
                       {"Mina", "Mina", "Mina", "Mina", "Mina", "Mina", "Mina"}};
    gm.start_game();
    // Releases the pending announcement of player 1's turn, which would otherwise turn up in the
    // log of the turn end below.
    s.scheduler.advance(0);
    auto u = put(1, TacticianClass::WARRIOR, {0, 0});
    ASSERT_EQ(moves.try_move(u, {1, 0}), "");
    log.clear();
    end_turn();
    EXPECT_EQ(gm.state(), State::ENEMY_TURN);
    EXPECT_EQ(gm.current_player(), 2);
    // Player 2 held 2 coins since the start of the match and gets 1 for a turn in round 1; in
    // round 2 each player gets 2.
    EXPECT_EQ(mana.get_mana(2), 3);
    EXPECT_EQ(cards.get_hand(2).size(), 5u) << "no draw on a player's first turn";
    // The mark for this turn is handed on to the last turn and then cleared, so the two flags must
    // be read together.
    EXPECT_FALSE(u->moved_this_turn);
    EXPECT_TRUE(u->moved_last_turn);
    EXPECT_EQ(gm.turn_mover(), nullptr);
    EXPECT_TRUE(gm.undo_stack().empty());
    EXPECT_EQ(gm.stats().player(2).turns, 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changed", "changed", "turn_started 2"}));

    log.clear();
    end_p2_turn_unmoved();
    EXPECT_EQ(gm.state(), State::PLAYER_TURN);
    EXPECT_EQ(gm.round_number(), 2);
    // The move cost 1 of the 3 starting coins; the 2 left over are carried on and round 2 adds 2.
    EXPECT_EQ(mana.get_mana(1), 2 + 2);
    EXPECT_EQ(cards.get_hand(1).size(), 6u) << "player 1 draws at the start of each later round";
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"changed", "hazards_changed", "round_started 2", "changed", "turn_started 1"}));
    end_turn();
    EXPECT_EQ(cards.get_hand(2).size(), 6u);
    EXPECT_EQ(mana.get_mana(2), 0 + 2);
}

TEST_F(GameTest, AutomaticMoveKeepsQueuedAttacksInRange) {
    end_turn();
    // The Cavalry already stands next to the target, so the attack can be queued, but as player
    // 2's only unit it still owes a move that could take it away.
    auto target = put(1, TacticianClass::WARRIOR, {2, 6});
    auto cav = put(2, TacticianClass::CAVALARY, {2, 7});
    ASSERT_EQ(combat.queue_attack(cav, target), "");
    // First found is (3,9), out of range; (3,5) is the first that keeps the target in reach.
    end_turn();
    // From (3,5) the target at (2,6) is max(1,1) = 1 away. From (3,9) it would be max(1,3) = 3
    // away and the queued attack would be lost.
    EXPECT_EQ(cav->pos, (Tile{3, 5}));
    EXPECT_TRUE(cav->moved_last_turn);
    EXPECT_EQ(target->current_hp, 5 - 2) << "the Cavalry hit after moving";
    // A Cavalry jump counts as one step, however many squares it spans.
    EXPECT_EQ(gm.stats().find(cav->uid)->steps, 1);
}

TEST_F(GameTest, AutomaticMoveTakesTheCheapestFirstFound) {
    end_turn();
    auto a = put(2, TacticianClass::WARRIOR, {0, 9});
    // Between equal prices the unit found first would be moved. Doubling the Warrior's step to 2
    // coins makes the Archer's step for 1 the cheaper one, although it comes second.
    a->movement_cost_multiplier = 2.0;
    auto b = put(2, TacticianClass::ARCHER, {5, 9});  // deployed this turn: it must move all the same
    end_turn();
    EXPECT_EQ(a->pos, (Tile{0, 9}));
    EXPECT_EQ(b->pos, (Tile{4, 9})) << "west is the first direction that fits";
    EXPECT_EQ(mana.get_mana(2), 3 - 1);
}

TEST_F(GameTest, OwedMoveAgreesWithAFullSearchOnRandomBoards) {
    // Whether a move is owed and which one is made skip most of the units' tiles: both must
    // agree with weighing every reachable tile of every unit.
    Rng rng(11);
    // Gives 0 to n - 1, as the range includes both ends. The generator has a fixed seed, so a
    // failing board number points to the same board in the next run.
    auto pick = [&](int n) { return static_cast<int>(rng.randi_range(0, n - 1)); };
    const TacticianClass classes[] = {TacticianClass::WIZARD, TacticianClass::WARRIOR,  TacticianClass::CAVALARY,
                                      TacticianClass::HEALER, TacticianClass::ASSASSIN, TacticianClass::ARCHER};
    const double multipliers[] = {1.0, 1.0, 0.5, 2.0, 0.0};
    int moved = 0;
    for (int board = 0; board < 300; ++board) {
        start();
        end_turn();
        std::vector<UnitPtr> mine, theirs;
        // The bound is drawn anew at each test of the loop, which gives at least one and at most
        // six attempts per board.
        for (int k = 0; k < 1 + pick(6); ++k) {
            const Tile at{pick(6), pick(10)};
            // Spawning on a taken tile gives a null unit, which the lines below would dereference.
            if (gm.board().is_blocked(at)) continue;
            const int side = 1 + pick(2);
            auto u = put(side, classes[pick(6)], at);
            (side == 2 ? mine : theirs).push_back(u);
            u->movement_cost_discount = pick(3) == 0 ? pick(3) : 0;
            // Covers normal, halved, doubled and free moves. A free move is owed even with no
            // coins at all, a case a shortcut could easily miss.
            u->movement_cost_multiplier = multipliers[pick(5)];
            u->movement_blocked_turns = pick(5) == 0 ? 1 : 0;
        }
        // Plenty of coins while the attacks are queued; the budget for the move is then fixed at 0
        // to 3 whatever queueing did to the purse, so some moves are too dear.
        set_coins(2, 5);
        // Refused attacks are ignored on purpose. The search below reads the queue itself, so only
        // attacks that were accepted count.
        for (const auto& a : mine)
            for (const auto& t : theirs)
                if (pick(2) == 0) combat.queue_attack(a, t);
        set_coins(2, pick(4));

        // Plain reference search: each affordable tile of each unit is weighed by its price plus a
        // penalty, and the lowest key wins. It points into mine, which must not change until the
        // positions are compared.
        const UnitPtr* want = nullptr;
        Tile want_tile;
        int best = 1 << 30;
        ReachMap reach;
        for (const auto& u : mine) {
            MovementSystem::get_reachable_tiles(*u, gm.board(), reach);
            for (const auto& e : reach) {
                const int cost = MovementSystem::get_move_cost(*u, e.steps);
                if (cost > mana.get_mana(2)) continue;
                // Each queued attack that would fall out of range adds 100, far above any price
                // here, as the budget is at most 3. A move for 1 that loses an attack weighs 101
                // and is beaten by one for 3 that keeps it.
                int key = cost;
                for (const auto& rec : combat.queued())
                    if (rec.attacker == u &&
                        BoardState::chebyshev(e.tile, combat.target_pos(rec)) > u->data->attack_range)
                        key += 100;
                // Strictly less, so the first of several equal moves is kept, in the order of the
                // units and then of the reachable tiles. The game must break ties in the same way.
                if (key < best) {
                    best = key;
                    want = &u;
                    want_tile = e.tile;
                }
            }
        }
        EXPECT_EQ(gm.move_required(2), want != nullptr) << "board " << board;
        // Positions are taken before the turn ends, so that the units not chosen can be shown to
        // stay exactly where they were.
        std::vector<Tile> before;
        for (const auto& u : mine) before.push_back(u->pos);
        end_turn();
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const bool chosen = want && *want == mine[i];
            EXPECT_EQ(mine[i]->pos, chosen ? want_tile : before[i]) << "board " << board << ", unit " << i;
        }
        moved += want ? 1 : 0;
    }
    // Without this, a change that made no board owe a move would leave the test passing while it
    // compared only units that stand still.
    EXPECT_GT(moved, 0) << "some boards owe a move";
}

TEST_F(GameTest, EndingTheTurnFromTheAutomaticMovesEventRunsTheSequenceOnce) {
    end_turn();
    put(2, TacticianClass::WARRIOR, {0, 9});
    // The handler ends the turn again while the first turn end is still making its automatic move.
    // The inner call must do nothing; otherwise the turn would be passed on twice.
    ScopedConnection c = gm.unit_moved.connect([this](UnitPtr, Tile, Tile) { auto t = gm.end_turn(); });
    log.clear();
    end_turn();
    EXPECT_EQ(log.count("turn_started"), 1);
    EXPECT_EQ(gm.round_number(), 2);
    EXPECT_EQ(gm.current_player(), 1);
    EXPECT_EQ(gm.stats().player(1).turns, 2);
}

TEST_F(GameTest, EndingTwiceQuicklyRunsTheSequenceOnce) {
    // Pauses are needed here: at factor 0 the first call would be finished before the second one
    // was made.
    start(1.0);
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto e = put(2, TacticianClass::WARRIOR, {0, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    log.clear();
    auto t1 = gm.end_turn();
    auto t2 = gm.end_turn();
    // The refused second call hands back a task that is already done, so a caller waiting on it
    // does not hang until the real turn end is over.
    EXPECT_TRUE(t2.done());
    EXPECT_TRUE(gm.is_busy());
    // While the sequence runs it is nobody's turn, which is why neither player's actions are
    // accepted.
    EXPECT_FALSE(gm.is_turn_of(1));
    EXPECT_FALSE(gm.is_turn_of(2));
    EXPECT_NE(moves.try_move(a, {1, 2}), "") << "nothing is accepted while the turn ends";
    s.scheduler.advance(1.0);
    EXPECT_EQ(log.count("attack_started"), 1);
    EXPECT_EQ(log.count("turn_started"), 1);
    // The Warrior starts with 5 and one blow takes 1. A second run of the sequence would have
    // struck again.
    EXPECT_EQ(e->current_hp, 4);
    EXPECT_EQ(gm.stats().player(2).turns, 1);
}

TEST_F(GameTest, NoWaitsAtAnimSpeedZeroAndScaledWaitsOtherwise) {
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto e = put(2, TacticianClass::WARRIOR, {0, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    // The clock is compared as well as the task, so that a wait of even a moment would be noticed.
    const double t0 = s.scheduler.now();
    auto t = gm.end_turn();
    EXPECT_TRUE(t.done()) << "at speed 0 the whole sequence runs at once";
    EXPECT_EQ(s.scheduler.now(), t0);
    EXPECT_EQ(gm.current_player(), 2);

    // A new match, so that the same attack can be timed again with each pause twice as long.
    start(2.0);
    a = put(1, TacticianClass::WARRIOR, {0, 2});
    e = put(2, TacticianClass::WARRIOR, {0, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    t = gm.end_turn();
    s.scheduler.advance(0.63);  // (0.09 + 0.23) x 2 = 0.64
    EXPECT_TRUE(gm.is_busy());
    // Brings the clock to 0.65, just past the expected 0.64. The two probes enclose the end of the
    // sequence within 0.02 seconds.
    s.scheduler.advance(0.02);
    EXPECT_FALSE(gm.is_busy());
    EXPECT_TRUE(t.done());
}

TEST_F(GameTest, AnInstantEndGivesThePacedEndsEventsInTheSameOrder) {
    // Blows that kill, an area splash, a heal, a Boulder hit, the owed move, then a round whose
    // bomb kills: ended with pauses, at once, and at once by a caller that does not wait.
    enum How { PACED, AT_ONCE, DETACHED };
    struct Outcome {
        std::vector<std::string> events;
        std::vector<int> hp;
        int round = 0;
        int player = 0;
    };
    // Plays the same two turns in the chosen way and returns what can be compared. The setup must
    // stay the same for each way, as event lists and hit points are matched exactly.
    auto play = [this](How how) {
        start(how == PACED ? 1.0 : 0.0);
        // Raises the limit to 1 + 4 = 5 attackers, as three units of player 1 act in one turn.
        gm.sim_extra_actors = 4;
        auto wizard = put(1, TacticianClass::WIZARD, {2, 4});
        auto warrior = put(1, TacticianClass::WARRIOR, {0, 4});
        auto healer = put(1, TacticianClass::HEALER, {1, 3});
        auto archer = put(2, TacticianClass::ARCHER, {2, 5});
        put(2, TacticianClass::ARCHER, {3, 5});
        auto guard = put(2, TacticianClass::WARRIOR, {0, 5});
        put(2, TacticianClass::WARRIOR, {5, 9});
        MatchSetup(gm).board().place_wall({0, 3}, 4);
        MatchSetup(gm).board().place_bomb({5, 9}, 5, 1, 1);
        set_coins(1, 20);
        EXPECT_EQ(combat.queue_attack(wizard, archer), "");
        EXPECT_EQ(combat.queue_wall_attack(warrior, {0, 3}), "");
        EXPECT_EQ(combat.queue_attack(healer, warrior), "");
        auto finish = [&] {
            if (how == PACED) {
                auto t = gm.end_turn();
                EXPECT_FALSE(t.done());
                // Far longer than all the pauses together, so the task must be done afterwards
                // whatever the number of events.
                s.scheduler.advance(10.0);
                EXPECT_TRUE(t.done());
            } else if (how == AT_ONCE) {
                EXPECT_TRUE(gm.end_turn().done());
            } else {
                gm.end_turn_detached();
            }
        };
        log.clear();
        finish();
        // Player 2 needs coins for the owed move, which is part of the sequence being compared.
        set_coins(2, 10);
        EXPECT_EQ(combat.queue_attack(guard, warrior), "");
        finish();
        Outcome out{log.lines, {}, gm.round_number(), gm.current_player()};
        // Survivors are listed player by player in list order, so a unit missing from one run
        // shifts the numbers and is noticed.
        for (int pid : {1, 2})
            for (const auto& u : gm.get_units(pid)) out.hp.push_back(u->current_hp);
        return out;
    };
    const Outcome paced = play(PACED);
    EXPECT_EQ(paced.round, 2);
    EXPECT_EQ(paced.player, 1);
    // Guards the comparison against being empty: each kind of event must have occurred in the
    // paced run, or equal logs would prove little.
    for (const char* e : {"attack_started", "unit_died", "wall_damaged", "unit_healed", "bomb_exploded", "unit_moved"})
        EXPECT_GT(std::count_if(paced.events.begin(), paced.events.end(),
                                [e](const std::string& l) { return l.rfind(e, 0) == 0; }),
                  0)
            << e;
    for (How how : {AT_ONCE, DETACHED}) {
        SCOPED_TRACE(how);
        const Outcome now = play(how);
        EXPECT_EQ(now.events, paced.events);
        EXPECT_EQ(now.hp, paced.hp);
        EXPECT_EQ(now.round, paced.round);
        EXPECT_EQ(now.player, paced.player);
    }
}

// ---------------------------------------------------------------- the round start

TEST_F(GameTest, RoundStartSetsOffHazardsInOrderAndCountsThem) {
    start(1.0);
    auto p1a = put(1, TacticianClass::WARRIOR, {2, 2});  // armour 1: the bomb's 3 becomes 2
    // One point of armour for one round. It must still soften the bomb and be gone afterwards,
    // which fixes the order of hazards and ageing.
    p1a->armor_buffs.push_back({1, 1});
    auto p1b = put(1, TacticianClass::ARCHER, {3, 3});   // dies to its own player's bomb
    auto p2a = put(2, TacticianClass::ARCHER, {1, 1});   // dies to player 1's bomb
    auto p2b = put(2, TacticianClass::WARRIOR, {5, 5});  // steps on player 1's mine
    put(2, TacticianClass::WARRIOR, {0, 9});
    // The arguments after the tile are damage, rounds until it goes off and owner. A blast reaches
    // the neighbouring squares too: this one covers (1,1) to (3,3), the next (2,3) to (4,5).
    MatchSetup(gm).board().place_bomb({2, 2}, 3, 1, 1);
    MatchSetup(gm).board().place_bomb({3, 4}, 1, 1, 1);
    MatchSetup(gm).board().place_mine({5, 5}, 2, 1);
    MatchSetup(gm).board().place_bomb({0, 0}, 5, 2, 2);  // goes off a round later
    end_turn(1.0);
    // Keeps player 2's units from making an owed move, which would take them out of the blasts
    // before the round starts.
    set_coins(2, 0);
    log.clear();
    auto t = gm.end_turn();
    auto& clock = s.scheduler;
    const std::vector<std::string> hazards = {
        "changed",
        "bomb_exploded (3,4)",  // last placed first
        "bomb_exploded (2,2)",
        "mine_triggered (5,5)",
        "hazards_changed",
        "unit_damaged Arqueiro#1 1",  // the first bomb's square
        "unit_damaged Arqueiro#2 3",  // the second's, in board order; the dead Archer is skipped
        "unit_damaged Cavaleiro#1 2",
        "unit_damaged Cavaleiro#2 2",  // the mine
        "changed",
    };
    // The clock has not moved yet: explosions and damage all come out within the call, and only
    // the removal of the dead and the new round wait.
    EXPECT_EQ(log.lines, hazards);
    // The dead are removed at 0.45 and the next round starts at 0.45 + 0.35 = 0.80. The steps stop
    // at 0.44, 0.46, 0.79 and 0.81, just before and after each.
    clock.advance(0.44);
    EXPECT_EQ(log.count("unit_died"), 0);
    clock.advance(0.02);
    EXPECT_EQ(log.count("unit_died"), 2);
    EXPECT_EQ(log.count("round_started"), 0);
    clock.advance(0.33);  // 0.79
    EXPECT_TRUE(gm.is_busy());
    clock.advance(0.02);  // 0.81: done at 0.45 + 0.35
    EXPECT_FALSE(gm.is_busy());
    EXPECT_TRUE(t.done());
    const std::vector<std::string> rest = {
        "unit_died Arqueiro#1", "unit_died Arqueiro#2", "changed", "round_started 2", "changed", "turn_started 1"};
    // Deaths come before the new round, and the round before the turn, so a listener to either
    // already sees a board without the dead.
    EXPECT_EQ(std::vector<std::string>(log.lines.end() - 6, log.lines.end()), rest);
    EXPECT_EQ(p1a->current_hp, 3);
    EXPECT_TRUE(p1a->armor_buffs.empty()) << "armour ages after the hazards";
    EXPECT_EQ(p2b->current_hp, 3);
    EXPECT_EQ(gm.get_units(1), std::vector<UnitPtr>{p1a});
    EXPECT_EQ(gm.get_units(2).size(), 2u);
    EXPECT_EQ(gm.board().get_unit({1, 1}), nullptr);
    // The bomb at (0,0) had two rounds to run and is still waiting.
    EXPECT_EQ(gm.board().bombs.size(), 1u);

    const auto& p1 = gm.stats().player(1);
    // 3 to the enemy Archer and 2 from the mine. The full blow counts even though an Archer dies
    // from 1 damage, while the hits on player 1's own two units are left out.
    EXPECT_EQ(p1.hazard_damage, 3 + 2) << "only hits on enemy units count";
    EXPECT_EQ(p1.damage, 5);
    EXPECT_EQ(p1.kills, 1);
    EXPECT_EQ(p1.lost, 1);
    EXPECT_EQ(gm.stats().player(2).hazard_damage, 0);
    EXPECT_EQ(gm.stats().find(p1b->uid)->damage_taken, 1);
    EXPECT_EQ(gm.stats().find(p1a->uid)->damage_taken, 2);
    EXPECT_EQ(gm.stats().find(p2a->uid)->kills, 0) << "hazard kills belong to no unit";
    EXPECT_FALSE(gm.stats().find(p2a->uid)->alive);
}

// The same round start is run once per kind, each case bringing its own setup and its own test of
// the result.
TEST_F(GameTest, RoundStartAgesEachHazardKindAlone) {
    // One kind on the board at a time, so that none is passed over for want of the others.
    struct Case {
        const char* name;
        std::function<void(BoardState&)> place;
        std::function<bool(const GameManager&)> went_off;
    };
    const std::vector<Case> cases = {
        {"Boulder",
         [](BoardState& b) {
             b.place_wall({3, 5}, 1);
         },
         [](const GameManager& g) {
             // Both are asked, since the wall must be gone and its tile must be open to units
             // again.
             return !g.board().has_wall({3, 5}) && !g.board().is_blocked({3, 5});
         }},
        {"bomb",
         [](BoardState& b) {
             b.place_bomb({3, 5}, 2, 1, 1);
         },
         [](const GameManager& g) { return g.board().bombs.empty(); }},
        {"mine",
         [](BoardState& b) {
             b.place_mine({0, 9}, 1, 1);
         },
         [](const GameManager& g) { return g.board().mines.empty() && g.get_units(2).front()->current_hp < 3; }},
    };
    for (const auto& c : cases) {
        start();
        end_turn();
        auto enemy = put(2, TacticianClass::ARCHER, {0, 9});
        // An Archer dies from a single point of damage. With 3 it survives the mine, so the mine's
        // check finds a unit in the list and the match goes on to round 2.
        enemy->current_hp = 3;
        c.place(MatchSetup(gm).board());
        log.clear();
        end_p2_turn_unmoved();
        EXPECT_TRUE(c.went_off(gm)) << c.name;
        EXPECT_EQ(log.count("hazards_changed"), 1) << c.name;
        EXPECT_EQ(gm.round_number(), 2) << c.name;
    }
}

// ---------------------------------------------------------------- the end of the match

TEST_F(GameTest, LastEnemyDyingToAMineEndsTheMatchBeforeTheNextRound) {
    put(1, TacticianClass::WARRIOR, {0, 0});
    end_turn();
    auto e = put(2, TacticianClass::ARCHER, {4, 4});
    // The mine is laid under a unit that already stands there. It goes off at the round start, not
    // when it is placed.
    MatchSetup(gm).board().place_mine({4, 4}, 2, 1);
    // Taken before the turn ends: if the match is over, player 1 must not be paid the coins of a
    // round that does not begin.
    const int coins1 = mana.get_mana(1);
    log.clear();
    end_p2_turn_unmoved();
    EXPECT_EQ(gm.state(), State::GAME_OVER);
    EXPECT_EQ(gm.winner_id(), 1);
    EXPECT_EQ(gm.round_number(), 1);
    EXPECT_EQ(mana.get_mana(1), coins1);
    EXPECT_FALSE(gm.is_busy());
    EXPECT_EQ(log.count("game_over 1"), 1);
    EXPECT_EQ(log.count("round_started"), 0);
    EXPECT_EQ(log.count("turn_started"), 0);
    // The end of the match is the last event, after the change notice, so a listener finds the
    // final state already in place.
    EXPECT_EQ(log.lines.back(), "game_over 1");
    EXPECT_EQ(log.lines[log.lines.size() - 2], "changed");
    EXPECT_TRUE(gm.last_rewards().empty()) << "two players on one device earn nothing";
    EXPECT_NE(moves.try_move(gm.get_units(1).front(), {1, 0}), "");
}

TEST_F(GameTest, BothSidesWipedOutMakesPlayerTwoTheWinner) {
    put(1, TacticianClass::ARCHER, {2, 2});
    end_turn();
    put(2, TacticianClass::ARCHER, {3, 3});
    // Owner 0 is neither player. Both Archers stand in the blast and the 4 damage kills them
    // together, leaving the rules to name a single winner.
    MatchSetup(gm).board().place_bomb({2, 3}, 4, 1, 0);
    end_p2_turn_unmoved();
    EXPECT_EQ(gm.state(), State::GAME_OVER);
    EXPECT_EQ(gm.winner_id(), 2);
}

// Having no units is a defeat only for a player who has deployed one. Player 2's side stays empty
// for three full rounds, from round 1 to round 4, and the match goes on.
TEST_F(GameTest, APlayerWhoNeverDeployedCannotLose) {
    auto a = put(1, TacticianClass::WARRIOR, {0, 0});
    for (int i = 0; i < 3; ++i) {
        end_turn();
        end_p2_turn_unmoved();
    }
    EXPECT_EQ(gm.state(), State::PLAYER_TURN);
    EXPECT_EQ(gm.round_number(), 4);
    a->current_hp = 0;  // not killed by the rules: no removal, no end
    EXPECT_EQ(gm.winner_id(), 0);
}

TEST_F(GameTest, CombatKillingTheLastEnemyEndsTheMatchWithRewardsAgainstTheComputer) {
    gm.vs_ai = true;
    gm.start_game();
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto e = put(2, TacticianClass::ARCHER, {0, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    const int gold = s.player_profile.gold();
    int profile_saves = 0;
    ScopedConnection c = s.player_profile.profile_changed.connect([&] { ++profile_saves; });
    OrderedJson seen;
    ScopedConnection g = gm.game_over.connect([&](int, OrderedJson r) { seen = r; });
    end_turn();
    EXPECT_EQ(gm.state(), State::GAME_OVER);
    EXPECT_EQ(gm.winner_id(), 1);
    // The match ends before the turn is passed on, so the player who struck the last blow remains
    // the current one.
    EXPECT_EQ(gm.current_player(), 1);
    EXPECT_GE(profile_saves, 1);
    EXPECT_EQ(seen, gm.last_rewards());
    EXPECT_EQ(seen["won"], true);
    // The rewards' gold is compared with the whole balance after payment, not with the difference
    // from before.
    EXPECT_EQ(s.player_profile.gold(), seen["gold"].get<int>());
    EXPECT_GT(s.player_profile.gold(), gold);
}

TEST_F(GameTest, OnlineRewardsFollowTheLocalPlayer) {
    gm.online = true;
    gm.net_local_player = 2;
    // The entry for ranked is left out, and the rewards must then report an unranked match.
    gm.match_config = Json::parse(R"({"seed": 7, "decks": {"1": [], "2": []}})");
    gm.start_game();
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto e = put(2, TacticianClass::ARCHER, {0, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    end_turn();
    ASSERT_EQ(gm.state(), State::GAME_OVER);
    // Player 1 wins this match, but the device belongs to player 2, so its rewards must be those
    // of a defeat.
    EXPECT_EQ(gm.last_rewards()["won"], false);
    EXPECT_EQ(gm.last_rewards()["ranked"], false);
}

TEST_F(GameTest, ADeployedUnitThatDiesLeavesTheListsAndTheCardsInPlay) {
    // One card each, so the opening hand is known and the unit played can be traced back to its
    // card.
    gm.forced_decks = {{"Arqueiro"}, {"Cavaleiro"}};
    gm.start_game();
    ASSERT_EQ(cards.get_hand(1).size(), 1u);
    const CardPtr card = cards.get_hand(1).front();
    ASSERT_EQ(cards.try_play_card(1, card, Tile{0, 1}), "");
    ASSERT_EQ(gm.get_units(1).size(), 1u);
    const UnitPtr archer = gm.get_units(1).front();
    // The unit keeps the very card it was played from. That link is needed to take the card out of
    // play when the unit dies.
    EXPECT_EQ(archer->card, card);
    EXPECT_EQ(cards.get_played_cards(1), std::vector<CardPtr>{card});
    end_turn();
    auto w = put(2, TacticianClass::WARRIOR, {0, 2});
    ASSERT_EQ(combat.queue_attack(w, archer), "");
    log.clear();
    end_turn();
    EXPECT_TRUE(gm.get_units(1).empty());
    EXPECT_TRUE(cards.get_played_cards(1).empty());
    EXPECT_EQ(gm.board().get_unit({0, 1}), nullptr);
    EXPECT_EQ(gm.state(), State::GAME_OVER);
    EXPECT_EQ(gm.winner_id(), 2);
    EXPECT_EQ(log.count("unit_died Arqueiro#1"), 1);
}

// ---------------------------------------------------------------- abandon

TEST_F(GameTest, AbandonDuringCombatStopsEverythingAndANewMatchIsUnaffected) {
    gm.vs_ai = true;
    start(1.0);
    gm.vs_ai = true;
    gm.sim_extra_actors = 1;
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto b = put(1, TacticianClass::WARRIOR, {1, 2});
    auto e = put(2, TacticianClass::ARCHER, {0, 3});
    auto e2 = put(2, TacticianClass::ARCHER, {1, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    ASSERT_EQ(combat.queue_attack(b, e2), "");
    const int gold = s.player_profile.gold();
    auto t = gm.end_turn();
    // One attack's pauses add up to 0.09 + 0.23 = 0.32, so at 0.2 the sequence is still within the
    // first of the two attacks.
    s.scheduler.advance(0.2);  // the first blow fell, the second not yet
    ASSERT_EQ(log.count("unit_damaged"), 1);
    gm.abandon();
    EXPECT_EQ(gm.state(), State::MENU);
    EXPECT_FALSE(gm.is_busy());
    EXPECT_FALSE(gm.timer_enabled);
    EXPECT_TRUE(combat.queued().empty());
    log.clear();
    // Starts the new match while the old task still exists. If abandoning had only changed the
    // state, the old sequence could wake up here and act on the new board.
    start(1.0);
    auto fresh = put(1, TacticianClass::WARRIOR, {3, 3});
    log.clear();
    s.scheduler.advance(5.0);
    EXPECT_TRUE(log.lines.empty()) << "nothing of the old sequence happens";
    // The test still holds the old match's unit, so it can see that the second blow did not fall
    // later either.
    EXPECT_FALSE(e2->is_dead());
    // An abandoned match pays nothing, even against the computer.
    EXPECT_EQ(s.player_profile.gold(), gold);
    EXPECT_EQ(gm.state(), State::PLAYER_TURN);
    EXPECT_TRUE(gm.is_turn_of(1));
    EXPECT_EQ(gm.get_units(1), std::vector<UnitPtr>{fresh});
    ASSERT_EQ(moves.try_move(fresh, {3, 4}), "");
}

TEST_F(GameTest, AbandonDuringTheRoundStartStopsIt) {
    start(1.0);
    put(1, TacticianClass::WARRIOR, {0, 0});
    end_turn(1.0);
    auto e = put(2, TacticianClass::ARCHER, {4, 4});
    MatchSetup(gm).board().place_mine({4, 4}, 2, 1);
    set_coins(2, 0);
    auto t = gm.end_turn();
    ASSERT_EQ(log.count("unit_damaged"), 1);
    // Stops at 0.3, after the mine's damage but before 0.45, when the dead are removed and the
    // winner would be decided.
    s.scheduler.advance(0.3);
    gm.abandon();
    log.clear();
    s.scheduler.advance(5.0);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(gm.state(), State::MENU);
    EXPECT_EQ(gm.winner_id(), 0);
    EXPECT_EQ(gm.get_units(2), std::vector<UnitPtr>{e}) << "not removed: the sequence stopped";
}

// ---------------------------------------------------------------- the turn timer

TEST_F(GameTest, TurnTimerUsesTheTurnThenTheBankThenEndsTheTurn) {
    gm.timer_enabled = true;
    auto& clock = s.scheduler;
    clock.advance(39.0);
    EXPECT_DOUBLE_EQ(gm.turn_time_left(), 1.0);
    EXPECT_DOUBLE_EQ(gm.overtime()[0], 15.0);
    gm.timer_paused = true;
    clock.advance(30.0);
    EXPECT_DOUBLE_EQ(gm.turn_time_left(), 1.0) << "held during a hand-over";
    gm.timer_paused = false;
    // The step spans both clocks: 1 second uses up the turn and the other 5 come out of the bank,
    // 15 - 5 = 10. The turn goes on.
    clock.advance(6.0);
    EXPECT_DOUBLE_EQ(gm.turn_time_left(), 0.0);
    EXPECT_DOUBLE_EQ(gm.overtime()[0], 10.0);
    EXPECT_EQ(gm.current_player(), 1);
    clock.advance(9.5);
    EXPECT_EQ(gm.current_player(), 1);
    clock.advance(0.5);
    EXPECT_EQ(gm.current_player(), 2) << "the bank ran out";
    EXPECT_DOUBLE_EQ(gm.overtime()[0], 0.0);
    // Each player has a bank of their own, so player 1's overrun costs player 2 nothing.
    EXPECT_DOUBLE_EQ(gm.overtime()[1], 15.0);
    EXPECT_DOUBLE_EQ(gm.turn_time_left(), 40.0);

    set_coins(2, 0);
    // Uses up all of player 2's time, 40 + 15 = 55, and gives the turn back to player 1, whose
    // bank is not filled up again.
    clock.advance(55.0);
    ASSERT_EQ(gm.current_player(), 1);
    clock.advance(39.5);
    EXPECT_EQ(gm.current_player(), 1);
    clock.advance(0.5);
    EXPECT_EQ(gm.current_player(), 2) << "an empty bank leaves exactly 40 seconds";
}

TEST_F(GameTest, TimerStandsStillWhileATurnEndsAndWhenOff) {
    start(1.0);
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto e = put(2, TacticianClass::WARRIOR, {0, 3});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    s.scheduler.advance(10.0);
    EXPECT_DOUBLE_EQ(gm.turn_time_left(), 40.0) << "off unless the match screen turns it on";
    gm.timer_enabled = true;
    s.scheduler.advance(10.0);
    auto t = gm.end_turn();
    s.scheduler.advance(0.2);
    EXPECT_TRUE(gm.is_busy());
    // Still the 30 left when the turn was ended: the 0.2 seconds of the running sequence are
    // charged to nobody.
    EXPECT_DOUBLE_EQ(gm.turn_time_left(), 30.0);
    // Passes the end of the sequence at 0.32 seconds; at most the remaining 0.08 can come off the
    // new turn.
    s.scheduler.advance(0.2);
    EXPECT_FALSE(gm.is_busy());
    EXPECT_GT(gm.turn_time_left(), 39.0) << "the new turn has its own 40 seconds";
    EXPECT_DOUBLE_EQ(gm.overtime()[1], 15.0);
}

TEST_F(GameTest, TimedOutTurnMakesTheRequiredMove) {
    end_turn();
    auto u = put(2, TacticianClass::WARRIOR, {0, 9});
    gm.timer_enabled = true;
    // Exactly the turn plus the bank. Running out of time takes the same road as a normal turn
    // end, so the owed move is made before the turn passes.
    s.scheduler.advance(55.0);
    EXPECT_EQ(gm.current_player(), 1);
    EXPECT_EQ(u->pos, (Tile{1, 9}));
}

TEST_F(GameTest, OnlineTimeOutIsTheHostsToAnnounce) {
    std::vector<int> timed_out;
    ScopedConnection c = gm.turn_timed_out.connect([&](int p) { timed_out.push_back(p); });
    gm.online = true;
    gm.match_config = Json::parse(R"({"seed": 1, "decks": {"1": [], "2": []}})");
    // Plays the same timeout as seen from each device. Only the one with local player 1 may
    // announce it, and neither may end the turn itself.
    for (int local : {1, 2}) {
        gm.net_local_player = local;
        gm.start_game();
        gm.timer_enabled = true;
        s.scheduler.advance(55.0);
        // More time after the timeout, to show that the announcement is not repeated while the
        // turn waits for its action.
        s.scheduler.advance(5.0);
        EXPECT_EQ(gm.current_player(), 1) << "online the turn ends only by an action";
    }
    EXPECT_EQ(timed_out, std::vector<int>{1}) << "once, on the hosting device only";
}

// ---------------------------------------------------------------- queries

TEST_F(GameTest, UnitsSpawnIntoTheListsAndStatistics) {
    log.clear();
    auto a = put(2, TacticianClass::ARCHER, {0, 9});
    auto b = put(1, TacticianClass::WARRIOR, {0, 0});
    EXPECT_EQ(put(1, TacticianClass::WARRIOR, {0, 0}), nullptr) << "an occupied tile";
    EXPECT_EQ(put(1, TacticianClass::WARRIOR, {6, 0}), nullptr) << "off the board";
    // The two refused spawns leave no event. The number after the # is the unit's owner.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"unit_spawned Arqueiro#2", "unit_spawned Cavaleiro#1"}));
    // Units are listed with player 1's first although player 2's was spawned earlier; the
    // statistics below keep the order of spawning.
    EXPECT_EQ(gm.all_units(), (std::vector<UnitPtr>{b, a}));
    EXPECT_EQ(gm.find_unit(a->uid), a);
    EXPECT_EQ(gm.find_unit(-5), nullptr);
    EXPECT_EQ(gm.has_deployed(), (std::array<bool, 2>{true, true}));
    EXPECT_EQ(gm.stats().player(1).deployed, 1);
    ASSERT_EQ(gm.stats().units.size(), 2u);
    EXPECT_EQ(gm.stats().units[0].uid, a->uid);
    EXPECT_EQ(gm.stats().units[0].id, "Arqueiro");
    EXPECT_EQ(gm.stats().units[0].owner, 2);
    EXPECT_EQ(gm.stats().units[0].skin, gm.skin(2, "piece"));
    // An unknown player number gives an empty list and not an error.
    EXPECT_TRUE(gm.get_units(3).empty());
    EXPECT_TRUE(gm.is_human(1));
    EXPECT_TRUE(gm.is_human(2));
    // Changing the option takes effect at once, without a new match, because the answer is worked
    // out when asked.
    gm.vs_ai = true;
    EXPECT_FALSE(gm.is_human(2));
    EXPECT_EQ(gm.local_player(), 1);
}
