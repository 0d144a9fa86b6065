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
