#pragma once
// A match copied from one set of rule services into another, for a search that plays futures
// on the copy. Units are copied with their ids; cards are shared, since nothing changes a card
// once it is dealt; the card generator continues from the same state. Nothing the copy does
// afterwards reaches the original. The copy has no undo history and no statistics, and it never
// pays rewards, keeps time or plays online.
#include <cstdint>

namespace zatra {

class Services;

class MatchCopy {
public:
    static void copy(const Services& from, Services& to);
    // A fresh card generator for the copy, so that its futures draw nothing the original's
    // generator would.
    static void reseed_cards(Services& s, std::uint64_t seed);
};

}  // namespace zatra
