/*
 * Drives single units through damage, healing, movement and turn ageing, with no board or match
 * around them. Each test sets the public fields that cards and tools would change, calls one step,
 * and compares both the returned result and the state left behind. Hits and ticks run in sequence
 * on the same unit, so later expectations depend on earlier ones.
 */
#include "core/loc.hpp"
#include "core/unit.hpp"

#include <gtest/gtest.h>

using namespace zatra;

namespace {
std::shared_ptr<CharacterData> kind(int hp, int movement = 2) {
    auto d = std::make_shared<CharacterData>();
    d->id = "Cavaleiro";
    d->name_pt = "Cavaleiro";
    d->name_en = "Warrior";
    d->hp = hp;
    d->movement = movement;
    return d;
}
}  // namespace

TEST(Unit, DamageGoesThroughArmourHelmShieldInOrder) {
    Unit u(kind(10), 1, {0, 0});
    u.armor_buffs.push_back({2, -1});
    u.limited_reduction_amount = 1;
    u.limited_reduction_charges = 1;
    u.tool_id = "ElmoDeCouro";
    u.shield = 1;
    auto r = u.take_damage(5, false);  // 5 -> 3 -> 2 (Helm breaks) -> 1
    EXPECT_EQ(r.dealt, 1);
    EXPECT_TRUE(r.helm_broken);
    EXPECT_EQ(u.current_hp, 9);
    EXPECT_EQ(u.shield, 0);
    EXPECT_FALSE(u.has_tool());
    EXPECT_EQ(u.limited_reduction_amount, 0);
}

TEST(Unit, ZeroHitStillUsesAHelmChargeAndHelmIgnoresIgnoreArmour) {
    Unit u(kind(5), 1, {0, 0});
    // The 1-point hit is below the 3 armour, so it stops at 0, yet the charges still go from 2 to
    // 1. The second hit skips armour: 3 - 1 = 2 dealt, leaving 5 - 2 = 3 hp.
    u.armor_buffs.push_back({3, -1});
    u.limited_reduction_amount = 1;
    u.limited_reduction_charges = 2;
    u.tool_id = "ElmoDeCouro";
    auto r = u.take_damage(1, false);
    EXPECT_EQ(r.dealt, 0);
    EXPECT_EQ(u.limited_reduction_charges, 1);
    EXPECT_FALSE(r.helm_broken);
    r = u.take_damage(3, true);  // armour skipped, the Helm still counts
    EXPECT_EQ(r.dealt, 2);
    EXPECT_TRUE(r.helm_broken);
    EXPECT_EQ(u.current_hp, 3);
}

TEST(Unit, ReactiveHealOnlyForASurvivedDamagingHit) {
    Unit weak(kind(1), 1, {0, 0});
    weak.reactive_heal_on_survive = 2;
    EXPECT_EQ(weak.take_damage(0, false).healed, 0);
    auto r = weak.take_damage(1, false);
    EXPECT_EQ(r.healed, 0);
    EXPECT_TRUE(weak.is_dead());

    Unit strong(kind(5), 1, {0, 0});
    strong.reactive_heal_on_survive = 2;
    r = strong.take_damage(3, false);
    EXPECT_EQ(r.dealt, 3);
    // 5 - 3 leaves 2, and the heal of 2 brings it to 4. The next hit takes 4 to -5, so code
    // reading current_hp must expect negative values.
    EXPECT_EQ(r.healed, 2);
    EXPECT_EQ(strong.current_hp, 4);
    r = strong.take_damage(9, false);  // overkill: dealt is the whole remainder, no floor
    EXPECT_EQ(r.dealt, 9);
    EXPECT_EQ(strong.current_hp, -5);
}

TEST(Unit, HealMaxHpBonusAndMovement) {
    Unit u(kind(3, 2), 2, {1, 1});
    EXPECT_EQ(u.heal(5), 0);
    // Raising the maximum also raises current hp, 3 to 5, so a full unit stays full.
    u.add_max_hp(2);
    EXPECT_EQ(u.effective_max_hp(), 5);
    EXPECT_EQ(u.current_hp, 5);
    u.current_hp = 1;
    EXPECT_EQ(u.heal(2), 2);
    u.add_bonus_damage(1);
    u.add_bonus_damage(2);
    EXPECT_EQ(u.consume_bonus_damage(), 3);
    EXPECT_EQ(u.consume_bonus_damage(), 0);

    u.permanent_extra_movement = 1;
    u.movement_range_multiplier = 0.5;  // 3 * 0.5 = 1.5 rounds away from zero
    EXPECT_EQ(u.effective_movement(), 2);
    u.movement_range_multiplier = 2.0;
    u.extra_movement_this_turn = 1;
    // The turn's extra step is added before the multiplier: (2 + 1 + 1) * 2 = 8.
    EXPECT_EQ(u.effective_movement(), 8);
}

TEST(Unit, BlocksTurnsAndArmourAgeing) {
    Unit u(kind(3), 1, {0, 0});
    u.block_movement(2);
    u.block_movement(1);  // never shortens
    EXPECT_EQ(u.movement_blocked_turns, 2);
    u.moved_this_turn = true;
    u.extra_movement_this_turn = 3;
    u.end_own_turn();
    EXPECT_TRUE(u.moved_last_turn);
    EXPECT_FALSE(u.moved_this_turn);
    EXPECT_EQ(u.extra_movement_this_turn, 0);
    EXPECT_EQ(u.movement_blocked_turns, 1);

    // Each buff is an amount and its remaining rounds, with -1 for no expiry. The first tick drops
    // the 4 and leaves 1 + 2 = 3; the second drops the 1.
    u.armor_buffs = {{1, 2}, {2, -1}, {4, 1}};
    u.tick_round();
    EXPECT_EQ(u.total_armor(), 3);
    u.tick_round();
    EXPECT_EQ(u.total_armor(), 2);
    u.tick_round();
    EXPECT_EQ(u.total_armor(), 2);
}

TEST(Unit, IdsKeepGrowingAndNamesFollowTheLanguage) {
    Unit a(kind(1), 1, {0, 0});
    Unit b(kind(1), 2, {0, 1});
    // Ids come from a counter shared by all units, so no Unit may be created between a and b.
    EXPECT_EQ(b.uid, a.uid + 1);
    EXPECT_EQ(Unit::peek_next_uid(), b.uid + 1);
    Loc loc;
    EXPECT_EQ(a.display_name(loc), "Cavaleiro");
    loc.load_language("en");
    EXPECT_EQ(a.display_name(loc), "Warrior");
    EXPECT_EQ(CharacterData::class_display_name(TacticianClass::CAVALARY, loc), "Cavalry");
    EXPECT_EQ(CharacterData::class_display_name(static_cast<TacticianClass>(42), loc), "?");
    EXPECT_EQ(CharacterData::movement_type_name(MovementType::L_SHAPE, loc), "L-shape");
    EXPECT_EQ(CharacterData::movement_type_name(static_cast<MovementType>(-1), loc), "?");
}
