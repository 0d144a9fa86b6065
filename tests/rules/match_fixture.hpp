/*
 * Gives the rule tests a complete match they can drive by hand. MatchTest builds the services over
 * a temporary folder, binds short references to them and attaches an EventLog before any match
 * begins. A test calls start(), places units with put(), acts through the managers and calls
 * end_turn() to let waits pass on the manual clock. It then compares state, or the log's lines,
 * with what it expects. The log keeps growing across these calls until clear().
 */
#pragma once
// A match on the manual clock: the rule services over a throw-away profile folder, units put
// straight on the board, and a log of every GameManager event in the order emitted.
#include "rules/services.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zatra::test {

// Owns a new, uniquely named folder for as long as it lives. Tests that need two matches side by
// side give each its own.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-rules-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer, and path is taken only afterwards.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without a filesystem_error, which would
        // end the program if it left a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // A copy would delete the same folder a second time, possibly while the other owner still uses
    // it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// The six Tacticians as the rules define them.
inline std::shared_ptr<const CharacterData> tactician(TacticianClass cls) {
    // Each case assigns the whole struct, class included, so a new field in CharacterData must
    // keep its place in these positional lists. The number just before the movement type is the
    // range in tiles: 2 for the Warrior, 3 for the Assassin.
    auto d = std::make_shared<CharacterData>();
    d->tactician_class = cls;
    switch (cls) {
        case TacticianClass::WIZARD:
            *d = {"Mago", "Mago",           "Wizard", cls,   2,  2,  2, MovementType::DIAGONAL,
                  2,      AttackType::AREA, 2,        false, "", "", ""};
            break;
        case TacticianClass::WARRIOR:
            *d = {"Cavaleiro", "Cavaleiro",        "Warrior", cls,   5,  1,  2, MovementType::VERTICAL_HORIZONTAL,
                  1,           AttackType::SINGLE, 1,         false, "", "", ""};
            break;
        case TacticianClass::CAVALARY:
            *d = {"Cavalo", "Cavalo",           "Cavalry", cls,   3,  1,  1, MovementType::L_SHAPE,
                  1,        AttackType::SINGLE, 1,         false, "", "", ""};
            break;
        case TacticianClass::HEALER:
            *d = {"Curandeira", "Curandeira", "Healer", cls, 1, 2, 1, MovementType::DIAGONAL, 1, AttackType::SINGLE, 1,
                  false,        "",           "",       ""};
            break;
        case TacticianClass::ASSASSIN:
            *d = {"Assassino", "Assassino",        "Assassin", cls,  1,  2,  3, MovementType::DIAGONAL,
                  1,           AttackType::SINGLE, 2,          true, "", "", ""};
            break;
        case TacticianClass::ARCHER:
            *d = {"Arqueiro", "Arqueiro",         "Archer", cls,   1,  2,  1, MovementType::VERTICAL_HORIZONTAL,
                  3,          AttackType::SINGLE, 2,        false, "", "", ""};
            break;
    }
    return d;
}

inline std::string tile_text(Tile t) { return "(" + std::to_string(t.x) + "," + std::to_string(t.y) + ")"; }
// Two units of the same class and owner give the same text, for example "Cavaleiro#1", so a log
// line cannot tell them apart.
inline std::string unit_text(const UnitPtr& u) { return u ? u->data->id + "#" + std::to_string(u->owner_id) : "none"; }

// Every GameManager event as one line of text, in the order emitted.
class EventLog {
public:
    explicit EventLog(GameManager& gm) {
        // Each slot holds a copy of this lambda and with it the log's address, so the log must
        // stay where it was built while connected.
        auto add = [this](std::string s) { lines.push_back(std::move(s)); };
        c_ += gm.changed.connect([add] { add("changed"); });
        c_ += gm.turn_started.connect([add](int p) { add("turn_started " + std::to_string(p)); });
        c_ += gm.round_started.connect([add](int r) { add("round_started " + std::to_string(r)); });
        c_ += gm.unit_spawned.connect([add](UnitPtr u) { add("unit_spawned " + unit_text(u)); });
        c_ += gm.unit_moved.connect([add](UnitPtr u, Tile a, Tile b) {
            add("unit_moved " + unit_text(u) + " " + tile_text(a) + " " + tile_text(b));
        });
        c_ += gm.attack_queued.connect(
            [add](UnitPtr a, UnitPtr t) { add("attack_queued " + unit_text(a) + " " + unit_text(t)); });
        c_ += gm.attack_started.connect(
            [add](UnitPtr a, UnitPtr t) { add("attack_started " + unit_text(a) + " " + unit_text(t)); });
        c_ += gm.unit_damaged.connect(
            [add](UnitPtr u, int n) { add("unit_damaged " + unit_text(u) + " " + std::to_string(n)); });
        c_ += gm.unit_healed.connect(
            [add](UnitPtr u, int n) { add("unit_healed " + unit_text(u) + " " + std::to_string(n)); });
        // Only muted or not is kept of the colour, so a change between two other colours does not
        // show in the log.
        c_ += gm.float_text.connect([add](UnitPtr u, std::string t, TextColor c) {
            add("float_text " + unit_text(u) + " " + t + (c == TextColor::TEXT_MUTED ? " muted" : " other"));
        });
        c_ += gm.unit_died.connect([add](UnitPtr u) { add("unit_died " + unit_text(u)); });
        c_ += gm.hazards_changed.connect([add] { add("hazards_changed"); });
        c_ += gm.bomb_exploded.connect([add](Tile p) { add("bomb_exploded " + tile_text(p)); });
        c_ += gm.mine_triggered.connect([add](Tile p) { add("mine_triggered " + tile_text(p)); });
        c_ += gm.card_played.connect([add](int p, CardPtr) { add("card_played " + std::to_string(p)); });
        c_ += gm.game_over.connect([add](int w, OrderedJson) { add("game_over " + std::to_string(w)); });
        c_ += gm.undone.connect([add](UndoEntry e) { add("undone " + e.t); });
        c_ += gm.attack_unqueued.connect(
            [add](UnitPtr a, UnitPtr t) { add("attack_unqueued " + unit_text(a) + " " + unit_text(t)); });
        c_ += gm.wall_damaged.connect([add](Tile p, int n, bool d) {
            add("wall_damaged " + tile_text(p) + " " + std::to_string(n) + (d ? " destroyed" : ""));
        });
    }
    std::vector<std::string> lines;
    void clear() { lines.clear(); }
    // Matches at the start of a line only: "changed" does not count "hazards_changed", while
    // "unit_moved" counts the moves of every unit.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }

private:
    // Last member, so it is destroyed first, before the lines its slots append to.
    Connections c_;
};

// Members are public so that tables of cases can set a match up through the fixture.
class MatchTest : public ::testing::Test {
public:
    MatchTest()
        : services_(std::make_unique<Services>(ServicesOptions{dir_.path})), s(*services_), gm(s.game_manager),
          mana(s.mana_system), moves(s.movement_system), combat(s.combat_manager), cards(s.card_manager), log(gm) {
        // Refusal messages are compared as text, so the language is fixed here; a test may load
        // another.
        s.loc.load_language("en");
    }

    // A two-player match on one device with empty decks, player 1 to play, no waits.
    void start(double anim_speed = 0.0) {
        // The settings must be in place before start_game(). A second call begins a new match on
        // the same services, which is how tables of cases get an empty board for each row.
        gm.vs_ai = false;
        gm.online = false;
        gm.forced_decks = {{"-"}, {"-"}};
        gm.anim_speed = anim_speed;
        gm.start_game();
        s.scheduler.advance(0);
    }
    UnitPtr put(int pid, TacticianClass cls, Tile at) { return gm.spawn_unit(pid, tactician(cls), at); }
    // Adds the difference, which may be negative: going from 3 coins to 1 adds -2.
    void set_coins(int pid, int n) { mana.add_now(pid, n - mana.get_mana(pid)); }
    // Ends the current turn and lets every wait of it pass.
    void end_turn(double seconds = 10.0) {
        // The seconds belong to the manual clock, so the default 10 costs no real time.
        auto t = gm.end_turn();
        s.scheduler.advance(seconds);
    }

    // The order of these members matters. The folder must exist before the services are built on
    // it and must outlast them, the references bind to *services_, and the log comes last because
    // it connects to gm and must let go before gm is destroyed.
    TempDir dir_;
    std::unique_ptr<Services> services_;
    Services& s;
    GameManager& gm;
    ManaSystem& mana;
    MovementSystem& moves;
    CombatManager& combat;
    CardManager& cards;
    EventLog log;
};

}  // namespace zatra::test
