/*
 * Turns a deck into a short text and back, and loads such a text into a player's deck slot.
 * Encoding maps card ids to sorted catalogue indices, packs them with a checksum into a bit stream
 * and writes it as base-32 digits; decoding runs the same path backwards and checks each stage.
 * Importing decodes first, then compares with the collection and the deck rules, and saves last.
 * The first failure ends the work with a message in the player's language.
 */
#include "progression/deck_code.hpp"

#include "core/loc.hpp"
#include "data/cards/card_catalogue.hpp"
#include "progression/player_profile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace zatra {

namespace {

// A character's position is its value, so reordering this text would change the meaning of codes
// already shared.
constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Six bits hold 0 to 63, so this format has room for a catalogue of at most 64 cards.
constexpr int INDEX_BITS = 6;
constexpr int CRC_BITS = 16;
// Leaves out the prefix and version: 25 digits of 5 bits make 125 bits, for 18 × 6 index bits, 16
// checksum bits and 1 padding bit.
constexpr std::size_t DIGITS = DeckCode::LENGTH - 2;

// Lower case counts as upper case. A character outside the alphabet gives -1, which includes I, L,
// O and U.
int digit_value(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto at = ALPHABET.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::uint16_t crc16(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        // The shift is done in int, so the cast is what drops the bit pushed out at the top.
        for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The version byte goes first, so the same cards under another version give another checksum. The
// order of the indices counts too.
std::uint16_t checksum_of(const std::vector<int>& indices) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(DeckCode::VERSION)};
    for (int i : indices) bytes.push_back(static_cast<std::uint8_t>(i));
    return crc16(bytes);
}

// A most-significant-bit-first stream of bits packed into base-32 digits.
struct Bits {
    std::vector<bool> bits;
    // Highest bit first: put(5, 6) appends 0, 0, 0, 1, 0, 1. Bits of the value above the width are
    // dropped.
    void put(unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) bits.push_back(((value >> i) & 1u) != 0);
    }
    // Moves `at` past the bits it reads. There is no bounds check, so the caller must know that
    // `width` bits are left.
    unsigned take(std::size_t& at, int width) const {
        unsigned v = 0;
        for (int i = 0; i < width; ++i) v = (v << 1) | (bits[at++] ? 1u : 0u);
        return v;
    }
};

// The position in ALL_CARD_NAMES is what a code stores, so inserting or moving a card there
// changes which cards old codes name. Unknown ids give -1.
int catalogue_index(const std::string& id) {
    const auto& all = CardCatalogue::ALL_CARD_NAMES;
    const auto it = std::find(all.begin(), all.end(), id);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

std::string printable(const std::string& id) {
    std::string out;
    for (char c : id.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

}  // namespace

std::string DeckCode::encode(const std::vector<std::string>& cards, const Loc& loc, std::string& error) {
    error.clear();
    if (cards.size() != static_cast<std::size_t>(CardCatalogue::DECK_SIZE)) {
        error = loc.tf("Um código de baralho leva exatamente %d cartas (há %d).",
                       "A deck code holds exactly %d cards (there are %d).", CardCatalogue::DECK_SIZE,
                       static_cast<int>(std::min<std::size_t>(cards.size(), 1'000'000)));
        return {};
    }
    std::vector<int> indices;
    for (const auto& id : cards) {
        const int i = catalogue_index(id);
        if (i < 0) {
            error = loc.tf("Carta desconhecida: %s.", "Unknown card: %s.", printable(id).c_str());
            return {};
        }
        indices.push_back(i);
    }
    // Sorting gives the same code for the same cards in any order, and decode() refuses indices
    // that are not ascending.
    std::sort(indices.begin(), indices.end());
    Bits b;
    for (int i : indices) b.put(static_cast<unsigned>(i), INDEX_BITS);
    b.put(checksum_of(indices), CRC_BITS);
    // 125 - 124 = 1 zero bit, which makes the stream a whole number of 5-bit digits for the loop
    // below.
    b.put(0, static_cast<int>(DIGITS * 5 - b.bits.size()));
    // The braces make a two-character text, "Z1"; parentheses would read the prefix as a repeat
    // count.
    std::string code{PREFIX, ALPHABET[VERSION]};
    std::size_t at = 0;
    while (at < b.bits.size()) code += ALPHABET[b.take(at, 5)];
    return code;
}

std::vector<std::string> DeckCode::decode(std::string_view text, const Loc& loc, std::string& error) {
    error.clear();
    // Measured before trimming, so surrounding blanks count towards the limit.
    if (text.size() > MAX_TEXT) {
        error =
            loc.t("O texto é longo demais para ser um código de baralho.", "The text is too long to be a deck code.");
        return {};
    }
    const std::string_view code = trimmed(text);
    if (code.empty()) {
        error = loc.t("O código está vazio.", "The code is empty.");
        return {};
    }
    if (code[0] != PREFIX && code[0] != PREFIX - 'A' + 'a') {
        error = loc.t("Isto não é um código de baralho (começa por Z).", "This is not a deck code (it starts with Z).");
        return {};
    }
    // Positions in the message count from 1 within the trimmed text. After this loop digit_value()
    // cannot give -1 for the characters read below.
    for (std::size_t i = 1; i < code.size(); ++i) {
        if (digit_value(code[i]) < 0) {
            error = loc.tf("O código tem um carácter inválido na posição %d.",
                           "The code has an invalid character at position %d.", static_cast<int>(i + 1));
            return {};
        }
    }
    // A lone "Z" passes the loop above, so this must come before code[1] is read.
    if (code.size() < 2) {
        error = loc.t("O código está incompleto.", "The code is incomplete.");
        return {};
    }
    const int version = digit_value(code[1]);
    // Tested before the length, because the length is fixed only per version and a newer code
    // should get the message about updating.
    if (version > VERSION) {
        error = loc.tf("Este código vem de uma versão mais recente do jogo (formato %d; este lê até ao %d). "
                       "Atualiza o jogo para o usar.",
                       "This code comes from a newer version of the game (format %d; this one reads up to %d). "
                       "Update the game to use it.",
                       version, VERSION);
        return {};
    }
    if (version < 1) {
        error = loc.tf("Formato de código desconhecido (%d).", "Unknown code format (%d).", version);
        return {};
    }
    if (code.size() != LENGTH) {
        error = loc.tf("O código tem %d caracteres e devia ter %d: falta ou sobra algum.",
                       "The code has %d characters and should have %d: one is missing or extra.",
                       static_cast<int>(code.size()), static_cast<int>(LENGTH));
        return {};
    }
    Bits b;
    for (std::size_t i = 2; i < LENGTH; ++i) b.put(static_cast<unsigned>(digit_value(code[i])), 5);
    std::size_t at = 0;
    std::vector<int> indices;
    for (int i = 0; i < CardCatalogue::DECK_SIZE; ++i) indices.push_back(static_cast<int>(b.take(at, INDEX_BITS)));
    const unsigned crc = b.take(at, CRC_BITS);
    // After 108 index bits and 16 checksum bits, one bit is left. The checksum does not cover it,
    // so it must be tested on its own.
    const unsigned pad = b.take(at, static_cast<int>(b.bits.size() - at));
    if (crc != checksum_of(indices) || pad != 0) {
        error = loc.t("O código não confere: algum carácter está trocado. Copia-o de novo.",
                      "The code does not check out: a character is wrong. Copy it again.");
        return {};
    }
    // A matching checksum does not prove the order; without this test one deck could have several
    // valid codes.
    if (!std::is_sorted(indices.begin(), indices.end())) {
        error = loc.t("O código está mal formado.", "The code is malformed.");
        return {};
    }
    const int known = static_cast<int>(CardCatalogue::ALL_CARD_NAMES.size());
    std::vector<std::string> cards;
    for (int i : indices) {
        // Six bits can name an index past the end of the catalogue, so this guards the lookup
        // below.
        if (i >= known) {
            error = loc.tf("O código tem uma carta que este jogo não conhece (n.º %d). Atualiza o jogo.",
                           "The code has a card this game does not know (no. %d). Update the game.", i);
            return {};
        }
        cards.push_back(CardCatalogue::ALL_CARD_NAMES[static_cast<std::size_t>(i)]);
    }
    return cards;
}

std::string DeckCode::missing_copies(const PlayerProfile& profile, const std::vector<std::string>& cards,
                                     const Loc& loc, NameOf name_of) {
    (void)loc;  // the counts read the same in both languages
    std::string out;
    // Catalogue order, so the list reads the same as the deck.
    for (const auto& id : CardCatalogue::ALL_CARD_NAMES) {
        // Wanting 3 copies and owning 1 lists "2× " and the name; cards with enough copies are
        // skipped.
        const int lacking = PlayerProfile::count_in(cards, id) - profile.owned_count(id);
        if (lacking <= 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(lacking) + "× " + (name_of ? name_of(id) : id);
    }
    return out;
}

std::string DeckCode::import_into(PlayerProfile& profile, int slot, std::string_view text, const Loc& loc,
                                  NameOf name_of) {
    // Also keeps -1, the default index of save_deck(), from reaching it.
    if (slot < 0 || slot >= static_cast<int>(profile.decks().size()))
        return loc.t("Esse baralho não existe.", "That deck does not exist.");
    std::string error;
    const std::vector<std::string> cards = decode(text, loc, error);
    if (!error.empty()) return error;
    const std::string missing = missing_copies(profile, cards, loc, name_of);
    if (!missing.empty())
        return loc.tf("Faltam-te cartas para este baralho: %s.", "You are missing cards for this deck: %s.",
                      missing.c_str());
    // Runs only once every copy is owned, and nothing has been changed up to here; save_deck()
    // then supplies the final answer.
    if (std::string rule = profile.validate_deck(cards); !rule.empty()) return rule;
    return profile.save_deck(cards, slot);
}

}  // namespace zatra
