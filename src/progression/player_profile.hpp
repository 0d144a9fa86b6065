#pragma once
// Everything the game remembers about the player between runs: currencies, trophies, rank
// points, the collection and decks, settings, skins, battle-pass progress, the daily shop, the
// one-time rewards already paid and the account session. Loaded and repaired when the service
// is built; the whole profile is written back (atomically) after every change.
#include "data/reward.hpp"
#include "engine/json_util.hpp"
#include "engine/random.hpp"
#include "engine/signal.hpp"
#include "engine/storage.hpp"
#include "progression/secret_store.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zatra {

class Loc;
class Loc;

struct DeckRecord {
    std::string name;                // 1 to 18 characters after repair
    std::vector<std::string> cards;  // card ids in the player's order

    bool operator==(const DeckRecord&) const = default;
};

// What record_match_result returns and game_over carries.
struct MatchRewards {
    bool won = false;
    int gold_delta = 0;    // match gold only
    int trophy_delta = 0;  // the real change after clamping at 0
    int gold = 0;          // balance after everything, one-time rewards included
    int trophies = 0;
    int xp_delta = 0;
    int bp_tier = 0;
    bool bp_tier_up = false;
    int new_arena = -1;  // the arena reached by this match, or -1
    bool ranked = false;
    int rank_before = 0;
    int rank_points = 0;
    int new_rank = -1;                  // the league reached (ranked only), or -1
    std::vector<Reward> arena_rewards;  // as granted: arenas first, then leagues

    OrderedJson to_json() const;
};

struct DailyOffer {
    int slot = 0;
    std::string card;
    int price = 0;
    std::string currency = "gold";
    bool bought = false;
};

struct PackKind {
    const char* kind;
    const char* name_pt;
    const char* name_en;
    int cards;
    const char* currency;
    int price;
};

struct GemTrade {
    int gems;
    int gold;
};

// The local calendar date and time of day; the clock is replaceable for tests.
struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

// What the profile holds, in save order. Read it through PlayerProfile's accessors; only
// the profile's own operations (and ProfileSetup in tests) change it.
struct ProfileData {
    // The same as PlayerProfile::STARTING_GOLD and STARTING_GEMS.
    int gold = 300;
    int gems = 100;
    int trophies = 0;
    std::map<std::string, int> collection;  // card id -> copies (>= 1 for every catalogue card)
    std::vector<DeckRecord> decks;
    int active_deck = 0;
    std::string language = "pt";
    std::string player_name;
    bool sfx_on = true;
    bool music_on = true;
    std::map<std::string, std::vector<std::string>> owned_skins;  // skin type -> ids, default first
    std::map<std::string, std::string> equipped_skins;            // skin type -> id
    int bp_season = 0;
    int bp_xp = 0;
    bool bp_premium = false;
    std::vector<int> bp_claimed_free;
    std::vector<int> bp_claimed_premium;
    std::string last_gift_day;
    std::string daily_day;
    std::vector<int> daily_bought;
    std::string last_first_win_day;
    std::vector<int> arenas_claimed;
    int rank_points = 0;
    std::string server_address;
    std::vector<int> ranks_claimed;
    std::string ai_level = "normal";  // the computer opponent: "normal" or "hard"
    std::string account_token;        // a secret: never logged
    long long account_id = 0;
    std::string account_name;
    std::vector<std::string> account_providers;
};

class PlayerProfile {
public:
    static constexpr const char* SAVE_FILE = "playerprofile.save";
    // Held (flock) by the one program that may write the folder's profile.
    static constexpr const char* LOCK_FILE = "playerprofile.lock";
    static constexpr int STARTING_GOLD = 300;
    static constexpr int STARTING_GEMS = 100;
    static constexpr int REQUIRED_DECK_SIZE = 18;
    static constexpr int MAX_DECKS = 5;
    static constexpr int PLAYER_NAME_MAX = 16;
    static constexpr const char* AI_NORMAL = "normal";
    static constexpr const char* AI_HARD = "hard";
    static constexpr int DECK_NAME_MAX = 18;
    // Counts and balances are kept below this, so sums never overflow; a stored value above it
    // is read as this.
    static constexpr int MAX_AMOUNT = 1'000'000'000;
    // A real profile is a few kilobytes; anything bigger is not read (and is kept aside).
    static constexpr std::size_t MAX_FILE_BYTES = 4u << 20;
    // Deeper values are no part of a profile and are skipped while parsing.
    static constexpr int MAX_JSON_DEPTH = 16;

    static constexpr int WIN_GOLD = 100;
    static constexpr int LOSS_GOLD = 40;
    static constexpr int WIN_TROPHIES = 30;
    static constexpr int LOSS_TROPHIES = -15;

    static constexpr PackKind PACKS[] = {
        {"small", "Pacote", "Pack", 3, "gold", 100},
        {"big", "Pacote Grande", "Big Pack", 8, "gems", 30},
    };
    static constexpr GemTrade GEM_EXCHANGE[] = {{20, 250}, {50, 700}, {120, 1800}};
    static constexpr int DAILY_OFFER_SLOTS = 3;
    static constexpr int DAILY_CARD_PRICE = 50;
    static constexpr int DAILY_TACTICIAN_PRICE = 80;
    static constexpr int DAILY_GIFT_GOLD = 30;
    static constexpr int DAILY_GIFT_GEMS = 3;

    PlayerProfile(Loc& loc, const std::filesystem::path& data_dir);
    ~PlayerProfile();
    PlayerProfile(const PlayerProfile&) = delete;
    PlayerProfile& operator=(const PlayerProfile&) = delete;

    // ---- what the profile holds (read only; settings have setters below)
    int gold() const { return data_.gold; }
    int gems() const { return data_.gems; }
    int trophies() const { return data_.trophies; }
    const std::map<std::string, int>& collection() const { return data_.collection; }
    const std::vector<DeckRecord>& decks() const { return data_.decks; }
    int active_deck() const { return data_.active_deck; }
    const std::string& language() const { return data_.language; }
    const std::string& player_name() const { return data_.player_name; }
    bool sfx_on() const { return data_.sfx_on; }
    bool music_on() const { return data_.music_on; }
    const std::map<std::string, std::vector<std::string>>& owned_skins() const { return data_.owned_skins; }
    const std::map<std::string, std::string>& equipped_skins() const { return data_.equipped_skins; }
    int bp_season() const { return data_.bp_season; }
    int bp_xp() const { return data_.bp_xp; }
    bool bp_premium() const { return data_.bp_premium; }
    const std::vector<int>& bp_claimed_free() const { return data_.bp_claimed_free; }
    const std::vector<int>& bp_claimed_premium() const { return data_.bp_claimed_premium; }
    const std::string& last_gift_day() const { return data_.last_gift_day; }
    const std::string& daily_day() const { return data_.daily_day; }
    const std::vector<int>& daily_bought() const { return data_.daily_bought; }
    const std::string& last_first_win_day() const { return data_.last_first_win_day; }
    const std::vector<int>& arenas_claimed() const { return data_.arenas_claimed; }
    int rank_points() const { return data_.rank_points; }
    const std::string& server_address() const { return data_.server_address; }
    const std::vector<int>& ranks_claimed() const { return data_.ranks_claimed; }
    const std::string& ai_level() const { return data_.ai_level; }
    const std::string& account_token() const { return data_.account_token; }
    long long account_id() const { return data_.account_id; }
    const std::string& account_name() const { return data_.account_name; }
    const std::vector<std::string>& account_providers() const { return data_.account_providers; }
    const ProfileData& data() const { return data_; }

    // ---- settings the player changes from the screens; none saves by itself (save_profile does)
    void set_language(const std::string& language) { data_.language = language; }
    void set_player_name(const std::string& name) { data_.player_name = name; }
    void set_sfx_on(bool on) { data_.sfx_on = on; }
    void set_music_on(bool on) { data_.music_on = on; }
    void set_server_address(const std::string& address) { data_.server_address = address; }
    // "normal" or "hard"; anything else is read as "normal".
    void set_ai_level(const std::string& level);

    // ---- the account session, written by the account client; none saves by itself
    void set_account_token(const std::string& token) { data_.account_token = token; }
    void set_account(long long id, const std::string& name, const std::vector<std::string>& providers);
    // Forgets the session and the account fields.
    void clear_account();
    // Ranked points as the server counts them (clamped to 0..MAX_AMOUNT).
    void set_rank_points(long long points);

    // ---- the profile as a whole
    const std::filesystem::path& save_path() const { return save_path_; }
    // Rewrites the whole file from to_dict(true) and raises profile_changed. On failure logs
    // "Não foi possível gravar o perfil em <path>", changes nothing and returns false.
    bool save_profile();
    // The save file's object in save order; the four account keys only with `with_account`.
    // The token is left out when it lives in the protected credential store.
    OrderedJson to_dict(bool with_account) const;
    // Replaces the profile by a cloud copy, keeping the account fields; does not save.
    void apply_cloud(const Json& d);
    // Raised after every successful save, never after a failed one.
    Signal<> profile_changed;
    // False when another program holds this folder's profile: it was read as it stood, and
    // nothing is written over it in this session (save_profile() refuses).
    bool owns_save_file() const { return !in_use_elsewhere_; }
    // What a program that will not go on says then, in the current language.
    std::string in_use_message() const;

    // The active deck's cards (empty when active_deck is outside decks); assigning replaces them.
    const std::vector<std::string>& deck() const;
    void set_deck(const std::vector<std::string>& cards);
    std::string equipped_background() const;

    // ---- collection and decks
    int owned_count(const std::string& id) const;
    static int count_in(const std::vector<std::string>& names, const std::string& id);
    std::string validate_deck(const std::vector<std::string>& names) const;
    std::string save_deck(const std::vector<std::string>& names, int index = -1);
    int add_deck(const std::string& name);
    void rename_deck(int index, const std::string& name);
    void delete_deck(int index);
    void set_active_deck(int index);

    // ---- match rewards and the battle pass
    MatchRewards record_match_result(bool won, bool ranked = false);
    int bp_tier() const;
    int bp_tier_progress() const;
    bool bp_can_claim(int tier, bool premium) const;
    Reward bp_claim(int tier, bool premium);
    std::string bp_unlock_premium();
    int bp_claimable_count() const;

    // ---- shop
    int balance(const std::string& currency) const;
    bool can_afford(const std::string& currency, int price) const;
    std::string currency_name(const std::string& currency) const;
    std::string not_enough_message(const std::string& currency) const;
    std::vector<std::string> buy_pack(const std::string& kind = "small");
    std::string exchange_gems(int index);
    std::vector<DailyOffer> daily_offers();
    std::string buy_daily_offer(int slot);
    bool daily_gift_available() const;
    Reward daily_gift() const;
    Reward claim_daily_gift();
    bool owns_skin(const std::string& type, const std::string& id) const;
    std::string equipped(const std::string& type) const;
    std::string buy_skin(const std::string& type, const std::string& id);
    void equip_skin(const std::string& type, const std::string& id);
    // The one place a reward is paid. Does not save; every caller saves afterwards.
    Reward grant_reward(const Reward& r);

    std::string day_key() const;
    int seconds_to_next_day() const;

    // ---- seams for tests and tools
    // The general random source (packs, names); seed it for reproducible draws.
    Rng& rng() { return rng_; }
    void set_clock(std::function<LocalTime()> clock) { clock_ = std::move(clock); }
    // True while the session token is kept in the platform's credential store.
    bool token_in_secret_store() const { return secret_store_; }

    // The fixed 32-bit string hash that seeds the daily offers: FNV-1a, 32 bits
    // (offset basis 2166136261, prime 16777619) over the bytes of the text.
    static std::uint32_t daily_hash(const std::string& text);

private:
    void take_lock(const std::filesystem::path& data_dir);
    void load_profile();
    void defaults();
    void apply_saved(const Json& d);
    void repair();
    std::string random_name();
    bool spend(const std::string& currency, int price);
    std::vector<std::string> add_random_cards(int count);
    void add_copies(const std::string& id, int n);
    // Moves an unreadable save file aside so a fresh profile never overwrites it.
    bool keep_bad_file(const std::string& why);
    LocalTime now() const;

    friend class ProfileSetup;

    ProfileData data_;
    Loc& loc_;
    std::filesystem::path save_path_;
    Rng rng_;
    std::function<LocalTime()> clock_;
    SecretStore secrets_;
    bool secret_store_ = false;    // the credential store answered at start
    std::string stored_secret_;    // what the credential store holds, to write only changes
    bool saving_blocked_ = false;  // the bad file could not be kept aside
    std::filesystem::path lock_path_;
    FileLock lock_;
    bool in_use_elsewhere_ = false;
};

}  // namespace zatra
