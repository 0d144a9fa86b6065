#include "match_fixture.hpp"
#include "rules/match_setup.hpp"

#include <functional>

using namespace zatra;
using namespace zatra::test;

namespace {

class CombatTest : public MatchTest {
protected:
    void SetUp() override { start(); }
};

}  // namespace

TEST_F(CombatTest, AttackCostTakesReductionsAndTheArcherBonusNeverBelowZero) {
    struct Case {
        TacticianClass cls;
        int reduction;
        bool moved_last_turn;
        int cost;
    };
    const Case cases[] = {
        {TacticianClass::ARCHER, 0, false, 2}, {TacticianClass::ARCHER, 0, true, 1},
        {TacticianClass::ARCHER, 1, true, 0},  {TacticianClass::ARCHER, 3, true, 0},
        {TacticianClass::WARRIOR, 0, true, 1}, {TacticianClass::WIZARD, 1, false, 1},
    };
    for (const auto& c : cases) {
        Unit u(tactician(c.cls), 1, {0, 0});
        u.attack_cost_reduction = c.reduction;
        u.moved_last_turn = c.moved_last_turn;
        EXPECT_EQ(combat.get_attack_cost(u), c.cost) << to_string(c.cls) << " -" << c.reduction;
    }
}

TEST_F(CombatTest, ClassRulesOfDamage) {
    struct Case {
        const char* name;
        TacticianClass attacker;
        Tile from;
        bool moved;
        TacticianClass target;
        int target_owner;
        Tile at;
        int damage;
    };
    const Case cases[] = {
        {"assassin on a warrior from behind: 2 x 2 - 2",
         TacticianClass::ASSASSIN,
         {2, 6},
         false,
         TacticianClass::WARRIOR,
         2,
         {2, 5},
         2},
        {"assassin on a warrior from the front",
         TacticianClass::ASSASSIN,
         {2, 4},
         false,
         TacticianClass::WARRIOR,
         2,
         {2, 5},
         0},
        {"assassin from behind on player 1's unit",
         TacticianClass::ASSASSIN,
         {2, 3},
         false,
         TacticianClass::ARCHER,
         1,
         {2, 4},
         4},
        {"assassin level with the target is not behind",
         TacticianClass::ASSASSIN,
         {1, 5},
         false,
         TacticianClass::ARCHER,
         2,
         {2, 5},
         2},
        {"cavalry that moved", TacticianClass::CAVALARY, {2, 4}, true, TacticianClass::ARCHER, 2, {2, 5}, 2},
        {"cavalry that did not move", TacticianClass::CAVALARY, {2, 4}, false, TacticianClass::ARCHER, 2, {2, 5}, 1},
        {"warrior", TacticianClass::WARRIOR, {2, 6}, true, TacticianClass::WARRIOR, 2, {2, 5}, 1},
    };
    for (const auto& c : cases) {
        Unit a(tactician(c.attacker), 1, c.from);
        a.moved_this_turn = c.moved;
        Unit t(tactician(c.target), c.target_owner, c.at);
        EXPECT_EQ(combat.get_modified_damage(a, t, a.data->damage), c.damage) << c.name;
    }
}

TEST_F(CombatTest, AttackRefusalsInOrderChangeNothing) {
    struct Case {
        const char* name;
        std::function<std::pair<UnitPtr, UnitPtr>(CombatTest&)> setup;
        std::string message;
        std::string message_pt;
    };
    const std::vector<Case> cases = {
        {"not the attacker's turn",
         [](CombatTest& t) {
             return std::pair{t.put(2, TacticianClass::WARRIOR, {0, 3}), t.put(1, TacticianClass::WARRIOR, {0, 2})};
         },
         "It's not your turn.", "Não é a tua vez."},
        {"attacker limit, naming the first attacker",
         [](CombatTest& t) {
             auto a = t.put(1, TacticianClass::WARRIOR, {0, 2});
             auto e = t.put(2, TacticianClass::WARRIOR, {0, 3});
             t.set_coins(1, 9);
             EXPECT_EQ(t.combat.queue_attack(a, e), "");
             auto b = t.put(1, TacticianClass::ARCHER, {1, 2});
             return std::pair{b, e};
         },
         "Only 1 attack per turn (you attacked with: Warrior).",
         "Só podes fazer 1 ataque por turno (já atacaste com: Cavaleiro)."},
        {"already queued",
         [](CombatTest& t) {
             auto a = t.put(1, TacticianClass::WARRIOR, {0, 2});
             auto e = t.put(2, TacticianClass::WARRIOR, {0, 3});
             EXPECT_EQ(t.combat.queue_attack(a, e), "");
             return std::pair{a, e};
         },
         "This Tactician has already attacked this turn.", "Este Tactician já atacou neste turno."},
        {"coins, before the target checks",
         [](CombatTest& t) {
             t.set_coins(1, 1);
             return std::pair{t.put(1, TacticianClass::ARCHER, {0, 2}), t.put(1, TacticianClass::WARRIOR, {0, 3})};
         },
         "Not enough coins (needs 2).", "Coins insuficientes (precisa de 2)."},
        {"own unit",
         [](CombatTest& t) {
             return std::pair{t.put(1, TacticianClass::WARRIOR, {0, 2}), t.put(1, TacticianClass::WARRIOR, {0, 3})};
         },
         "You can only attack enemies.", "Só podes atacar inimigos."},
        {"itself",
         [](CombatTest& t) {
             auto a = t.put(1, TacticianClass::WARRIOR, {0, 2});
             return std::pair{a, a};
         },
         "You can only attack enemies.", "Só podes atacar inimigos."},
        {"a Healer on an enemy",
         [](CombatTest& t) {
             return std::pair{t.put(1, TacticianClass::HEALER, {0, 2}), t.put(2, TacticianClass::WARRIOR, {0, 3})};
         },
         "The Healer can only heal allies.", "A Curandeira só pode curar aliados."},
        {"a Healer on itself",
         [](CombatTest& t) {
             auto h = t.put(1, TacticianClass::HEALER, {0, 2});
             return std::pair{h, h};
         },
         "The Healer can only heal allies.", "A Curandeira só pode curar aliados."},
        {"a dead target",
         [](CombatTest& t) {
             auto e = t.put(2, TacticianClass::WARRIOR, {0, 3});
             e->current_hp = 0;
             return std::pair{t.put(1, TacticianClass::WARRIOR, {0, 2}), e};
         },
         "You can only attack enemies.", "Só podes atacar inimigos."},
        {"out of range",
         [](CombatTest& t) {
             return std::pair{t.put(1, TacticianClass::WARRIOR, {0, 2}), t.put(2, TacticianClass::WARRIOR, {0, 4})};
         },
         "Target out of range.", "Alvo fora de alcance."},
    };
    for (const char* lang : {"en", "pt"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + lang);
            start();
            s.loc.load_language(lang);
            const std::string& message = std::string(lang) == "en" ? c.message : c.message_pt;
            auto [attacker, target] = c.setup(*this);
            const int coins = mana.get_mana(1);
            const auto queued = combat.queued().size();
            const auto undo = gm.undo_stack().size();
            const auto actors = gm.turn_actors();
            const int attacks = gm.stats().player(1).attacks;
            log.clear();
            EXPECT_EQ(combat.check_attack(attacker, target), message);
            EXPECT_EQ(combat.queue_attack(attacker, target), message);
            EXPECT_EQ(mana.get_mana(1), coins);
            EXPECT_EQ(combat.queued().size(), queued);
            EXPECT_EQ(gm.undo_stack().size(), undo);
            EXPECT_EQ(gm.turn_actors(), actors);
            EXPECT_EQ(gm.stats().player(1).attacks, attacks);
            EXPECT_TRUE(log.lines.empty());
        }
}

TEST_F(CombatTest, BoulderAttackRefusalsInOrder) {
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    auto h = put(1, TacticianClass::HEALER, {1, 2});
    MatchSetup(gm).board().place_wall({0, 3}, 4);
    MatchSetup(gm).board().place_wall({0, 5}, 4);
    EXPECT_EQ(combat.check_wall_attack(w, {1, 3}), "There is no Boulder there.");
    EXPECT_EQ(combat.check_wall_attack(h, {0, 3}), "The Healer doesn't attack.");
    EXPECT_EQ(combat.check_wall_attack(w, {0, 5}), "Target out of range.");
    set_coins(1, 0);
    EXPECT_EQ(combat.queue_wall_attack(w, {0, 3}), "Not enough coins (needs 1).");
    EXPECT_TRUE(combat.queued().empty());
    s.loc.load_language("pt");
    EXPECT_EQ(combat.check_wall_attack(w, {1, 3}), "Não há nenhum Pedregulho aí.");
    EXPECT_EQ(combat.check_wall_attack(h, {0, 3}), "A Curandeira não ataca.");
    EXPECT_EQ(combat.check_wall_attack(w, {0, 5}), "Alvo fora de alcance.");
    s.loc.load_language("en");
    set_coins(1, 1);
    log.clear();
    ASSERT_EQ(combat.queue_wall_attack(w, {0, 3}), "");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changed"})) << "no attack_queued for a Boulder";
    ASSERT_EQ(gm.undo_stack().size(), 1u);
    EXPECT_EQ(gm.undo_stack().back().target, nullptr);
    EXPECT_EQ(combat.target_pos(combat.queued().back()), (Tile{0, 3}));
}

TEST_F(CombatTest, QueueingPaysRecordsAndAnnounces) {
    gm.sim_extra_actors = 1;
    auto mover = put(1, TacticianClass::CAVALARY, {3, 0});
    ASSERT_EQ(moves.try_move(mover, {4, 2}), "");
    auto a = put(1, TacticianClass::ARCHER, {0, 2});
    auto e = put(2, TacticianClass::WARRIOR, {0, 5});
    set_coins(1, 5);
    log.clear();
    ASSERT_EQ(combat.queue_attack(a, e), "");
    EXPECT_EQ(mana.get_mana(1), 3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"attack_queued Arqueiro#1 Cavaleiro#2", "changed"}));
    EXPECT_EQ(gm.turn_actors(), std::vector<UnitPtr>{a});
    EXPECT_TRUE(combat.has_queued_attack_for(a));
    ASSERT_EQ(combat.queued_attacks_of(1).size(), 1u);
    EXPECT_TRUE(combat.queued_attacks_of(2).empty());
    const UndoEntry& entry = gm.undo_stack().back();
    EXPECT_EQ(entry.t, "attack");
    EXPECT_EQ(entry.unit, a);
    EXPECT_EQ(entry.target, e);
    EXPECT_EQ(entry.cost, 2);
    EXPECT_TRUE(entry.actors_before.empty());
    EXPECT_EQ(entry.mover_before, mover);
    EXPECT_EQ(gm.stats().find(a->uid)->attacks, 1);
    EXPECT_EQ(gm.stats().find(a->uid)->coins, 2);
    EXPECT_EQ(gm.stats().player(1).attacks, 1);
    EXPECT_EQ(gm.stats().player(1).coins, 3);  // 1 for the move, 2 for the attack
}

TEST_F(CombatTest, PreviewsOfHitsHealsAndBoulders) {
    auto wiz = put(1, TacticianClass::WIZARD, {2, 3});
    auto target = put(2, TacticianClass::WARRIOR, {2, 5});
    put(2, TacticianClass::ARCHER, {1, 6});
    put(2, TacticianClass::HEALER, {3, 4});
    put(1, TacticianClass::WARRIOR, {3, 5});  // an ally next to the target is not splashed
    target->armor_buffs.push_back({1, 2});
    target->limited_reduction_amount = 1;
    target->limited_reduction_charges = 1;
    wiz->bonus_damage_next_attack = 3;  // 5 - 1 armour - 1 helm
    AttackPreview p = combat.preview_attack(wiz, target);
    EXPECT_FALSE(p.heal);
    EXPECT_EQ(p.amount, 3);
    EXPECT_EQ(p.hp_after, 2);
    EXPECT_FALSE(p.kill);
    EXPECT_EQ(p.splash, 2);
    EXPECT_EQ(target->limited_reduction_charges, 1) << "a preview changes nothing";
    EXPECT_EQ(target->current_hp, 5);

    auto healer = put(1, TacticianClass::HEALER, {0, 0});
    auto hurt = put(1, TacticianClass::WARRIOR, {1, 1});
    hurt->current_hp = 2;
    healer->tool_id = "MacaDourada";
    p = combat.preview_attack(healer, hurt);
    EXPECT_TRUE(p.heal);
    EXPECT_EQ(p.amount, 3);
    EXPECT_EQ(p.hp_after, 5);
    hurt->current_hp = 5;
    p = combat.preview_attack(healer, hurt);
    EXPECT_EQ(p.amount, 0);
    EXPECT_EQ(combat.queue_attack(healer, hurt), "") << "a heal on a full ally can still be queued";

    auto cav = put(1, TacticianClass::CAVALARY, {5, 0});
    cav->moved_this_turn = true;
    MatchSetup(gm).board().place_wall({5, 1}, 4);
    p = combat.preview_wall_attack(cav, {5, 1});
    EXPECT_EQ(p.amount, 2);
    EXPECT_EQ(p.hp_after, 2);
    EXPECT_FALSE(p.kill);
    MatchSetup(gm).board().place_wall({5, 1}, 2);
    p = combat.preview_wall_attack(cav, {5, 1});
    EXPECT_EQ(p.amount, 2);
    EXPECT_EQ(p.hp_after, 0);
    EXPECT_TRUE(p.kill);
}

TEST_F(CombatTest, AreaHitsEveryAdjacentEnemyAndKillsCountPerVictim) {
    auto wiz = put(1, TacticianClass::WIZARD, {2, 3});
    auto t1 = put(2, TacticianClass::ARCHER, {2, 5});
    auto t2 = put(2, TacticianClass::ASSASSIN, {1, 6});
    auto t3 = put(2, TacticianClass::WARRIOR, {3, 4});
    auto ally = put(1, TacticianClass::ARCHER, {3, 5});
    ASSERT_EQ(combat.queue_attack(wiz, t1), "");
    log.clear();
    end_turn();
    EXPECT_EQ(t3->current_hp, 3);
    EXPECT_EQ(ally->current_hp, 1);
    const std::vector<std::string> expected = {
        "changed",  // the combat phase begins
        "attack_started Mago#1 Arqueiro#2",
        "unit_damaged Arqueiro#2 2",
        "unit_damaged Assassino#2 2",
        "unit_damaged Cavaleiro#2 2",
        "changed",
        "unit_died Arqueiro#2",
        "unit_died Assassino#2",
        "changed",  // removed from the lists
    };
    ASSERT_GE(log.lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.lines.begin(), log.lines.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(gm.stats().find(wiz->uid)->kills, 2);
    EXPECT_EQ(gm.stats().find(wiz->uid)->damage, 6);
    EXPECT_EQ(gm.stats().find(t3->uid)->damage_taken, 2);
    EXPECT_EQ(gm.get_units(2), std::vector<UnitPtr>{t3});
    EXPECT_EQ(gm.board().get_unit({2, 5}), nullptr);
    EXPECT_FALSE(gm.stats().find(t1->uid)->alive);
    EXPECT_EQ(gm.stats().player(2).lost, 2);
}

TEST_F(CombatTest, ResolutionSkipsTheDeadKeepsCoinsAndShowsOutOfRange) {
    gm.sim_extra_actors = 3;
    auto a1 = put(1, TacticianClass::WARRIOR, {0, 2});
    auto a2 = put(1, TacticianClass::ARCHER, {1, 2});
    auto a3 = put(1, TacticianClass::WARRIOR, {4, 2});
    auto victim = put(2, TacticianClass::ASSASSIN, {0, 3});
    auto other = put(2, TacticianClass::WARRIOR, {4, 3});
    set_coins(1, 10);
    a2->bonus_damage_next_attack = 2;
    ASSERT_EQ(combat.queue_attack(a1, victim), "");
    ASSERT_EQ(combat.queue_attack(a2, victim), "");
    ASSERT_EQ(combat.queue_attack(a3, other), "");
    ASSERT_EQ(moves.try_move(a3, {4, 0}), "");  // now out of range of its target
    const int coins = mana.get_mana(1);
    log.clear();
    end_turn();
    EXPECT_TRUE(victim->is_dead());
    EXPECT_EQ(other->current_hp, 5);
    EXPECT_EQ(a2->bonus_damage_next_attack, 2) << "a skipped attack keeps its bonus";
    EXPECT_EQ(log.count("attack_started"), 1);
    EXPECT_EQ(log.count("float_text Cavaleiro#1 Out of range muted"), 1);
    EXPECT_EQ(mana.get_mana(1), coins) << "nothing is refunded";
}

TEST_F(CombatTest, HealerHealsAndHelmBreaksShowTheirTexts) {
    gm.sim_extra_actors = 1;
    auto h = put(1, TacticianClass::HEALER, {0, 1});
    auto hurt = put(1, TacticianClass::WARRIOR, {1, 2});
    hurt->current_hp = 1;
    auto w = put(1, TacticianClass::WARRIOR, {4, 2});
    auto e = put(2, TacticianClass::WARRIOR, {4, 3});
    e->limited_reduction_amount = 1;
    e->limited_reduction_charges = 1;
    e->tool_id = "ElmoDeCouro";
    e->reactive_heal_on_survive = 1;
    e->current_hp = 3;
    w->bonus_damage_next_attack = 1;
    set_coins(1, 5);
    ASSERT_EQ(combat.queue_attack(h, hurt), "");
    ASSERT_EQ(combat.queue_attack(w, e), "");
    log.clear();
    end_turn();
    EXPECT_EQ(hurt->current_hp, 3);
    EXPECT_EQ(gm.stats().find(h->uid)->healing, 2);
    EXPECT_EQ(gm.stats().player(1).healing, 2);
    EXPECT_EQ(e->current_hp, 3);  // 2 - 1 helm = 1, then healed 1
    EXPECT_EQ(e->tool_id, "");
    const std::vector<std::string> expected = {
        "changed",
        "attack_started Curandeira#1 Cavaleiro#1",
        "unit_healed Cavaleiro#1 2",
        "changed",
        "attack_started Cavaleiro#1 Cavaleiro#2",
        "unit_damaged Cavaleiro#2 1",
        "unit_healed Cavaleiro#2 1",
        "float_text Cavaleiro#2 Helm broken muted",
        "changed",
    };
    ASSERT_GE(log.lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.lines.begin(), log.lines.begin() + static_cast<long>(expected.size())),
              expected);
}

TEST_F(CombatTest, BoulderAttacksUseAttackPowerAndConsumeTheBonus) {
    auto cav = put(1, TacticianClass::CAVALARY, {0, 0});
    ASSERT_EQ(moves.try_move(cav, {1, 2}), "");
    cav->bonus_damage_next_attack = 1;
    MatchSetup(gm).board().place_wall({1, 3}, 4);
    ASSERT_EQ(combat.queue_wall_attack(cav, {1, 3}), "");
    log.clear();
    end_turn();
    EXPECT_EQ(cav->bonus_damage_next_attack, 0);
    EXPECT_EQ(gm.board().wall_hp({1, 3}), 1) << "1 + 1 bonus + 1 for the move";
    const std::vector<std::string> expected = {"changed", "wall_damaged (1,3) 3", "hazards_changed", "changed"};
    ASSERT_GE(log.lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.lines.begin(), log.lines.begin() + 4), expected);
}

TEST_F(CombatTest, WaitsAddUpToTheTimingConstants) {
    start(1.0);
    gm.sim_extra_actors = 2;
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto b = put(1, TacticianClass::WARRIOR, {2, 2});
    auto e1 = put(2, TacticianClass::ASSASSIN, {0, 3});
    auto e2 = put(2, TacticianClass::WARRIOR, {2, 3});
    put(2, TacticianClass::WARRIOR, {5, 9});
    set_coins(1, 5);
    ASSERT_EQ(combat.queue_attack(a, e1), "");
    ASSERT_EQ(combat.queue_attack(b, e2), "");
    log.clear();
    auto task = gm.end_turn();
    auto& clock = s.scheduler;
    // Each blow comes 0.09 s after its start and is followed by 0.23 s; the deaths by 0.35 s.
    clock.advance(0.085);
    EXPECT_EQ(log.count("attack_started"), 1);
    EXPECT_EQ(log.count("unit_damaged"), 0);
    clock.advance(0.01);  // 0.095
    EXPECT_EQ(log.count("unit_damaged"), 1);
    EXPECT_EQ(log.count("attack_started"), 1);
    clock.advance(0.32);  // 0.415: the second blow came at 0.41
    EXPECT_EQ(log.count("attack_started"), 2);
    EXPECT_EQ(log.count("unit_damaged"), 2);
    clock.advance(0.22);  // 0.635
    EXPECT_EQ(log.count("unit_died"), 0);
    clock.advance(0.01);  // 0.645: the deaths came at 0.64
    EXPECT_EQ(log.count("unit_died"), 1);
    clock.advance(0.34);  // 0.985
    EXPECT_TRUE(gm.is_busy());
    EXPECT_EQ(gm.state(), GameManager::State::RESOLVING_COMBAT);
    clock.advance(0.01);  // 0.995: done at 0.99
    EXPECT_FALSE(gm.is_busy());
    EXPECT_EQ(gm.state(), GameManager::State::ENEMY_TURN);
    EXPECT_TRUE(task.done());
}

TEST_F(CombatTest, UnusedAttackOpportunity) {
    auto a = put(1, TacticianClass::ARCHER, {0, 2});
    MatchSetup(gm).board().place_wall({0, 3}, 2);
    EXPECT_FALSE(combat.has_unused_attack_opportunity(1)) << "nobody to attack; a Boulder does not count";
    auto e = put(2, TacticianClass::WARRIOR, {0, 5});
    EXPECT_TRUE(combat.has_unused_attack_opportunity(1));
    set_coins(1, 1);
    EXPECT_FALSE(combat.has_unused_attack_opportunity(1)) << "cannot pay";
    set_coins(1, 2);
    ASSERT_EQ(combat.queue_attack(a, e), "");
    EXPECT_FALSE(combat.has_unused_attack_opportunity(1)) << "already queued";
    put(1, TacticianClass::WARRIOR, {1, 4});
    set_coins(1, 3);
    EXPECT_FALSE(combat.has_unused_attack_opportunity(1)) << "over the attacker limit";
    gm.sim_extra_actors = 1;
    EXPECT_TRUE(combat.has_unused_attack_opportunity(1));
}

TEST_F(CombatTest, ABoulderBroughtToZeroIsDestroyed) {
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    MatchSetup(gm).board().place_wall({1, 3}, 1);
    ASSERT_EQ(combat.queue_wall_attack(w, {1, 3}), "");
    log.clear();
    end_turn();
    EXPECT_FALSE(gm.board().has_wall({1, 3}));
    EXPECT_EQ(log.count("wall_damaged (1,3) 1 destroyed"), 1);
}

TEST_F(CombatTest, ABoulderGoneBeforeItsTurnIsSkippedWithoutAWait) {
    start(1.0);
    auto w = put(1, TacticianClass::WARRIOR, {0, 2});
    MatchSetup(gm).board().place_wall({1, 3}, 2);
    ASSERT_EQ(combat.queue_wall_attack(w, {1, 3}), "");
    MatchSetup(gm).board().damage_wall({1, 3}, 5);
    log.clear();
    auto t = gm.end_turn();
    EXPECT_TRUE(t.done()) << "nothing to wait for";
    EXPECT_EQ(log.count("wall_damaged"), 0);
}

TEST_F(CombatTest, ASecondAttackOnAKilledTargetCostsNoWait) {
    start(1.0);
    gm.sim_extra_actors = 1;
    auto a = put(1, TacticianClass::WARRIOR, {0, 2});
    auto b = put(1, TacticianClass::WARRIOR, {1, 2});
    auto e = put(2, TacticianClass::ARCHER, {0, 3});
    put(2, TacticianClass::WARRIOR, {5, 9});
    ASSERT_EQ(combat.queue_attack(a, e), "");
    ASSERT_EQ(combat.queue_attack(b, e), "");
    auto t = gm.end_turn();
    s.scheduler.advance(0.66);  // one blow (0.32) and the death (0.35) make 0.67
    EXPECT_TRUE(gm.is_busy());
    s.scheduler.advance(0.02);
    EXPECT_FALSE(gm.is_busy());
    EXPECT_EQ(log.count("attack_started"), 1);
    EXPECT_EQ(mana.get_mana(1), 1) << "the skipped attack's coin is not refunded";
}
