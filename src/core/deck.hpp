#pragma once
// The draw pile, hand and discard pile of one player in one match. Cards are compared as
// objects: two cards with one id are two cards.
#include "data/cards/card_base.hpp"
#include "engine/random.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace zatra {

// A pile with its top first, as a vector of cards would hold it, whose top card comes off
// without moving the rest: the slots before `top_` are spent (empty) and reused when the
// storage would otherwise grow.
class CardPile {
public:
    using value_type = CardPtr;
    using size_type = std::size_t;
    using iterator = std::vector<CardPtr>::iterator;
    using const_iterator = std::vector<CardPtr>::const_iterator;

    CardPile() = default;
    explicit CardPile(std::vector<CardPtr> cards) : cards_(std::move(cards)) {}
    CardPile(const CardPile& o) : cards_(o.begin(), o.end()) {}
    CardPile(CardPile&&) noexcept = default;
    CardPile& operator=(const CardPile& o) {
        if (this != &o) assign(o.begin(), o.end());
        return *this;
    }
    CardPile& operator=(CardPile&&) noexcept = default;
    CardPile& operator=(std::vector<CardPtr> cards) {
        cards_ = std::move(cards);
        top_ = 0;
        return *this;
    }

    iterator begin() { return cards_.begin() + static_cast<std::ptrdiff_t>(top_); }
    iterator end() { return cards_.end(); }
    const_iterator begin() const { return cards_.begin() + static_cast<std::ptrdiff_t>(top_); }
    const_iterator end() const { return cards_.end(); }
    std::size_t size() const { return cards_.size() - top_; }
    bool empty() const { return top_ == cards_.size(); }
    CardPtr& operator[](std::size_t i) { return cards_[top_ + i]; }
    const CardPtr& operator[](std::size_t i) const { return cards_[top_ + i]; }
    CardPtr& front() { return cards_[top_]; }
    const CardPtr& front() const { return cards_[top_]; }
    CardPtr& back() { return cards_.back(); }
    const CardPtr& back() const { return cards_.back(); }

    // Takes the top card off (the pile must not be empty).
    CardPtr pop_front() {
        CardPtr c = std::move(cards_[top_]);
        if (++top_ == cards_.size()) clear();
        return c;
    }
    // Moves the top n cards (at most the pile) onto the end of `to`, in order.
    void move_top_to(std::vector<CardPtr>& to, std::size_t n) {
        n = std::min(n, size());
        const auto first = begin();
        to.insert(to.end(), std::make_move_iterator(first),
                  std::make_move_iterator(first + static_cast<std::ptrdiff_t>(n)));
        top_ += n;
        if (top_ == cards_.size()) clear();
    }
    void push_back(CardPtr c) {
        if (top_ > 0 && cards_.size() == cards_.capacity()) compact();
        cards_.push_back(std::move(c));
    }
    iterator erase(const_iterator it) { return cards_.erase(it); }
    iterator erase(const_iterator first, const_iterator last) { return cards_.erase(first, last); }
    // From a range outside this pile, keeping the storage.
    template <class It>
    void assign(It first, It last) {
        cards_.assign(first, last);
        top_ = 0;
    }
    void clear() {
        cards_.clear();
        top_ = 0;
    }
    void reserve(std::size_t n) { cards_.reserve(n); }
    // Only n empty slots, top first, to be filled through operator[] (a deal writes its cards
    // in place rather than pushing them one by one).
    void empty_slots(std::size_t n) {
        cards_.clear();
        cards_.resize(n);
        top_ = 0;
    }
    std::vector<CardPtr> to_vector() const { return {begin(), end()}; }

    friend bool operator==(const CardPile& a, const CardPile& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const CardPile& a, const std::vector<CardPtr>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void compact() {
        cards_.erase(cards_.begin(), cards_.begin() + static_cast<std::ptrdiff_t>(top_));
        top_ = 0;
    }
    std::vector<CardPtr> cards_;
    std::size_t top_ = 0;
};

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
    // The same with the cards put in the draw pile beforehand (in the order a new deck is given them).
    void restart(std::shared_ptr<Rng> rng);
    // Lets go of every card (the piles keep their storage).
    void clear();

    CardPile draw_pile;         // index 0 is the top
    std::vector<CardPtr> hand;  // in the order the cards arrived
    std::vector<CardPtr> discard_pile;

    // Fisher-Yates from the end with the deck's generator.
    void shuffle();
    CardPtr draw_one();
    // The same without handing the card back; false when the pile was empty.
    bool draw_into_hand() {
        if (draw_pile.empty()) return false;
        hand.push_back(draw_pile.pop_front());
        return true;
    }
    // Draws count cards; without a Tactician among them, swaps the first card for the first
    // Tactician of the pile, when there is one.
    void draw_initial_hand(int count);
    void discard(const CardPtr& card);
    void return_to_draw_pile(const CardPtr& card);
    // Inline: every card played asks first.
    bool has_in_hand(const CardPtr& card) const {
        return card && std::find(hand.begin(), hand.end(), card) != hand.end();
    }

    Rng& rng() { return *rng_; }

private:
    std::shared_ptr<Rng> rng_;
};

}  // namespace zatra
