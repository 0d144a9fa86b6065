/*
 * Attacks are checked, paid for and appended to `queued_` while a turn runs, then struck in queue
 * order when the turn ends. The `check_` and `queue_` methods share the same refusal tests, so a
 * check and the queueing after it agree as long as nothing changes in between. Resolution takes
 * the queue over, tests each record again against the board as it now stands, applies damage or
 * healing, and clears the dead off the board once every blow has landed. Since events may start or
 * leave a match halfway, each resolution remembers the match id and stops when it differs. The
 * previews compute the same numbers without changing a unit.
 */
#include "rules/combat_manager.hpp"

#include "core/loc.hpp"
#include "rules/game_manager.hpp"
#include "rules/mana_system.hpp"
#include "rules/services.hpp"

#include <algorithm>

namespace zatra {

CombatManager::CombatManager(Services& services) : services_(services) {}

// Drops the records without refunding their coins. A resolution already under way holds its
// records in a local list that this cannot reach; the changed match id is what stops it.
void CombatManager::reset() { queued_.clear(); }

// For a unit this is where it stands now, not where it stood when the attack was queued.
// `auto_move` relies on that to penalise moves that would leave the target out of range.
Tile CombatManager::target_pos(const AttackRecord& record) const {
    return record.target ? record.target->pos : record.wall;
}

// The checks of an attack and the steps of its resolution go inline into their few callers
// here: every attack passes them, and a call of their own costs about as much as their work.
[[gnu::always_inline]] inline CombatManager::Refusal CombatManager::attacker_refusal(const Unit& attacker) const {
    const auto& gm = services_.game_manager;
    if (!gm.is_turn_of(attacker.owner_id)) return Refusal::NOT_TURN;
    if (!gm.may_attack(attacker)) return Refusal::ATTACK_LIMIT;
    // One unit gets one record in the queue, however many attackers the turn allows. Pointers are
    // compared because only a reference to the unit is at hand here.
    for (const auto& r : queued_)
        if (r.attacker.get() == &attacker) return Refusal::ALREADY_ATTACKED;
    if (!services_.mana_system.can_afford(attacker.owner_id, get_attack_cost(attacker))) return Refusal::COINS;
    return Refusal::NONE;
}

// An empty string means the attack is allowed. `attacker` may be null: it is read for COINS alone,
// a refusal that is reached only after `on_board` has accepted the attacker.
std::string CombatManager::refusal_text(Refusal refusal, const Unit* attacker) const {
    const Loc& loc = services_.loc;
    switch (refusal) {
        case Refusal::NONE: return {};
        case Refusal::NO_ATTACKER: return loc.t("Escolhe um Tactician teu.", "Choose one of your Tacticians.");
        case Refusal::NOT_TURN: return loc.t("Não é a tua vez.", "It's not your turn.");
        case Refusal::ATTACK_LIMIT: return services_.game_manager.attack_limit_text();
        case Refusal::ALREADY_ATTACKED:
            return loc.t("Este Tactician já atacou neste turno.", "This Tactician has already attacked this turn.");
        case Refusal::COINS:
            return loc.tf("Coins insuficientes (precisa de %d).", "Not enough coins (needs %d).",
                          get_attack_cost(*attacker));
        case Refusal::HEALER_TARGET:
            return loc.t("A Curandeira só pode curar aliados.", "The Healer can only heal allies.");
        case Refusal::ENEMY_TARGET: return loc.t("Só podes atacar inimigos.", "You can only attack enemies.");
        case Refusal::OUT_OF_RANGE: return loc.t("Alvo fora de alcance.", "Target out of range.");
        case Refusal::NO_WALL: return loc.t("Não há nenhum Pedregulho aí.", "There is no Boulder there.");
        case Refusal::HEALER_WALL: return loc.t("A Curandeira não ataca.", "The Healer doesn't attack.");
    }
    return {};
}

namespace {
// A unit that is not (or no longer) on the board cannot act or be acted on.
bool on_board(const GameManager& gm, const UnitPtr& u) { return u && u->data && gm.board().get_unit(u->pos) == u; }
}  // namespace

[[gnu::always_inline]] inline CombatManager::Refusal CombatManager::attack_refusal(const UnitPtr& attacker,
                                                                                   const UnitPtr& target) const {
    // This must come first, because the later tests dereference the attacker and its data.
    if (!on_board(services_.game_manager, attacker)) return Refusal::NO_ATTACKER;
    if (const Refusal r = attacker_refusal(*attacker); r != Refusal::NONE) return r;
    // A missing, dead, off-board or wrong-side target, or the attacker itself, all end in the same
    // refusal; only the attacker's class picks the wording. Past this line the target is not null,
    // which the range test needs.
    if (!is_valid_target_kind(*attacker, target) || !on_board(services_.game_manager, target))
        return attacker->data->is_healer() ? Refusal::HEALER_TARGET : Refusal::ENEMY_TARGET;
    if (!is_in_range(*attacker, *target)) return Refusal::OUT_OF_RANGE;
    return Refusal::NONE;
}

CombatManager::Refusal CombatManager::wall_attack_refusal(const UnitPtr& attacker, Tile tile) const {
    const auto& gm = services_.game_manager;
    if (!on_board(gm, attacker)) return Refusal::NO_ATTACKER;
    if (!gm.board_.has_wall(tile)) return Refusal::NO_WALL;
    if (attacker->data->is_healer()) return Refusal::HEALER_WALL;
    if (BoardState::chebyshev(attacker->pos, tile) > attacker->data->attack_range) return Refusal::OUT_OF_RANGE;
    // Turn, limit and coins come last here, whereas `attack_refusal` tests them before the target.
    // A Healer aimed at a Boulder is therefore told so even out of turn.
    return attacker_refusal(*attacker);
}

std::string CombatManager::check_attack(const UnitPtr& attacker, const UnitPtr& target) const {
    return refusal_text(attack_refusal(attacker, target), attacker.get());
}

std::string CombatManager::check_wall_attack(const UnitPtr& attacker, Tile tile) const {
    return refusal_text(wall_attack_refusal(attacker, tile), attacker.get());
}

// Expects that the refusal tests have passed. A null `target` means an attack on the Boulder at
// `wall`. Returns an empty string once the attack is queued.
std::string CombatManager::pay_and_queue(const UnitPtr& attacker, const UnitPtr& target, Tile wall) {
    auto& gm = services_.game_manager;
    // The cost is worked out once, so the amount spent, counted and kept for the refund in `undo`
    // is the same.
    const int cost = get_attack_cost(*attacker);
    // Payment precedes every other change: if it fails, there is no undo entry, record or event to
    // take back.
    if (!services_.mana_system.try_spend(attacker->owner_id, cost))
        return services_.loc.tf("Coins insuficientes (precisa de %d).", "Not enough coins (needs %d).", cost);
    if (gm.keeps_undo(attacker->owner_id)) {
        // `begin_undo` copies the turn's actors and mover, so it runs before `mark_acted`. The
        // entry is a reference into the undo stack and is filled before any event below, since a
        // subscriber could grow or clear that stack.
        UndoEntry& entry = gm.begin_undo("attack");
        entry.unit = attacker;
        entry.target = target;
        entry.cost = cost;
    }

    queued_.emplace_back(attacker, target, target ? target->pos : wall);
    gm.count_attack(*attacker, cost);
    gm.mark_acted(attacker);
    // Attacks on Boulders do not raise this event; their listeners learn of them through the
    // general change notice below.
    if (target) gm.attack_queued.emit(attacker, target);
    gm.notify_changed();
    if (gm.announces_actions())
        gm.announce_action("attack", attacker->owner_id, attacker->pos, target ? target->pos : wall);
    return {};
}

std::string CombatManager::queue_attack(const UnitPtr& attacker, const UnitPtr& target) {
    if (const Refusal r = attack_refusal(attacker, target); r != Refusal::NONE) return refusal_text(r, attacker.get());
    return pay_and_queue(attacker, target, target->pos);
}

std::string CombatManager::queue_wall_attack(const UnitPtr& attacker, Tile tile) {
    if (const Refusal r = wall_attack_refusal(attacker, tile); r != Refusal::NONE)
        return refusal_text(r, attacker.get());
    return pay_and_queue(attacker, nullptr, tile);
}

std::vector<AttackRecord> CombatManager::queued_attacks_of(int player_id) const {
    std::vector<AttackRecord> out;
    for (const auto& r : queued_)
        if (r.attacker && r.attacker->owner_id == player_id) out.push_back(r);
    return out;
}

bool CombatManager::has_unused_attack_opportunity(int player_id) const {
    const auto& gm = services_.game_manager;
    for (const auto& u : gm.get_units(player_id)) {
        if (!gm.may_attack(*u) || has_queued_attack_for(u)) continue;
        if (!services_.mana_system.can_afford(player_id, get_attack_cost(*u))) continue;
        // `3 - player_id` gives the other player: 1 becomes 2 and 2 becomes 1. Healers look
        // through their own side, where `can_target` leaves out the Healer itself. Boulders do not
        // count as an opportunity.
        const int side = u->data->is_healer() ? player_id : 3 - player_id;
        for (const auto& c : gm.get_units(side))
            if (can_target(*u, c)) return true;
    }
    return false;
}

// Applies the class rules only; armor, reductions and shield come later, in `take_damage`. The
// order matters: an ASSASSIN with base 3 striking a WARRIOR from behind deals 3 * 2 - 2 = 4, while
// subtracting first would give (3 - 2) * 2 = 2.
int CombatManager::get_modified_damage(const Unit& attacker, const Unit& target, int base) const {
    int dmg = base;
    const auto cls = attacker.data->tactician_class;
    if (cls == TacticianClass::CAVALARY && attacker.moved_this_turn) dmg += 1;
    if (cls == TacticianClass::ASSASSIN && is_attack_from_behind(attacker, target)) dmg *= 2;
    if (cls == TacticianClass::ASSASSIN && target.data->tactician_class == TacticianClass::WARRIOR)
        dmg = std::max(0, dmg - 2);
    return std::max(0, dmg);
}

// The power against a Boulder, without the ASSASSIN rules, which need a target unit. Blows on
// units don't start from this value, because `get_modified_damage` would add the CAVALARY point a
// second time.
int CombatManager::attack_power(const Unit& attacker) const {
    int p = attacker.data->damage + attacker.bonus_damage_next_attack;
    if (attacker.data->is_healer() && attacker.has_tool()) p += 1;
    if (attacker.data->tactician_class == TacticianClass::CAVALARY && attacker.moved_this_turn) p += 1;
    return p;
}

bool CombatManager::is_attack_from_behind(const Unit& attacker, const Unit& target) const {
    // Only rows count, and an equal row is not behind. For a target of player 1 at y = 5, an
    // attacker at y = 4 is behind it and one at y = 5 or 6 is not; for player 2 the directions
    // swap.
    if (target.owner_id == 1) return attacker.pos.y < target.pos.y;
    return attacker.pos.y > target.pos.y;
}

std::vector<UnitPtr> CombatManager::get_splash_targets(const Unit& attacker, const Unit& primary) const {
    std::vector<UnitPtr> out;
    for (const auto& u : services_.game_manager.get_units(3 - attacker.owner_id)) {
        // Units killed earlier in a resolution stay in their player's list until it is over, so
        // the dead have to be skipped here.
        if (u.get() == &primary || u->is_dead()) continue;
        if (BoardState::chebyshev(u->pos, primary.pos) <= 1) out.push_back(u);
    }
    return out;
}

AttackPreview CombatManager::preview_attack(const UnitPtr& attacker, const UnitPtr& target) const {
    AttackPreview p;
    if (!attacker || !target || !attacker->data || !target->data) return p;
    // The bonus is read but not consumed, so a preview can be repeated freely.
    const int power = attacker->data->damage + attacker->bonus_damage_next_attack;
    const Unit& t = *target;
    if (attacker->data->is_healer()) {
        const int amount = power + (attacker->has_tool() ? 1 : 0);
        p.heal = true;
        // Counts only the health really gained: at 8 of 10 hp, a heal of 5 gives min(10, 13) - 8 =
        // 2. The next line turns a negative result, from a unit above its maximum, into 0.
        p.amount = std::min(t.effective_max_hp(), t.current_hp + amount) - t.current_hp;
        p.amount = std::max(0, p.amount);
        p.hp_after = t.current_hp + p.amount;
        return p;
    }
    // The damage order of take_damage, worked out on copies of the numbers.
    int amount = get_modified_damage(*attacker, t, power);
    // For example, 5 damage against armor 1, a charged reduction of 2 and shield 1 goes 5, 4, 2
    // and ends at 1. A shield larger than what is left absorbs just that remainder.
    if (!attacker->data->ignores_armor) amount = std::max(0, amount - t.total_armor());
    if (t.limited_reduction_charges > 0) amount = std::max(0, amount - t.limited_reduction_amount);
    amount -= std::min(t.shield, amount);
    p.amount = amount;
    // Not clamped at zero: 5 damage on 2 hp gives -3, and `kill` is read from that.
    p.hp_after = t.current_hp - amount;
    p.kill = p.hp_after <= 0;
    p.splash =
        attacker->data->attack_type == AttackType::AREA ? static_cast<int>(get_splash_targets(*attacker, t).size()) : 0;
    return p;
}

AttackPreview CombatManager::preview_wall_attack(const UnitPtr& attacker, Tile tile) const {
    AttackPreview p;
    if (!attacker || !attacker->data) return p;
    const auto& board = services_.game_manager.board_;
    // Without a Boulder on the tile the preview assumes 1 hp. With 3 hp and 5 damage, `amount` is
    // 3, `hp_after` is 0 and `kill` is true.
    const int hp = board.has_wall(tile) ? board.wall_hp(tile) : 1;
    const int dmg = attack_power(*attacker);
    p.amount = std::min(dmg, hp);
    p.hp_after = std::max(0, hp - dmg);
    p.kill = dmg >= hp;
    return p;
}

bool CombatManager::unqueue(const UnitPtr& attacker, const UnitPtr& target) {
    for (auto it = queued_.rbegin(); it != queued_.rend(); ++it) {
        if (it->attacker == attacker && it->target == target) {
            // A reverse iterator's `base()` points one element further on, so it is advanced first
            // to erase the record it stands for. The refund and the restored actors are up to
            // `undo`.
            queued_.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

// Tests the record again, since units may have moved or died and Boulders may have fallen since it
// was queued. On false the attack is dropped without a refund and the attacker keeps its bonus
// damage.
[[gnu::always_inline]] inline bool CombatManager::begin_strike(const AttackRecord& rec, int& power) {
    auto& gm = services_.game_manager;
    const UnitPtr& attacker = rec.attacker;
    if (!attacker || attacker->is_dead()) return false;
    if (rec.is_wall_attack()) {
        if (!gm.board_.has_wall(rec.wall) ||
            BoardState::chebyshev(attacker->pos, rec.wall) > attacker->data->attack_range)
            return false;
        // The power must be read before the bonus is consumed on the next line, or the bonus would
        // be lost from this blow.
        power = attack_power(*attacker);
        attacker->consume_bonus_damage();
        return true;
    }
    const UnitPtr& target = rec.target;
    if (target->is_dead()) return false;
    if (!is_in_range(*attacker, *target)) {
        if (!gm.float_text.empty())
            gm.float_text.emit(attacker, services_.loc.t("Fora de alcance", "Out of range"), TextColor::TEXT_MUTED);
        return false;
    }
    // Class and tool bonuses are left out here; `land_strike` adds them, as they depend on the
    // target or on whether the blow heals.
    power = attacker->data->damage + attacker->consume_bonus_damage();
    if (!gm.attack_started.empty()) gm.attack_started.emit(attacker, target);
    return true;
}

[[gnu::always_inline]] inline void CombatManager::land_strike(const AttackRecord& rec, int power,
                                                              std::vector<UnitPtr>& killed) {
    auto& gm = services_.game_manager;
    const UnitPtr& attacker = rec.attacker;
    if (rec.is_wall_attack()) {
        const bool destroyed = gm.board_.damage_wall(rec.wall, power);
        gm.wall_damaged.emit(rec.wall, power, destroyed);
        if (!gm.hazards_changed.empty()) gm.hazards_changed.emit();
        if (!gm.changed.empty()) gm.changed.emit();
        return;
    }
    const UnitPtr& target = rec.target;
    if (attacker->data->is_healer()) {
        const int healed = target->heal(power + (attacker->has_tool() ? 1 : 0));
        gm.add_stat(*attacker, StatKey::HEALING, healed);
        gm.unit_healed.emit(target, healed);
    } else if (attacker->data->attack_type != AttackType::AREA) {
        // One unit hit: the record holds it, no list of blows to build.
        hit(*attacker, target, get_modified_damage(*attacker, *target, power), killed);
    } else {
        // Every rule, the from-behind one too, is judged for each unit hit, from where
        // the units stand now.
        // The kept storage is borrowed for this blow (a resolution that a subscriber starts
        // meanwhile finds none and makes its own).
        std::vector<Blow> blows;
        blows.swap(blows_);
        blows.clear();
        // The whole list, amounts included, is built before the first hit, so events raised by one
        // hit cannot change who else is struck or how hard.
        blows.push_back({target, get_modified_damage(*attacker, *target, power)});
        for (const auto& u : gm.get_units(3 - attacker->owner_id))
            if (u != target && !u->is_dead() && BoardState::chebyshev(u->pos, target->pos) <= 1)
                blows.push_back({u, get_modified_damage(*attacker, *u, power)});
        for (const auto& b : blows) hit(*attacker, b.victim, b.amount, killed);
        // Lets go of the units but keeps the capacity, which the swap then hands back for the next
        // area blow.
        blows.clear();
        blows_.swap(blows);
    }
    if (!gm.changed.empty()) gm.changed.emit();
}

[[gnu::always_inline]] inline void CombatManager::hit(const Unit& attacker, const UnitPtr& victim, int amount,
                                                      std::vector<UnitPtr>& killed) {
    auto& gm = services_.game_manager;
    // Taken before the damage, so that a blow on a unit already dead is not counted as another
    // kill.
    const bool was_alive = !victim->is_dead();
    const DamageResult r = victim->take_damage(amount, attacker.data->ignores_armor);
    gm.count_blow(attacker, *victim, r.dealt, was_alive && victim->is_dead());
    if (!gm.unit_damaged.empty()) gm.unit_damaged.emit(victim, r.dealt);
    if (r.healed > 0) gm.unit_healed.emit(victim, r.healed);
    if (r.helm_broken && !gm.float_text.empty())
        gm.float_text.emit(victim, services_.loc.t("Elmo partido", "Helm broken"), TextColor::TEXT_MUTED);
    // Each victim is listed once even if several blows strike it, so `clear_killed` announces its
    // death once. It keeps its tile until then.
    if (victim->is_dead() && std::find(killed.begin(), killed.end(), victim) == killed.end()) killed.push_back(victim);
}

[[gnu::always_inline]] inline bool CombatManager::clear_killed(const std::vector<UnitPtr>& killed) {
    auto& gm = services_.game_manager;
    for (const auto& u : killed) {
        // The tile is freed before the event, so subscribers find the board without the unit. The
        // player's own unit list is left alone; `GameManager` trims it after the resolution.
        gm.board_.clear_unit(u);
        gm.unit_died.emit(u);
    }
    return !killed.empty();
}

[[gnu::always_inline]] inline void CombatManager::give_back(std::vector<AttackRecord>& queue) {
    // Not after a stop: the match that stopped it may have queued attacks of its own already.
    queue.clear();
    // Attacks that a subscriber queued during the resolution stay in `queued_`; storage is swapped
    // only into an empty queue, and only when it is the larger.
    if (queued_.empty() && queued_.capacity() < queue.capacity()) queued_.swap(queue);
}

Task<> CombatManager::resolve_queued_attacks(std::vector<UnitPtr>& killed) {
    auto& gm = services_.game_manager;
    // `start_game` and `abandon` both raise the match id, so a difference after a wait means this
    // resolution belongs to a match that is over.
    const int guard = gm.match_id_;
    std::vector<AttackRecord> queue;
    // Iterating over a local list keeps the loop valid when a subscriber queues an attack or
    // resets the manager.
    queue.swap(queued_);
    for (const auto& rec : queue) {
        int power = 0;
        if (!begin_strike(rec, power)) continue;
        co_await gm.wait(LUNGE_OUT);
        if (gm.match_id_ != guard) co_return;
        land_strike(rec, power, killed);
        // A blow that lands takes 0.09 + 0.15 + 0.08 = 0.32 of waiting in all, while a dropped
        // record takes none. The death wait comes once, however many units fell.
        co_await gm.wait(LUNGE_BACK + DELAY_BETWEEN_ATTACKS);
        if (gm.match_id_ != guard) co_return;
    }
    if (clear_killed(killed)) {
        co_await gm.wait(DEATH_WAIT);
        if (gm.match_id_ != guard) co_return;
    }
    give_back(queue);
}

void CombatManager::resolve_queued_attacks_now(std::vector<UnitPtr>& killed) {
    // The steps and the checks of resolve_queued_attacks, where each wait passes at once.
    auto& gm = services_.game_manager;
    const int guard = gm.match_id_;
    std::vector<AttackRecord> queue;
    queue.swap(queued_);
    for (const auto& rec : queue) {
        int power = 0;
        if (!begin_strike(rec, power)) continue;
        // There is no wait here, but `attack_started` has just been raised and a subscriber may
        // have left the match.
        if (gm.match_id_ != guard) return;
        land_strike(rec, power, killed);
        if (gm.match_id_ != guard) return;
    }
    // The id is compared only if somebody died, because without deaths no event has run since the
    // last check.
    if (clear_killed(killed) && gm.match_id_ != guard) return;
    give_back(queue);
}

}  // namespace zatra
