// The computer opponent: its scores and choices one by one, and whole turns played through
// the rule operations, with and without pauses.
#include "data/cards/character_card.hpp"
#include "match_fixture.hpp"
#include "rules/match_setup.hpp"
#include "rules/services.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zatra {
namespace {

class AiTest : public ::testing::Test {
public:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-ai-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        services_ = std::make_unique<Services>(ServicesOptions{dir_});
        gm().vs_ai = false;  // nobody is driven until a test says so
        gm().anim_speed = 0.0;
        gm().forced_decks = {{}, {}};
        gm().forced_seed = 5;
        ai().seed(11);
        gm().start_game();
        sched().update(0.0);  // the first turn begins
        // Empty hands: each test deals what it needs.
        hand(1).clear();
        hand(2).clear();
    }
    void TearDown() override {
        services_.reset();
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    GameManager& gm() { return services_->game_manager; }
    AIController& ai() { return services_->ai_controller; }
    CardManager& cards() { return services_->card_manager; }
    Scheduler& sched() { return services_->scheduler; }
    std::vector<CardPtr>& hand(int p) { return cards().get_deck(p)->hand; }

    UnitPtr spawn(int p, const std::string& id, Tile t, int hp = -1) {
        auto card = std::dynamic_pointer_cast<CharacterCard>(cards().load_card(id));
        EXPECT_TRUE(card) << id;
        UnitPtr u = gm().spawn_unit(p, card->shared_character(), t);
        EXPECT_TRUE(u) << id << " at " << t.name();
        if (u && hp >= 0) u->current_hp = hp;
        return u;
    }
    CardPtr give(int p, const std::string& id) {
        auto cs = cards().build_deck_cards({id});
        EXPECT_EQ(cs.size(), 1u) << id;
        hand(p).push_back(cs.front());
        return cs.front();
    }
    // Ends player 1's first turn (no move is required of it) so that player 2's turn begins.
    void to_player2() {
        static_cast<void>(gm().end_turn());
        sched().update(0.0);
        // Without pauses a driven player 2 has played its whole turn by now.
        if (!ai().drives(2) || gm().anim_speed > 0) {
            ASSERT_TRUE(gm().is_turn_of(2));
        }
    }

    std::filesystem::path dir_;
    std::unique_ptr<Services> services_;
};

// ---------------------------------------------------------------- deploying

TEST_F(AiTest, WithNoUnitsAnywhereItDeploysEveryTacticianMeleeInFrontAndInTheMiddle) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        TearDown();
        SetUp();
        ai().seed(seed);
        for (const char* id : {"Cavaleiro", "Arqueiro", "Mina", "Curandeira", "Cavaleiro"}) give(2, id);
        std::vector<std::pair<std::string, Tile>> spawned;
        ScopedConnection c =
            gm().unit_spawned.connect([&](const UnitPtr& u) { spawned.emplace_back(u->data->id, u->pos); });
        ai().drive_players(false, true);
        to_player2();
        sched().update(0.0);

        ASSERT_EQ(spawned.size(), 4u);
        // Towards the middle columns while the opponent has none: the first on column 2 or
        // 3, the later ones as close as the free tiles allow.
        EXPECT_TRUE(spawned[0].second.x == 2 || spawned[0].second.x == 3);
        for (const auto& [id, tile] : spawned) {
            SCOPED_TRACE(id + " " + tile.name());
            EXPECT_TRUE(tile.x >= 1 && tile.x <= 4);
            if (id == "Cavaleiro")
                EXPECT_EQ(tile.y, 8);  // melee: front row
            else
                EXPECT_TRUE(tile.y == 8 || tile.y == 9);
        }
        // Only the mine is left: it has no enemy to aim at.
        ASSERT_EQ(cards().get_hand(2).size(), 1u);
        EXPECT_EQ(cards().get_hand(2)[0]->id, "Mina");
        EXPECT_TRUE(gm().is_turn_of(1));
    }
}

TEST_F(AiTest, DeployTileFacesTheNearestEnemyWhenThereIsOne) {
    spawn(1, "Cavaleiro", {0, 5});
    give(2, "Cavaleiro");
    const auto tile = ai().choose_deploy_tile(2, hand(2)[0]);
    ASSERT_TRUE(tile);
    // Front row (+2) near the enemy: columns 0 to 3 of row 8 are 3 away, column 4 is 4 away
    // and can still win on the random part (under 0.4); column 5 and the back row cannot.
    EXPECT_EQ(tile->y, 8);
    EXPECT_LE(tile->x, 4);
}

// ---------------------------------------------------------------- card targets

struct TargetCase {
    const char* name;
    const char* card;
    std::function<void(AiTest&)> setup;
    AIController::Choice::Kind kind;
    std::function<bool(const AIController::Choice&)> check;  // none: nothing more to check
};

class AiTargetTest : public AiTest, public ::testing::WithParamInterface<int> {};

using K = AIController::Choice::Kind;

std::vector<TargetCase> target_cases() {
    return {
        {"tool: strongest unit without a tool", "LaminaLeve",
         [](AiTest& t) {
             t.spawn(2, "Arqueiro", {0, 9});            // 2 + 1
             auto w = t.spawn(2, "Cavaleiro", {1, 9});  // 1 + 5, has a tool
             w->tool_id = "CapaDeCouro";
             t.spawn(2, "Mago", {2, 9});    // 2 + 2
             t.spawn(2, "Cavalo", {3, 9});  // 1 + 3: ties with the Wizard, comes later
         },
         K::UNIT, [](const AIController::Choice& c) { return c.unit->data->id == "Mago"; }},
        {"tool: every unit has one", "LaminaLeve",
         [](AiTest& t) {
             t.spawn(2, "Arqueiro", {0, 9})->tool_id = "LaminaLeve";
         },
         K::SKIP, nullptr},
        {"heal item: first hurt or tooled unit", "PinFixe",
         [](AiTest& t) {
             t.spawn(2, "Cavaleiro", {0, 9});
             t.spawn(2, "Cavaleiro", {1, 9}, 3);
             t.spawn(2, "Cavaleiro", {2, 9}, 2);
         },
         K::UNIT,
         [](const AIController::Choice& c) {
             return c.unit->pos == Tile{1, 9};
         }},
        {"heal item: nobody hurt or tooled", "PinFixe",
         [](AiTest& t) {
             t.spawn(2, "Cavaleiro", {0, 9});
         },
         K::SKIP, nullptr},
        {"move item: first unit out of its reach of an enemy", "GraxaDeSapato",
         [](AiTest& t) {
             t.spawn(1, "Cavaleiro", {0, 6});
             t.spawn(2, "Cavaleiro", {0, 7});  // 1 away, range 1
             t.spawn(2, "Arqueiro", {3, 9});   // 3 away, range 3
             t.spawn(2, "Mago", {5, 9});       // 5 away, range 2
         },
         K::UNIT, [](const AIController::Choice& c) { return c.unit->data->id == "Mago"; }},
        {"shackles: the enemy closest to any own unit", "Grilhoes",
         [](AiTest& t) {
             t.spawn(2, "Cavaleiro", {0, 8});
             t.spawn(2, "Cavaleiro", {5, 8});
             t.spawn(1, "Cavaleiro", {0, 2});  // 6 away
             t.spawn(1, "Arqueiro", {4, 5});   // 3 away from (5, 8)
             t.spawn(1, "Mago", {1, 5});       // 3 away from (0, 8), later in the list
         },
         K::UNIT, [](const AIController::Choice& c) { return c.unit->data->id == "Arqueiro"; }},
        {"shackles: no enemy", "Grilhoes",
         [](AiTest& t) {
             t.spawn(2, "Cavaleiro", {0, 8});
         },
         K::SKIP, nullptr},
        {"fury: first unit that is not a Healer", "PocaoDaFuria",
         [](AiTest& t) {
             t.spawn(2, "Curandeira", {0, 9});
             t.spawn(2, "Assassino", {1, 9});
         },
         K::UNIT, [](const AIController::Choice& c) { return c.unit->data->id == "Assassino"; }},
        {"fury: only Healers", "PocaoDaFuria",
         [](AiTest& t) {
             t.spawn(2, "Curandeira", {0, 9});
         },
         K::SKIP, nullptr},
        {"mirror: opponent holds more than own hand + 1", "Espelho",
         [](AiTest& t) {
             for (int i = 0; i < 3; ++i) t.give(1, "Mina");
             t.give(2, "Mina");  // own hand without the mirror: 1; 3 > 2
         },
         K::PLAY, nullptr},
        {"mirror: opponent holds exactly own hand + 1", "Espelho",
         [](AiTest& t) {
             for (int i = 0; i < 2; ++i) t.give(1, "Mina");
             t.give(2, "Mina");
         },
         K::SKIP, nullptr},
        {"discard-to-match: opponent's hand larger", "MarteloDaJustica",
         [](AiTest& t) {
             t.give(1, "Mina");
             t.give(1, "Mina");
             t.give(2, "Mina");
         },
         K::PLAY, nullptr},
        {"discard-to-match: hands equal", "MarteloDaJustica",
         [](AiTest& t) {
             t.give(1, "Mina");
             t.give(2, "Mina");
         },
         K::SKIP, nullptr},
        {"class bonus: a unit of the card's class", "Brisel",
         [](AiTest& t) {
             t.spawn(2, "Arqueiro", {0, 9});
         },
         K::PLAY, nullptr},
        {"class bonus: none of that class", "Brisel",
         [](AiTest& t) {
             t.spawn(2, "Mago", {0, 9});
         },
         K::SKIP, nullptr},
        {"summoning: fewer than 3 units", "Invocacao",
         [](AiTest& t) {
             t.spawn(2, "Mago", {0, 9});
             t.spawn(2, "Mago", {1, 9});
         },
         K::PLAY, nullptr},
        {"summoning: 3 units", "Invocacao",
         [](AiTest& t) {
             for (int x = 0; x < 3; ++x) t.spawn(2, "Mago", {x, 9});
         },
         K::SKIP, nullptr},
        {"any other supporter", "PermissaoDoRei", [](AiTest&) {}, K::PLAY, nullptr},
        {"bomb: two enemies beside a free tile", "BombaRelogio",
         [](AiTest& t) {
             t.spawn(1, "Cavaleiro", {2, 4});
             t.spawn(1, "Cavaleiro", {4, 4});
             t.spawn(2, "Cavaleiro", {5, 8});
         },
         K::TILE,
         [](const AIController::Choice& c) {
             return c.tile == Tile{3, 3};
         }},
        {"bomb: as many own units near every tile as enemies", "BombaRelogio",
         [](AiTest& t) {
             t.spawn(1, "Cavaleiro", {2, 4});
             t.spawn(2, "Cavaleiro", {1, 4});
             t.spawn(2, "Cavaleiro", {3, 4});
         },
         K::SKIP, nullptr},
        {"mine: a free tile of rows 3 to 6 next to an enemy's column", "Mina",
         [](AiTest& t) {
             t.spawn(1, "Cavaleiro", {0, 1});
         },
         K::TILE, [](const AIController::Choice& c) { return c.tile.y >= 3 && c.tile.y <= 6 && c.tile.x <= 1; }},
        {"mine: no enemy", "Mina", [](AiTest&) {}, K::SKIP, nullptr},
        {"boulder: in front of the weakest unit near an enemy", "MuroBaixo",
         [](AiTest& t) {
             t.spawn(2, "Cavaleiro", {1, 8});
             t.spawn(2, "Arqueiro", {4, 8});    // 1 hp, near
             t.spawn(2, "Curandeira", {0, 9});  // 1 hp, 4 away: too far
             t.spawn(1, "Cavaleiro", {3, 5});
         },
         K::TILE,
         [](const AIController::Choice& c) {
             return c.tile == Tile{4, 7};
         }},
        {"boulder: that tile is taken", "MuroBaixo",
         [](AiTest& t) {
             t.spawn(2, "Arqueiro", {4, 8});
             t.spawn(1, "Cavaleiro", {4, 7});
         },
         K::SKIP, nullptr},
    };
}

TEST_P(AiTargetTest, ChoosesTheTargetOfItsTable) {
    const TargetCase c = target_cases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(c.name);
    c.setup(*this);
    const CardPtr card = give(2, c.card);
    const AIController::Choice choice = ai().choose_target(2, card);
    ASSERT_EQ(choice.kind, c.kind);
    if (c.check) {
        EXPECT_TRUE(c.check(choice));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AiTargetTest, ::testing::Range(0, static_cast<int>(target_cases().size())));

// ---------------------------------------------------------------- attacks and moves

TEST_F(AiTest, AHealerIsNeverChosenOverAUnitThatCanHitAndHealsTheMostHurtAlly) {
    auto healer = spawn(2, "Curandeira", {2, 8});
    auto warrior = spawn(2, "Cavaleiro", {3, 7}, 2);  // hurt, in the Healer's reach
    spawn(2, "Cavaleiro", {1, 7}, 4);                 // hurt less
    spawn(2, "Cavaleiro", {2, 9}, 1);                 // most hurt, in reach too
    spawn(1, "Cavaleiro", {3, 6});                    // next to the warrior
    EXPECT_EQ(ai().best_attacker(2), warrior);
    ASSERT_TRUE(ai().best_target(healer));
    EXPECT_EQ(ai().best_target(healer)->pos, (Tile{2, 9}));

    // With no enemy in anyone's reach, the Healer is the one that acts.
    MatchSetup(gm()).board().move_unit(gm().get_units(1)[0], {5, 0});
    EXPECT_EQ(ai().best_attacker(2), healer);
}

TEST_F(AiTest, TheBestAttackerPrefersAKill) {
    spawn(2, "Cavaleiro", {1, 6});               // 10 + 2 - 5 = 7 on the Warrior
    auto archer = spawn(2, "Arqueiro", {4, 8});  // 10 + 4 - 1 + 8 = 21 on the Archer
    spawn(1, "Cavaleiro", {1, 5});
    spawn(1, "Arqueiro", {4, 5});
    EXPECT_EQ(ai().best_attacker(2), archer);
}

TEST_F(AiTest, AMoveIntoAttackRangeThatLeavesCoinsToAttackBeatsAnyApproach) {
    to_player2();                                  // player 2 holds 3 coins
    auto warrior = spawn(2, "Cavaleiro", {0, 8});  // can only approach
    auto archer = spawn(2, "Arqueiro", {4, 9});    // one step brings it to range 3
    spawn(1, "Cavaleiro", {4, 5});
    ASSERT_EQ(ai().best_attacker(2), nullptr);

    const auto w = ai().best_move(warrior);
    ASSERT_TRUE(w);
    EXPECT_LT(w->score, 0);  // an approach: -2 d - m
    const auto a = ai().best_move(archer);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->to, (Tile{4, 8}));
    EXPECT_DOUBLE_EQ(a->score, 99.0);  // 100 - 1 coin, and 2 coins are left for the attack
    const auto best = ai().best_proposal(2, nullptr);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->unit, archer);
}

TEST_F(AiTest, AWholeTurnMovesIntoRangeAttacksAndEnds) {
    auto archer = spawn(2, "Arqueiro", {4, 9});
    auto enemy = spawn(1, "Arqueiro", {4, 5});
    ai().drive_players(false, true);
    to_player2();
    sched().update(0.0);
    // It moved one step (1 coin) and attacked (2 coins); the attack resolved at the end of
    // its turn and killed the 1-hit-point Archer, which ends the match.
    EXPECT_EQ(archer->pos, (Tile{4, 8}));
    EXPECT_TRUE(enemy->is_dead());
    EXPECT_EQ(gm().state(), GameManager::State::GAME_OVER);
    EXPECT_EQ(gm().winner_id(), 2);
}

// ---------------------------------------------------------------- supporters

TEST_F(AiTest, ASupporterBeyondTheLimitIsTriedAndRefusedWithoutEffect) {
    struct Case {
        const char* name;
        std::vector<std::string> hand;
        int played;
        bool frozen;
        const char* refusal;
    };
    const char* kLimit = "Só podes jogar 1 Supporter por turno.";
    const char* kFrozen = "Congelamento Temporal: não podes jogar Supporters neste turno.";
    for (const Case& c :
         {Case{"one supporter a turn", {"Mealheiro", "PermissaoDoRei"}, 1, false, kLimit},
          Case{"checkmate allows a second", {"XequeMate", "Mealheiro", "PermissaoDoRei"}, 2, false, kLimit},
          Case{"frozen by the opponent", {"PermissaoDoRei"}, 0, true, kFrozen}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.frozen) {
            ASSERT_EQ(cards().try_play_card(1, give(1, "CongelamentoTemporal")), "");
        }
        for (const auto& id : c.hand) give(2, id);
        std::vector<std::string> played;
        std::vector<std::string> refused;
        ScopedConnection c1 = gm().card_played.connect([&](int, const CardPtr& card) { played.push_back(card->id); });
        ScopedConnection c2 = ai().action_refused.connect([&](int, const std::string& m) { refused.push_back(m); });
        const std::size_t draw_before = cards().get_deck(2)->draw_pile.size();
        ai().drive_players(false, true);
        to_player2();
        sched().update(0.0);

        ASSERT_EQ(static_cast<int>(played.size()), c.played);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0], c.refusal);
        // The refused draw card is still in the hand and drew nothing.
        const auto& h = cards().get_hand(2);
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0]->id, "PermissaoDoRei");
        EXPECT_EQ(cards().get_deck(2)->draw_pile.size(), draw_before);
    }
}

// ---------------------------------------------------------------- pauses and leaving

TEST_F(AiTest, ItPausesBetweenActionsAndLeavingTheMatchStopsItBeforeTheNextOne) {
    gm().anim_speed = 1.0;
    give(2, "Cavaleiro");
    give(2, "Cavaleiro");
    int spawned = 0;
    ScopedConnection c = gm().unit_spawned.connect([&](const UnitPtr&) { ++spawned; });
    ai().drive_players(false, true);
    to_player2();

    sched().advance(0.69);
    EXPECT_EQ(spawned, 0);  // still in its first pause
    sched().advance(0.02);
    EXPECT_EQ(spawned, 1);
    EXPECT_TRUE(ai().running());
    sched().advance(1.5);
    EXPECT_EQ(spawned, 1);  // the showcase pause of 1.55 s
    sched().advance(0.06);
    EXPECT_EQ(spawned, 2);

    gm().abandon();  // during the pause after the second card
    sched().advance(30.0);
    EXPECT_EQ(spawned, 2);
    EXPECT_FALSE(ai().running());
    EXPECT_TRUE(gm().undo_stack().empty());
    EXPECT_EQ(gm().state(), GameManager::State::MENU);
}

TEST(AiWholeMatch, PlayedWithPausesItTakesTheSameActionsAsAtOnce) {
    // The computer on both sides of whole matches: its turns run as a paced coroutine when
    // waits take time and as one plain call when they pass at once; both must play alike.
    struct Outcome {
        std::vector<std::string> actions;  // every action record, cards, moves, attacks and ends
        int winner = 0;
        int round = 0;
    };
    auto play = [](std::uint64_t seed, bool paced) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-ai-match-XXXXXX").string();
        EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
        Outcome out;
        {
            Services s(ServicesOptions{tmpl});
            GameManager& gm = s.game_manager;
            gm.vs_ai = false;
            gm.anim_speed = paced ? 1.0 : 0.0;
            gm.forced_decks = {{}, {}};
            gm.forced_seed = static_cast<long long>(seed);
            s.ai_controller.seed(seed * 7 + 1);
            s.ai_controller.drive_players(true, true);
            ScopedConnection c = gm.action_taken.connect([&](const Json& a) { out.actions.push_back(a.dump()); });
            gm.start_game();
            s.scheduler.update(0.0);
            for (int step = 0; paced && step < 40000 && gm.state() != GameManager::State::GAME_OVER; ++step)
                s.scheduler.advance(0.25);
            out.winner = gm.winner_id();
            out.round = gm.round_number();
        }
        std::error_code ec;
        std::filesystem::remove_all(tmpl, ec);
        return out;
    };
    for (std::uint64_t seed : {3u, 8u}) {
        SCOPED_TRACE(seed);
        const Outcome now = play(seed, false);
        ASSERT_NE(now.winner, 0) << "the match at once ended";
        ASSERT_GT(now.actions.size(), 20u);
        const Outcome paced = play(seed, true);
        EXPECT_EQ(paced.actions, now.actions);
        EXPECT_EQ(paced.winner, now.winner);
        EXPECT_EQ(paced.round, now.round);
    }
}

TEST_F(AiTest, ARunLeftFromAnAbandonedMatchNeitherActsInTheNextNorHoldsUpItsTurn) {
    gm().anim_speed = 1.0;
    give(2, "Cavaleiro");
    give(2, "Cavaleiro");
    ai().drive_players(false, true);
    to_player2();
    sched().advance(0.71);  // first card deployed, now in its 1.55 s pause
    ASSERT_EQ(gm().get_units(2).size(), 1u);

    // Leave and start again at once; player 1 ends its first turn before the old pause is over.
    gm().abandon();
    gm().start_game();
    sched().update(0.0);
    hand(2).clear();
    give(2, "Mago");
    std::vector<std::string> refused;
    ScopedConnection c = ai().action_refused.connect([&](int, const std::string& m) { refused.push_back(m); });
    to_player2();
    sched().advance(5.0);

    ASSERT_EQ(gm().get_units(2).size(), 1u);  // the new match's own card, nothing of the old hand
    EXPECT_EQ(gm().get_units(2)[0]->data->id, "Mago");
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(gm().is_turn_of(1));  // its turn was played and ended
}

TEST_F(AiTest, ItPlaysOnlyThePlayersItDrives) {
    // By default: player 2 against the computer, nobody in a game of two people.
    gm().vs_ai = true;
    EXPECT_FALSE(ai().drives(1));
    EXPECT_TRUE(ai().drives(2));
    gm().vs_ai = false;
    EXPECT_FALSE(ai().drives(2));
    ai().drive_players(true, true);
    EXPECT_TRUE(ai().drives(1));
    EXPECT_TRUE(ai().drives(2));
    ai().drive_default();
    EXPECT_FALSE(ai().drives(1));

    give(2, "Cavaleiro");
    to_player2();
    sched().advance(5.0);
    EXPECT_TRUE(gm().get_units(2).empty());
    EXPECT_TRUE(gm().is_turn_of(2));
}

// ---------------------------------------------------------------- the move search on many boards

// The move scores as the plan states them, over the reach map: into attack range with the
// attack's coins left scores 100 less the cost, else a tile nearer the enemies than this one
// scores -2 x distance - cost (4 less when the attack's coins would not be left); a Healer's
// tile scores -30 - distance to its side - 3 beside an enemy - cost / 5. The first found of the
// best wins; a dead unit has no move.
std::optional<std::pair<Tile, double>> reference_move(GameManager& gm, CombatManager& combat, int coins,
                                                      const Unit& u) {
    if (u.is_dead()) return std::nullopt;
    const auto nearest = [&](int side, Tile t) {
        int best = AIController::NO_UNITS_DISTANCE;
        for (const auto& e : gm.get_units(side))
            if (e.get() != &u) best = std::min(best, BoardState::chebyshev(t, e->pos));
        return best;
    };
    const int enemy = 3 - u.owner_id;
    const int a = combat.get_attack_cost(u);
    const int d0 = nearest(enemy, u.pos);
    std::optional<std::pair<Tile, double>> best;
    for (const auto& e : MovementSystem::get_reachable_tiles(u, gm.board())) {
        const int m = MovementSystem::get_move_cost(u, e.steps);
        if (m > coins) continue;
        const int d = nearest(enemy, e.tile);
        double score = 0;
        if (u.data->is_healer())
            score = -30.0 - nearest(u.owner_id, e.tile) - (d <= 1 ? 3.0 : 0.0) - 0.2 * m;
        else if (d <= u.data->attack_range && coins - m >= a)
            score = 100 - m;
        else if (d < d0)
            score = -2 * d - m - (coins - m < a ? 4 : 0);
        else
            continue;
        if (!best || score > best->second) best = std::pair{e.tile, score};
    }
    return best;
}

// Its target as the plan states it: the living unit in range with the fewest hit points, the
// first of the list among equals; for a Healer the most hurt ally in range other than itself.
UnitPtr reference_target(GameManager& gm, const Unit& u) {
    if (u.is_dead()) return nullptr;
    const bool healer = u.data->is_healer();
    UnitPtr best;
    for (const auto& t : gm.get_units(healer ? u.owner_id : 3 - u.owner_id)) {
        if (t.get() == &u || t->is_dead() || BoardState::chebyshev(u.pos, t->pos) > u.data->attack_range) continue;
        if (healer && t->current_hp >= t->effective_max_hp()) continue;
        if (!best || t->current_hp < best->current_hp) best = t;
    }
    return best;
}

class AiSearchTest : public test::MatchTest {
public:
    // A new match with a few Boulders and units of both sides at random, some hurt, a few dead
    // where they stood; player 1's units get random movement modifiers. Returns player 1's.
    std::vector<UnitPtr> random_board(std::mt19937& rng) {
        static constexpr TacticianClass classes[] = {TacticianClass::WIZARD,   TacticianClass::WARRIOR,
                                                     TacticianClass::CAVALARY, TacticianClass::ASSASSIN,
                                                     TacticianClass::ARCHER,   TacticianClass::HEALER};
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        start();
        for (int k = pick(8); k > 0; --k) MatchSetup(gm).board().place_wall({pick(6), pick(10)}, 2);
        std::vector<UnitPtr> mine;
        for (int pid = 1; pid <= 2; ++pid)
            for (int k = 1 + pick(4); k > 0; --k) {
                const Tile at{pick(6), pick(10)};
                if (gm.board().is_blocked(at)) continue;
                UnitPtr u = put(pid, classes[pick(6)], at);
                if (!u) continue;
                u->current_hp = pick(8) == 0 ? 0 : 1 + pick(u->effective_max_hp());
                if (pid != 1) continue;
                u->movement_cost_discount = pick(3) == 0 ? pick(3) : 0;
                u->extra_movement_this_turn = pick(4) == 0 ? 1 + pick(3) : 0;
                if (pick(6) == 0) u->movement_blocked_turns = 1;
                if (pick(5) == 0) u->attack_cost_reduction = 1;
                if (pick(6) == 0) u->movement_cost_multiplier = pick(2) == 0 ? 2.0 : 0.5;
                mine.push_back(u);
            }
        return mine;
    }
};

TEST_F(AiSearchTest, TheMoveSearchPicksWhatTheReachMapScoresPickOnRandomBoards) {
    std::mt19937 rng(7);
    bool saw_attack_move = false;
    bool saw_approach = false;
    bool saw_healer_move = false;
    for (int round = 0; round < 300; ++round) {
        const std::vector<UnitPtr> mine = random_board(rng);
        if (gm.get_units(2).empty()) continue;
        const int coins = static_cast<int>(rng() % 9);
        set_coins(1, coins);
        for (const auto& u : mine) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + u->data->id + " at " + u->pos.name() + ", " +
                         std::to_string(coins) + " coins");
            const auto expected = reference_move(gm, combat, coins, *u);
            const auto got = s.ai_controller.best_move(u);
            ASSERT_EQ(got.has_value(), expected.has_value());
            if (!got) continue;
            EXPECT_EQ(got->to, expected->first);
            EXPECT_DOUBLE_EQ(got->score, expected->second);
            (u->data->is_healer() ? saw_healer_move : got->score > 0 ? saw_attack_move : saw_approach) = true;
        }
    }
    EXPECT_TRUE(saw_attack_move && saw_approach && saw_healer_move);  // every kind of move came up
}

TEST_F(AiSearchTest, TheProposalIsTheFirstBestReferenceMoveOfTheSideOnRandomBoards) {
    std::mt19937 rng(9);
    bool saw_proposal = false;
    for (int round = 0; round < 300; ++round) {
        const std::vector<UnitPtr> mine = random_board(rng);
        if (gm.get_units(2).empty() || mine.empty()) continue;
        const int coins = static_cast<int>(rng() % 9);
        set_coins(1, coins);
        const UnitPtr except = rng() % 3 == 0 ? mine[rng() % mine.size()] : nullptr;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(coins) + " coins");
        UnitPtr unit;
        std::pair<Tile, double> move;
        for (const auto& u : gm.get_units(1)) {
            if (u == except) continue;
            const auto m = reference_move(gm, combat, coins, *u);
            if (m && (!unit || m->second > move.second)) {
                unit = u;
                move = *m;
            }
        }
        const auto got = s.ai_controller.best_proposal(1, except);
        ASSERT_EQ(got.has_value(), unit != nullptr);
        if (!got) continue;
        EXPECT_EQ(got->unit, unit);
        EXPECT_EQ(got->to, move.first);
        EXPECT_DOUBLE_EQ(got->score, move.second);
        saw_proposal = true;
    }
    EXPECT_TRUE(saw_proposal);
}

TEST_F(AiSearchTest, TheTargetSearchPicksWhatTheUnitListsGiveOnRandomBoards) {
    std::mt19937 rng(8);
    bool saw_one = false;
    bool saw_choice = false;
    for (int round = 0; round < 300; ++round) {
        random_board(rng);
        for (int pid = 1; pid <= 2; ++pid)
            for (const auto& u : gm.get_units(pid)) {
                SCOPED_TRACE("round " + std::to_string(round) + ", " + u->data->id + " at " + u->pos.name());
                const UnitPtr expected = reference_target(gm, *u);
                EXPECT_EQ(s.ai_controller.best_target(u), expected);
                if (!expected) continue;
                int in_range = 0;
                for (const auto& t : gm.get_units(u->data->is_healer() ? pid : 3 - pid))
                    if (t != u && BoardState::chebyshev(u->pos, t->pos) <= u->data->attack_range) ++in_range;
                (in_range == 1 ? saw_one : saw_choice) = true;
            }
    }
    EXPECT_TRUE(saw_one && saw_choice);  // lone targets and choices both came up
}

}  // namespace
}  // namespace zatra
