// The constant tables: arenas, leagues, the battle pass and the skins, with their look-ups.
#include "core/loc.hpp"
#include "data/arenas.hpp"
#include "data/battle_pass.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/random.hpp"
#include "engine/storage.hpp"
#include "rules/card_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace zatra;
using ::testing::ElementsAre;

namespace {

// A default Loc is already Portuguese. Both helpers return a fresh object, so no test can leave
// its language behind for another.
Loc pt() { return Loc(); }
Loc en() {
    Loc l;
    l.load_language("en");
    return l;
}

// Tells the two halves of a deck apart by id alone; it is also passed as the predicate to count_if
// and is_partitioned below.
bool is_tactician(const std::string& id) {
    const auto& t = CardManager::CHARACTER_CARD_NAMES;
    return std::find(t.begin(), t.end(), id) != t.end();
}

// A deck of 18 with `t` tacticians (repeats allowed: only the split matters here).
std::vector<std::string> deck_with(int t) {
    // For t = 3 the tacticians are ids 0, 1 and 2, and the supporters are 3 to 16 followed by 17 %
    // 17 = 0, which makes 18 cards. With t = 18 the second loop adds nothing.
    std::vector<std::string> d;
    for (int i = 0; i < t; ++i) d.push_back(CardManager::CHARACTER_CARD_NAMES[static_cast<std::size_t>(i % 6)]);
    for (int i = t; i < 18; ++i) d.push_back(CardManager::SUPPORTER_CARD_NAMES[static_cast<std::size_t>(i % 17)]);
    return d;
}

}  // namespace

// ---------------------------------------------------------------- arenas

TEST(Arenas, TableAsGiven) {
    // One expected arena: the trophies that open it, its name in both languages, five colours as
    // 0xRRGGBB, and the rewards for reaching it.
    struct Row {
        int trophies;
        const char* pt;
        const char* en;
        std::uint32_t light, dark, frame, rim, zone;
        std::vector<Reward> rewards;
    };
    const std::vector<Row> want = {
        {0, "Taberna do Reino", "Kingdom Tavern", 0xF0ECE2, 0x2B303A, 0x22252D, 0xE0A93B, 0xF4F2EC, {}},
        {300,
         "Bosque Encantado",
         "Enchanted Grove",
         0xD9E8C4,
         0x2F4A2E,
         0x3B2A1A,
         0xB9C25A,
         0xEEF3E4,
         {Reward::gold(300), Reward::pack(5)}},
        {600,
         "Muralhas do Castelo",
         "Castle Walls",
         0xC9CCD1,
         0x4A4F57,
         0x2E3238,
         0xA8AFB8,
         0xECEDEF,
         {Reward::gems(40)}},
        {1000,
         "Covil do Dragão",
         "Dragon's Lair",
         0xE8C7A8,
         0x4A1C14,
         0x2A0F0B,
         0xD2552A,
         0xF3E2D6,
         {Reward::gold(800), Reward::pack(8)}},
        {1500, "Trono Arcano", "Arcane Throne", 0xDCCFF2, 0x3A2560, 0x1E1433, 0xB28CFF, 0xEFE9FA, {Reward::gems(80)}},
        {2200,
         "Salão dos Reis",
         "Hall of Kings",
         0xF7F3E6,
         0x1F3A6B,
         0x15213A,
         0xF7C948,
         0xFBF8EF,
         {Reward::gems(150), Reward::pack(10)}},
    };
    // The sizes must agree before the loop, which uses one index for both tables. The order
    // therefore matters too: arenas are listed by rising trophies.
    ASSERT_EQ(Arenas::LIST().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const ArenaInfo& a = Arenas::LIST()[i];
        EXPECT_EQ(a.trophies, want[i].trophies);
        EXPECT_EQ(a.name_pt, want[i].pt);
        EXPECT_EQ(a.name_en, want[i].en);
        EXPECT_EQ(a.light.rgb, want[i].light);
        EXPECT_EQ(a.dark.rgb, want[i].dark);
        EXPECT_EQ(a.frame.rgb, want[i].frame);
        EXPECT_EQ(a.rim.rgb, want[i].rim);
        EXPECT_EQ(a.zone.rgb, want[i].zone);
        EXPECT_EQ(a.rewards, want[i].rewards) << i;
    }
    EXPECT_EQ(Arenas::LIST()[0].particles.alpha, 0.0f);  // no particles in the tavern
    EXPECT_EQ(Arenas::LIST()[1].particles, (TableColor{0xE8F57A, 1.0f}));
    EXPECT_EQ(Arenas::LIST()[5].particles, (TableColor{0xFFD966, 1.0f}));
}

TEST(Arenas, LookUps) {
    struct Row {
        long long trophies;
        int index;
        int next;
    };
    // Thresholds are inclusive: 299 is still arena 0 and 300 is arena 1. Negative trophies count
    // as the first arena, and -1 as next means there is no further arena to reach.
    for (const Row r : {Row{-50, 0, 300}, Row{0, 0, 300}, Row{299, 0, 300}, Row{300, 1, 600}, Row{999, 2, 1000},
                        Row{2199, 4, 2200}, Row{2200, 5, -1}, Row{5000, 5, -1}}) {
        EXPECT_EQ(Arenas::index_for(r.trophies), r.index) << r.trophies;
        EXPECT_EQ(Arenas::next_threshold(r.trophies), r.next) << r.trophies;
    }
    // An index outside the table is clamped to the nearest end: -3 gives the first arena and 99
    // the last.
    EXPECT_EQ(Arenas::get_arena(-3).trophies, 0);
    EXPECT_EQ(Arenas::get_arena(99).trophies, 2200);
    EXPECT_EQ(Arenas::display_name(3, pt()), "Covil do Dragão");
    EXPECT_EQ(Arenas::display_name(3, en()), "Dragon's Lair");
    EXPECT_EQ(Arenas::display_name(42, en()), "Hall of Kings");
}

// ---------------------------------------------------------------- ranks

TEST(Ranks, TableAsGiven) {
    struct Row {
        const char* pt;
        const char* en;
        std::uint32_t color;
        int deck;
        std::vector<Reward> rewards;
    };
    // The deck column grows from 12 to 18 cards over the first four leagues and then stays at 18,
    // the full deck.
    const std::vector<Row> want = {
        {"Madeira", "Wood", 0x6E4B2A, 12, {}},
        {"Bronze", "Bronze", 0xC7793A, 14, {Reward::gold(200)}},
        {"Prata", "Silver", 0xB9C3CC, 16, {Reward::gold(400), Reward::pack(3)}},
        {"Ouro", "Gold", 0xF2C230, 18, {Reward::gems(30)}},
        {"Platina", "Platinum", 0x5FD0C5, 18, {Reward::gold(800), Reward::pack(5)}},
        {"Diamante", "Diamond", 0x6FB6FF, 18, {Reward::gems(60)}},
        {"Mestre", "Master", 0xB46BFF, 18, {Reward::gems(100), Reward::pack(8)}},
        {"Grão-Mestre", "Grand Master", 0xFF5A6E, 18, {Reward::gems(150)}},
        {"Zatra Legendary League", "Zatra Legendary League", 0xFFE27A, 18, {Reward::gems(300), Reward::pack(10)}},
    };
    ASSERT_EQ(Ranks::LIST().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const RankInfo& r = Ranks::LIST()[i];
        EXPECT_EQ(r.name_pt, want[i].pt);
        EXPECT_EQ(r.name_en, want[i].en);
        EXPECT_EQ(r.color.rgb, want[i].color);
        EXPECT_EQ(r.deck, want[i].deck);
        EXPECT_EQ(r.rewards, want[i].rewards) << i;
        // Leagues are 300 points apart, so a league's start follows from its index alone: index 2
        // starts at 600.
        EXPECT_EQ(Ranks::rank_start(static_cast<int>(i)), 300 * static_cast<int>(i));
    }
}

TEST(Ranks, PointsToLeagueDivisionAndName) {
    // Division runs from 3, the lowest, up to 1, and is 0 in the last league, which has none.
    // Progress is counted within the division.
    struct Row {
        long long points;
        int rank, division;
        long long progress;
        const char* name_en;
        int deck;
    };
    for (const Row r :
         {Row{0, 0, 3, 0, "Wood III", 12}, Row{99, 0, 3, 99, "Wood III", 12}, Row{100, 0, 2, 0, "Wood II", 12},
          Row{299, 0, 1, 99, "Wood I", 12}, Row{300, 1, 3, 0, "Bronze III", 14}, Row{650, 2, 3, 50, "Silver III", 16},
          Row{900, 3, 3, 0, "Gold III", 18}, Row{2399, 7, 1, 99, "Grand Master I", 18},
          Row{2400, 8, 0, 0, "Zatra Legendary League", 18}, Row{2530, 8, 0, 130, "Zatra Legendary League", 18},
          Row{9000, 8, 0, 6600, "Zatra Legendary League", 18}}) {
        // For 650 points: 650 / 300 gives league 2, the 50 points left over are in its first
        // hundred, so division III with progress 50. From 2400 on there are no divisions and
        // progress is everything above that start: 9000 - 2400 = 6600.
        EXPECT_EQ(Ranks::rank_for(r.points), r.rank) << r.points;
        EXPECT_EQ(Ranks::division_for(r.points), r.division) << r.points;
        EXPECT_EQ(Ranks::progress_in_division(r.points), r.progress) << r.points;
        EXPECT_EQ(Ranks::full_name(r.points, en()), r.name_en) << r.points;
        EXPECT_EQ(Ranks::deck_size(r.points), r.deck) << r.points;
    }
    // 1250 lies 50 points past the start of league 4 at 1200, hence division III.
    EXPECT_EQ(Ranks::full_name(1250, pt()), "Platina III");
    EXPECT_EQ(Ranks::display_name(7, pt()), "Grão-Mestre");
    // League indexes are clamped at both ends, like arena indexes.
    EXPECT_EQ(Ranks::display_name(-1, en()), "Wood");
    EXPECT_EQ(Ranks::display_name(12, en()), "Zatra Legendary League");
}

TEST(Ranks, PointsAfterAMatch) {
    // A win adds 30. A loss takes 20 but never drops below the start of the current league: 310
    // becomes 300, not 290, while 330 becomes 310. In the first league a loss costs nothing, so
    // 250 stays 250.
    struct Row {
        long long before;
        bool won;
        long long after;
    };
    for (const Row r : {Row{0, false, 0}, Row{250, false, 250}, Row{310, false, 300}, Row{300, false, 300},
                        Row{330, false, 310}, Row{2400, false, 2400}, Row{2430, false, 2410}, Row{2390, true, 2420},
                        Row{0, true, 30}, Row{9000, true, 9030}}) {
        EXPECT_EQ(Ranks::points_after(r.before, r.won), r.after) << r.before << (r.won ? " won" : " lost");
    }
}

TEST(Ranks, ReducedDeckKeepsTheTacticianShare) {
    // The kept number is the deck's share scaled to the new size and rounded: 6 of 18 cut to 14 is
    // 4.67, so 5, and 5 cut to 16 is 4.44, so 4. The first row differs: 3 cut to 12 would scale to
    // 2, but all 3 are kept.
    struct Row {
        int tacticians;
        int size;
        int kept_tacticians;
    };
    for (const Row r : {Row{3, 12, 3}, Row{9, 12, 6}, Row{18, 12, 12}, Row{6, 12, 4}, Row{6, 14, 5}, Row{5, 16, 4},
                        Row{16, 12, 11}, Row{0, 12, 0}}) {
        // A new generator with the same seed for each row keeps the rows independent of their
        // order.
        Rng rng(42);
        const auto deck = deck_with(r.tacticians);
        const auto out = Ranks::reduced_deck(deck, r.size, &rng);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(r.size)) << r.tacticians;
        EXPECT_EQ(std::count_if(out.begin(), out.end(), is_tactician), r.kept_tacticians) << r.tacticians;
        // Tacticians first, then the others.
        EXPECT_TRUE(std::is_partitioned(out.begin(), out.end(), is_tactician));
        // Every card comes from the deck, never more often than it is there.
        std::map<std::string, int> left;
        // Counts the copies of each id in the full deck; the next loop uses them up. An id that
        // was never in the deck starts at 0 through operator[] and falls to -1, so it fails like
        // one copy too many.
        for (const auto& id : deck) ++left[id];
        for (const auto& id : out) EXPECT_GE(--left[id], 0) << id;
    }
}

TEST(Ranks, ReducedDeckIsFixedByTheGenerator) {
    const auto deck = CardManager::DEFAULT_DECK_NAMES;
    // Two generators with equal seeds must give the same cut, so any side that knows the seed can
    // work out the same deck for itself.
    Rng a(7), b(7);
    EXPECT_EQ(Ranks::reduced_deck(deck, 12, &a), Ranks::reduced_deck(deck, 12, &b));
    // The same generator serves both players, player 1 first: the second cut differs.
    Rng c(7);
    // Each cut moves the generator on, so the order of the calls is part of the result: cutting
    // the second player first would give both players other decks.
    const auto first = Ranks::reduced_deck(deck, 12, &c);
    const auto second = Ranks::reduced_deck(deck, 12, &c);
    EXPECT_NE(first, second);
    EXPECT_EQ(Ranks::reduced_deck(deck, 12).size(), 12u);  // no generator: a fresh one
}

TEST(Ranks, ASmallDeckComesBackUnchanged) {
    std::vector<std::string> deck(CardManager::DEFAULT_DECK_NAMES.begin(),
                                  CardManager::DEFAULT_DECK_NAMES.begin() + 12);
    Rng rng(1);
    // A deck already at the target size is returned in its own order, not regrouped with the
    // tacticians first.
    EXPECT_EQ(Ranks::reduced_deck(deck, 12, &rng), deck);
    // The state must match an unused generator with the same seed; a draw here would shift
    // everything taken from this generator afterwards.
    EXPECT_EQ(rng.state(), Rng(1).state());  // nothing drawn
    // Now 11 cards, one below the target: a short deck is returned as it is and not filled up.
    deck.pop_back();
    EXPECT_EQ(Ranks::reduced_deck(deck, 12, &rng), deck);
}

// ---------------------------------------------------------------- battle pass

TEST(BattlePass, Constants) {
    EXPECT_EQ(BattlePass::SEASON, 1);
    EXPECT_EQ(BattlePass::season_name(pt()), "Temporada 1 — Despertar dos Reis");
    EXPECT_EQ(BattlePass::season_name(en()), "Season 1 — Rise of the Kings");
    // 30 tiers of 100 XP make 3000 XP for the whole pass. At 60 XP a win that is 50 wins, before
    // any bonus for the first win of a day.
    EXPECT_EQ(BattlePass::TIERS, 30);
    EXPECT_EQ(BattlePass::XP_PER_TIER, 100);
    EXPECT_EQ(BattlePass::XP_WIN, 60);
    EXPECT_EQ(BattlePass::XP_LOSS, 25);
    EXPECT_EQ(BattlePass::XP_FIRST_WIN_OF_DAY, 50);
    EXPECT_EQ(BattlePass::PREMIUM_COST_GEMS, 200);
}

TEST(BattlePass, TierRewards) {
    struct Row {
        int tier;
        Reward free, premium;
    };
    // In these rows free gold is 40 + 5 * tier (tier 29: 185) and premium gold is 100 + 10 * tier
    // (tier 29: 390). Multiples of five give gems before any other rule, so tier 15 is gems on the
    // free side although tiers 3 and 6 give packs. The premium side has a skin at tiers 10, 20 and
    // 30.
    for (const Row& r :
         {Row{1, Reward::gold(45), Reward::gold(110)}, Row{2, Reward::gold(50), Reward::pack(5)},
          Row{3, Reward::pack(3), Reward::gold(130)}, Row{5, Reward::gems(10), Reward::gems(30)},
          Row{6, Reward::pack(3), Reward::pack(5)}, Row{10, Reward::gems(10), Reward::skin("background", "arcane")},
          Row{15, Reward::gems(10), Reward::gems(30)}, Row{20, Reward::gems(10), Reward::skin("piece", "frost")},
          Row{29, Reward::gold(185), Reward::gold(390)}, Row{30, Reward::gems(10), Reward::skin("card", "diamond")}}) {
        EXPECT_EQ(BattlePass::free_reward(r.tier), r.free) << r.tier;
        EXPECT_EQ(BattlePass::premium_reward(r.tier), r.premium) << r.tier;
    }
    // Tiers count from 1 to 30; a number on either side of that range gives an empty reward
    // instead of failing.
    EXPECT_TRUE(BattlePass::free_reward(0).empty());
    EXPECT_TRUE(BattlePass::premium_reward(31).empty());
}

TEST(BattlePass, RewardCaptions) {
    EXPECT_EQ(BattlePass::reward_text(Reward::gold(300), pt()), "300 OURO");
    EXPECT_EQ(BattlePass::reward_text(Reward::gold(300), en()), "300 GOLD");
    EXPECT_EQ(BattlePass::reward_text(Reward::gems(10), pt()), "10 GEMAS");
    EXPECT_EQ(BattlePass::reward_text(Reward::gems(10), en()), "10 GEMS");
    EXPECT_EQ(BattlePass::reward_text(Reward::pack(5), pt()), "PACOTE x5");
    EXPECT_EQ(BattlePass::reward_text(Reward::pack(5), en()), "PACK x5");
    // A skin's caption is its name, looked up by type and id, with no amount.
    EXPECT_EQ(BattlePass::reward_text(Reward::skin("piece", "frost"), pt()), "Gelo Eterno");
    EXPECT_EQ(BattlePass::reward_text(Reward::skin("card", "diamond"), en()), "Diamond");
    // A type with no caption of its own shows "?", and so does a default Reward, whose type is not
    // set.
    Reward odd;
    odd.type = "hat";
    EXPECT_EQ(BattlePass::reward_text(odd, pt()), "?");
    EXPECT_EQ(BattlePass::reward_text(Reward{}, en()), "?");
}

TEST(RewardRecord, KeyedFormCarriesOnlyItsTypesKeys) {
    // The text is compared as a whole, so the order of the keys is fixed too, with type first.
    // Gold and gems use "amount" where a pack uses "cards".
    EXPECT_EQ(Reward::gold(5).to_json().dump(), R"({"type":"gold","amount":5})");
    EXPECT_EQ(Reward::gems(2).to_json().dump(), R"({"type":"gems","amount":2})");
    EXPECT_EQ(Reward::pack(3).to_json().dump(), R"({"type":"pack","cards":3})");
    Reward granted = Reward::pack(2);
    // The pulled ids are written once there are some, as the pack above without them shows, and
    // repeated cards stay repeated.
    granted.pulled = {"Mina", "Mina"};
    EXPECT_EQ(granted.to_json().dump(), R"({"type":"pack","cards":2,"pulled":["Mina","Mina"]})");
    EXPECT_EQ(Reward::skin("card", "ruby").to_json().dump(), R"({"type":"skin","skin_type":"card","id":"ruby"})");
    EXPECT_EQ(Reward{}.to_json().dump(), "{}");
}

// ---------------------------------------------------------------- skins

TEST(Skins, TablesAsGiven) {
    struct Row {
        const char* type;
        const char* id;
        const char* pt;
        const char* en;
        int rarity;
        const char* currency;
        int price;
    };
    const std::vector<Row> want = {
        {"background", "default", "Mesa Clássica", "Classic Table", Skins::COMMON, "free", 0},
        {"background", "forest", "Floresta Encantada", "Enchanted Forest", Skins::COMMON, "gold", 150},
        {"background", "night", "Noite Estrelada", "Starry Night", Skins::RARE, "gems", 60},
        {"background", "dragon", "Fogo do Dragão", "Dragon Fire", Skins::EPIC, "gems", 120},
        {"background", "arcane", "Tempestade Arcana", "Arcane Storm", Skins::LEGENDARY, "pass", 0},
        {"piece", "classic", "Clássica", "Classic", Skins::COMMON, "free", 0},
        {"piece", "jade", "Jade", "Jade", Skins::RARE, "gold", 500},
        {"piece", "obsidian", "Obsidiana", "Obsidian", Skins::EPIC, "gems", 80},
        {"piece", "gold", "Ouro Real", "Royal Gold", Skins::LEGENDARY, "gems", 150},
        {"piece", "frost", "Gelo Eterno", "Eternal Frost", Skins::LEGENDARY, "pass", 0},
        {"card", "classic", "Clássica", "Classic", Skins::COMMON, "free", 0},
        {"card", "ruby", "Rubi", "Ruby", Skins::RARE, "gold", 400},
        {"card", "emerald", "Esmeralda", "Emerald", Skins::EPIC, "gems", 60},
        {"card", "shadow", "Sombra", "Shadow", Skins::EPIC, "gems", 100},
        {"card", "diamond", "Diamante", "Diamond", Skins::LEGENDARY, "pass", 0},
    };
    // Equal totals, together with every wanted row being found below, leave no room for an extra
    // skin in the tables.
    std::size_t n = 0;
    for (const char* type : Skins::TYPES) n += Skins::list(type).size();
    EXPECT_EQ(n, want.size());
    for (const Row& r : want) {
        const SkinInfo s = Skins::info(r.type, r.id);
        // Stops at a missing skin, whose empty record would otherwise fail every comparison below
        // and hide the cause.
        ASSERT_FALSE(s.empty()) << r.type << " " << r.id;
        EXPECT_EQ(s.name_pt, r.pt);
        EXPECT_EQ(s.name_en, r.en);
        EXPECT_EQ(s.rarity, r.rarity) << r.id;
        EXPECT_EQ(s.currency, r.currency) << r.id;
        EXPECT_EQ(s.price, r.price) << r.id;
    }
    EXPECT_THAT(std::vector<std::string>(Skins::TYPES.begin(), Skins::TYPES.end()),
                ElementsAre("background", "piece", "card"));
    // Backgrounds start from "default" while pieces and cards start from "classic", so the default
    // id has to be asked for by type.
    EXPECT_EQ(Skins::default_for("background"), "default");
    EXPECT_EQ(Skins::default_for("piece"), "classic");
    EXPECT_EQ(Skins::default_for("card"), "classic");
}

TEST(Skins, PieceAndCardLooks) {
    // owner_tint is set for "classic" alone, whose tint is plain white; the other pieces bring a
    // fixed colour of their own.
    struct Piece {
        const char* id;
        bool owner_tint;
        std::uint32_t tint;
        float shine;
        TableColor glow;
    };
    for (const Piece& w : {Piece{"classic", true, 0xFFFFFF, 0.0f, {0xFFFFFF, 0.0f}},
                           Piece{"jade", false, 0x5FD49A, 0.25f, {0xFFFFFF, 0.0f}},
                           Piece{"obsidian", false, 0x4A4458, 0.15f, {0xB26BFF, 0.9f}},
                           Piece{"gold", false, 0xF2C14E, 0.85f, {0xFFFFFF, 0.0f}},
                           Piece{"frost", false, 0xA8E6FF, 0.6f, {0xE6FAFF, 0.8f}}}) {
        const SkinInfo s = Skins::info("piece", w.id);
        EXPECT_EQ(s.owner_tint, w.owner_tint) << w.id;
        EXPECT_EQ(s.tint.rgb, w.tint) << w.id;
        EXPECT_FLOAT_EQ(s.shine, w.shine) << w.id;
        EXPECT_FLOAT_EQ(s.glow.alpha, w.glow.alpha) << w.id;
        // With alpha 0 the glow is not visible, so its colour is left unchecked and the white in
        // those rows is just a filler.
        if (w.glow.alpha > 0) {
            EXPECT_EQ(s.glow.rgb, w.glow.rgb) << w.id;
        }
    }
    struct Card {
        const char* id;
        std::uint32_t frame, light;
    };
    for (const Card& c :
         {Card{"classic", 0xE0A93B, 0xF7DD8E}, Card{"ruby", 0xD2384E, 0xFF9AA8}, Card{"emerald", 0x2FB36B, 0x9CF2C0},
          Card{"shadow", 0x8C7BB8, 0xD9CCFF}, Card{"diamond", 0x6FD8F2, 0xF0FDFF}}) {
        EXPECT_EQ(Skins::card_frame(c.id).rgb, c.frame) << c.id;
        EXPECT_EQ(Skins::card_frame_light(c.id).rgb, c.light) << c.id;
    }
    EXPECT_EQ(Skins::card_frame("jade"), Skins::FALLBACK_FRAME);  // a piece id, not a card skin
    EXPECT_EQ(Skins::card_frame_light("nope"), Skins::FALLBACK_FRAME_LIGHT);
}

// The same id can exist under several types, as "classic" does for pieces and cards, so an id
// alone does not identify a skin.
TEST(Skins, LookUpsTakeTypeAndId) {
    EXPECT_TRUE(Skins::info("piece", "ruby").empty());
    EXPECT_FALSE(Skins::info("card", "ruby").empty());
    EXPECT_TRUE(Skins::info("hat", "classic").empty());
    EXPECT_TRUE(Skins::list("hat").empty());
    // An unknown id is shown as it stands, and type_name does the same with an unknown type.
    // Rarities differ: an unknown one has an empty name and the colour white.
    EXPECT_EQ(Skins::display_name("card", "nope", pt()), "nope");
    EXPECT_EQ(Skins::display_name("piece", "gold", pt()), "Ouro Real");
    EXPECT_EQ(Skins::display_name("piece", "gold", en()), "Royal Gold");
    EXPECT_EQ(Skins::type_name("background", pt()), "FUNDOS");
    EXPECT_EQ(Skins::type_name("piece", en()), "PIECES");
    EXPECT_EQ(Skins::type_name("card", pt()), "CARTAS");
    EXPECT_EQ(Skins::type_name("hat", en()), "hat");
    EXPECT_EQ(Skins::rarity_name(Skins::EPIC, pt()), "ÉPICA");
    EXPECT_EQ(Skins::rarity_name(Skins::LEGENDARY, en()), "LEGENDARY");
    EXPECT_EQ(Skins::rarity_name(4, en()), "");
    EXPECT_EQ(Skins::rarity_color(Skins::COMMON).rgb, 0xA7BEC4u);
    EXPECT_EQ(Skins::rarity_color(Skins::RARE).rgb, 0x4FA3FFu);
    EXPECT_EQ(Skins::rarity_color(Skins::EPIC).rgb, 0xB26BFFu);
    EXPECT_EQ(Skins::rarity_color(Skins::LEGENDARY).rgb, 0xF7C948u);
    EXPECT_EQ(Skins::rarity_color(-1).rgb, 0xFFFFFFu);
}

TEST(Skins, AssetPaths) {
    EXPECT_EQ(Skins::background_path("night"), "art/backgrounds/bg_night.jpg");
    // The second argument asks for the small preview, which is a separate file with "_thumb"
    // before the extension.
    EXPECT_EQ(Skins::background_path("night", true), "art/backgrounds/bg_night_thumb.jpg");
    EXPECT_EQ(Skins::card_back_path("no_such_skin"), "art/ui/card_back.png");
    // An id that is no card skin, even one shaped like a path, gives the shared back picture.
    EXPECT_EQ(Skins::card_back_path("../../etc/passwd"), "art/ui/card_back.png");
    // A card skin with its own back picture uses it.
    for (const auto& s : Skins::CARDS()) {
        const std::string own = "art/card_backs/back_" + s.id + ".png";
        // The expected path depends on what is on disk, so adding or removing a skin's own back
        // picture needs no change here.
        const bool exists = std::filesystem::exists(resource_path(own));
        EXPECT_EQ(Skins::card_back_path(s.id), exists ? own : "art/ui/card_back.png") << s.id;
    }
}
