#pragma once
// The one door to account storage. Each call is one transaction, so a request
// that writes makes exactly one call that writes (rate limits aside: they are taken
// before the work they guard). SQLite stands behind it for one instance, PostgreSQL
// for several on one database.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra::accounts {

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> providers;  // "zatra" for a password, then linked providers
    std::int64_t rank_points = 0;
};

// A new session: the SHA-256 of the token (never the token) and its expiry.
struct SessionGrant {
    std::string token_hash;
    std::int64_t expires_at = 0;
};

struct Credentials {
    std::int64_t account_id = 0;
    std::string password_hash;  // empty for accounts made through a provider only
};

struct MatchRecord {
    std::int64_t a1 = 0, a2 = 0;
    int winner = 0;
    std::int64_t p1_before = 0, p1_after = 0, p2_before = 0, p2_after = 0;
};

enum class TicketState { PENDING, DONE, FAILED, REDEEMED };

struct Ticket {
    std::string digest;  // SHA-256 hex of the device's secret
    std::string provider;
    std::string state_hash;  // SHA-256 of the OAuth state sent to the provider
    std::string verifier;    // PKCE code verifier, needed once at the callback
    TicketState state = TicketState::PENDING;
    std::int64_t account_id = 0;
    std::string error;
    std::int64_t expires_at = 0;
};

// One rate limit taken from: at most `limit` events in `bucket` within `window` seconds.
// With applies_if_used set, the limit counts only while that other bucket has events.
struct Allowance {
    std::string bucket;
    int limit = 0;
    std::int64_t window = 60;
    std::string applies_if_used;
};

enum class RedeemOutcome { UNKNOWN, PENDING, FAILED, DONE, USED, EXPIRED };

struct Redemption {
    RedeemOutcome outcome = RedeemOutcome::UNKNOWN;
    std::string error;
    Account account;
};

class AccountStore {
public:
    virtual ~AccountStore() = default;

    // The database's schema version; -1 when the database cannot be reached.
    virtual int schema() = 0;

    // Creates a password account with its first session; nothing when the name key is taken.
    virtual std::optional<Account> create_password_account(const std::string& name, const std::string& key,
                                                           const std::string& password_hash,
                                                           const SessionGrant& session, std::int64_t now) = 0;
    virtual std::optional<Credentials> credentials(const std::string& key) = 0;
    // Adds a session for an existing account and forgets expired ones; the account as stored.
    virtual std::optional<Account> open_session(std::int64_t account_id, const SessionGrant& session,
                                                std::int64_t now) = 0;
    // The account whose unexpired session has this hash. When the session's expiry
    // is before slide_to - slide_step, it is moved to slide_to.
    virtual std::optional<Account> session_account(const std::string& token_hash, std::int64_t now,
                                                   std::int64_t slide_to, std::int64_t slide_step) = 0;
    virtual bool revoke_session(const std::string& token_hash) = 0;
    // Replaces the password hash if it is still old_hash, and ends every session of the
    // account but the one with keep_token_hash; false (and nothing changed) otherwise.
    virtual bool change_password(std::int64_t account_id, const std::string& old_hash, const std::string& new_hash,
                                 const std::string& keep_token_hash) = 0;
    // Removes the account with its sessions, identities, profile and tickets.
    virtual bool delete_account(std::int64_t account_id) = 0;
    virtual std::optional<Account> account(std::int64_t account_id) = 0;

    virtual std::optional<std::string> profile(std::int64_t account_id) = 0;
    virtual bool put_profile(std::int64_t account_id, const std::string& json, std::int64_t now) = 0;

    virtual bool set_rank_points(std::int64_t account_id, std::int64_t points) = 0;
    virtual void add_match(const MatchRecord& m, std::int64_t now) = 0;

    // False when a ticket with this digest already exists.
    virtual bool create_ticket(const Ticket& t, std::int64_t now) = 0;
    virtual std::optional<Ticket> ticket_by_state(const std::string& state_hash) = 0;
    // Finds or creates the account linked to a provider identity and marks the ticket done.
    // name_stem is a legal user-name stem or empty; a free name is derived from it.
    virtual std::optional<Account> complete_ticket(const std::string& digest, const std::string& provider,
                                                   const std::string& subject, const std::string& name_stem,
                                                   std::int64_t now) = 0;
    virtual void fail_ticket(const std::string& digest, const std::string& error) = 0;
    // Hands a done ticket over once: marks it redeemed and opens the session in one step.
    virtual Redemption redeem_ticket(const std::string& digest, const SessionGrant& session, std::int64_t now) = 0;

    // Rate limits, held where every instance on this database sees them: records one event
    // at now in every bucket, unless one of the limits is used up (then nothing).
    virtual bool take_allowances(const std::vector<Allowance>& all, std::int64_t now) = 0;
    // Takes back one event recorded at `at` in each bucket (an attempt that turned out good).
    virtual void return_allowances(const std::vector<std::string>& buckets, std::int64_t at) = 0;
};

// SQLite for a file path, PostgreSQL for a postgresql:// address; throws StoreError.
std::shared_ptr<AccountStore> open_store(const std::string& db, const std::string& password = {});

}  // namespace zatra::accounts
