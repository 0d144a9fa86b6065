#include "core/deck.hpp"

#include <algorithm>
#include <utility>

namespace zatra {

Deck::Deck(std::vector<CardPtr> cards, std::shared_ptr<Rng> rng)
    : draw_pile(std::move(cards)), rng_(rng ? std::move(rng) : std::make_shared<Rng>(Rng::from_entropy())) {
    // Every card of the deck may end up in either pile: sized once, they never grow.
    hand.reserve(draw_pile.size());
    discard_pile.reserve(draw_pile.size());
    shuffle();
}

Deck::Deck(const Deck& other, std::shared_ptr<Rng> rng)
    : draw_pile(other.draw_pile), hand(other.hand), discard_pile(other.discard_pile), rng_(std::move(rng)) {}

void Deck::assign(const Deck& other, std::shared_ptr<Rng> rng) {
    if (&other == this) {
        rng_ = std::move(rng);
        return;
    }
    draw_pile = other.draw_pile;
    hand = other.hand;
    discard_pile = other.discard_pile;
    rng_ = std::move(rng);
}

void Deck::restart(std::vector<CardPtr> cards, std::shared_ptr<Rng> rng) {
    draw_pile = std::move(cards);
    restart(std::move(rng));
}

void Deck::restart(std::shared_ptr<Rng> rng) {
    hand.clear();
    discard_pile.clear();
    rng_ = rng ? std::move(rng) : std::make_shared<Rng>(Rng::from_entropy());
    hand.reserve(draw_pile.size());
    discard_pile.reserve(draw_pile.size());
    shuffle();
}

void Deck::clear() {
    draw_pile.clear();
    hand.clear();
    discard_pile.clear();
}

void Deck::shuffle() {
    for (std::size_t i = draw_pile.size(); i-- > 1;) {
        const auto j = static_cast<std::size_t>(rng_->randi_range(0, static_cast<std::int64_t>(i)));
        std::swap(draw_pile[i], draw_pile[j]);
    }
}

CardPtr Deck::draw_one() { return draw_into_hand() ? hand.back() : nullptr; }

void Deck::draw_initial_hand(int count) {
    draw_pile.move_top_to(hand, static_cast<std::size_t>(std::max(count, 0)));
    auto is_tactician = [](const CardPtr& c) { return c && c->get_category() == CardBase::Category::TACTICIAN; };
    if (std::any_of(hand.begin(), hand.end(), is_tactician)) return;
    auto it = std::find_if(draw_pile.begin(), draw_pile.end(), is_tactician);
    if (it == draw_pile.end()) return;
    CardPtr tactician = *it;
    draw_pile.erase(it);
    if (!hand.empty()) {
        draw_pile.push_back(hand.front());
        hand.erase(hand.begin());
    }
    hand.push_back(tactician);
}

void Deck::discard(const CardPtr& card) {
    auto it = std::find(hand.begin(), hand.end(), card);
    if (it == hand.end()) {
        discard_pile.push_back(card);
        return;
    }
    // The hand's own pointer moves over: `card` may be that very element (hand.back()), so it
    // is not read again.
    CardPtr taken = std::move(*it);
    hand.erase(it);
    discard_pile.push_back(std::move(taken));
}

void Deck::return_to_draw_pile(const CardPtr& card) {
    // Only a card from the hand: anything else would put a second reference in the piles.
    auto it = std::find(hand.begin(), hand.end(), card);
    if (it == hand.end()) return;
    CardPtr taken = std::move(*it);  // may be `card` itself, like discard's
    hand.erase(it);
    draw_pile.push_back(std::move(taken));
}

}  // namespace zatra
