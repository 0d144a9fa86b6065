#include "core/deck.hpp"

#include <gtest/gtest.h>

namespace zatra {
namespace {

std::vector<CardPtr> cards(int n) {
    std::vector<CardPtr> out;
    for (int i = 0; i < n; ++i) {
        auto c = std::make_shared<CardBase>();
        c->id = "c" + std::to_string(i);
        out.push_back(c);
    }
    return out;
}

// A pile whose top cards were taken reads, grows and copies as the cards left, in order.
TEST(DeckTest, APileDrawnFromKeepsTheOrderOfWhatIsLeft) {
    const std::vector<CardPtr> all = cards(6);
    struct Case {
        int drawn;
        int pushed;  // cards put at the bottom after the draws
    };
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{6, 0}, Case{3, 3}, Case{6, 2}}) {
        SCOPED_TRACE(testing::Message() << c.drawn << " drawn, " << c.pushed << " pushed");
        Deck deck({}, std::make_shared<Rng>(1));
        deck.draw_pile = all;
        for (int i = 0; i < c.drawn; ++i) EXPECT_EQ(deck.draw_one(), all[static_cast<std::size_t>(i)]);
        std::vector<CardPtr> want(all.begin() + c.drawn, all.end());
        for (int i = 0; i < c.pushed; ++i) {
            deck.draw_pile.push_back(all[static_cast<std::size_t>(i)]);
            want.push_back(all[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(deck.draw_pile.size(), want.size());
        EXPECT_EQ(deck.draw_pile, want);
        EXPECT_EQ(std::vector<CardPtr>(deck.draw_pile.begin(), deck.draw_pile.end()), want);
        if (!want.empty()) {
            EXPECT_EQ(deck.draw_pile.front(), want.front());
        }
        const CardPile copy = deck.draw_pile;
        EXPECT_EQ(copy, want);
        EXPECT_EQ(copy.to_vector(), want);
    }
}

// Card effects hand the deck a reference into its own hand (for example hand.back()); the
// card must survive its removal from the hand.
TEST(DeckTest, MovingTheCardAReferenceIntoTheHandPointsAtKeepsIt) {
    struct Case {
        const char* name;
        bool to_discard;
    };
    for (const Case c : {Case{"discard", true}, Case{"return_to_draw_pile", false}}) {
        SCOPED_TRACE(c.name);
        Deck deck(cards(8), std::make_shared<Rng>(7));
        for (int i = 0; i < 3; ++i) deck.draw_one();
        const CardPtr last = deck.hand.back();
        const std::size_t draw_before = deck.draw_pile.size();
        if (c.to_discard)
            deck.discard(deck.hand.back());
        else
            deck.return_to_draw_pile(deck.hand.back());
        ASSERT_EQ(deck.hand.size(), 2u);
        const CardPtr& moved = c.to_discard ? deck.discard_pile.back() : deck.draw_pile.back();
        EXPECT_EQ(moved, last);
        EXPECT_EQ(moved->id, last->id);
        EXPECT_EQ(deck.draw_pile.size(), draw_before + (c.to_discard ? 0 : 1));
    }
}

}  // namespace
}  // namespace zatra
