// Every catalogue id has a stored definition of the right kind, the effects the rules fix,
// texts in both languages that state the card's numbers, and together the definitions use
// every effect of every enumeration.
#include "core/loc.hpp"
#include "data/cards/card_store.hpp"
#include "data/cards/character_card.hpp"
#include "data/cards/fielder_card.hpp"
#include "data/cards/item_card.hpp"
#include "data/cards/supporter_card.hpp"
#include "data/cards/tool_card.hpp"
#include "engine/storage.hpp"
#include "rules/card_manager.hpp"
#include "rules/services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace zatra;

namespace {

// Gives each test its own CardManager over a profile directory of its own. Member order matters:
// cards is built from services, so services must be declared first and is destroyed last.
class CardCatalogueFiles : public ::testing::Test {
protected:
    static std::filesystem::path dir() {
        // Per test: ctest runs the tests in parallel processes.
        return std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "card_catalogue_profile" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // dir() can ask for the current test here because gtest has already set it when it constructs
    // the fixture; outside a running test current_test_info() returns null.
    Services services{ServicesOptions{dir()}};
    CardManager cards{services};
};

// Plain substring search on the decimal digits: 2 is also found inside "12", so a match shows that
// the digits occur in the text, not that they stand alone.
bool mentions(const std::string& text, int n) { return text.find(std::to_string(n)) != std::string::npos; }

}  // namespace

TEST_F(CardCatalogueFiles, EveryIdHasADefinitionOfItsListsKind) {
    // Pairs each id list with the category its cards must report. The lists are held by pointer,
    // so nothing is copied and the table follows any id added to them.
    const std::pair<const std::vector<std::string>*, CardBase::Category> lists[] = {
        {&CardManager::CHARACTER_CARD_NAMES, CardBase::Category::TACTICIAN},
        {&CardManager::ITEM_CARD_NAMES, CardBase::Category::ITEM},
        {&CardManager::TOOL_CARD_NAMES, CardBase::Category::TOOL},
        {&CardManager::FIELDER_CARD_NAMES, CardBase::Category::FIELDER},
        {&CardManager::SUPPORTER_CARD_NAMES, CardBase::Category::SUPPORTER},
    };
    std::size_t total = 0;
    for (const auto& [ids, category] : lists) {
        for (const auto& id : *ids) {
            SCOPED_TRACE(id);
            const CardPtr c = cards.load_card(id);
            // A missing card ends the whole test here, since the checks below dereference it.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->id, id);
            EXPECT_EQ(c->get_category(), category);
            EXPECT_EQ(c->art_path, "art/cards/" + id + ".png");
            EXPECT_FALSE(c->name_pt.empty());
            EXPECT_FALSE(c->name_en.empty());
            EXPECT_FALSE(c->desc_pt.empty());
            EXPECT_FALSE(c->desc_en.empty());
            ++total;
        }
    }
    // The lists and ALL_CARD_NAMES are kept separately, so an id added to one side but not the
    // other shows up as a different count.
    EXPECT_EQ(total, CardManager::ALL_CARD_NAMES.size());
}

TEST_F(CardCatalogueFiles, FixedCardsHaveTheirEffects) {
    // Both helpers give null when the card is missing or is of another kind, because the dynamic
    // cast fails. That is why each id is asserted before its fields are read.
    auto fielder = [&](const char* id) { return std::dynamic_pointer_cast<FielderCard>(cards.load_card(id)); };
    auto supporter = [&](const char* id) { return std::dynamic_pointer_cast<SupporterCard>(cards.load_card(id)); };
    ASSERT_TRUE(fielder("Mina") && fielder("MuroBaixo") && fielder("BombaRelogio"));
    EXPECT_EQ(fielder("Mina")->effect, FielderEffect::PLACE_MINE);
    EXPECT_EQ(fielder("MuroBaixo")->effect, FielderEffect::PLACE_OBSTACLE);
    EXPECT_EQ(fielder("MuroBaixo")->duration, 4);
    EXPECT_EQ(fielder("BombaRelogio")->effect, FielderEffect::PLACE_TIMED_BOMB);
    const auto helm = std::dynamic_pointer_cast<ToolCard>(cards.load_card("ElmoDeCouro"));
    ASSERT_TRUE(helm);
    EXPECT_EQ(helm->effect, ToolEffect::DAMAGE_REDUCTION_LIMITED_USES);
    // The amounts are left open so that they can be rebalanced, but zero would leave this tool
    // with nothing to reduce or no uses.
    EXPECT_GT(helm->value, 0);
    EXPECT_GT(helm->duration, 0);
    const std::pair<const char*, SupporterEffect> fixed[] = {
        {"Grilhoes", SupporterEffect::BLOCK_MOVEMENT},
        {"Previsao", SupporterEffect::PREVIEW_TOP_CARDS},
        {"CongelamentoTemporal", SupporterEffect::FREEZE_SUPPORTERS},
        {"XequeMate", SupporterEffect::ALLOW_EXTRA_SUPPORTER},
        {"AtaqueDuplo", SupporterEffect::EXTRA_ATTACKER},
    };
    for (const auto& [id, effect] : fixed) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(supporter(id));
        EXPECT_EQ(supporter(id)->effect, effect);
    }
    // Reading through the pointer is fine here because the loop above has already asserted that
    // this id loads as a supporter.
    EXPECT_GT(supporter("Grilhoes")->duration, 0);
}

TEST_F(CardCatalogueFiles, EveryEffectIsUsedAndEveryNumberIsStated) {
    // Effects are collected as ints in one set per kind, so several cards sharing an effect count
    // once and the set size is the number of different effects in use.
    std::set<int> items, tools, fielders, supporters;
    for (const auto& id : CardManager::ALL_CARD_NAMES) {
        SCOPED_TRACE(id);
        const CardPtr c = cards.load_card(id);
        ASSERT_NE(c, nullptr);
        // Both start at 0 and are filled by whichever cast succeeds, so the text check below works
        // the same way for the four kinds that have an effect.
        int value = 0, duration = 0;
        if (auto i = std::dynamic_pointer_cast<ItemCard>(c)) {
            items.insert(static_cast<int>(i->effect));
            value = i->value;
            duration = i->duration;
        } else if (auto t = std::dynamic_pointer_cast<ToolCard>(c)) {
            tools.insert(static_cast<int>(t->effect));
            value = t->value;
            duration = t->duration;
        } else if (auto f = std::dynamic_pointer_cast<FielderCard>(c)) {
            fielders.insert(static_cast<int>(f->effect));
            value = f->value;
            duration = f->duration;
        } else if (auto s = std::dynamic_pointer_cast<SupporterCard>(c)) {
            supporters.insert(static_cast<int>(s->effect));
            value = s->value;
            duration = s->duration;
        } else {
            // Tactician cards match none of the four casts. Their figures sit in the character
            // record and are checked against the texts in TacticiansCarryTheirClassFigures.
            continue;
        }
        // A number the effect uses appears in both descriptions.
        for (int n : {value, duration}) {
            // Zero or less means the card has no such number, so its text need not mention one.
            if (n <= 0) continue;
            EXPECT_TRUE(mentions(c->desc_pt, n)) << c->desc_pt;
            EXPECT_TRUE(mentions(c->desc_en, n)) << c->desc_en;
        }
    }
    // The last enumerator plus one is the size of the enumeration, provided the values run from 0
    // without gaps. An effect added after the one named here must replace it in this line, or the
    // sizes no longer agree.
    EXPECT_EQ(items.size(), static_cast<std::size_t>(ItemEffect::HEAL_AND_BONUS_IF_TOOL) + 1);
    EXPECT_EQ(tools.size(), static_cast<std::size_t>(ToolEffect::EXTRA_MOVEMENT_ALWAYS) + 1);
    EXPECT_EQ(fielders.size(), static_cast<std::size_t>(FielderEffect::PLACE_TIMED_BOMB) + 1);
    EXPECT_EQ(supporters.size(), static_cast<std::size_t>(SupporterEffect::EXTRA_ATTACKER) + 1);
}

TEST_F(CardCatalogueFiles, ClassCardsCoverEveryClassOnce) {
    // The six named allies each strengthen one class, and every class has one.
    std::set<TacticianClass> classes;
    for (const auto& id : CardManager::SUPPORTER_CARD_NAMES) {
        const auto s = std::dynamic_pointer_cast<SupporterCard>(cards.load_card(id));
        ASSERT_TRUE(s) << id;
        // Other supporters are skipped before target_class is looked at: an absent class reads as
        // the Wizard, so they would otherwise show up as repeated Wizards.
        if (s->effect != SupporterEffect::BONUS_MAX_HP_TO_CLASS) continue;
        // insert() reports false in second when the class is already present, so two cards for the
        // same class fail here with the id of the later one.
        EXPECT_TRUE(classes.insert(s->target_class).second) << id;
        EXPECT_GT(s->value, 0) << id;
    }
    // With repeats ruled out above, six different classes also means exactly six such cards.
    EXPECT_EQ(classes.size(), 6u);
}

TEST_F(CardCatalogueFiles, TacticiansCarryTheirClassFigures) {
    struct Row {
        const char* id;
        TacticianClass cls;
        int hp, damage, movement;
        MovementType movement_type;
        int range;
        AttackType attack_type;
        int cost;
        bool ignores_armor;
    };
    using MT = MovementType;
    // Columns follow Row: hp, damage, movement and its type, range, attack type, cost, armour
    // flag. The Mago, for example, has 2 hp, 2 damage, 2 diagonal movement, range 2, an area
    // attack and cost 2. A balance change has to be made here as well as in the stored card.
    const Row rows[] = {
        {"Mago", TacticianClass::WIZARD, 2, 2, 2, MT::DIAGONAL, 2, AttackType::AREA, 2, false},
        {"Cavaleiro", TacticianClass::WARRIOR, 5, 1, 2, MT::VERTICAL_HORIZONTAL, 1, AttackType::SINGLE, 1, false},
        {"Cavalo", TacticianClass::CAVALARY, 3, 1, 1, MT::L_SHAPE, 1, AttackType::SINGLE, 1, false},
        {"Curandeira", TacticianClass::HEALER, 1, 2, 1, MT::DIAGONAL, 1, AttackType::SINGLE, 1, false},
        {"Assassino", TacticianClass::ASSASSIN, 1, 2, 3, MT::DIAGONAL, 1, AttackType::SINGLE, 2, true},
        {"Arqueiro", TacticianClass::ARCHER, 1, 2, 1, MT::VERTICAL_HORIZONTAL, 3, AttackType::SINGLE, 2, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        const auto card = std::dynamic_pointer_cast<CharacterCard>(cards.load_card(r.id));
        ASSERT_TRUE(card);
        // A reference into the card, valid because the shared pointer above lives until the end of
        // this pass.
        const CharacterData& d = card->character;
        EXPECT_EQ(d.id, r.id);
        EXPECT_EQ(d.tactician_class, r.cls);
        EXPECT_EQ(d.hp, r.hp);
        EXPECT_EQ(d.damage, r.damage);
        EXPECT_EQ(d.movement, r.movement);
        EXPECT_EQ(d.movement_type, r.movement_type);
        EXPECT_EQ(d.attack_range, r.range);
        EXPECT_EQ(d.attack_type, r.attack_type);
        EXPECT_EQ(d.attack_cost, r.cost);
        EXPECT_EQ(d.ignores_armor, r.ignores_armor);
        // The names are the class names, so the cards and the rules screen agree.
        Loc loc;
        // A new Loc is Portuguese, so this compares the Portuguese names; the same check is
        // repeated after switching to English.
        EXPECT_EQ(d.get_display_name(loc), CharacterData::class_display_name(r.cls, loc));
        loc.load_language("en");
        EXPECT_EQ(d.get_display_name(loc), CharacterData::class_display_name(r.cls, loc));
        EXPECT_FALSE(d.ability_pt.empty());
        EXPECT_FALSE(d.ability_en.empty());
        EXPECT_EQ(d.piece_texture_path, std::string("art/pieces/") + r.id + ".png");
        // The stored paths are relative; resource_path turns them into the place where the files
        // really are, so this fails when a picture is missing from the resources.
        EXPECT_TRUE(std::filesystem::is_regular_file(resource_path(d.piece_texture_path)));
        EXPECT_TRUE(std::filesystem::is_regular_file(resource_path(card->art_path)));
        // The card states its figures in both languages.
        for (int n : {r.hp, r.damage, r.range, r.cost}) {
            // Movement is not among the numbers looked for, so a text may describe it in words.
            EXPECT_TRUE(mentions(card->desc_pt, n)) << card->desc_pt;
            EXPECT_TRUE(mentions(card->desc_en, n)) << card->desc_en;
        }
    }
}

TEST_F(CardCatalogueFiles, EveryCardPictureExists) {
    for (const auto& id : CardManager::ALL_CARD_NAMES) {
        const CardPtr c = cards.load_card(id);
        ASSERT_NE(c, nullptr) << id;
        // Asks through the card's own get_art() for every id, where the tactician test looks only
        // at the files of its six cards.
        EXPECT_FALSE(c->get_art().empty()) << id;
    }
}

TEST_F(CardCatalogueFiles, StoredFormRoundTrips) {
    for (const auto& id : CardManager::ALL_CARD_NAMES) {
        SCOPED_TRACE(id);
        const CardPtr c = cards.load_card(id);
        ASSERT_NE(c, nullptr);
        const OrderedJson stored = card_definition_json(*c);
        std::string why;
        // The definition goes out as text and is parsed again, so the check covers what a file
        // would hold and not just the object in memory.
        const CardPtr again = parse_card_definition(Json::parse(stored.dump()), &why);
        ASSERT_NE(again, nullptr) << why;
        EXPECT_EQ(again->get_category(), c->get_category());
        EXPECT_EQ(again->get_target_kind(), c->get_target_kind());
        // Comparing the two written forms covers every field the writer emits, without listing the
        // fields of each kind here.
        EXPECT_EQ(card_definition_json(*again), stored);
    }
}

TEST(CardStore, ShapesThatAreRefused) {
    // Each text is well-formed JSON, so Json::parse accepts it and the refusal has to come from
    // parse_card_definition. The last one is an array where an object is needed.
    const char* bad[] = {
        R"({"kind": "ITEM", "effect": "CHEAPER_NEXT_MOVEMENT"})",                          // no id
        R"({"id": "", "kind": "ITEM", "effect": "CHEAPER_NEXT_MOVEMENT"})",                // empty id
        R"({"id": "X", "kind": "ITEM"})",                                                  // no effect
        R"({"id": "X", "kind": "ITEM", "effect": "PLACE_MINE"})",                          // another kind's effect
        R"({"id": "X", "kind": "TOOL", "effect": "BONUS_MAX_HP", "value": 1.5})",          // not whole
        R"({"id": "X", "kind": "TOOL", "effect": "BONUS_MAX_HP", "value": 1e12})",         // too large
        R"({"id": "X", "kind": "SUPPORTER", "effect": "DRAW_CARDS", "target_class": 3})",  // not a name
        R"({"id": "X", "kind": "TACTICIAN", "character": {"hp": "5"}})",
        R"({"id": "X", "kind": "TACTICIAN", "character": {"movement_type": "ZIGZAG"}})",
        R"({"id": "X", "kind": "FIELDER", "effect": "PLACE_MINE", "name_pt": 7})",
        R"([1, 2])",
    };
    for (const char* text : bad) {
        std::string why;
        EXPECT_EQ(parse_card_definition(Json::parse(text), &why), nullptr) << text;
        // A refusal must also say why, so that a bad definition can be traced to its cause.
        EXPECT_FALSE(why.empty()) << text;
    }
    // Absent numbers are 0 and an absent class is the Wizard.
    const auto s = std::dynamic_pointer_cast<SupporterCard>(
        parse_card_definition(Json::parse(R"({"id": "X", "kind": "SUPPORTER", "effect": "ADD_MANA_NOW"})")));
    // This call leaves out the reason argument, which is optional. Only id, kind and effect are
    // given, and that is enough for a supporter.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->value, 0);
    EXPECT_EQ(s->duration, 0);
    EXPECT_EQ(s->target_class, TacticianClass::WIZARD);
}
