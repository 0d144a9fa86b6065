#pragma once
// Deck codes: a deck of 18 cards as a short text that players copy and paste between devices
// and people. Version 1 is 27 characters: "Z", the format version as one base-32 digit, then
// 25 base-32 digits (alphabet 0-9 A-Z without I L O U) holding, most significant bit first,
// the 18 catalogue indices in ascending order (6 bits each), a CRC-16/CCITT-FALSE over the
// version byte and the 18 index bytes, and one zero bit. A fixed length per version means an
// inserted or dropped character is always caught; the CRC catches every changed character.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zatra {

class Loc;
class PlayerProfile;

class DeckCode {
public:
    static constexpr int VERSION = 1;
    static constexpr char PREFIX = 'Z';
    static constexpr std::size_t LENGTH = 27;
    // Pasted text longer than this is refused before it is looked at.
    static constexpr std::size_t MAX_TEXT = 256;

    // The code of an 18-card deck of catalogue ids (any order); empty with `error` set otherwise.
    static std::string encode(const std::vector<std::string>& cards, const Loc& loc, std::string& error);
    // The 18 ids in catalogue order; empty with `error` set when the code is refused. Case and
    // blanks around the code do not matter.
    static std::vector<std::string> decode(std::string_view text, const Loc& loc, std::string& error);

    // Reads the code and saves its cards into deck `slot` when the deck rules allow it and the
    // collection holds every copy. Returns the empty text, or the message naming what stands in
    // the way (every missing copy, by `name_of` when given); a refusal changes nothing.
    using NameOf = std::function<std::string(const std::string& id)>;
    static std::string import_into(PlayerProfile& profile, int slot, std::string_view text, const Loc& loc,
                                   NameOf name_of = nullptr);

    // The copies a deck needs beyond the collection, as "2× Mina, 1× Mago" (empty: none).
    static std::string missing_copies(const PlayerProfile& profile, const std::vector<std::string>& cards,
                                      const Loc& loc, NameOf name_of = nullptr);
};

}  // namespace zatra
