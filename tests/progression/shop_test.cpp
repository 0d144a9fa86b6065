// The shop: packs, gem trades, the daily offers and gift, skins bought and equipped, and
// grant_reward. A refused purchase changes nothing and saves nothing.
#include "player_profile_test_util.hpp"
#include "progression/profile_setup.hpp"

#include "rules/card_manager.hpp"

#include <gmock/gmock.h>

#include <functional>
#include <set>

using namespace zatra;
using namespace zatra::test;
using ::testing::ElementsAre;

namespace {

// Decides which price an offer must carry: the daily offers test expects 80 gold for ids in this
// list and 50 for others.
bool is_tactician(const std::string& id) {
    const auto& t = CardManager::CHARACTER_CARD_NAMES;
    return std::find(t.begin(), t.end(), id) != t.end();
}

// Adds up copies, not distinct ids, so drawing a card already owned still raises the total by one.
int card_total(const PlayerProfile& p) {
    int n = 0;
    for (const auto& [id, c] : p.collection()) n += c;
    return n;
}

// One row of the table. The prepare step runs before the baseline is taken, so it may change and
// save the profile freely. The act step folds its result into text, which lets calls that return
// cards, a gift or a message share one comparison.
struct Refusal {
    const char* name;
    std::function<void(PlayerProfile&)> prepare;
    std::function<std::string(PlayerProfile&)> act;  // the message, or "empty" for an empty result
    const char* expected;
};

// Cases print by name.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

}  // namespace

class ShopRefusal : public ProfileTest, public ::testing::WithParamInterface<Refusal> {};

// The three checks after the call catch different slips: the snapshot a change in memory, the file
// a change on disk, and the counter a profile_changed signal sent for nothing.
TEST_P(ShopRefusal, ChangesNothing) {
    GetParam().prepare(p());
    // Prepare often edits the data directly, so it is written out first; the file read below then
    // holds the prepared state and not an older one.
    ASSERT_TRUE(p().save_profile());
    const std::string before = snapshot();
    const std::string file = h.read_save();
    // A baseline instead of zero, because prepare may already have raised the signal, as the row
    // that buys an offer twice does.
    const int saves = changes;
    EXPECT_EQ(GetParam().act(p()), GetParam().expected);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(h.read_save(), file);
    EXPECT_EQ(changes, saves);
}

// Several amounts sit one below a price to pin the limit: 29 gems for the big pack of 30, 99 gold
// for the small pack of 100, 149 gold for the forest background of 150. The last lambda makes each
// row's name part of its test name, so names must be unique and use only characters GoogleTest
// accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShopRefusal,
    ::testing::Values(
        Refusal{"BigPackWithoutGems", [](PlayerProfile& p) { ProfileSetup(p).data().gems = 29; },
                [](PlayerProfile& p) { return p.buy_pack("big").empty() ? std::string("empty") : "cards"; }, "empty"},
        Refusal{"SmallPackWithoutGold", [](PlayerProfile& p) { ProfileSetup(p).data().gold = 99; },
                [](PlayerProfile& p) { return p.buy_pack().empty() ? std::string("empty") : "cards"; }, "empty"},
        Refusal{"UnknownPack", [](PlayerProfile&) {},
                [](PlayerProfile& p) { return p.buy_pack("huge").empty() ? std::string("empty") : "cards"; }, "empty"},
        Refusal{"TradeOutsideTheTable", [](PlayerProfile&) {}, [](PlayerProfile& p) { return p.exchange_gems(3); },
                "?"},
        Refusal{"NegativeTrade", [](PlayerProfile&) {}, [](PlayerProfile& p) { return p.exchange_gems(-1); }, "?"},
        Refusal{"TradeWithoutGems", [](PlayerProfile& p) { ProfileSetup(p).data().gems = 119; },
                [](PlayerProfile& p) { return p.exchange_gems(2); }, "Gemas insuficientes."},
        Refusal{"OfferSlotOutside", [](PlayerProfile& p) { p.daily_offers(); },
                [](PlayerProfile& p) { return p.buy_daily_offer(3); }, "?"},
        Refusal{"OfferWithoutGold",
                [](PlayerProfile& p) {
                    p.daily_offers();
                    // Below both offer prices, 50 and 80, so slot 0 is refused whichever card the
                    // date puts there.
                    ProfileSetup(p).data().gold = 49;
                },
                [](PlayerProfile& p) { return p.buy_daily_offer(0); }, "Ouro insuficiente."},
        Refusal{"OfferBoughtAlready",
                [](PlayerProfile& p) {
                    p.daily_offers();
                    // The starting 300 gold covers either price, so this purchase goes through and
                    // the second one meets the bought check instead of the gold check.
                    p.buy_daily_offer(1);
                },
                [](PlayerProfile& p) { return p.buy_daily_offer(1); }, "Já compraste esta oferta hoje."},
        Refusal{"GiftTakenToday", [](PlayerProfile& p) { p.claim_daily_gift(); },
                [](PlayerProfile& p) { return p.claim_daily_gift().empty() ? std::string("empty") : "gift"; }, "empty"},
        Refusal{"UnknownSkin", [](PlayerProfile&) {}, [](PlayerProfile& p) { return p.buy_skin("piece", "ruby"); },
                "?"},
        Refusal{"UnknownSkinType", [](PlayerProfile&) {}, [](PlayerProfile& p) { return p.buy_skin("hat", "classic"); },
                "?"},
        Refusal{"SkinOwned", [](PlayerProfile&) {}, [](PlayerProfile& p) { return p.buy_skin("card", "classic"); },
                "Já tens esta skin."},
        Refusal{"PassSkinEvenWithGems", [](PlayerProfile& p) { ProfileSetup(p).data().gems = 5000; },
                [](PlayerProfile& p) { return p.buy_skin("background", "arcane"); }, "Exclusiva do Passe de Batalha."},
        Refusal{"SkinWithoutGems", [](PlayerProfile& p) { ProfileSetup(p).data().gems = 59; },
                [](PlayerProfile& p) { return p.buy_skin("card", "emerald"); }, "Gemas insuficientes."},
        Refusal{"SkinWithoutGold", [](PlayerProfile& p) { ProfileSetup(p).data().gold = 149; },
                [](PlayerProfile& p) { return p.buy_skin("background", "forest"); }, "Ouro insuficiente."},
        Refusal{"EquipNotOwned", [](PlayerProfile&) {},
                [](PlayerProfile& p) {
                    // No message is read from these calls, so the row reports the piece skin worn
                    // afterwards, which must still be the starting one.
                    p.equip_skin("piece", "jade");
                    p.equip_skin("piece", "nope");
                    return p.equipped("piece");
                },
                "classic"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST_F(ProfileTest, RefusalsSpeakTheCurrentLanguage) {
    // Switched after the profile was built, so the texts must be looked up when a call is refused
    // and not kept from construction.
    h.services().loc.load_language("en");
    ProfileSetup(p()).data().gems = 0;
    ProfileSetup(p()).data().gold = 0;
    EXPECT_EQ(p().exchange_gems(0), "Not enough gems.");
    EXPECT_EQ(p().buy_skin("background", "forest"), "Not enough gold.");
    EXPECT_EQ(p().buy_skin("background", "default"), "You already own this skin.");
    EXPECT_EQ(p().buy_skin("piece", "frost"), "Battle Pass exclusive.");
    EXPECT_EQ(p().currency_name("gems"), "GEMS");
    // A currency id that is neither gems nor gold still gets gold's name.
    EXPECT_EQ(p().currency_name("free"), "GOLD");
}

TEST_F(ProfileTest, CurrenciesOtherThanGemsAreGold) {
    // Different amounts, so a mix-up of the two balances would show.
    ProfileSetup(p()).data().gold = 10;
    ProfileSetup(p()).data().gems = 20;
    EXPECT_EQ(p().balance("gems"), 20);
    EXPECT_EQ(p().balance("gold"), 10);
    EXPECT_EQ(p().balance("free"), 10);
    // Having exactly the price is enough: 20 of 20 passes, while 11 against 10 fails.
    EXPECT_TRUE(p().can_afford("gems", 20));
    EXPECT_FALSE(p().can_afford("gold", 11));
    EXPECT_EQ(p().currency_name("gold"), "OURO");
}

TEST_F(ProfileTest, PacksPayAndDrawTheirCards) {
    const int before = card_total(p());
    const auto small = p().buy_pack();
    EXPECT_EQ(small.size(), 3u);
    // 300 - 100 for the small pack; the big one below takes 30 of the 100 gems and leaves the gold
    // alone.
    EXPECT_EQ(p().gold(), 200);
    const auto big = p().buy_pack("big");
    EXPECT_EQ(big.size(), 8u);
    EXPECT_EQ(p().gems(), 70);
    // 3 + 8 cards, measured as a difference so the size of the starting collection doesn't matter.
    EXPECT_EQ(card_total(p()), before + 11);
    EXPECT_EQ(changes, 2);
    // Comes last because load() rebuilds the profile from its file and sets the signal counter
    // back to zero.
    EXPECT_EQ(card_total(load()), before + 11);
}

TEST_F(ProfileTest, GemTradesFollowTheirTable) {
    // Exactly what the three trades cost together, so the last one also shows that spending down
    // to zero is allowed.
    ProfileSetup(p()).data().gems = 190;
    EXPECT_EQ(p().exchange_gems(0), "");
    EXPECT_EQ(p().exchange_gems(1), "");
    EXPECT_EQ(p().exchange_gems(2), "");
    EXPECT_EQ(p().gems(), 0);
    EXPECT_EQ(p().gold(), 300 + 250 + 700 + 1800);
    EXPECT_EQ(changes, 3);
}

// ---------------------------------------------------------------- daily offers and gift

TEST_F(ProfileTest, DailyOffersDependOnlyOnTheDate) {
    const auto first = p().daily_offers();
    // Stops the test here on a wrong size, since the slots are indexed below.
    ASSERT_EQ(first.size(), 3u);
    std::set<std::string> cards;
    for (const auto& o : first) {
        cards.insert(o.card);
        EXPECT_EQ(o.price, is_tactician(o.card) ? 80 : 50) << o.card;
        EXPECT_EQ(o.currency, "gold");
        EXPECT_FALSE(o.bought);
    }
    EXPECT_EQ(cards.size(), 3u);

    // Another player on the same day sees the same cards.
    ProfileHarness other(test_dir(".other"));
    // The tag gives this profile a folder of its own, so neither profile can overwrite the other's
    // save; wiping also removes leftovers of an earlier run.
    other.wipe();
    PlayerProfile& o = other.load();
    // Both harnesses seed their generator with 7, so without a different seed equal cards would
    // not prove that the profile's own generator stays out of the draw.
    o.rng().seed(999);
    const auto theirs = o.daily_offers();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(theirs[static_cast<std::size_t>(i)].card, first[static_cast<std::size_t>(i)].card);
    EXPECT_EQ(p().daily_offers()[2].card, first[2].card);
}

TEST_F(ProfileTest, DailyOffersAreAlwaysThreeDifferentCardsAndChangeWithTheDay) {
    std::set<std::string> seen_first_slot;
    for (int day = 1; day <= 28; ++day) {
        // The profile's clock reads this field on each call, so changing it moves the day without
        // a reload.
        h.now = at(2026, 2, day);
        const auto offers = p().daily_offers();
        ASSERT_EQ(offers.size(), 3u);
        std::set<std::string> cards;
        for (const auto& o : offers) cards.insert(o.card);
        EXPECT_EQ(cards.size(), 3u) << day;
        seen_first_slot.insert(offers[0].card);
    }
    // A loose bound: cards may repeat in the first slot over the 28 days, but at least six
    // different ones must appear.
    EXPECT_GT(seen_first_slot.size(), 5u);
}

TEST_F(ProfileTest, TheDailySeedIsAFixedHashOfTheDate) {
    // FNV-1a, 32 bits: known values pin the function so offers never change across builds.
    EXPECT_EQ(PlayerProfile::daily_hash(""), 2166136261u);
    EXPECT_EQ(PlayerProfile::daily_hash("a"), 0xE40C292Cu);
    EXPECT_EQ(PlayerProfile::daily_hash("foobar"), 0xBF9CF968u);
    h.now = at(2026, 3, 14);
    const auto offers = p().daily_offers();
    // Repeats the draw independently: the seed text is the day key with a fixed suffix.
    Rng r(PlayerProfile::daily_hash("2026-03-14zatra"));
    // A copy, because drawn cards are erased from it.
    auto pool = CardManager::ALL_CARD_NAMES;
    for (const auto& o : offers) {
        const auto i = static_cast<std::size_t>(r.randi_range(0, static_cast<std::int64_t>(pool.size()) - 1));
        EXPECT_EQ(o.card, pool[i]);
        // Draws are without replacement, and erasing keeps the order of the rest. Swapping in the
        // last card instead would make the next index point at a different card.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

TEST_F(ProfileTest, BuyingAnOfferAddsTheCardOncePerDay) {
    const auto offers = p().daily_offers();
    const std::string card = offers[0].card;
    EXPECT_EQ(p().buy_daily_offer(0), "");
    // One copy was there from the start, and the purchase adds the second.
    EXPECT_EQ(p().owned_count(card), 2);
    // The price comes from the offer because it depends on the card: 250 gold remain after a 50
    // offer, 220 after an 80 one.
    EXPECT_EQ(p().gold(), 300 - offers[0].price);
    EXPECT_THAT(p().daily_bought(), ElementsAre(0));
    EXPECT_TRUE(p().daily_offers()[0].bought);
    EXPECT_FALSE(p().daily_offers()[1].bought);
    EXPECT_EQ(changes, 1);
    // The bought slots must survive a restart, or reloading would allow a second purchase on the
    // same day.
    EXPECT_EQ(load().daily_bought(), std::vector<int>{0});

    // At local midnight the offers change and nothing is bought.
    h.now = at(2026, 3, 15, 0, 0, 0);
    const auto next = p().daily_offers();
    EXPECT_EQ(p().daily_day(), "2026-03-15");
    EXPECT_TRUE(p().daily_bought().empty());
    for (const auto& o : next) EXPECT_FALSE(o.bought);
}

TEST_F(ProfileTest, TheDailyGiftAlternatesAndIsClaimedOncePerDay) {
    h.now = at(2026, 5, 14);
    EXPECT_EQ(p().daily_gift(), Reward::gems(3));
    // Nothing was claimed on the 14th, yet the gift still changes, so it follows the date and not
    // the number of claims.
    h.now = at(2026, 5, 15);
    EXPECT_EQ(p().daily_gift(), Reward::gold(30));
    EXPECT_TRUE(p().daily_gift_available());
    EXPECT_EQ(p().claim_daily_gift(), Reward::gold(30));
    EXPECT_EQ(p().gold(), 330);
    EXPECT_EQ(p().last_gift_day(), "2026-05-15");
    EXPECT_FALSE(p().daily_gift_available());
    EXPECT_TRUE(p().claim_daily_gift().empty());
    EXPECT_EQ(p().gold(), 330);
    h.now = at(2026, 5, 16);
    EXPECT_EQ(p().claim_daily_gift(), Reward::gems(3));
    EXPECT_EQ(p().gems(), 103);
    // Two successful claims; the refused one in between sends no signal.
    EXPECT_EQ(changes, 2);
}

TEST_F(ProfileTest, DayKeyAndTimeToMidnight) {
    h.now = at(2026, 1, 2, 23, 59, 30);
    EXPECT_EQ(p().day_key(), "2026-01-02");
    EXPECT_EQ(p().seconds_to_next_day(), 30);
    // Midnight belongs to the day that starts, so a full 24 x 3600 seconds remain and not 0.
    h.now = at(2026, 12, 31, 0, 0, 0);
    EXPECT_EQ(p().day_key(), "2026-12-31");
    EXPECT_EQ(p().seconds_to_next_day(), 86400);
}

// ---------------------------------------------------------------- skins and rewards

TEST_F(ProfileTest, ABoughtSkinIsPaidOwnedAndEquipped) {
    ProfileSetup(p()).data().gems = 100;
    EXPECT_EQ(p().buy_skin("piece", "obsidian"), "");
    EXPECT_EQ(p().gems(), 20);
    // The order counts here: the bought skin goes after the one owned from the start.
    EXPECT_THAT(p().owned_skins().at("piece"), ElementsAre("classic", "obsidian"));
    EXPECT_EQ(p().equipped("piece"), "obsidian");
    EXPECT_EQ(p().buy_skin("background", "forest"), "");
    EXPECT_EQ(p().gold(), 150);
    EXPECT_EQ(p().equipped_background(), "forest");
    p().equip_skin("piece", "classic");
    EXPECT_EQ(p().equipped("piece"), "classic");
    // Paying, owning and equipping raise one signal per purchase, and the separate equip raises
    // the third.
    EXPECT_EQ(changes, 3);
    // Loading destroys the previous services, so references to the old profile must not be used
    // from here on.
    PlayerProfile& again = load();
    EXPECT_TRUE(again.owns_skin("piece", "obsidian"));
    EXPECT_EQ(again.equipped_background(), "forest");
}

TEST_F(ProfileTest, GrantRewardPaysWithoutSaving) {
    const int cards = card_total(p());
    EXPECT_EQ(p().grant_reward(Reward::gold(25)), Reward::gold(25));
    EXPECT_EQ(p().grant_reward(Reward::gems(7)), Reward::gems(7));
    const Reward pack = p().grant_reward(Reward::pack(4));
    // The returned reward also carries the cards drawn, which the request did not hold.
    EXPECT_EQ(pack.pulled.size(), 4u);
    EXPECT_EQ(card_total(p()), cards + 4);
    EXPECT_EQ(p().grant_reward(Reward::skin("card", "ruby")), Reward::skin("card", "ruby"));
    EXPECT_TRUE(p().owns_skin("card", "ruby"));
    EXPECT_EQ(p().equipped("card"), "classic");  // granted, not equipped
    // Granting a skin already owned, an unknown skin or an unknown type changes nothing.
    const std::string before = snapshot();
    p().grant_reward(Reward::skin("card", "ruby"));
    p().grant_reward(Reward::skin("card", "nope"));
    Reward odd;
    odd.type = "hat";
    odd.amount = 50;
    // An unknown type comes back as it was given, not as an empty reward.
    EXPECT_EQ(p().grant_reward(odd), odd);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(p().gold(), 325);
    EXPECT_EQ(p().gems(), 107);
    // None of the grants raised the signal.
    EXPECT_EQ(changes, 0);
}
