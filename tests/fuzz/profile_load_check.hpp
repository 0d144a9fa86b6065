/*
 * Runs the real loading code twice on one folder and compares what went in, what was written and
 * what came back. check_profile_load writes the input as the save file, builds Services on it, and
 * passes the loaded profile to profile_problem for its invariants. It then checks that usable
 * input values survived and that unreadable input was set aside, and finally loads the written
 * file again. Each helper reports through its return value, so the caller decides how to fail.
 */
#pragma once
// Loads one save file's bytes into a fresh profile folder and checks what must hold whatever
// the bytes were: no crash, a valid profile, a readable file written back that loads to the
// same profile, and the original kept aside byte for byte whenever it was not read.
// Returns the first broken rule, or the empty text.
#include "data/battle_pass.hpp"
#include "data/skins.hpp"
#include "engine/json_util.hpp"
#include "engine/storage.hpp"
#include "progression/player_profile.hpp"
#include "progression/secret_store.hpp"
#include "rules/card_manager.hpp"
#include "rules/services.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zatra::fuzz {

// No credential storage: the fuzzer must never reach the desktop's keyring.
class NoSecrets : public SecretBackend {
public:
    std::optional<std::string> lookup(const std::string&) override { return std::nullopt; }
    bool store(const std::string&, const std::string&) override { return false; }
};

// Counts code points by skipping UTF-8 continuation bytes, which have the form 10xxxxxx. The bytes
// C3 A9 are one character, so the name limits apply to characters and not to bytes.
inline std::size_t utf8_chars(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// An empty text gives false, since front() and back() need at least one character; callers test
// for emptiness separately.
inline bool blank_edge(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

inline std::string profile_problem(const PlayerProfile& p) {
    const auto& cat = CardManager::ALL_CARD_NAMES;
    // The size check complements the lookups below: they find missing cards, and it exposes extra
    // ones.
    if (p.collection().size() != cat.size()) return "collection is not the catalogue";
    for (const auto& id : cat) {
        auto it = p.collection().find(id);
        if (it == p.collection().end() || it->second < 1) return "card count below one: " + id;
    }
    if (p.decks().empty() || p.decks().size() > 5) return "deck count";
    for (const auto& d : p.decks()) {
        // The default deck is accepted whatever validate_deck says about it.
        if (!p.validate_deck(d.cards).empty() && d.cards != CardManager::DEFAULT_DECK_NAMES) return "invalid deck";
        if (d.name.empty() || utf8_chars(d.name) > 18 || blank_edge(d.name)) return "deck name";
    }
    if (p.active_deck() < 0 || p.active_deck() >= static_cast<int>(p.decks().size())) return "active deck";
    if (p.language() != "pt" && p.language() != "en") return "language";
    for (const char* type : Skins::TYPES) {
        auto it = p.owned_skins().find(type);
        // The order of these tests matters: the iterator must be valid and the list non-empty
        // before front() is read.
        if (it == p.owned_skins().end() || it->second.empty() || it->second.front() != Skins::default_for(type))
            return std::string("default skin not first: ") + type;
        for (const auto& id : it->second) {
            if (!Skins::exists(type, id)) return "unknown skin owned: " + id;
            // The count includes the entry itself, so anything but 1 means a duplicate.
            if (std::count(it->second.begin(), it->second.end(), id) != 1) return "skin owned twice: " + id;
        }
        if (!p.owns_skin(type, p.equipped(type))) return std::string("equipped skin not owned: ") + type;
    }
    if (p.bp_season() != BattlePass::SEASON) return "season";
    if (p.gold() < 0 || p.gems() < 0 || p.trophies() < 0 || p.rank_points() < 0 || p.bp_xp() < 0)
        return "negative amount";
    if (p.player_name().empty() || utf8_chars(p.player_name()) > 16 || blank_edge(p.player_name()))
        return "player name";
    return "";
}

// The depth-limited reading the profile itself uses, to tell a readable object from the rest.
inline bool reads_as_object(const std::string& body) {
    // Returning false drops the value at that depth without failing the parse, so an object with
    // some parts nested too deeply still counts as readable.
    const Json::parser_callback_t shallow = [](int depth, Json::parse_event_t, Json&) {
        return depth <= PlayerProfile::MAX_JSON_DEPTH;
    };
    if (body.size() > PlayerProfile::MAX_FILE_BYTES) return false;
    // The false turns exceptions off; malformed text comes back as a discarded value, which the
    // next line tests.
    Json d = Json::parse(body, shallow, false);
    return !d.is_discarded() && d.is_object();
}

inline std::string check_profile_load(std::string_view bytes, const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Leftovers must go first, above all an old .bad file, because its presence is later taken as
    // proof that this input was set aside.
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    const fs::path save = dir / PlayerProfile::SAVE_FILE;
    fs::path bad = save;
    // += appends to the file name itself, whereas / would make a path below it.
    bad += ".bad";
    const std::string input(bytes);
    if (!write_file_atomic(save, input)) return "";  // nothing to test without the file

    std::string saved;
    OrderedJson first;
    {
        // Building Services loads the profile from the folder. The block destroys it before the
        // second one opens the same folder.
        Services s(ServicesOptions{dir});
        PlayerProfile& p = s.player_profile;
        if (auto why = profile_problem(p); !why.empty()) return "after loading: " + why;
        const auto body = read_file(save);
        if (!body) return "no save file written";
        saved = *body;
        first = p.to_dict(true);
        // reads_as_object comes first because this Json::parse would throw on bad text. Converting
        // first to Json makes the comparison ignore the order of keys.
        if (!reads_as_object(saved) || Json::parse(saved) != Json(first))
            return "written file differs from the profile";
    }

    // What the file said and the repair can keep is kept.
    if (reads_as_object(input) && !fs::exists(bad, ec)) {
        const Json::parser_callback_t shallow = [](int depth, Json::parse_event_t, Json&) {
            return depth <= PlayerProfile::MAX_JSON_DEPTH;
        };
        const Json d = Json::parse(input, shallow, false);
        const Json got = first;
        for (const char* key : {"gold", "gems", "trophies", "rank_points"}) {
            // Only values the profile could hold unchanged are compared. A gold of 250 must
            // survive, while -5, 2.5 or anything above MAX_AMOUNT may be repaired. An unsigned
            // number too large for int64 turns negative in get and is skipped too.
            auto it = d.find(key);
            if (it != d.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
                it->get<std::int64_t>() <= PlayerProfile::MAX_AMOUNT && got[key] != *it)
                return std::string("lost ") + key;
        }
        if (auto c = d.find("collection"); c != d.end() && c->is_object()) {
            for (const auto& id : CardManager::ALL_CARD_NAMES) {
                auto it = c->find(id);
                // The lower limit is 1 here, not 0, because profile_problem demands at least one
                // of each card, so a stored 0 has to change.
                if (it != c->end() && it->is_number_integer() && it->get<std::int64_t>() >= 1 &&
                    it->get<std::int64_t>() <= PlayerProfile::MAX_AMOUNT && got["collection"][id] != *it)
                    return "lost the count of " + id;
            }
        }
        if (auto n = d.find("player_name"); n != d.end() && n->is_string()) {
            const auto& name = n->get_ref<const std::string&>();
            // A name that is empty, too long or has blank edges breaks the profile's own rules, so
            // its loss is no error.
            if (!name.empty() && utf8_chars(name) <= 16 && !blank_edge(name) && got["player_name"] != name)
                return "lost the player name";
        }
    }

    // The original is either read (a JSON object) or kept aside untouched.
    const bool kept = fs::exists(bad, ec);
    if (kept) {
        // The input may exceed the profile's size limit, which is itself a reason to set it aside,
        // so this read allows four times as much. If reading fails, the substitute text makes the
        // comparison fail.
        if (read_file(bad, PlayerProfile::MAX_FILE_BYTES * 4).value_or("\x01<unreadable>") != input)
            return "the kept-aside file differs from the original";
    } else if (!reads_as_object(input)) {
        return "an unreadable file was replaced without being kept";
    }

    // Loading what was written changes nothing and keeps nothing aside.
    fs::remove(bad, ec);
    {
        Services s(ServicesOptions{dir});
        // Comparing with the first load shows that the repair settles in one pass: a second one
        // finds nothing left to change.
        if (s.player_profile.to_dict(true) != first) return "reloading the written file changed the profile";
        // The earlier .bad file was removed before this load, so one found now can only come from
        // the file the profile wrote itself.
        if (fs::exists(bad, ec)) return "the written file was not readable";
    }
    return "";
}

}  // namespace zatra::fuzz
