/*
 * Loads, repairs and saves the profile file, and guards it against loss. Loading fills in
 * defaults, lays the saved values over them, repairs the result and writes it back; a cloud record
 * takes the same path in memory but keeps the local account. take_lock has to run before
 * load_profile, since its in_use_elsewhere_ flag makes the session read-only. A second flag,
 * saving_blocked_, stops saves when a damaged file could not be put aside. The account token goes
 * to the credential store when possible and otherwise stays in the file.
 */
#include "progression/player_profile.hpp"

#include "core/loc.hpp"
#include "data/arenas.hpp"
#include "data/battle_pass.hpp"
#include "data/cards/card_catalogue.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/storage.hpp"
#include "engine/utf8.hpp"
#include "progression/profile_fields.hpp"
#include "progression/secret_store.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <system_error>

namespace zatra {

using namespace profile_fields;

// Both load_profile and apply_cloud start here, so a field absent from a saved record begins from
// a known value. ai_level is not reset either.
void PlayerProfile::defaults() {
    data_.gold = STARTING_GOLD;
    data_.gems = STARTING_GEMS;
    data_.trophies = 0;
    data_.collection.clear();
    for (const auto& id : catalogue()) data_.collection[id] = 1;
    data_.decks = {DeckRecord{DEFAULT_DECK_NAME, CardCatalogue::DEFAULT_DECK_NAMES}};
    data_.active_deck = 0;
    data_.language = "pt";
    data_.player_name = random_name();
    data_.owned_skins.clear();
    data_.equipped_skins.clear();
    for (const char* type : Skins::TYPES) {
        // Every skin type gets its default both owned and equipped, which keeps the rule that an
        // equipped skin is owned.
        data_.owned_skins[type] = {Skins::default_for(type)};
        data_.equipped_skins[type] = Skins::default_for(type);
    }
    data_.bp_season = BattlePass::SEASON;
    data_.bp_xp = 0;
    data_.bp_premium = false;
    data_.bp_claimed_free.clear();
    data_.bp_claimed_premium.clear();
    data_.last_gift_day.clear();
    data_.daily_day.clear();
    data_.daily_bought.clear();
    data_.last_first_win_day.clear();
    // Entry 0 is the starting arena, marked as claimed from the outset; ranks_claimed below does
    // the same for the starting rank.
    data_.arenas_claimed = {0};
    data_.rank_points = 0;
    data_.ranks_claimed = {0};
    // sfx_on, music_on, server_address and the account fields keep their values.
}

// Copies what the record holds with little checking beyond kind and range. Ids, list entries and
// deck contents may still be wrong afterwards, so repair must follow.
void PlayerProfile::apply_saved(const Json& d) {
    // The last argument is the lower bound, so a negative balance in the file is read as 0.
    data_.gold = whole_int(field(d, "gold"), STARTING_GOLD, 0);
    data_.gems = whole_int(field(d, "gems"), STARTING_GEMS, 0);
    data_.trophies = whole_int(field(d, "trophies"), 0, 0);

    data_.language = text(field(d, "language"), "pt");
    // Falls back to the current name, which defaults has just drawn at random.
    data_.player_name = text(field(d, "player_name"), data_.player_name);
    data_.sfx_on = yes_no(field(d, "sfx_on"), true);
    data_.music_on = yes_no(field(d, "music_on"), true);

    if (const Json* c = field(d, "collection"); c && c->is_object()) {
        data_.collection.clear();
        // Unknown ids are accepted for now; repair drops them and raises a count of 0 to 1.
        for (auto it = c->begin(); it != c->end(); ++it) data_.collection[it.key()] = whole_int(&it.value(), 0);
    }

    // Decks come from a non-empty "decks" array or, failing that, from a single "deck" list, which
    // becomes the only deck. If no element of the array is an object, the list ends up empty and
    // repair puts the default deck in.
    const Json* stored_decks = field(d, "decks");
    if (stored_decks && stored_decks->is_array() && !stored_decks->empty()) {
        data_.decks.clear();
        for (const auto& e : *stored_decks) {
            if (!e.is_object()) continue;
            data_.decks.push_back({text(field(e, "name"), "?"), text_list(field(e, "cards"))});
        }
    } else if (const Json* old = field(d, "deck")) {
        data_.decks = {DeckRecord{DEFAULT_DECK_NAME, text_list(old)}};
    }

    data_.active_deck = whole_int(field(d, "active_deck"), 0);

    if (const Json* o = field(d, "owned_skins"); o && o->is_object()) {
        // A type missing from the record gets an empty list here; repair adds its default skin
        // again.
        for (const char* type : Skins::TYPES) data_.owned_skins[type] = text_list(field(*o, type));
    }
    // Kept for later, because a separate "equipped_background" counts only when the record has no
    // "equipped_skins" at all.
    const Json* eq = field(d, "equipped_skins");
    if (eq && eq->is_object()) {
        for (const char* type : Skins::TYPES)
            data_.equipped_skins[type] = text(field(*eq, type), Skins::default_for(type));
    }
    // Backgrounds listed under their own key are merged into the owned skins, without repeating an
    // id already there.
    for (const auto& id : text_list(field(d, "owned_backgrounds"))) {
        auto& owned = data_.owned_skins[Skins::TYPE_BACKGROUND];
        if (std::find(owned.begin(), owned.end(), id) == owned.end()) owned.push_back(id);
    }
    if (const Json* bg = field(d, "equipped_background"); bg && !eq) {
        data_.equipped_skins[Skins::TYPE_BACKGROUND] = text(bg, Skins::default_for(Skins::TYPE_BACKGROUND));
    }

    // A record without a season number is taken as the current season, so repair keeps its battle
    // pass progress.
    data_.bp_season = whole_int(field(d, "bp_season"), BattlePass::SEASON);
    data_.bp_xp = whole_int(field(d, "bp_xp"), 0, 0);
    data_.bp_premium = yes_no(field(d, "bp_premium"), false);
    data_.bp_claimed_free = int_list(field(d, "bp_claimed_free"), {});
    data_.bp_claimed_premium = int_list(field(d, "bp_claimed_premium"), {});

    data_.last_gift_day = text(field(d, "last_gift_day"), "");
    data_.daily_day = text(field(d, "daily_day"), "");
    data_.daily_bought = int_list(field(d, "daily_bought"), {});
    data_.last_first_win_day = text(field(d, "last_first_win_day"), "");

    data_.arenas_claimed = int_list(field(d, "arenas_claimed"), {0});
    data_.rank_points = whole_int(field(d, "rank_points"), 0, 0);
    data_.server_address = text(field(d, "server_address"), "");
    set_ai_level(text(field(d, "ai_level"), AI_NORMAL));

    // The account fields fall back to their current values, not to empty ones. That is how a token
    // read from the credential store survives a file that has none.
    data_.account_token = text(field(d, "account_token"), data_.account_token);
    // The limit is 2^53, up to which a double represents every whole number exactly.
    data_.account_id = whole(field(d, "account_id"), data_.account_id, 0, static_cast<long long>(1) << 53);
    data_.account_name = text(field(d, "account_name"), data_.account_name);
    if (const Json* p = field(d, "account_providers")) data_.account_providers = text_list(p);

    data_.ranks_claimed = int_list(field(d, "ranks_claimed"), {0});
}

// Brings whatever was loaded back within the game's rules. The order matters: validate_deck counts
// owned copies, so the collection is rebuilt before the decks, and the active index is clamped
// only once the deck list has its final length.
void PlayerProfile::repair() {
    // 1. The collection holds exactly the catalogue, at least one copy each.
    std::map<std::string, int> rebuilt;
    for (const auto& id : catalogue()) {
        auto it = data_.collection.find(id);
        // A card missing from the save is given one copy, and ids outside the catalogue are not
        // carried over.
        rebuilt[id] = it == data_.collection.end() ? 1 : std::clamp(it->second, 1, MAX_AMOUNT);
    }
    data_.collection = std::move(rebuilt);

    // 2, 3. One to five decks, each valid or the default list.
    if (data_.decks.empty()) data_.decks.push_back({DEFAULT_DECK_NAME, CardCatalogue::DEFAULT_DECK_NAMES});
    // Surplus decks are dropped from the end, so the first ones survive.
    if (data_.decks.size() > static_cast<std::size_t>(MAX_DECKS)) data_.decks.resize(MAX_DECKS);
    for (auto& dk : data_.decks) {
        std::vector<std::string> known;
        for (const auto& id : dk.cards) {
            if (in_catalogue(id)) known.push_back(id);
        }
        // Unknown cards are removed before the check, so a full deck that contained one is now a
        // card short and is replaced by the default list.
        dk.cards = validate_deck(known).empty() ? std::move(known) : CardCatalogue::DEFAULT_DECK_NAMES;
        dk.name = clean_name(dk.name, DECK_NAME_MAX);
        if (dk.name.empty()) dk.name = "Baralho";
    }

    // 4, 5.
    data_.active_deck = std::clamp(data_.active_deck, 0, static_cast<int>(data_.decks.size()) - 1);
    if (data_.language != "pt" && data_.language != "en") data_.language = "pt";

    // 6. Skins: the default first, then the stored catalogue ids once each; equipped is owned.
    for (const char* type : Skins::TYPES) {
        std::vector<std::string> owned = {Skins::default_for(type)};
        for (const auto& id : data_.owned_skins[type]) {
            if (Skins::exists(type, id) && std::find(owned.begin(), owned.end(), id) == owned.end()) {
                owned.push_back(id);
            }
        }
        // Stored before mine is bound to it, so the equipped check below sees the cleaned list.
        data_.owned_skins[type] = std::move(owned);
        const auto& mine = data_.owned_skins[type];
        auto it = data_.equipped_skins.find(type);
        // A skin that is equipped but not owned, or not recorded, falls back to the default.
        if (it == data_.equipped_skins.end() || std::find(mine.begin(), mine.end(), it->second) == mine.end()) {
            data_.equipped_skins[type] = Skins::default_for(type);
        }
    }
    for (auto it = data_.owned_skins.begin(); it != data_.owned_skins.end();) {
        // erase returns the following element; advancing an iterator to the erased one would be
        // undefined.
        it = Skins::is_type(it->first) ? std::next(it) : data_.owned_skins.erase(it);
    }
    for (auto it = data_.equipped_skins.begin(); it != data_.equipped_skins.end();) {
        it = Skins::is_type(it->first) ? std::next(it) : data_.equipped_skins.erase(it);
    }

    // 7. A new season starts the battle pass afresh.
    if (data_.bp_season != BattlePass::SEASON) {
        // Experience, premium and both claimed lists are reset together. If a claim on tier 3
        // stayed behind, tier 3 of the new season could not be claimed.
        data_.bp_season = BattlePass::SEASON;
        data_.bp_xp = 0;
        data_.bp_premium = false;
        data_.bp_claimed_free.clear();
        data_.bp_claimed_premium.clear();
    }

    // 8, 9.
    data_.player_name = clean_name(data_.player_name, PLAYER_NAME_MAX);
    if (data_.player_name.empty()) data_.player_name = random_name();
    data_.gold = std::clamp(data_.gold, 0, MAX_AMOUNT);
    data_.gems = std::clamp(data_.gems, 0, MAX_AMOUNT);
    data_.trophies = std::clamp(data_.trophies, 0, MAX_AMOUNT);
    data_.rank_points = std::clamp(data_.rank_points, 0, MAX_AMOUNT);
    data_.bp_xp = std::clamp(data_.bp_xp, 0, MAX_AMOUNT);

    // Numbers outside their tables mean nothing; duplicates neither.
    keep_range(data_.bp_claimed_free, 1, BattlePass::TIERS);
    keep_range(data_.bp_claimed_premium, 1, BattlePass::TIERS);
    // Slots count from 0, unlike tiers, which count from 1.
    keep_range(data_.daily_bought, 0, DAILY_OFFER_SLOTS - 1);
    keep_range(data_.arenas_claimed, 0, Arenas::count() - 1);
    keep_range(data_.ranks_claimed, 0, Ranks::LEGENDARY);

    // Account texts are only made valid UTF-8; they are not stripped or cut as player names are.
    data_.account_name = valid_utf8(data_.account_name);
    for (auto& p : data_.account_providers) p = valid_utf8(p);
}

// Puts an unreadable profile aside so that the next save does not destroy it. The result tells
// load_profile whether writing is allowed: on false the file at save_path_ is still the only copy,
// and the caller blocks saving.
bool PlayerProfile::keep_bad_file(const std::string& why) {
    std::error_code ec;
    std::filesystem::path target;
    // Tries .bad, then .bad.1 up to .bad.999, and takes the first name that is free, so earlier
    // rescued files are kept. A name that cannot be checked is passed over.
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path candidate = save_path_;
        candidate += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        if (!std::filesystem::exists(candidate, ec) && !ec) {
            target = candidate;
            break;
        }
    }
    bool kept = false;
    // The target stays empty when no name was free, and then nothing is moved.
    if (!target.empty()) {
        std::filesystem::rename(save_path_, target, ec);
        kept = !ec;
        if (!kept) {
            // Tried when the rename fails. The original stays in place, but with a copy made it
            // may be overwritten. The none option makes the copy fail if the target has appeared
            // meanwhile.
            std::filesystem::copy_file(save_path_, target, std::filesystem::copy_options::none, ec);
            kept = !ec;
        }
    }
    if (kept) {
        log_line("Perfil ilegível (" + why + "); guardado em " + target.string() + " e substituído por um novo");
    } else {
        log_line("Perfil ilegível (" + why + ") em " + save_path_.string() +
                 "; não foi possível guardá-lo à parte, por isso o perfil não será gravado nesta sessão");
    }
    return kept;
}

// Decides whether this session may write. Only a lock held by another program makes it read-only;
// a lock that could not be created is logged and saving stays allowed.
void PlayerProfile::take_lock(const std::filesystem::path& data_dir) {
    lock_path_ = data_dir / LOCK_FILE;
    std::string why;
    switch (lock_.try_lock(lock_path_, &why)) {
        case FileLock::Result::LOCKED:
            // Only now is nobody else saving here: what is left of an interrupted save can go.
            if (const int n = remove_stale_temp_files(save_path_); n > 0)
                log_line("Removidos " + std::to_string(n) + " ficheiros temporários de gravações interrompidas em " +
                         data_dir.string());
            break;
        case FileLock::Result::IN_USE:
            // From here on load_profile still reads the file but neither moves nor rewrites it,
            // and save_profile refuses.
            in_use_elsewhere_ = true;
            log_line(format_text("O perfil em %s está aberto noutro programa; nada será gravado nesta sessão",
                                 data_dir.string().c_str()));
            break;
        case FileLock::Result::FAILED:
            // A folder where no lock file can be made (read-only, say): the profile goes on as before.
            log_line("Não foi possível criar " + lock_path_.string() + " (" + why + ")");
            break;
    }
}

std::string PlayerProfile::in_use_message() const {
    const std::string dir = save_path_.parent_path().string();
    // A process number is named only when it is positive; otherwise the message does without it.
    const long pid = FileLock::holder_pid(lock_path_);
    if (pid > 0)
        return loc_.tf("O perfil em %s já está aberto noutro programa (processo %ld). Fecha-o ou usa --data-dir com "
                       "outra pasta.",
                       "The profile in %s is already open in another program (process %ld). Close it or use "
                       "--data-dir with another folder.",
                       dir.c_str(), pid);
    return loc_.tf("O perfil em %s já está aberto noutro programa. Fecha-o ou usa --data-dir com outra pasta.",
                   "The profile in %s is already open in another program. Close it or use --data-dir with another "
                   "folder.",
                   dir.c_str());
}

// Builds the profile in layers: defaults, then the stored token, then the file, then repair. A
// missing or unreadable file leaves the defaults in place, so the game always starts with a usable
// profile.
void PlayerProfile::load_profile() {
    defaults();
    // A token in the credential store counts unless the file carries one of its own.
    if (auto t = secrets_.lookup()) {
        secret_store_ = true;
        data_.account_token = *t;
        // Remembers what the store holds, so that save_profile can tell when the token has changed
        // and to_dict can tell when to leave it out.
        stored_secret_ = *t;
    }

    std::error_code ec;
    const bool present = std::filesystem::exists(save_path_, ec);
    if (present) {
        std::string why;
        std::string err;
        std::optional<std::string> body = read_file(save_path_, MAX_FILE_BYTES, &err);
        if (!body) {
            // The comparison depends on the exact text read_file puts in err. If that wording
            // changed, only the logged reason would differ.
            why = err == "file too large" ? "ficheiro demasiado grande" : "não foi possível lê-lo";
        } else {
            // Values nested deeper than any profile are skipped while parsing, so a hostile
            // file cannot exhaust the stack.
            const Json::parser_callback_t shallow = [](int depth, Json::parse_event_t, Json&) {
                return depth <= MAX_JSON_DEPTH;
            };
            // The last argument turns exceptions off, so text that is not valid JSON comes back as
            // a discarded value.
            Json d = Json::parse(*body, shallow, false);
            bool mended = false;
            if (d.is_discarded()) {
                // A stray invalid byte in a name must not cost the whole profile: read the
                // text again with such bytes replaced, and keep the original aside as well.
                const std::string fixed = valid_utf8(*body);
                // Parsing again makes sense only if some byte was replaced; otherwise the result
                // would be the same.
                if (fixed != *body) {
                    d = Json::parse(fixed, shallow, false);
                    mended = !d.is_discarded();
                }
            }
            if (d.is_discarded()) {
                why = "não é JSON válido";
            } else if (!d.is_object()) {
                why = "não é um objeto JSON";
            } else {
                apply_saved(d);
                // The file belongs to the program that holds it; this one only reads it.
                if (mended && !in_use_elsewhere_ &&
                    !keep_bad_file("UTF-8 inválido, lido com os caracteres substituídos")) {
                    // The repaired reading is used for this session, but without a copy of the
                    // original it must not be written over it.
                    saving_blocked_ = true;
                }
            }
        }
        // why is set only when nothing from the file was applied. In that case too, a file that
        // could not be put aside blocks saving.
        if (!why.empty() && !in_use_elsewhere_ && !keep_bad_file(why)) saving_blocked_ = true;
    }
    // Runs on every path, including a missing file, since the defaults must meet the same rules.
    repair();
    loc_.load_language(data_.language);
    // Writes at once, so repairs and a freshly drawn name reach the disk, and a token that came
    // from the file can move to the credential store.
    if (!in_use_elsewhere_) save_profile();
}

// Returns false and logs the reason when nothing was written. The change in memory stays, so a
// later successful save will include it.
bool PlayerProfile::save_profile() {
    auto warn = [&](const std::string& reason) {
        log_line("Não foi possível gravar o perfil em " + save_path_.string());
        if (!reason.empty()) log_line("  (" + reason + ")");
        return false;
    };
    // Writing now would destroy the only copy of the unreadable file.
    if (saving_blocked_) return warn("o ficheiro anterior não pôde ser guardado à parte");
    // Writing over the holder's file would undo whatever it saved since.
    if (in_use_elsewhere_) return warn("o perfil está aberto noutro programa");

    // The token moves into the credential store when it answers; otherwise it stays in the
    // file, which is only ever readable by its owner.
    if (secret_store_ && data_.account_token != stored_secret_) {
        // stored_secret_ changes only when the store accepts the token. After a refusal the two
        // still differ, and to_dict therefore writes the token into the file.
        if (secrets_.store(data_.account_token)) stored_secret_ = data_.account_token;
    }
    std::string body;
    try {
        // Indents with one tab per level. The replace handler swaps invalid bytes for a substitute
        // character where the default would throw.
        body = to_dict(true).dump(1, '\t', false, OrderedJson::error_handler_t::replace);
    } catch (const std::exception& e) {
        return warn(e.what());
    }
    std::error_code ec;
    // Its error is not looked at, because a folder that could not be made shows up as a failed
    // write just below.
    std::filesystem::create_directories(save_path_.parent_path(), ec);
    std::string err;
    // Mode 0600 allows reading and writing by the owner only, which matters while the token may be
    // in the file.
    if (!write_file_atomic(save_path_, body, &err, 0600)) return warn(err);
    // Sent only after a successful write, so a blocked or failed save notifies nobody.
    profile_changed.emit();
    return true;
}

// Builds the record that apply_saved reads back, so a key renamed here must be renamed there too.
// Keys keep the order in which they are added. Without with_account the record has no token, id,
// account name or providers.
OrderedJson PlayerProfile::to_dict(bool with_account) const {
    // Texts may have been set by anyone (a text field, an account record); the record must
    // always serialise, so every text in it is valid UTF-8.
    const auto u8 = [](const std::string& t) { return valid_utf8(t); };
    const auto u8_list = [](const std::vector<std::string>& v) {
        std::vector<std::string> out;
        out.reserve(v.size());
        for (const auto& t : v) out.push_back(valid_utf8(t));
        return out;
    };
    OrderedJson d;
    d["gold"] = data_.gold;
    d["gems"] = data_.gems;
    d["trophies"] = data_.trophies;
    OrderedJson coll = OrderedJson::object();
    // Catalogue cards come first, in catalogue order, rather than in the map's sorted order.
    for (const auto& id : catalogue()) {
        if (auto it = data_.collection.find(id); it != data_.collection.end()) coll[id] = it->second;
    }
    for (const auto& [id, n] : data_.collection) {
        // Other ids follow. If two of them become the same text once invalid bytes are replaced,
        // the first keeps its count.
        if (!coll.contains(u8(id))) coll[u8(id)] = n;
    }
    d["collection"] = std::move(coll);
    OrderedJson dl = OrderedJson::array();
    // Each inner pair begins with a string, so the library builds an object with two keys and not
    // a nested array.
    for (const auto& dk : data_.decks) dl.push_back({{"name", u8(dk.name)}, {"cards", u8_list(dk.cards)}});
    d["decks"] = std::move(dl);
    d["active_deck"] = data_.active_deck;
    d["language"] = u8(data_.language);
    d["player_name"] = u8(data_.player_name);
    d["sfx_on"] = data_.sfx_on;
    d["music_on"] = data_.music_on;
    OrderedJson owned = OrderedJson::object();
    OrderedJson eq = OrderedJson::object();
    for (const char* type : Skins::TYPES) {
        auto o = data_.owned_skins.find(type);
        // A type without an entry is written as an empty list, so every type has its key in the
        // record.
        owned[type] = o == data_.owned_skins.end() ? std::vector<std::string>{} : u8_list(o->second);
        eq[type] = u8(equipped(type));
    }
    d["owned_skins"] = std::move(owned);
    d["equipped_skins"] = std::move(eq);
    d["bp_season"] = data_.bp_season;
    d["bp_xp"] = data_.bp_xp;
    d["bp_premium"] = data_.bp_premium;
    d["bp_claimed_free"] = data_.bp_claimed_free;
    d["bp_claimed_premium"] = data_.bp_claimed_premium;
    d["last_gift_day"] = u8(data_.last_gift_day);
    d["daily_day"] = u8(data_.daily_day);
    d["daily_bought"] = data_.daily_bought;
    d["last_first_win_day"] = u8(data_.last_first_win_day);
    d["arenas_claimed"] = data_.arenas_claimed;
    d["rank_points"] = data_.rank_points;
    d["server_address"] = u8(data_.server_address);
    d["ranks_claimed"] = data_.ranks_claimed;
    d["ai_level"] = data_.ai_level;
    if (with_account) {
        // Left out only while the credential store holds exactly this token.
        if (!(secret_store_ && stored_secret_ == data_.account_token)) d["account_token"] = u8(data_.account_token);
        d["account_id"] = data_.account_id;
        d["account_name"] = u8(data_.account_name);
        d["account_providers"] = u8_list(data_.account_providers);
    }
    return d;
}

// Replaces the progress with a cloud record while this device stays signed in to its own account.
// It changes memory only; the caller has to save.
void PlayerProfile::apply_cloud(const Json& d) {
    // Copies, because apply_saved would take over any account fields the record carries.
    const std::string token = data_.account_token;
    const long long id = data_.account_id;
    const std::string name = data_.account_name;
    const std::vector<std::string> providers = data_.account_providers;
    // Starting from defaults keeps old local progress from showing through where the record lacks
    // a key. A record that is not an object leaves a fresh profile.
    defaults();
    if (d.is_object()) apply_saved(d);
    repair();
    // Put back after repair, so the account fields end up exactly as they were before the call.
    data_.account_token = token;
    data_.account_id = id;
    data_.account_name = name;
    data_.account_providers = providers;
    // The record may bring another language, so the texts are loaded again once repair has settled
    // on a supported one.
    loc_.load_language(data_.language);
}

}  // namespace zatra
