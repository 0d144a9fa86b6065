#pragma once
// The draw pile, hand and discard pile of one player in one match. Cards are compared as
// objects: two cards with one id are two cards.
#include "data/cards/card_base.hpp"
#include "engine/random.hpp"

#include <memory>
#include <vector>

namespace zatra {

class Deck {
public:
    // Keeps the generator (a fresh, randomly seeded one when none is given), copies the cards
    // into the draw pile and shuffles it.
    explicit Deck(std::vector<CardPtr> cards, std::shared_ptr<Rng> rng = nullptr);

    // The same piles in the same order over another generator (a copied match); no shuffle.
    Deck(const Deck& other, std::shared_ptr<Rng> rng);
    // The same into this deck, keeping its piles' storage.
    void assign(const Deck& other, std::shared_ptr<Rng> rng);
    // Starts over as a new deck of these cards would (the same shuffle), keeping the storage.
    void restart(std::vector<CardPtr> cards, std::shared_ptr<Rng> rng);
    // Lets go of every card (the piles keep their storage).
    void clear();

    std::vector<CardPtr> draw_pile;  // index 0 is the top
    std::vector<CardPtr> hand;       // in the order the cards arrived
    std::vector<CardPtr> discard_pile;

    // Fisher-Yates from the end with the deck's generator.
    void shuffle();
    CardPtr draw_one();
    // Draws count cards; without a Tactician among them, swaps the first card for the first
    // Tactician of the pile, when there is one.
    void draw_initial_hand(int count);
    void discard(const CardPtr& card);
    void return_to_draw_pile(const CardPtr& card);
    bool has_in_hand(const CardPtr& card) const;

    Rng& rng() { return *rng_; }

private:
    std::shared_ptr<Rng> rng_;
};

}  // namespace zatra
