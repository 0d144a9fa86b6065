// Playing cards in a match: legal targets, every effect of every kind, the supporter limit
// and Temporal Freeze, cards in play, and refusals that leave everything as it was.
#include "data/cards/character_card.hpp"
#include "data/cards/fielder_card.hpp"
#include "data/cards/item_card.hpp"
#include "data/cards/supporter_card.hpp"
#include "data/cards/tool_card.hpp"
#include "rules/card_manager.hpp"
#include "rules/match_setup.hpp"
#include "rules/services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

using namespace zatra;

namespace {

// The id doubles as both display names. Movement is fixed at 2, and the tool tests count on it:
// doubling gives an effective movement of 4, and one extra gives 3.
std::shared_ptr<const CharacterData> character(TacticianClass cls, int hp = 3, const char* id = "T") {
    auto d = std::make_shared<CharacterData>();
    d->id = id;
    d->name_pt = d->name_en = id;
    d->tactician_class = cls;
    d->hp = hp;
    d->movement = 2;
    return d;
}

// The card holds its own copy of the character data. Units deployed from it start with 5 hp, while
// spawn() gives 3 unless told otherwise, so the two can be told apart by health.
CardPtr tactician_card(const char* id = "Cavaleiro", TacticianClass cls = TacticianClass::WARRIOR) {
    auto c = std::make_shared<CharacterCard>();
    c->id = id;
    c->character = *character(cls, 5, id);
    return c;
}

// Item cards made here share the id "Item", so the tests tell them apart by pointer and not by id.
CardPtr item_card(ItemEffect e, int value) {
    auto c = std::make_shared<ItemCard>();
    c->id = "Item";
    c->effect = e;
    c->value = value;
    return c;
}

// The id matters more here than for the other kinds: equipping copies it into the unit's tool_id,
// which then blocks a second tool. Tests that follow a certain tool pass their own id.
CardPtr tool_card(ToolEffect e, int value, int duration = 0, const char* id = "Tool") {
    auto c = std::make_shared<ToolCard>();
    c->id = id;
    c->effect = e;
    c->value = value;
    c->duration = duration;
    return c;
}

CardPtr fielder_card(FielderEffect e, int value, int duration) {
    auto c = std::make_shared<FielderCard>();
    c->id = "Fielder";
    c->effect = e;
    c->value = value;
    c->duration = duration;
    return c;
}

// The class has a bearing only on BONUS_MAX_HP_TO_CLASS, where it picks who gains the health. The
// other supporter effects in these tests leave it at the default.
CardPtr supporter_card(SupporterEffect e, int value = 0, int duration = 0,
                       TacticianClass cls = TacticianClass::WIZARD) {
    auto c = std::make_shared<SupporterCard>();
    c->id = "Supporter";
    c->effect = e;
    c->value = value;
    c->duration = duration;
    c->target_class = cls;
    return c;
}

// A filler card for hands and piles, told apart by its id. It sets no effect or value, since the
// tests count it, move it or compare its position but do not play it.
CardPtr plain_card(const std::string& id) {
    auto c = std::make_shared<ItemCard>();
    c->id = id;
    return c;
}

// One recorded float_text event, kept whole so a test can check which unit the text rose from as
// well as its wording and colour.
struct FloatText {
    UnitPtr unit;
    std::string text;
    TextColor color;
};

// Fixture with a started two-player match in which player 1 is to move. Tests fill hands, piles
// and the board directly, play through try_play_card, then compare state and the signals recorded
// in the vectors below. A test that loops over cases clears the vectors it checks, so one case's
// events don't count for the next.
class CardPlay : public ::testing::Test {
protected:
    // The order matters. The settings are made before start_game, the scheduler is then advanced
    // to run the opening steps, and only afterwards are the decks emptied, so whatever the start
    // dealt is gone. The listeners come last, so the vectors hold nothing from the opening.
    CardPlay() {
        gm.vs_ai = false;
        gm.anim_speed = 0;
        gm.start_game();
        services.scheduler.advance(0.01);
        // Empty decks; each test puts in the hands and piles what it needs.
        cards.reset_with_cards({}, {}, 11);
        conns.push_back(gm.float_text.connect([this](UnitPtr u, std::string t, TextColor c) {
            floats.push_back({std::move(u), std::move(t), c});
        }));
        conns.push_back(gm.card_played.connect([this](int pid, CardPtr c) { played.emplace_back(pid, std::move(c)); }));
        conns.push_back(gm.changed.connect([this] { ++changes; }));
        conns.push_back(gm.unit_healed.connect([this](UnitPtr u, int n) { heals.emplace_back(std::move(u), n); }));
        conns.push_back(gm.hazards_changed.connect([this] { ++hazard_events; }));
        conns.push_back(gm.cards_revealed.connect(
            [this](int pid, std::vector<CardPtr> c) { revealed.emplace_back(pid, std::move(c)); }));
    }

    // A profile folder per test: ctest runs the tests in parallel processes.
    static std::filesystem::path dir() {
        // Runs while the services member is being initialised. That works because gtest sets
        // current_test_info before it builds the fixture; outside a running test it would be null.
        return std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "card_play_profile" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Puts the card straight into the hand without drawing. The same pointer comes back because a
    // play is matched by object, not by id: a clone of a held card is refused.
    CardPtr give(int pid, CardPtr c) {
        cards.get_deck(pid)->hand.push_back(c);
        return c;
    }
    // Index 0 is the top of the pile: with d0, d1 and d2 in it, drawing two takes d0 first and
    // leaves one card.
    void pile(int pid, std::vector<CardPtr> c) { cards.get_deck(pid)->draw_pile = std::move(c); }
    // Places a unit without playing a card, so hand, discard pile and cards in play stay as they
    // were. With no card given the unit is cardless, and a tool put on it has no target card to
    // map to.
    UnitPtr spawn(int pid, Tile t, TacticianClass cls = TacticianClass::WARRIOR, int hp = 3, CardPtr card = nullptr) {
        return gm.spawn_unit(pid, character(cls, hp), t, std::move(card));
    }
    // Ends the current turn; with no waits the whole sequence runs at once.
    void end_turn() {
        // The turn changes as the scheduler runs, so the advance must follow before a test asks
        // whose turn it is. Two calls in a row bring the turn back to the same player.
        auto t = gm.end_turn();
        services.scheduler.advance(0.01);
    }
    // A single total of the recorded signals. It goes into snapshot(), so a refused play that
    // emits one of them fails the comparison even when the state itself is unchanged. Clearing a
    // vector between two snapshots would change the total as well.
    std::size_t events() const {
        return floats.size() + played.size() + heals.size() + revealed.size() + hazard_events + changes;
    }

    // Everything a refused play must leave untouched.
    std::string snapshot() {
        // Cards are written by address and in order, so swapping two cards with equal contents, or
        // moving one from hand to discard pile, changes the text. Units add their health, tool and
        // the modifiers that cards can set.
        std::ostringstream o;
        for (int pid : {1, 2}) {
            const Deck* d = cards.get_deck(pid);
            // The draw pile is not a plain vector, so it is copied into one to stand in the same
            // list as the other three. The copy needs a name because the loop takes its address.
            const std::vector<CardPtr> pile = d->draw_pile.to_vector();
            for (const auto* list : {&d->hand, &pile, &d->discard_pile, &cards.get_played_cards(pid)}) {
                for (const auto& c : *list) o << c.get() << ',';
                o << '|';
            }
            o << cards.supporters_remaining(pid) << cards.extra_attackers(pid) << cards.is_frozen(pid)
              << cards.is_freeze_pending(pid) << ' ' << services.mana_system.get_mana(pid) << ' ';
            for (const auto& u : gm.get_units(pid))
                o << u->current_hp << '/' << u->effective_max_hp() << ' ' << u->tool_id << ' '
                  << u->movement_cost_discount << u->bonus_damage_next_attack << u->movement_blocked_turns
                  << u->attack_cost_reduction << u->reactive_heal_on_survive << u->limited_reduction_charges
                  << u->permanent_extra_movement << u->movement_range_multiplier << ';';
        }
        o << gm.board().to_ascii() << gm.board().mines.size() << gm.board().bombs.size() << gm.board().walls().size();
        o << ' ' << events();
        return o.str();
    }

    // Must stay the first member: the references below bind to parts of it, and members are
    // initialised in the order they are declared.
    Services services{ServicesOptions{dir()}};
    GameManager& gm = services.game_manager;
    CardManager& cards = services.card_manager;
    Loc& loc = services.loc;
    // Declared after services, so it is destroyed first and the connections end while the signals
    // they belong to still exist.
    std::vector<ScopedConnection> conns;
    std::vector<FloatText> floats;
    std::vector<std::pair<int, CardPtr>> played;
    std::vector<std::pair<UnitPtr, int>> heals;
    std::vector<std::pair<int, std::vector<CardPtr>>> revealed;
    int hazard_events = 0;
    int changes = 0;
};

}  // namespace

// ---------------------------------------------------------------- the general checks

TEST_F(CardPlay, RefusesOutOfTurnAndCardsNotInTheHand) {
    const CardPtr mine = give(1, fielder_card(FielderEffect::PLACE_MINE, 2, 0));
    const CardPtr theirs = give(2, fielder_card(FielderEffect::PLACE_MINE, 2, 0));
    const CardPtr copy = mine->clone();  // same id, another card
    const std::string before = snapshot();
    // One refused attempt, with its message in both languages.
    struct Case {
        int pid;
        CardPtr card;
        const char* pt;
        const char* en;
    };
    // The turn is checked before the hand: player 2 does hold the first card and is still told
    // it's not their turn. For player 1, an opponent's card, a clone with the same id and a null
    // card all get the same answer, so a null card is a normal refusal and not an error.
    const Case cases[] = {
        {2, theirs, "Não é a tua vez.", "It's not your turn."},
        {0, mine, "Não é a tua vez.", "It's not your turn."},
        {1, theirs, "Essa carta não está na tua mão.", "That card isn't in your hand."},
        {1, copy, "Essa carta não está na tua mão.", "That card isn't in your hand."},
        {1, nullptr, "Essa carta não está na tua mão.", "That card isn't in your hand."},
    };
    for (const auto& c : cases) {
        // The language changes between two attempts at the same play, so the message has to be
        // looked up when the refusal happens and not stored beforehand.
        loc.load_language("pt");
        EXPECT_EQ(cards.try_play_card(c.pid, c.card, Tile{2, 4}), c.pt);
        loc.load_language("en");
        EXPECT_EQ(cards.try_play_card(c.pid, c.card, Tile{2, 4}), c.en);
    }
    // Ten refused attempts, five cases in two languages, must leave state and signal count exactly
    // as they were.
    EXPECT_EQ(snapshot(), before);

    // Played once, the card is no longer in the hand.
    EXPECT_EQ(cards.try_play_card(1, mine, Tile{2, 4}), "");
    const std::string after = snapshot();
    EXPECT_EQ(cards.try_play_card(1, mine, Tile{3, 4}), "That card isn't in your hand.");
    EXPECT_EQ(snapshot(), after);
}

// A bare CardBase is none of the derived kinds. It is in the hand and it is player 1's turn, so
// the general checks let it through and the refusal comes from finding no matching kind. The card
// must stay in the hand.
TEST_F(CardPlay, ACardOfNoKnownKindIsRefused) {
    auto odd = std::make_shared<CardBase>();
    odd->id = "Odd";
    give(1, odd);
    const std::string before = snapshot();
    EXPECT_EQ(cards.try_play_card(1, odd), "?");
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------- targets

TEST_F(CardPlay, LegalTargetsPerKindInScanOrder) {
    // The first enemy stands on a higher row than the second, so spawn order and board order
    // differ. That lets the unit lists below show which of the two they follow.
    const UnitPtr a = spawn(2, {0, 9});
    const UnitPtr b = spawn(2, {3, 8});
    const UnitPtr own = spawn(1, {1, 0});
    const UnitPtr tooled = spawn(1, {2, 0});
    // Setting the id is enough to mark the unit as equipped; no tool card or effect is needed for
    // the target rules.
    tooled->tool_id = "LaminaLeve";
    MatchSetup(gm).board().place_wall({5, 8}, 3);
    MatchSetup(gm).board().place_mine({4, 8}, 2, 1);

    // The card is in no hand and player 2 is not on turn, yet targets are listed. The query
    // answers only where a card could go; try_play_card does the turn and hand checks.
    const auto deploy = cards.get_valid_targets(2, tactician_card());
    // Player 2 deploys on rows 8 and 9, scanned row by row with x running fastest. Of the 12
    // tiles, two hold units and one a wall, which leaves 9. The mine's tile (4, 8) stays in the
    // list, since a hazard does not block deployment.
    std::vector<Tile> expected;
    for (int y : {8, 9})
        for (int x = 0; x < 6; ++x)
            if (!(x == 3 && y == 8) && !(x == 5 && y == 8) && !(x == 0 && y == 9)) expected.push_back({x, y});
    EXPECT_EQ(deploy.tiles, expected);
    EXPECT_TRUE(deploy.units.empty());
    EXPECT_FALSE(deploy.none);

    const auto free = cards.get_valid_targets(1, fielder_card(FielderEffect::PLACE_MINE, 1, 0));
    // The board is 6 by 10, hence 60 tiles.
    EXPECT_EQ(free.tiles.size(), 60u - 5u);  // four units and a Boulder; the mine's tile is free
    EXPECT_EQ(free.tiles.front(), (Tile{0, 0}));
    // The second free tile is (3, 0) because the two units of player 1 stand on (1, 0) and (2, 0).
    EXPECT_EQ(free.tiles[1], (Tile{3, 0}));
    EXPECT_NE(std::find(free.tiles.begin(), free.tiles.end(), Tile{4, 8}), free.tiles.end());
    EXPECT_EQ(std::find(free.tiles.begin(), free.tiles.end(), Tile{5, 8}), free.tiles.end());

    // Unit lists follow spawn order, not the tile scan: further down, the enemy on row 9 comes
    // before the one on row 8 because it was spawned first.
    EXPECT_EQ(cards.get_valid_targets(1, item_card(ItemEffect::CHEAPER_NEXT_MOVEMENT, 1)).units,
              (std::vector<UnitPtr>{own, tooled}));
    // The equipped unit is left out for a tool but was offered for the item above.
    EXPECT_EQ(cards.get_valid_targets(1, tool_card(ToolEffect::CHEAPER_ATTACKS, 1)).units, std::vector<UnitPtr>{own});
    EXPECT_EQ(cards.get_valid_targets(1, supporter_card(SupporterEffect::BLOCK_MOVEMENT, 0, 1)).units,
              (std::vector<UnitPtr>{a, b}));
    EXPECT_EQ(cards.get_valid_targets(1, supporter_card(SupporterEffect::BONUS_DAMAGE_NEXT_TURN_TARGET, 1)).units,
              (std::vector<UnitPtr>{own, tooled}));
    // The none flag marks a card that is played without a target. It sets that case apart from a
    // card that needs a target and has no legal one, where the lists are empty too.
    const auto none = cards.get_valid_targets(1, supporter_card(SupporterEffect::DRAW_CARDS, 1));
    EXPECT_TRUE(none.none);
    EXPECT_TRUE(none.tiles.empty() && none.units.empty());
}

// ---------------------------------------------------------------- tacticians

TEST_F(CardPlay, DeployRefusalsThenDeployOnABackRow) {
    spawn(1, {0, 0});
    MatchSetup(gm).board().place_wall({1, 1}, 2);
    const UnitPtr enemy = spawn(2, {0, 9});
    const CardPtr card = give(1, tactician_card());
    const std::string before = snapshot();
    // Occupied is decided before the row rule: the enemy on (0, 9) is outside player 1's rows, yet
    // the answer is about the tile being taken, while the free tile (3, 9) gets the row message.
    // Tiles off the board, such as (6, 0) and (0, -1), count as occupied.
    const std::pair<PlayTarget, const char*> refusals[] = {
        {PlayTarget{}, "Choose a tile to deploy on."},
        {Tile{0, 0}, "That tile is occupied."},
        {Tile{1, 1}, "That tile is occupied."},
        {Tile{6, 0}, "That tile is occupied."},
        {Tile{0, -1}, "That tile is occupied."},
        {enemy, "That tile is occupied."},  // a unit stands for its tile
        {Tile{3, 9}, "You can only deploy on your 2 back rows."},
        {Tile{3, 2}, "You can only deploy on your 2 back rows."},
    };
    loc.load_language("en");
    for (const auto& [target, message] : refusals) EXPECT_EQ(cards.try_play_card(1, card, target), message);
    loc.load_language("pt");
    EXPECT_EQ(cards.try_play_card(1, card, Tile{3, 9}), "Só podes desdobrar nas tuas 2 linhas de fundo.");
    EXPECT_EQ(cards.try_play_card(1, card, Tile{0, 0}), "Essa casa está ocupada.");
    EXPECT_EQ(cards.try_play_card(1, card), "Escolhe uma casa para desdobrar.");
    EXPECT_EQ(snapshot(), before);

    int spawned = 0;
    // Connected after the refusals, so the count covers the successful deployment alone. The
    // counter is declared first and so outlives the connection that writes to it.
    ScopedConnection c = gm.unit_spawned.connect([&](const UnitPtr&) { ++spawned; });
    EXPECT_EQ(cards.try_play_card(1, card, Tile{4, 1}), "");
    const UnitPtr unit = gm.board().get_unit({4, 1});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->owner_id, 1);
    EXPECT_EQ(unit->card, card);
    EXPECT_EQ(unit->data->id, "Cavaleiro");
    EXPECT_EQ(spawned, 1);
    EXPECT_TRUE(cards.get_hand(1).empty());
    // A deployed card is in two lists at once: the discard pile, as for other played cards, and
    // the cards in play, where it stays as long as its unit is there.
    EXPECT_EQ(cards.get_deck(1)->discard_pile, std::vector<CardPtr>{card});
    EXPECT_EQ(cards.get_played_cards(1), std::vector<CardPtr>{card});
    EXPECT_EQ(cards.get_unit_for_played_card(card), unit);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_pair(1, card));
    EXPECT_GE(changes, 1);
}

// ---------------------------------------------------------------- items

TEST_F(CardPlay, ItemEffects) {
    // One item play. check inspects the unit afterwards, texts lists the floating texts expected
    // in order, and heals lists the amounts reported by unit_healed.
    struct Case {
        const char* name;
        ItemEffect effect;
        int value;
        bool has_tool;
        int hp_before;
        std::function<void(const Unit&)> check;
        std::vector<std::pair<std::string, TextColor>> texts;
        std::vector<int> heals;
    };
    // The heal signal carries the health really gained, capped at a maximum of 4: from 2 a heal of
    // 2 reports 2, from 3 it reports 1, and at full health it still fires and reports 0. The
    // damage bonus and its text appear only when the unit has a tool.
    const Case cases[] = {
        {"cheaper move",
         ItemEffect::CHEAPER_NEXT_MOVEMENT,
         2,
         false,
         3,
         [](const Unit& u) { EXPECT_EQ(u.movement_cost_discount, 3); },
         {{"-2 custo mov.", TextColor::BUFF_TEXT}},
         {}},
        {"heal without tool",
         ItemEffect::HEAL_AND_BONUS_IF_TOOL,
         2,
         false,
         2,
         [](const Unit& u) {
             EXPECT_EQ(u.current_hp, 4);
             EXPECT_EQ(u.bonus_damage_next_attack, 0);
         },
         {},
         {2}},
        {"heal with tool",
         ItemEffect::HEAL_AND_BONUS_IF_TOOL,
         2,
         true,
         3,
         [](const Unit& u) {
             EXPECT_EQ(u.current_hp, 4);
             EXPECT_EQ(u.bonus_damage_next_attack, 2);
         },
         {{"+2 Dano", TextColor::DAMAGE_TEXT}},
         {1}},
        {"heal at full health",
         ItemEffect::HEAL_AND_BONUS_IF_TOOL,
         2,
         false,
         4,
         [](const Unit& u) { EXPECT_EQ(u.current_hp, 4); },
         {},
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        floats.clear();
        heals.clear();
        // Units stay on the board from case to case, so the number of units already there gives
        // the next free column on row 0.
        const UnitPtr u = spawn(1, {static_cast<int>(gm.get_units(1).size()), 0}, TacticianClass::WARRIOR, 4);
        u->current_hp = c.hp_before;
        // Starting from 1 shows that the discount adds up and is not overwritten: 1 plus the
        // card's 2 gives the 3 that the first case expects.
        u->movement_cost_discount = 1;
        if (c.has_tool) u->tool_id = "LaminaLeve";
        const CardPtr card = give(1, item_card(c.effect, c.value));
        EXPECT_EQ(cards.try_play_card(1, card, u->pos), "");  // a tile stands for its unit
        c.check(*u);
        // An ASSERT, because the loop below indexes floats by the expected count and would read
        // past the end if fewer texts had been recorded.
        ASSERT_EQ(floats.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(floats[i].unit, u);
            EXPECT_EQ(floats[i].text, c.texts[i].first);
            EXPECT_EQ(floats[i].color, c.texts[i].second);
        }
        std::vector<int> healed;
        for (const auto& h : heals) {
            EXPECT_EQ(h.first, u);
            healed.push_back(h.second);
        }
        EXPECT_EQ(healed, c.heals);
        EXPECT_EQ(cards.get_deck(1)->discard_pile.back(), card);
        EXPECT_FALSE(cards.get_deck(1)->has_in_hand(card));
        EXPECT_TRUE(cards.get_played_cards(1).empty());  // items do not stay in play
    }
}

// Items and tools share the rule for choosing a unit. A missing target, an enemy, an empty tile, a
// tile off the board and a unit from elsewhere all get the same message. The check for a tool
// already worn comes after it and applies to tools alone.
TEST_F(CardPlay, ItemsAndToolsWantOneOfYourTacticians) {
    const UnitPtr enemy = spawn(2, {0, 9});
    const UnitPtr own = spawn(1, {0, 0});
    own->tool_id = "CapaDeCouro";
    const CardPtr it = give(1, item_card(ItemEffect::CHEAPER_NEXT_MOVEMENT, 1));
    const CardPtr tool = give(1, tool_card(ToolEffect::CHEAPER_ATTACKS, 1));
    // A unit of another match: the same kind of object, but not on this board.
    const auto stranger = std::make_shared<Unit>(character(TacticianClass::WARRIOR), 1, Tile{5, 5});
    const std::string before = snapshot();
    loc.load_language("en");
    for (const CardPtr& card : {it, tool}) {
        for (const PlayTarget& t :
             {PlayTarget{}, PlayTarget{enemy}, PlayTarget{Tile{3, 3}}, PlayTarget{Tile{9, 9}}, PlayTarget{stranger}})
            EXPECT_EQ(cards.try_play_card(1, card, t), "Choose one of your Tacticians.");
    }
    EXPECT_EQ(cards.try_play_card(1, tool, own), "That Tactician already has a Tool equipped.");
    loc.load_language("pt");
    EXPECT_EQ(cards.try_play_card(1, tool, own), "Esse Tactician já tem uma Tool equipada.");
    EXPECT_EQ(cards.try_play_card(1, it, enemy), "Escolhe um Tactician teu.");
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------- tools

TEST_F(CardPlay, ToolEffects) {
    // One tool play on a cardless unit with 2 of 3 hp. An empty text means that no floating text
    // may appear at all.
    struct Case {
        ToolEffect effect;
        int value, duration;
        std::function<void(const Unit&)> check;
        const char* text;  // "" for none
        TextColor color;
    };
    // Bonus health raises the maximum from 3 to 5 and the current health by the same 2, from 2 to
    // 4. For limited damage reduction the card's value is the amount taken off and its duration is
    // the number of charges. Double movement takes nothing from the card's numbers: with both at 0
    // the range and cost multipliers still become 2.
    const Case cases[] = {
        {ToolEffect::CHEAPER_ATTACKS, 1, 0, [](const Unit& u) { EXPECT_EQ(u.attack_cost_reduction, 1); }, "",
         TextColor::BUFF_TEXT},
        {ToolEffect::REACTIVE_HEAL_ON_SURVIVE, 2, 0, [](const Unit& u) { EXPECT_EQ(u.reactive_heal_on_survive, 2); },
         "", TextColor::BUFF_TEXT},
        {ToolEffect::BONUS_MAX_HP, 2, 0,
         [](const Unit& u) {
             EXPECT_EQ(u.effective_max_hp(), 5);
             EXPECT_EQ(u.current_hp, 4);
         },
         "+2 HP Máx.", TextColor::BUFF_TEXT},
        {ToolEffect::DAMAGE_REDUCTION_LIMITED_USES, 1, 2,
         [](const Unit& u) {
             EXPECT_EQ(u.limited_reduction_amount, 1);
             EXPECT_EQ(u.limited_reduction_charges, 2);
         },
         "", TextColor::BUFF_TEXT},
        {ToolEffect::DOUBLE_MOVEMENT, 0, 0,
         [](const Unit& u) {
             EXPECT_EQ(u.movement_range_multiplier, 2.0);
             EXPECT_EQ(u.movement_cost_multiplier, 2.0);
             EXPECT_EQ(u.effective_movement(), 4);
         },
         "", TextColor::BUFF_TEXT},
        {ToolEffect::EXTRA_MOVEMENT_ALWAYS, 1, 0,
         [](const Unit& u) {
             EXPECT_EQ(u.permanent_extra_movement, 1);
             EXPECT_EQ(u.effective_movement(), 3);
         },
         "+1 Mov.", TextColor::HEAL_TEXT},
    };
    // Each case uses one column, so the six cases fill the board's width of 6. A seventh would
    // deploy off the board and be refused.
    int x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.effect));
        floats.clear();
        const CardPtr deployed = give(1, tactician_card());
        ASSERT_EQ(cards.try_play_card(1, deployed, Tile{x++, 0}), "");
        // get_units keeps spawn order, so the unit just deployed is the last one. This has to be
        // read before the next spawn.
        const UnitPtr u = gm.get_units(1).back();
        // x was already advanced by the deployment above, so x - 1 puts this unit in the same
        // column, one row up.
        const UnitPtr plain = spawn(1, {x - 1, 1});  // hp 3, no card
        plain->current_hp = 2;
        const CardPtr card = give(1, tool_card(c.effect, c.value, c.duration, "ToolX"));
        EXPECT_EQ(cards.try_play_card(1, card, plain), "");
        c.check(*plain);
        EXPECT_EQ(plain->tool_id, "ToolX");
        if (*c.text) {
            ASSERT_EQ(floats.size(), 1u);
            EXPECT_EQ(floats[0].unit, plain);
            EXPECT_EQ(floats[0].text, c.text);
            EXPECT_EQ(floats[0].color, c.color);
        } else {
            EXPECT_TRUE(floats.empty());
        }
        EXPECT_EQ(cards.get_deck(1)->discard_pile.back(), card);
        EXPECT_EQ(cards.get_played_cards(1).back(), card);
        // The tool is in play all the same; the null only says that there is no Tactician card to
        // show it under.
        EXPECT_EQ(cards.tool_target_card(card), nullptr);  // that unit has no card

        // On a unit with a card, the tool maps to that card.
        const CardPtr second = give(1, tool_card(c.effect, c.value, c.duration, "ToolY"));
        // A second tool of the same effect is accepted because it goes on a different unit; the
        // limit is one tool per unit, not one per effect.
        EXPECT_EQ(cards.try_play_card(1, second, u), "");
        EXPECT_EQ(cards.tool_target_card(second), deployed);
        EXPECT_EQ(cards.get_unit_for_played_card(second), u);
    }
}

// The refusal leaves the cloak in the hand, so the same card can be tried again once the helm is
// gone. The helm has a single charge, so the first hit breaks it and frees the tool slot, and with
// 5 hp the unit survives the 2 damage.
TEST_F(CardPlay, AHelmThatBreaksFreesTheUnitForAnotherTool) {
    const UnitPtr u = spawn(1, {0, 0}, TacticianClass::WARRIOR, 5);
    const CardPtr helm = give(1, tool_card(ToolEffect::DAMAGE_REDUCTION_LIMITED_USES, 1, 1, "ElmoDeCouro"));
    ASSERT_EQ(cards.try_play_card(1, helm, u), "");
    const CardPtr cloak = give(1, tool_card(ToolEffect::BONUS_MAX_HP, 2, 0, "CapaDeCouro"));
    EXPECT_EQ(cards.try_play_card(1, cloak, u), "Esse Tactician já tem uma Tool equipada.");
    EXPECT_TRUE(u->take_damage(2, false).helm_broken);
    EXPECT_EQ(cards.try_play_card(1, cloak, u), "");
    EXPECT_EQ(u->tool_id, "CapaDeCouro");
    // The broken Helm's card stays in play beside the new tool.
    EXPECT_EQ(cards.get_played_cards(1), (std::vector<CardPtr>{helm, cloak}));
}

// Two deployed units with a tool each, so that removing one shows the other pair untouched. The
// removal is called directly, without killing the unit first, and takes out both its Tactician
// card and the tool that maps to it. The remaining cards keep their order of play.
TEST_F(CardPlay, DeadUnitsTakeTheirCardsOutOfPlay) {
    const CardPtr t1 = give(1, tactician_card("Cavaleiro"));
    const CardPtr t2 = give(1, tactician_card("Mago", TacticianClass::WIZARD));
    ASSERT_EQ(cards.try_play_card(1, t1, Tile{0, 0}), "");
    ASSERT_EQ(cards.try_play_card(1, t2, Tile{1, 0}), "");
    const UnitPtr u1 = gm.board().get_unit({0, 0});
    const UnitPtr u2 = gm.board().get_unit({1, 0});
    const CardPtr tool1 = give(1, tool_card(ToolEffect::CHEAPER_ATTACKS, 1));
    const CardPtr tool2 = give(1, tool_card(ToolEffect::CHEAPER_ATTACKS, 1));
    ASSERT_EQ(cards.try_play_card(1, tool1, u1), "");
    ASSERT_EQ(cards.try_play_card(1, tool2, u2), "");
    EXPECT_EQ(cards.get_played_cards(1), (std::vector<CardPtr>{t1, t2, tool1, tool2}));
    EXPECT_EQ(cards.get_unit_for_played_card(tool1), u1);
    // A card that was not played gives null, not an error.
    EXPECT_EQ(cards.get_unit_for_played_card(plain_card("x")), nullptr);

    cards.remove_dead_unit_from_played(u1);
    EXPECT_EQ(cards.get_played_cards(1), (std::vector<CardPtr>{t2, tool2}));
    EXPECT_EQ(cards.tool_target_card(tool1), nullptr);
    EXPECT_EQ(cards.tool_target_card(tool2), t2);
    const UnitPtr cardless = spawn(1, {2, 0});
    cards.remove_dead_unit_from_played(cardless);  // no card: nothing to take out
    EXPECT_EQ(cards.get_played_cards(1).size(), 2u);
}

// ---------------------------------------------------------------- fielders

TEST_F(CardPlay, FieldersLeaveTheirHazardOnAFreeTile) {
    MatchSetup(gm).board().place_mine({2, 4}, 1, 2);  // a hazard does not make a tile taken
    // One fielder play and a check of the hazard it leaves. The cases run in order on one board,
    // so later ones land on what earlier ones left.
    struct Case {
        FielderEffect effect;
        int value, duration;
        Tile tile;
        std::function<void()> check;
    };
    // The same two card fields mean different things per effect. An obstacle takes its hp from
    // duration (4) and not from value (0), a mine takes its damage from value, and a bomb takes
    // damage from value and turns from duration. The new mine is at index 1 because the one placed
    // at the start is at 0, and the bomb then lands on a tile that already holds both mines.
    const Case cases[] = {
        {FielderEffect::PLACE_OBSTACLE,
         0,
         4,
         {1, 4},
         [&] {
             EXPECT_EQ(gm.board().wall_hp({1, 4}), 4);
         }},
        {FielderEffect::PLACE_MINE,
         3,
         0,
         {2, 4},
         [&] {
             ASSERT_EQ(gm.board().mines.size(), 2u);
             EXPECT_EQ(gm.board().mines[1].pos, (Tile{2, 4}));
             EXPECT_EQ(gm.board().mines[1].damage, 3);
             EXPECT_EQ(gm.board().mines[1].owner, 1);
         }},
        {FielderEffect::PLACE_TIMED_BOMB,
         2,
         3,
         {2, 4},
         [&] {
             ASSERT_EQ(gm.board().bombs.size(), 1u);
             EXPECT_EQ(gm.board().bombs[0].damage, 2);
             EXPECT_EQ(gm.board().bombs[0].turns, 3);
             EXPECT_EQ(gm.board().bombs[0].owner, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.effect));
        // Reset per case, because each successful play must emit hazards_changed exactly once.
        hazard_events = 0;
        const CardPtr card = give(1, fielder_card(c.effect, c.value, c.duration));
        EXPECT_EQ(cards.try_play_card(1, card, c.tile), "");
        c.check();
        EXPECT_EQ(hazard_events, 1);
        EXPECT_EQ(cards.get_deck(1)->discard_pile.back(), card);
        EXPECT_TRUE(cards.get_played_cards(1).empty());
    }
}

// No target at all and a bad target get different messages. A unit's tile, a unit given directly,
// a wall and tiles off the board all count as not free.
TEST_F(CardPlay, FieldersRefuseTakenTiles) {
    const UnitPtr u = spawn(2, {0, 5});
    MatchSetup(gm).board().place_wall({1, 5}, 2);
    const CardPtr card = give(1, fielder_card(FielderEffect::PLACE_MINE, 2, 0));
    const std::string before = snapshot();
    loc.load_language("en");
    EXPECT_EQ(cards.try_play_card(1, card), "Choose a free tile.");
    for (const PlayTarget& t : {PlayTarget{Tile{0, 5}}, PlayTarget{u}, PlayTarget{Tile{1, 5}}, PlayTarget{Tile{-1, 5}},
                                PlayTarget{Tile{0, 10}}})
        EXPECT_EQ(cards.try_play_card(1, card, t), "That tile isn't free.");
    loc.load_language("pt");
    EXPECT_EQ(cards.try_play_card(1, card), "Escolhe uma casa livre.");
    EXPECT_EQ(cards.try_play_card(1, card, u), "Essa casa não está livre.");
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------- supporters

TEST_F(CardPlay, SupporterEffectsOnTheTurn) {
    // Both wizards have 2 hp so that the class bonus can be seen to reach one and skip the other.
    const UnitPtr own = spawn(1, {0, 0}, TacticianClass::ARCHER, 1);
    const UnitPtr wizard = spawn(1, {1, 0}, TacticianClass::WIZARD, 2);
    const UnitPtr wizard2 = spawn(1, {2, 0}, TacticianClass::WIZARD, 2);
    const UnitPtr enemy = spawn(2, {0, 9});
    struct Case {
        const char* name;
        CardPtr card;
        PlayTarget target;
        std::function<void()> check;
        std::vector<std::pair<std::string, TextColor>> texts;
    };
    // Builds n filler cards whose ids end in their index, so that a drawn card shows which place
    // in the pile it came from.
    const auto p = [&](int n, const char* prefix) {
        std::vector<CardPtr> out;
        for (int i = 0; i < n; ++i) out.push_back(plain_card(prefix + std::to_string(i)));
        return out;
    };
    // Read once before any play. The "coins" case expects exactly 2 more than this although three
    // supporters are played before it, so those plays must cost no mana.
    const int mana = services.mana_system.get_mana(1);
    // Drawing 2 from a pile of 3 gives a hand of exactly 2, so the played supporter itself must
    // have left the hand. The class bonus lifts the first wizard's maximum and current health from
    // 2 to 4. The freeze is only pending on the opponent here; it takes hold when their turn
    // starts.
    const Case cases[] = {
        {"draw",
         supporter_card(SupporterEffect::DRAW_CARDS, 2),
         {},
         [&] {
             EXPECT_EQ(cards.get_hand(1).size(), 2u);
             EXPECT_EQ(cards.get_hand(1)[0]->id, "d0");
             EXPECT_EQ(cards.get_deck(1)->draw_pile.size(), 1u);
         },
         {}},
        {"shackles",
         supporter_card(SupporterEffect::BLOCK_MOVEMENT, 0, 2),
         enemy,
         [&] { EXPECT_EQ(enemy->movement_blocked_turns, 2); },
         {{"Grilhões!", TextColor::BUFF_TEXT}}},
        {"fury",
         supporter_card(SupporterEffect::BONUS_DAMAGE_NEXT_TURN_TARGET, 2),
         own,
         [&] { EXPECT_EQ(own->bonus_damage_next_attack, 2); },
         {{"+2 Dano", TextColor::DAMAGE_TEXT}}},
        {"coins",
         supporter_card(SupporterEffect::ADD_MANA_NOW, 2),
         {},
         [&] { EXPECT_EQ(services.mana_system.get_mana(1), mana + 2); },
         {}},
        {"class hp",
         supporter_card(SupporterEffect::BONUS_MAX_HP_TO_CLASS, 2, 0, TacticianClass::WIZARD),
         {},
         [&] {
             EXPECT_EQ(wizard->effective_max_hp(), 4);
             EXPECT_EQ(wizard->current_hp, 4);
             EXPECT_EQ(wizard2->effective_max_hp(), 2);  // only the first of the class
         },
         {{"+2 HP Máx.", TextColor::BUFF_TEXT}}},
        {"extra supporter",
         supporter_card(SupporterEffect::ALLOW_EXTRA_SUPPORTER),
         {},
         [&] { EXPECT_EQ(cards.supporters_remaining(1), 1); },
         {}},
        {"extra attacker",
         supporter_card(SupporterEffect::EXTRA_ATTACKER),
         {},
         [&] {
             EXPECT_EQ(cards.extra_attackers(1), 1);
             EXPECT_EQ(gm.attacker_limit(), 2);
         },
         {}},
        {"freeze",
         supporter_card(SupporterEffect::FREEZE_SUPPORTERS),
         {},
         [&] {
             EXPECT_TRUE(cards.is_freeze_pending(2));
             EXPECT_FALSE(cards.is_frozen(2));
             EXPECT_FALSE(cards.is_freeze_pending(1));
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each play uses up the one supporter allowed per turn, so without this reset the second
        // case would be refused. It also clears the extra supporter and extra attacker left by
        // earlier cases.
        cards.reset_turn_flags(1);
        cards.reset_turn_flags(2);
        floats.clear();
        // Cards drawn by an earlier case would otherwise upset the counts, as the hand must hold
        // nothing but the card under test.
        cards.get_deck(1)->hand.clear();
        pile(1, p(3, "d"));
        give(1, c.card);
        EXPECT_EQ(cards.try_play_card(1, c.card, c.target), "");
        c.check();
        ASSERT_EQ(floats.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(floats[i].text, c.texts[i].first);
            EXPECT_EQ(floats[i].color, c.texts[i].second);
        }
        EXPECT_EQ(cards.get_deck(1)->discard_pile.back(), c.card);
        EXPECT_FALSE(cards.get_deck(1)->has_in_hand(c.card));
        EXPECT_TRUE(cards.get_played_cards(1).empty());
    }
}

// Covers three target rules: an enemy for the movement block, an own unit for the damage bonus,
// and an own unit of the named class for the health bonus. The only wizard here belongs to the
// opponent, so the last card is refused, with the class name translated in the message.
TEST_F(CardPlay, SupporterTargetRefusalsChangeNothing) {
    const UnitPtr own = spawn(1, {0, 0}, TacticianClass::ARCHER);
    const UnitPtr enemy = spawn(2, {0, 9}, TacticianClass::WIZARD);
    const CardPtr shackles = give(1, supporter_card(SupporterEffect::BLOCK_MOVEMENT, 0, 1));
    const CardPtr fury = give(1, supporter_card(SupporterEffect::BONUS_DAMAGE_NEXT_TURN_TARGET, 1));
    const CardPtr ally = give(1, supporter_card(SupporterEffect::BONUS_MAX_HP_TO_CLASS, 2, 0, TacticianClass::WIZARD));
    const std::string before = snapshot();
    loc.load_language("en");
    for (const PlayTarget& t : {PlayTarget{}, PlayTarget{own}, PlayTarget{Tile{3, 3}}})
        EXPECT_EQ(cards.try_play_card(1, shackles, t), "Choose an enemy Tactician.");
    for (const PlayTarget& t : {PlayTarget{}, PlayTarget{enemy}, PlayTarget{Tile{0, 9}}})
        EXPECT_EQ(cards.try_play_card(1, fury, t), "Choose one of your Tacticians.");
    EXPECT_EQ(cards.try_play_card(1, ally), "You have no Wizard on the board.");
    loc.load_language("pt");
    EXPECT_EQ(cards.try_play_card(1, shackles, own), "Escolhe um Tactician inimigo.");
    EXPECT_EQ(cards.try_play_card(1, ally), "Não tens nenhum Mago em campo.");
    EXPECT_EQ(snapshot(), before);
    // The limit is charged only on success, so after this string of refusals the first accepted
    // supporter can still be played.
    EXPECT_EQ(cards.supporters_remaining(1), 1);
    // A tile stands for the unit on it.
    EXPECT_EQ(cards.try_play_card(1, shackles, Tile{0, 9}), "");
    EXPECT_EQ(enemy->movement_blocked_turns, 1);
}

// The extra supporter card uses the one play and gives one back, so 1 remains after it. The second
// supporter takes that to 0, and the third is refused and stays in the hand until the limit is
// renewed.
TEST_F(CardPlay, OneSupporterATurnUnlessCheckmate) {
    const CardPtr mate = give(1, supporter_card(SupporterEffect::ALLOW_EXTRA_SUPPORTER));
    const CardPtr second = give(1, supporter_card(SupporterEffect::ADD_MANA_NOW, 1));
    const CardPtr third = give(1, supporter_card(SupporterEffect::ADD_MANA_NOW, 1));
    EXPECT_EQ(cards.try_play_card(1, mate), "");
    EXPECT_EQ(cards.supporters_remaining(1), 1);
    EXPECT_EQ(cards.try_play_card(1, second), "");
    const std::string before = snapshot();
    EXPECT_EQ(cards.try_play_card(1, third), "Só podes jogar 1 Supporter por turno.");
    loc.load_language("en");
    EXPECT_EQ(cards.try_play_card(1, third), "You can only play 1 Supporter per turn.");
    EXPECT_EQ(snapshot(), before);
    // Other kinds are not limited.
    spawn(1, {0, 0});
    EXPECT_EQ(cards.try_play_card(1, give(1, item_card(ItemEffect::CHEAPER_NEXT_MOVEMENT, 1)), Tile{0, 0}), "");
    // The limit comes back with the player's next turn.
    end_turn();
    end_turn();
    ASSERT_TRUE(gm.is_turn_of(1));
    EXPECT_EQ(cards.supporters_remaining(1), 1);
    EXPECT_EQ(cards.try_play_card(1, third), "");
}

// Follows a freeze through four turns. Playing it makes it pending on the opponent, the start of
// their turn makes it active, and their following turn is free again. The player who froze them is
// not frozen, only out of supporter plays, which is why the first refusal names the limit and not
// the freeze.
TEST_F(CardPlay, TemporalFreezeHoldsTheOpponentsNextTurnOnly) {
    const CardPtr freeze = give(1, supporter_card(SupporterEffect::FREEZE_SUPPORTERS));
    const CardPtr p2_card = give(2, supporter_card(SupporterEffect::ADD_MANA_NOW, 1));
    const CardPtr p1_card = give(1, supporter_card(SupporterEffect::ADD_MANA_NOW, 1));
    ASSERT_EQ(cards.try_play_card(1, freeze), "");
    EXPECT_FALSE(cards.is_frozen(1));
    EXPECT_EQ(cards.try_play_card(1, p1_card), "Só podes jogar 1 Supporter por turno.");

    end_turn();
    ASSERT_TRUE(gm.is_turn_of(2));
    EXPECT_TRUE(cards.is_frozen(2));
    const std::string before = snapshot();
    EXPECT_EQ(cards.try_play_card(2, p2_card), "Congelamento Temporal: não podes jogar Supporters neste turno.");
    loc.load_language("en");
    EXPECT_EQ(cards.try_play_card(2, p2_card), "Temporal Freeze: you can't play Supporters this turn.");
    EXPECT_EQ(snapshot(), before);
    // Other kinds stay playable while frozen.
    EXPECT_EQ(cards.try_play_card(2, give(2, fielder_card(FielderEffect::PLACE_MINE, 1, 0)), Tile{3, 5}), "");

    end_turn();
    ASSERT_TRUE(gm.is_turn_of(1));
    // Refused last turn for the limit, the card is still in the hand and goes through now.
    EXPECT_EQ(cards.try_play_card(1, p1_card), "");
    end_turn();
    ASSERT_TRUE(gm.is_turn_of(2));
    EXPECT_FALSE(cards.is_frozen(2));
    EXPECT_EQ(cards.try_play_card(2, p2_card), "");
}

// The hand other than the mirror goes under the pile, the pile is shuffled, and then as many cards
// are drawn as the opponent holds. The test predicts the exact result by repeating the shuffle
// with a copy of the deck's generator.
TEST_F(CardPlay, MirrorPutsTheHandUnderAndDrawsTheOpponentsCount) {
    const CardPtr mirror = supporter_card(SupporterEffect::MIRROR_HAND_SIZE);
    std::vector<CardPtr> others;
    for (int i = 0; i < 4; ++i) others.push_back(give(1, plain_card("h" + std::to_string(i))));
    give(1, mirror);
    // The hand becomes h0, mirror, h2, h3, h1, so the mirror has to be taken out of the middle and
    // the order of the rest is no longer the order of their ids.
    std::swap(cards.get_deck(1)->hand[1], cards.get_deck(1)->hand[4]);  // the mirror among the others
    const std::vector<CardPtr> pile1 = {plain_card("p0"), plain_card("p1")};
    pile(1, pile1);
    give(2, plain_card("o0"));
    give(2, plain_card("o1"));
    std::vector<CardPtr> hand_during;
    // Takes the hand at the moment the event fires. A size of 2 shows that the effect has already
    // run; before it, four other cards would be there.
    ScopedConnection c = gm.card_played.connect([&](int, const CardPtr&) { hand_during = cards.get_hand(1); });
    // Mirror the shuffle: the four others go under in hand order, then one shuffle.
    Rng mirror_rng = cards.get_deck(1)->rng();
    // The generator was copied before this play, because the shuffle inside moves the deck's own
    // generator on.
    ASSERT_EQ(cards.try_play_card(1, mirror), "");
    // The pile just before the shuffle: the two old cards on top, then the hand without the
    // mirror, in hand order.
    std::vector<std::string> pile_ids = {"p0", "p1", "h0", "h2", "h3", "h1"};
    // Shuffles from the last index, 5, down to 1, swapping each with a random index from 0 to i
    // inclusive. Direction, range and number of draws must match the deck's own shuffle; any
    // change there alters the predicted order and has to be repeated here.
    for (std::size_t i = pile_ids.size(); i-- > 1;)
        std::swap(pile_ids[i],
                  pile_ids[static_cast<std::size_t>(mirror_rng.randi_range(0, static_cast<std::int64_t>(i)))]);

    ASSERT_EQ(cards.get_hand(1).size(), 2u);
    EXPECT_EQ(cards.get_hand(1)[0]->id, pile_ids[0]);
    EXPECT_EQ(cards.get_hand(1)[1]->id, pile_ids[1]);
    // Six cards in the shuffled pile less the two drawn.
    EXPECT_EQ(cards.get_deck(1)->draw_pile.size(), 4u);
    EXPECT_EQ(cards.get_deck(1)->discard_pile, std::vector<CardPtr>{mirror});
    EXPECT_EQ(cards.get_hand(2).size(), 2u);
    EXPECT_EQ(hand_during.size(), 2u);  // the mirror was discarded before the event

    // Drawing stops when the pile runs out.
    cards.reset_turn_flags(1);
    const CardPtr again = give(1, supporter_card(SupporterEffect::MIRROR_HAND_SIZE));
    pile(1, {});
    // Leaves the mirror alone in the hand. Other cards would go under the empty pile and be drawn
    // again. The opponent now holds 5, but there is nothing to draw, so the hand ends empty and
    // the play still succeeds.
    cards.get_deck(1)->hand = {again};
    for (int i = 0; i < 3; ++i) give(2, plain_card("more"));
    ASSERT_EQ(cards.try_play_card(1, again), "");
    EXPECT_TRUE(cards.get_hand(1).empty());
}

// The played card is not counted in its owner's hand: with a and b left, the opponent goes from 6
// cards down to 2, not 3. Cards are discarded one by one from the end of the hand, so the discard
// pile reads o5, o4, o3, o2.
TEST_F(CardPlay, DiscardToMatchKeepsTheOpponentsFirstCards) {
    const CardPtr hammer = give(1, supporter_card(SupporterEffect::DISCARD_TO_MATCH));
    give(1, plain_card("a"));
    give(1, plain_card("b"));
    std::vector<CardPtr> theirs;
    for (int i = 0; i < 6; ++i) theirs.push_back(give(2, plain_card("o" + std::to_string(i))));
    ASSERT_EQ(cards.try_play_card(1, hammer), "");
    EXPECT_EQ(cards.get_hand(2), (std::vector<CardPtr>{theirs[0], theirs[1]}));
    EXPECT_EQ(cards.get_deck(2)->discard_pile, (std::vector<CardPtr>{theirs[5], theirs[4], theirs[3], theirs[2]}));
    EXPECT_EQ(cards.get_hand(1).size(), 2u);

    // An opponent already holding no more keeps everything.
    cards.reset_turn_flags(1);
    const CardPtr again = give(1, supporter_card(SupporterEffect::DISCARD_TO_MATCH));
    ASSERT_EQ(cards.try_play_card(1, again), "");
    EXPECT_EQ(cards.get_hand(2).size(), 2u);
}

// Takes the first Tactician card found from the top, skipping x, and leaves t2 where it is. The
// other cards keep their order, so y moves up to index 1 once t1 is gone.
TEST_F(CardPlay, SummoningBringsTheFirstTacticianOfThePile) {
    const CardPtr summon = give(1, supporter_card(SupporterEffect::DRAW_CHARACTER_CARD));
    const CardPtr t1 = tactician_card("Mago"), t2 = tactician_card("Cavalo");
    pile(1, {plain_card("x"), t1, plain_card("y"), t2});
    ASSERT_EQ(cards.try_play_card(1, summon), "");
    EXPECT_EQ(cards.get_hand(1), std::vector<CardPtr>{t1});
    EXPECT_EQ(cards.get_deck(1)->draw_pile.size(), 3u);
    EXPECT_EQ(cards.get_deck(1)->draw_pile[1]->id, "y");

    // Without a Tactician in the pile nothing moves, and the card is still used.
    cards.reset_turn_flags(1);
    pile(1, {plain_card("x")});
    const CardPtr again = give(1, supporter_card(SupporterEffect::DRAW_CHARACTER_CARD));
    ASSERT_EQ(cards.try_play_card(1, again), "");
    EXPECT_EQ(cards.get_hand(1), std::vector<CardPtr>{t1});
    // The supporter play is spent even though the effect found nothing.
    EXPECT_EQ(cards.supporters_remaining(1), 0);
    EXPECT_EQ(cards.get_deck(1)->discard_pile.back(), again);
}

// Cards are shown through the cards_revealed signal and stay in the pile, in the same order.
TEST_F(CardPlay, ForesightShowsTheTopOfThePileUnchanged) {
    struct Case {
        int value;
        std::size_t pile_size;
        std::size_t shown;
    };
    // Each case is the card's value, the pile size and the number shown. Zero or a negative value
    // falls back to 3, and the count is capped by the pile: 3 from a pile of 2 shows 2. An empty
    // pile still sends the signal once, with an empty list.
    const Case cases[] = {{3, 5, 3}, {0, 5, 3}, {-2, 5, 3}, {2, 5, 2}, {3, 2, 2}, {3, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        revealed.clear();
        cards.reset_turn_flags(1);
        std::vector<CardPtr> p;
        for (std::size_t i = 0; i < c.pile_size; ++i) p.push_back(plain_card("p" + std::to_string(i)));
        pile(1, p);
        const CardPtr card = give(1, supporter_card(SupporterEffect::PREVIEW_TOP_CARDS, c.value));
        ASSERT_EQ(cards.try_play_card(1, card), "");
        ASSERT_EQ(revealed.size(), 1u);
        EXPECT_EQ(revealed[0].first, 1);
        EXPECT_EQ(revealed[0].second,
                  std::vector<CardPtr>(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(c.shown)));
        EXPECT_EQ(cards.get_deck(1)->draw_pile, p);
    }
}

// Leaves a card in play, a used supporter and a freeze pending on player 2, then deals again in
// mid-turn to see all three cleared. Unlike reset_with_cards in the fixture, reset with empty
// lists still gives both players a hand of 5.
TEST_F(CardPlay, DealingResetsCardsInPlayAndFlags) {
    const CardPtr t = give(1, tactician_card());
    ASSERT_EQ(cards.try_play_card(1, t, Tile{0, 0}), "");
    ASSERT_EQ(cards.try_play_card(1, give(1, supporter_card(SupporterEffect::FREEZE_SUPPORTERS))), "");
    cards.reset({}, {}, 3);
    EXPECT_TRUE(cards.get_played_cards(1).empty());
    EXPECT_FALSE(cards.is_freeze_pending(2));
    EXPECT_EQ(cards.supporters_remaining(1), 1);
    EXPECT_EQ(cards.get_hand(1).size(), 5u);
    EXPECT_EQ(cards.get_hand(2).size(), 5u);
}

// The expected numbers come from the stored cards and not from this test, so changing those cards
// means changing the values here too.
TEST_F(CardPlay, TheStoredCardsPlayAsTheirTextsSay) {
    // The cards of the store, played through the rules: spot checks of the stored values.
    cards.reset({"Cavaleiro", "GraxaDeSapato", "MuroBaixo", "Mealheiro", "Grilhoes"}, {"Mago"}, 5);
    // Looks a card up by id at the time of the call, since played cards leave the hand. A card
    // that is missing gives a null pointer, which try_play_card refuses, so the test fails with a
    // message. The explicit CardPtr{} keeps both returns the same type, as the lambda's deduced
    // return type requires.
    auto find = [&](const char* id) {
        for (const auto& c : cards.get_hand(1))
            if (c->id == id) return c;
        return CardPtr{};
    };
    // The deck lists exactly five cards and the opening hand is five, so every one of them is in
    // the hand whatever the shuffle did.
    ASSERT_EQ(cards.get_hand(1).size(), 5u);
    ASSERT_EQ(cards.try_play_card(1, find("Cavaleiro"), Tile{2, 1}), "");
    const UnitPtr knight = gm.board().get_unit({2, 1});
    ASSERT_NE(knight, nullptr);
    EXPECT_EQ(knight->current_hp, 5);
    ASSERT_EQ(cards.try_play_card(1, find("GraxaDeSapato"), knight), "");
    EXPECT_EQ(knight->movement_cost_discount, 2);
    ASSERT_EQ(cards.try_play_card(1, find("MuroBaixo"), Tile{2, 5}), "");
    EXPECT_EQ(gm.board().wall_hp({2, 5}), 4);
    const int mana = services.mana_system.get_mana(1);
    ASSERT_EQ(cards.try_play_card(1, find("Mealheiro")), "");
    EXPECT_EQ(services.mana_system.get_mana(1), mana + 2);
    // Played without the enemy target it needs, yet the answer is about the limit: the supporter
    // count is checked before the target.
    EXPECT_EQ(cards.try_play_card(1, find("Grilhoes")), "Só podes jogar 1 Supporter por turno.");
}
