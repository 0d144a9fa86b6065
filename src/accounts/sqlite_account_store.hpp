/*
 * Declares the SQLite implementation of AccountStore, which keeps its connection, lock and
 * prepared statements together in one object. The public methods lock mutex_ and then rely on the
 * private helpers, which expect the lock to be held already. Construction does all the setup, so
 * an object that exists has a migrated database behind it. Times are passed in by the caller and
 * all have to use the same clock and unit, as they are compared with stored ones.
 */
#pragma once
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "accounts/account_store.hpp"

namespace zatra::accounts {

// Signals a database failure or a state the store cannot resolve, such as a newer schema. Ordinary
// refusals, like a taken name, are return values instead.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One connection guarded by a mutex: SQLite writes one at a time anyway, and the
// expensive work (password hashing) happens outside the store.
class SqliteAccountStore final : public AccountStore {
public:
    // Opens or creates the file and migrates its schema; throws StoreError.
    explicit SqliteAccountStore(const std::string& path);
    ~SqliteAccountStore() override;
    // The object owns a raw connection handle, which a copy would close a second time.
    SqliteAccountStore(const SqliteAccountStore&) = delete;
    SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

    // The version this program migrates to, whereas schema() asks the open database for its own.
    static int schema_version();

    int schema() override;
    std::optional<Account> create_password_account(const std::string& name, const std::string& key,
                                                   const std::string& password_hash, const SessionGrant& session,
                                                   std::int64_t now) override;
    std::optional<Credentials> credentials(const std::string& key) override;
    std::optional<Account> open_session(std::int64_t account_id, const SessionGrant& session,
                                        std::int64_t now) override;
    std::optional<Account> session_account(const std::string& token_hash, std::int64_t now, std::int64_t slide_to,
                                           std::int64_t slide_step) override;
    bool revoke_session(const std::string& token_hash) override;
    bool change_password(std::int64_t account_id, const std::string& old_hash, const std::string& new_hash,
                         const std::string& keep_token_hash) override;
    bool delete_account(std::int64_t account_id) override;
    std::optional<Account> account(std::int64_t account_id) override;
    std::optional<std::string> profile(std::int64_t account_id) override;
    bool put_profile(std::int64_t account_id, const std::string& json, std::int64_t now) override;
    bool set_rank_points(std::int64_t account_id, std::int64_t points) override;
    void add_match(const MatchRecord& m, std::int64_t now) override;
    bool create_ticket(const Ticket& t, std::int64_t now) override;
    std::optional<Ticket> ticket_by_state(const std::string& state_hash) override;
    std::optional<Account> complete_ticket(const std::string& digest, const std::string& provider,
                                           const std::string& subject, const std::string& name_stem,
                                           std::int64_t now) override;
    void fail_ticket(const std::string& digest, const std::string& error) override;
    Redemption redeem_ticket(const std::string& digest, const SessionGrant& session, std::int64_t now) override;
    bool take_allowances(const std::vector<Allowance>& all, std::int64_t now) override;
    void return_allowances(const std::vector<std::string>& buckets, std::int64_t at) override;

    // Public so that the scope guard in the implementation can name it; its definition stays
    // there.
    class Stmt;

private:
    // The private helpers take no lock. mutex_ is not recursive, so they must not call the public
    // methods, which would lock it again.
    Stmt& stmt(const char* sql);
    void exec(const char* sql);
    void migrate();
    std::optional<Account> load_account(std::int64_t id);
    void insert_session(std::int64_t account_id, const SessionGrant& s, std::int64_t now);
    void purge_expired(std::int64_t now);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    // Keyed by the address of the SQL literal. The statements must be destroyed before db_ is
    // closed, so the destructor clears the map explicitly.
    std::unordered_map<const char*, std::unique_ptr<Stmt>> cache_;
};

}  // namespace zatra::accounts
