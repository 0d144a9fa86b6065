#include "progression/player_profile.hpp"

#include "core/loc.hpp"
#include "data/arenas.hpp"
#include "data/battle_pass.hpp"
#include "data/cards/card_catalogue.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/storage.hpp"
#include "engine/utf8.hpp"
#include "progression/secret_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <system_error>

namespace zatra {

namespace {

constexpr const char* DEFAULT_DECK_NAME = "Baralho 1";

const std::vector<std::string>& catalogue() { return CardCatalogue::ALL_CARD_NAMES; }

bool in_catalogue(const std::string& id) {
    const auto& c = catalogue();
    return std::find(c.begin(), c.end(), id) != c.end();
}

bool is_tactician(const std::string& id) {
    const auto& c = CardCatalogue::CHARACTER_CARD_NAMES;
    return std::find(c.begin(), c.end(), id) != c.end();
}

int add_clamped(int a, long long b) {
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + b, 0, PlayerProfile::MAX_AMOUNT));
}

// ---- text helpers. Names come from files, the cloud and text fields; they must stay valid
// UTF-8 (or the save could not be written) and are measured in characters, not bytes.

// Invalid UTF-8 sequences become U+FFFD.
std::string valid_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = utf8_sequence_length(s.data() + i, s.size() - i);
        if (len) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string strip(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The first `max_chars` characters of valid UTF-8 text.
std::string cut_chars(const std::string& s, int max_chars) {
    int chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == max_chars) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

// Stripped, cut, and stripped again: a cut may end on a blank.
std::string clean_name(const std::string& s, int max_chars) {
    return strip(cut_chars(strip(valid_utf8(s)), max_chars));
}

// ---- defensive readers for saved objects. A missing key or a value of the wrong kind
// gives the default; numbers are truncated toward zero and kept within [lo, hi].

const Json* field(const Json& d, const char* key) {
    if (!d.is_object()) return nullptr;
    auto it = d.find(key);
    return it == d.end() ? nullptr : &*it;
}

long long whole(const Json* v, long long def, long long lo = -PlayerProfile::MAX_AMOUNT,
                long long hi = PlayerProfile::MAX_AMOUNT) {
    if (!v) return def;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(hi) ? hi : std::max(lo, static_cast<long long>(u));
    }
    if (v->is_number_integer()) return std::clamp<long long>(v->get<std::int64_t>(), lo, hi);
    double d = 0.0;
    if (v->is_number_float()) {
        d = v->get<double>();
    } else if (v->is_string()) {
        // A number written as text (a hand-edited file) still counts; other texts do not.
        const std::string& s = v->get_ref<const std::string&>();
        char* end = nullptr;
        const char* begin = s.c_str();
        if (s.empty() || s.size() > 64 || is_blank(s.front())) return def;
        d = std::strtod(begin, &end);
        if (end != begin + s.size()) return def;
    } else {
        return def;
    }
    d = std::trunc(d);
    if (std::isnan(d)) return def;
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(d);
}

int whole_int(const Json* v, long long def, long long lo = -PlayerProfile::MAX_AMOUNT,
              long long hi = PlayerProfile::MAX_AMOUNT) {
    return static_cast<int>(whole(v, def, lo, hi));
}

bool yes_no(const Json* v, bool def) {
    if (!v) return def;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    return def;
}

std::string text(const Json* v, const std::string& def) {
    if (!v) return def;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return v->dump();
    if (v->is_number_float()) return v->dump();
    return def;
}

// An array's elements as texts (non-text elements are skipped); anything else is empty.
std::vector<std::string> text_list(const Json* v) {
    std::vector<std::string> out;
    if (!v || !v->is_array()) return out;
    for (const auto& e : *v) {
        if (e.is_string()) out.push_back(e.get<std::string>());
    }
    return out;
}

std::vector<int> int_list(const Json* v, std::vector<int> def) {
    if (!v) return def;
    std::vector<int> out;
    if (!v->is_array()) return out;
    for (const auto& e : *v) {
        if (e.is_number()) out.push_back(whole_int(&e, 0));
    }
    return out;
}

// Keeps the entries within [lo, hi], first occurrence only, order kept.
void keep_range(std::vector<int>& v, int lo, int hi) {
    std::set<int> seen;
    std::vector<int> out;
    for (int x : v) {
        if (x >= lo && x <= hi && seen.insert(x).second) out.push_back(x);
    }
    v = std::move(out);
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

void log_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// One credential entry per profile folder, named by the folder's full path.
std::string secret_key(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, ec), ec);
    if (ec) p = dir;
    std::string key = p.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

LocalTime system_local_time() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

// ---------------------------------------------------------------- match rewards record

OrderedJson MatchRewards::to_json() const {
    OrderedJson j;
    j["won"] = won;
    j["gold_delta"] = gold_delta;
    j["trophy_delta"] = trophy_delta;
    j["gold"] = gold;
    j["trophies"] = trophies;
    j["xp_delta"] = xp_delta;
    j["bp_tier"] = bp_tier;
    j["bp_tier_up"] = bp_tier_up;
    j["new_arena"] = new_arena;
    j["ranked"] = ranked;
    j["rank_before"] = rank_before;
    j["rank_points"] = rank_points;
    j["new_rank"] = new_rank;
    j["arena_rewards"] = OrderedJson::array();
    for (const auto& r : arena_rewards) j["arena_rewards"].push_back(r.to_json());
    return j;
}

// ---------------------------------------------------------------- life cycle

PlayerProfile::PlayerProfile(Loc& loc, const std::filesystem::path& data_dir)
    : loc_(loc), save_path_(data_dir / SAVE_FILE), rng_(Rng::from_entropy()), clock_(system_local_time),
      secrets_(secret_key(data_dir)) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    load_profile();
    loc_.set_persist([this](const std::string& lang) {
        language = lang == "en" ? "en" : "pt";
        save_profile();
    });
}

PlayerProfile::~PlayerProfile() { loc_.set_persist(nullptr); }

LocalTime PlayerProfile::now() const { return clock_ ? clock_() : system_local_time(); }

std::string PlayerProfile::random_name() { return "Jogador" + std::to_string(rng_.randi_range(1000, 9999)); }

void PlayerProfile::defaults() {
    gold = STARTING_GOLD;
    gems = STARTING_GEMS;
    trophies = 0;
    collection.clear();
    for (const auto& id : catalogue()) collection[id] = 1;
    decks = {DeckRecord{DEFAULT_DECK_NAME, CardCatalogue::DEFAULT_DECK_NAMES}};
    active_deck = 0;
    language = "pt";
    player_name = random_name();
    owned_skins.clear();
    equipped_skins.clear();
    for (const char* type : Skins::TYPES) {
        owned_skins[type] = {Skins::default_for(type)};
        equipped_skins[type] = Skins::default_for(type);
    }
    bp_season = BattlePass::SEASON;
    bp_xp = 0;
    bp_premium = false;
    bp_claimed_free.clear();
    bp_claimed_premium.clear();
    last_gift_day.clear();
    daily_day.clear();
    daily_bought.clear();
    last_first_win_day.clear();
    arenas_claimed = {0};
    rank_points = 0;
    ranks_claimed = {0};
    // sfx_on, music_on, server_address and the account fields keep their values.
}

void PlayerProfile::apply_saved(const Json& d) {
    gold = whole_int(field(d, "gold"), STARTING_GOLD, 0);
    gems = whole_int(field(d, "gems"), STARTING_GEMS, 0);
    trophies = whole_int(field(d, "trophies"), 0, 0);

    language = text(field(d, "language"), "pt");
    player_name = text(field(d, "player_name"), player_name);
    sfx_on = yes_no(field(d, "sfx_on"), true);
    music_on = yes_no(field(d, "music_on"), true);

    if (const Json* c = field(d, "collection"); c && c->is_object()) {
        collection.clear();
        for (auto it = c->begin(); it != c->end(); ++it) collection[it.key()] = whole_int(&it.value(), 0);
    }

    const Json* stored_decks = field(d, "decks");
    if (stored_decks && stored_decks->is_array() && !stored_decks->empty()) {
        decks.clear();
        for (const auto& e : *stored_decks) {
            if (!e.is_object()) continue;
            decks.push_back({text(field(e, "name"), "?"), text_list(field(e, "cards"))});
        }
    } else if (const Json* old = field(d, "deck")) {
        decks = {DeckRecord{DEFAULT_DECK_NAME, text_list(old)}};
    }

    active_deck = whole_int(field(d, "active_deck"), 0);

    if (const Json* o = field(d, "owned_skins"); o && o->is_object()) {
        for (const char* type : Skins::TYPES) owned_skins[type] = text_list(field(*o, type));
    }
    const Json* eq = field(d, "equipped_skins");
    if (eq && eq->is_object()) {
        for (const char* type : Skins::TYPES) equipped_skins[type] = text(field(*eq, type), Skins::default_for(type));
    }
    for (const auto& id : text_list(field(d, "owned_backgrounds"))) {
        auto& owned = owned_skins[Skins::TYPE_BACKGROUND];
        if (std::find(owned.begin(), owned.end(), id) == owned.end()) owned.push_back(id);
    }
    if (const Json* bg = field(d, "equipped_background"); bg && !eq) {
        equipped_skins[Skins::TYPE_BACKGROUND] = text(bg, Skins::default_for(Skins::TYPE_BACKGROUND));
    }

    bp_season = whole_int(field(d, "bp_season"), BattlePass::SEASON);
    bp_xp = whole_int(field(d, "bp_xp"), 0, 0);
    bp_premium = yes_no(field(d, "bp_premium"), false);
    bp_claimed_free = int_list(field(d, "bp_claimed_free"), {});
    bp_claimed_premium = int_list(field(d, "bp_claimed_premium"), {});

    last_gift_day = text(field(d, "last_gift_day"), "");
    daily_day = text(field(d, "daily_day"), "");
    daily_bought = int_list(field(d, "daily_bought"), {});
    last_first_win_day = text(field(d, "last_first_win_day"), "");

    arenas_claimed = int_list(field(d, "arenas_claimed"), {0});
    rank_points = whole_int(field(d, "rank_points"), 0, 0);
    server_address = text(field(d, "server_address"), "");

    account_token = text(field(d, "account_token"), account_token);
    account_id = whole(field(d, "account_id"), account_id, 0, static_cast<long long>(1) << 53);
    account_name = text(field(d, "account_name"), account_name);
    if (const Json* p = field(d, "account_providers")) account_providers = text_list(p);

    ranks_claimed = int_list(field(d, "ranks_claimed"), {0});
}

void PlayerProfile::repair() {
    // 1. The collection holds exactly the catalogue, at least one copy each.
    std::map<std::string, int> rebuilt;
    for (const auto& id : catalogue()) {
        auto it = collection.find(id);
        rebuilt[id] = it == collection.end() ? 1 : std::clamp(it->second, 1, MAX_AMOUNT);
    }
    collection = std::move(rebuilt);

    // 2, 3. One to five decks, each valid or the default list.
    if (decks.empty()) decks.push_back({DEFAULT_DECK_NAME, CardCatalogue::DEFAULT_DECK_NAMES});
    if (decks.size() > static_cast<std::size_t>(MAX_DECKS)) decks.resize(MAX_DECKS);
    for (auto& dk : decks) {
        std::vector<std::string> known;
        for (const auto& id : dk.cards) {
            if (in_catalogue(id)) known.push_back(id);
        }
        dk.cards = validate_deck(known).empty() ? std::move(known) : CardCatalogue::DEFAULT_DECK_NAMES;
        dk.name = clean_name(dk.name, DECK_NAME_MAX);
        if (dk.name.empty()) dk.name = "Baralho";
    }

    // 4, 5.
    active_deck = std::clamp(active_deck, 0, static_cast<int>(decks.size()) - 1);
    if (language != "pt" && language != "en") language = "pt";

    // 6. Skins: the default first, then the stored catalogue ids once each; equipped is owned.
    for (const char* type : Skins::TYPES) {
        std::vector<std::string> owned = {Skins::default_for(type)};
        for (const auto& id : owned_skins[type]) {
            if (Skins::exists(type, id) && std::find(owned.begin(), owned.end(), id) == owned.end()) {
                owned.push_back(id);
            }
        }
        owned_skins[type] = std::move(owned);
        const auto& mine = owned_skins[type];
        auto it = equipped_skins.find(type);
        if (it == equipped_skins.end() || std::find(mine.begin(), mine.end(), it->second) == mine.end()) {
            equipped_skins[type] = Skins::default_for(type);
        }
    }
    for (auto it = owned_skins.begin(); it != owned_skins.end();) {
        it = Skins::is_type(it->first) ? std::next(it) : owned_skins.erase(it);
    }
    for (auto it = equipped_skins.begin(); it != equipped_skins.end();) {
        it = Skins::is_type(it->first) ? std::next(it) : equipped_skins.erase(it);
    }

    // 7. A new season starts the battle pass afresh.
    if (bp_season != BattlePass::SEASON) {
        bp_season = BattlePass::SEASON;
        bp_xp = 0;
        bp_premium = false;
        bp_claimed_free.clear();
        bp_claimed_premium.clear();
    }

    // 8, 9.
    player_name = clean_name(player_name, PLAYER_NAME_MAX);
    if (player_name.empty()) player_name = random_name();
    gold = std::clamp(gold, 0, MAX_AMOUNT);
    gems = std::clamp(gems, 0, MAX_AMOUNT);
    trophies = std::clamp(trophies, 0, MAX_AMOUNT);
    rank_points = std::clamp(rank_points, 0, MAX_AMOUNT);
    bp_xp = std::clamp(bp_xp, 0, MAX_AMOUNT);

    // Numbers outside their tables mean nothing; duplicates neither.
    keep_range(bp_claimed_free, 1, BattlePass::TIERS);
    keep_range(bp_claimed_premium, 1, BattlePass::TIERS);
    keep_range(daily_bought, 0, DAILY_OFFER_SLOTS - 1);
    keep_range(arenas_claimed, 0, Arenas::count() - 1);
    keep_range(ranks_claimed, 0, Ranks::LEGENDARY);

    account_name = valid_utf8(account_name);
    for (auto& p : account_providers) p = valid_utf8(p);
}

bool PlayerProfile::keep_bad_file(const std::string& why) {
    std::error_code ec;
    std::filesystem::path target;
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path candidate = save_path_;
        candidate += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        if (!std::filesystem::exists(candidate, ec) && !ec) {
            target = candidate;
            break;
        }
    }
    bool kept = false;
    if (!target.empty()) {
        std::filesystem::rename(save_path_, target, ec);
        kept = !ec;
        if (!kept) {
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

void PlayerProfile::load_profile() {
    defaults();
    // A token in the credential store counts unless the file carries one of its own.
    if (auto t = secrets_.lookup()) {
        secret_store_ = true;
        account_token = *t;
        stored_secret_ = *t;
    }

    std::error_code ec;
    const bool present = std::filesystem::exists(save_path_, ec);
    if (present) {
        std::string why;
        std::string err;
        std::optional<std::string> body = read_file(save_path_, MAX_FILE_BYTES, &err);
        if (!body) {
            why = err == "file too large" ? "ficheiro demasiado grande" : "não foi possível lê-lo";
        } else {
            // Values nested deeper than any profile are skipped while parsing, so a hostile
            // file cannot exhaust the stack.
            const Json::parser_callback_t shallow = [](int depth, Json::parse_event_t, Json&) {
                return depth <= MAX_JSON_DEPTH;
            };
            Json d = Json::parse(*body, shallow, false);
            bool mended = false;
            if (d.is_discarded()) {
                // A stray invalid byte in a name must not cost the whole profile: read the
                // text again with such bytes replaced, and keep the original aside as well.
                const std::string fixed = valid_utf8(*body);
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
                if (mended && !keep_bad_file("UTF-8 inválido, lido com os caracteres substituídos")) {
                    saving_blocked_ = true;
                }
            }
        }
        if (!why.empty() && !keep_bad_file(why)) saving_blocked_ = true;
    }
    repair();
    loc_.load_language(language);
    save_profile();
}

bool PlayerProfile::save_profile() {
    auto warn = [&](const std::string& reason) {
        log_line("Não foi possível gravar o perfil em " + save_path_.string());
        if (!reason.empty()) log_line("  (" + reason + ")");
        return false;
    };
    if (saving_blocked_) return warn("o ficheiro anterior não pôde ser guardado à parte");

    // The token moves into the credential store when it answers; otherwise it stays in the
    // file, which is only ever readable by its owner.
    if (secret_store_ && account_token != stored_secret_) {
        if (secrets_.store(account_token)) stored_secret_ = account_token;
    }
    std::string body;
    try {
        body = to_dict(true).dump(1, '\t', false, OrderedJson::error_handler_t::replace);
    } catch (const std::exception& e) {
        return warn(e.what());
    }
    std::error_code ec;
    std::filesystem::create_directories(save_path_.parent_path(), ec);
    std::string err;
    if (!write_file_atomic(save_path_, body, &err, 0600)) return warn(err);
    profile_changed.emit();
    return true;
}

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
    d["gold"] = gold;
    d["gems"] = gems;
    d["trophies"] = trophies;
    OrderedJson coll = OrderedJson::object();
    for (const auto& id : catalogue()) {
        if (auto it = collection.find(id); it != collection.end()) coll[id] = it->second;
    }
    for (const auto& [id, n] : collection) {
        if (!coll.contains(u8(id))) coll[u8(id)] = n;
    }
    d["collection"] = std::move(coll);
    OrderedJson dl = OrderedJson::array();
    for (const auto& dk : decks) dl.push_back({{"name", u8(dk.name)}, {"cards", u8_list(dk.cards)}});
    d["decks"] = std::move(dl);
    d["active_deck"] = active_deck;
    d["language"] = u8(language);
    d["player_name"] = u8(player_name);
    d["sfx_on"] = sfx_on;
    d["music_on"] = music_on;
    OrderedJson owned = OrderedJson::object();
    OrderedJson eq = OrderedJson::object();
    for (const char* type : Skins::TYPES) {
        auto o = owned_skins.find(type);
        owned[type] = o == owned_skins.end() ? std::vector<std::string>{} : u8_list(o->second);
        eq[type] = u8(equipped(type));
    }
    d["owned_skins"] = std::move(owned);
    d["equipped_skins"] = std::move(eq);
    d["bp_season"] = bp_season;
    d["bp_xp"] = bp_xp;
    d["bp_premium"] = bp_premium;
    d["bp_claimed_free"] = bp_claimed_free;
    d["bp_claimed_premium"] = bp_claimed_premium;
    d["last_gift_day"] = u8(last_gift_day);
    d["daily_day"] = u8(daily_day);
    d["daily_bought"] = daily_bought;
    d["last_first_win_day"] = u8(last_first_win_day);
    d["arenas_claimed"] = arenas_claimed;
    d["rank_points"] = rank_points;
    d["server_address"] = u8(server_address);
    d["ranks_claimed"] = ranks_claimed;
    if (with_account) {
        // Left out only while the credential store holds exactly this token.
        if (!(secret_store_ && stored_secret_ == account_token)) d["account_token"] = u8(account_token);
        d["account_id"] = account_id;
        d["account_name"] = u8(account_name);
        d["account_providers"] = u8_list(account_providers);
    }
    return d;
}

void PlayerProfile::apply_cloud(const Json& d) {
    const std::string token = account_token;
    const long long id = account_id;
    const std::string name = account_name;
    const std::vector<std::string> providers = account_providers;
    defaults();
    if (d.is_object()) apply_saved(d);
    repair();
    account_token = token;
    account_id = id;
    account_name = name;
    account_providers = providers;
    loc_.load_language(language);
}

const std::vector<std::string>& PlayerProfile::deck() const {
    static const std::vector<std::string> none;
    if (active_deck < 0 || active_deck >= static_cast<int>(decks.size())) return none;
    return decks[static_cast<std::size_t>(active_deck)].cards;
}

void PlayerProfile::set_deck(const std::vector<std::string>& cards) {
    if (active_deck < 0 || active_deck >= static_cast<int>(decks.size())) return;
    decks[static_cast<std::size_t>(active_deck)].cards = cards;
}

std::string PlayerProfile::equipped_background() const { return equipped(Skins::TYPE_BACKGROUND); }

// ---------------------------------------------------------------- collection and decks

int PlayerProfile::owned_count(const std::string& id) const {
    auto it = collection.find(id);
    return it == collection.end() ? 0 : it->second;
}

int PlayerProfile::count_in(const std::vector<std::string>& names, const std::string& id) {
    return static_cast<int>(std::count(names.begin(), names.end(), id));
}

std::string PlayerProfile::validate_deck(const std::vector<std::string>& names) const {
    if (names.size() != static_cast<std::size_t>(REQUIRED_DECK_SIZE)) {
        return loc_.tf("O baralho tem de ter exatamente %d cartas (tem %d).",
                       "The deck must have exactly %d cards (it has %d).", REQUIRED_DECK_SIZE,
                       static_cast<int>(std::min<std::size_t>(names.size(), 1'000'000'000)));
    }
    bool has_tactician = false;
    for (const auto& id : names) {
        if (is_tactician(id)) has_tactician = true;
        if (count_in(names, id) > owned_count(id)) {
            return loc_.tf("Não tens cópias suficientes de %s.", "You don't own enough copies of %s.", id.c_str());
        }
    }
    if (!has_tactician)
        return loc_.t("O baralho precisa de pelo menos 1 Tactician.", "The deck needs at least 1 Tactician.");
    return "";
}

std::string PlayerProfile::save_deck(const std::vector<std::string>& names, int index) {
    if (index < 0) index = active_deck;
    if (index < 0 || index >= static_cast<int>(decks.size())) return "?";
    std::string msg = validate_deck(names);
    if (!msg.empty()) return msg;
    decks[static_cast<std::size_t>(index)].cards = names;
    save_profile();
    return "";
}

int PlayerProfile::add_deck(const std::string& name) {
    if (decks.size() >= static_cast<std::size_t>(MAX_DECKS)) return -1;
    std::string clean = clean_name(name, DECK_NAME_MAX);
    if (clean.empty()) clean = "Baralho";
    decks.push_back({clean, CardCatalogue::DEFAULT_DECK_NAMES});
    save_profile();
    return static_cast<int>(decks.size()) - 1;
}

void PlayerProfile::rename_deck(int index, const std::string& name) {
    if (index < 0 || index >= static_cast<int>(decks.size())) return;
    std::string clean = clean_name(name, DECK_NAME_MAX);
    if (clean.empty()) return;
    decks[static_cast<std::size_t>(index)].name = clean;
    save_profile();
}

void PlayerProfile::delete_deck(int index) {
    if (decks.size() <= 1 || index < 0 || index >= static_cast<int>(decks.size())) return;
    decks.erase(decks.begin() + index);
    if (active_deck >= index && active_deck > 0) --active_deck;
    save_profile();
}

void PlayerProfile::set_active_deck(int index) {
    active_deck = std::clamp(index, 0, static_cast<int>(decks.size()) - 1);
    save_profile();
}

void PlayerProfile::add_copies(const std::string& id, int n) { collection[id] = add_clamped(owned_count(id), n); }

std::vector<std::string> PlayerProfile::add_random_cards(int count) {
    std::vector<std::string> pulled;
    const auto& c = catalogue();
    for (int i = 0; i < count; ++i) {
        const auto& id = c[static_cast<std::size_t>(rng_.randi_range(0, static_cast<std::int64_t>(c.size()) - 1))];
        add_copies(id, 1);
        pulled.push_back(id);
    }
    return pulled;
}

// ---------------------------------------------------------------- match rewards, battle pass

MatchRewards PlayerProfile::record_match_result(bool won, bool ranked) {
    const int gold_change = won ? WIN_GOLD : LOSS_GOLD;
    const int trophy_change = ranked ? 0 : (won ? WIN_TROPHIES : LOSS_TROPHIES);
    const int trophies_before = trophies;
    const int tier_before = bp_tier();
    const int arena_before = Arenas::index_for(trophies);

    int xp = won ? BattlePass::XP_WIN : BattlePass::XP_LOSS;
    const std::string today = day_key();
    if (won && last_first_win_day != today) {
        last_first_win_day = today;
        xp += BattlePass::XP_FIRST_WIN_OF_DAY;
    }
    gold = add_clamped(gold, gold_change);
    trophies = add_clamped(trophies, trophy_change);
    bp_xp = add_clamped(bp_xp, xp);

    MatchRewards out;
    const int arena_after = Arenas::index_for(trophies);
    for (int i = 1; i <= arena_after; ++i) {
        if (contains(arenas_claimed, i)) continue;
        arenas_claimed.push_back(i);
        for (const auto& r : Arenas::get_arena(i).rewards) out.arena_rewards.push_back(grant_reward(r));
    }
    const int rank_before = rank_points;
    if (ranked) {
        rank_points = static_cast<int>(std::min<long long>(Ranks::points_after(rank_points, won), MAX_AMOUNT));
        for (int i = 1; i <= Ranks::rank_for(rank_points); ++i) {
            if (contains(ranks_claimed, i)) continue;
            ranks_claimed.push_back(i);
            for (const auto& r : Ranks::LIST()[static_cast<std::size_t>(i)].rewards) {
                out.arena_rewards.push_back(grant_reward(r));
            }
        }
    }
    save_profile();

    out.won = won;
    out.gold_delta = gold_change;
    out.trophy_delta = won ? trophy_change : trophies - trophies_before;
    out.gold = gold;
    out.trophies = trophies;
    out.xp_delta = xp;
    out.bp_tier = bp_tier();
    out.bp_tier_up = out.bp_tier > tier_before;
    out.new_arena = arena_after > arena_before ? arena_after : -1;
    out.ranked = ranked;
    out.rank_before = rank_before;
    out.rank_points = rank_points;
    out.new_rank =
        ranked && Ranks::rank_for(rank_points) > Ranks::rank_for(rank_before) ? Ranks::rank_for(rank_points) : -1;
    return out;
}

int PlayerProfile::bp_tier() const { return std::min(BattlePass::TIERS, std::max(0, bp_xp) / BattlePass::XP_PER_TIER); }

int PlayerProfile::bp_tier_progress() const {
    if (bp_tier() >= BattlePass::TIERS) return BattlePass::XP_PER_TIER;
    return std::max(0, bp_xp) % BattlePass::XP_PER_TIER;
}

bool PlayerProfile::bp_can_claim(int tier, bool premium) const {
    if (tier < 1 || tier > bp_tier()) return false;
    if (premium) return bp_premium && !contains(bp_claimed_premium, tier);
    return !contains(bp_claimed_free, tier);
}

Reward PlayerProfile::bp_claim(int tier, bool premium) {
    if (!bp_can_claim(tier, premium)) return {};
    (premium ? bp_claimed_premium : bp_claimed_free).push_back(tier);
    Reward r = grant_reward(premium ? BattlePass::premium_reward(tier) : BattlePass::free_reward(tier));
    save_profile();
    return r;
}

std::string PlayerProfile::bp_unlock_premium() {
    if (bp_premium) return "";
    if (!spend("gems", BattlePass::PREMIUM_COST_GEMS)) return not_enough_message("gems");
    bp_premium = true;
    save_profile();
    return "";
}

int PlayerProfile::bp_claimable_count() const {
    int n = 0;
    for (int t = 1; t <= bp_tier(); ++t) n += (bp_can_claim(t, false) ? 1 : 0) + (bp_can_claim(t, true) ? 1 : 0);
    return n;
}

// ---------------------------------------------------------------- shop

int PlayerProfile::balance(const std::string& currency) const { return currency == "gems" ? gems : gold; }

bool PlayerProfile::can_afford(const std::string& currency, int price) const { return balance(currency) >= price; }

std::string PlayerProfile::currency_name(const std::string& currency) const {
    return currency == "gems" ? loc_.t("GEMAS", "GEMS") : loc_.t("OURO", "GOLD");
}

std::string PlayerProfile::not_enough_message(const std::string& currency) const {
    return currency == "gems" ? loc_.t("Gemas insuficientes.", "Not enough gems.")
                              : loc_.t("Ouro insuficiente.", "Not enough gold.");
}

bool PlayerProfile::spend(const std::string& currency, int price) {
    if (price < 0 || !can_afford(currency, price)) return false;
    (currency == "gems" ? gems : gold) -= price;
    return true;
}

std::vector<std::string> PlayerProfile::buy_pack(const std::string& kind) {
    for (const auto& p : PACKS) {
        if (kind != p.kind) continue;
        if (!spend(p.currency, p.price)) return {};
        auto pulled = add_random_cards(p.cards);
        save_profile();
        return pulled;
    }
    return {};
}

std::string PlayerProfile::exchange_gems(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(GEM_EXCHANGE))) return "?";
    const GemTrade& t = GEM_EXCHANGE[index];
    if (!spend("gems", t.gems)) return not_enough_message("gems");
    gold = add_clamped(gold, t.gold);
    save_profile();
    return "";
}

std::uint32_t PlayerProfile::daily_hash(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::vector<DailyOffer> PlayerProfile::daily_offers() {
    const std::string today = day_key();
    if (daily_day != today) {
        daily_day = today;
        daily_bought.clear();
    }
    Rng r(daily_hash(today + "zatra"));
    std::vector<std::string> pool = catalogue();
    std::vector<DailyOffer> out;
    for (int slot = 0; slot < DAILY_OFFER_SLOTS && !pool.empty(); ++slot) {
        const auto i = static_cast<std::size_t>(r.randi_range(0, static_cast<std::int64_t>(pool.size()) - 1));
        DailyOffer o;
        o.slot = slot;
        o.card = pool[i];
        o.price = is_tactician(o.card) ? DAILY_TACTICIAN_PRICE : DAILY_CARD_PRICE;
        o.bought = contains(daily_bought, slot);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
        out.push_back(std::move(o));
    }
    return out;
}

std::string PlayerProfile::buy_daily_offer(int slot) {
    const auto offers = daily_offers();
    if (slot < 0 || slot >= static_cast<int>(offers.size())) return "?";
    const DailyOffer& o = offers[static_cast<std::size_t>(slot)];
    if (o.bought) return loc_.t("Já compraste esta oferta hoje.", "You already bought this offer today.");
    if (!spend(o.currency, o.price)) return not_enough_message(o.currency);
    add_copies(o.card, 1);
    daily_bought.push_back(slot);
    save_profile();
    return "";
}

bool PlayerProfile::daily_gift_available() const { return last_gift_day != day_key(); }

Reward PlayerProfile::daily_gift() const {
    return now().day % 2 == 0 ? Reward::gems(DAILY_GIFT_GEMS) : Reward::gold(DAILY_GIFT_GOLD);
}

Reward PlayerProfile::claim_daily_gift() {
    if (!daily_gift_available()) return {};
    last_gift_day = day_key();
    Reward r = grant_reward(daily_gift());
    save_profile();
    return r;
}

bool PlayerProfile::owns_skin(const std::string& type, const std::string& id) const {
    auto it = owned_skins.find(type);
    return it != owned_skins.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

std::string PlayerProfile::equipped(const std::string& type) const {
    auto it = equipped_skins.find(type);
    return it == equipped_skins.end() || it->second.empty() ? Skins::default_for(type) : it->second;
}

std::string PlayerProfile::buy_skin(const std::string& type, const std::string& id) {
    const SkinInfo s = Skins::info(type, id);
    if (s.empty()) return "?";
    if (owns_skin(type, id)) return loc_.t("Já tens esta skin.", "You already own this skin.");
    if (s.currency == "pass") return loc_.t("Exclusiva do Passe de Batalha.", "Battle Pass exclusive.");
    if (!spend(s.currency, s.price)) return not_enough_message(s.currency);
    owned_skins[type].push_back(id);
    equipped_skins[type] = id;
    save_profile();
    return "";
}

void PlayerProfile::equip_skin(const std::string& type, const std::string& id) {
    if (!owns_skin(type, id)) return;
    equipped_skins[type] = id;
    save_profile();
}

Reward PlayerProfile::grant_reward(const Reward& r) {
    Reward out = r;
    if (r.type == "gold") {
        gold = add_clamped(gold, r.amount);
    } else if (r.type == "gems") {
        gems = add_clamped(gems, r.amount);
    } else if (r.type == "pack") {
        out.pulled = add_random_cards(r.cards);
    } else if (r.type == "skin") {
        if (Skins::exists(r.skin_type, r.id) && !owns_skin(r.skin_type, r.id)) owned_skins[r.skin_type].push_back(r.id);
    }
    return out;
}

std::string PlayerProfile::day_key() const {
    const LocalTime t = now();
    return format_text("%04d-%02d-%02d", t.year, t.month, t.day);
}

int PlayerProfile::seconds_to_next_day() const {
    const LocalTime t = now();
    return 86400 - (t.hour * 3600 + t.minute * 60 + t.second);
}

}  // namespace zatra
