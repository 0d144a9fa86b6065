#pragma once
// Account storage in PostgreSQL (libpq), for several service instances on one database.
// The same calls, schema versions and in-place migrations as the SQLite store; every
// statement is prepared, every writing call one transaction. A lost connection is
// reconnected and the call tried once more; after that, or when a commit's fate is
// unknown, the call throws StoreError (the service answers 503).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/account_store.hpp"
#include "accounts/sqlite_account_store.hpp"  // StoreError

namespace zatra::accounts {

class PostgresAccountStore final : public AccountStore {
public:
    // url: postgresql://... or postgres://...; password: empty to let libpq find one
    // (its password file or environment). Connects, migrates; throws StoreError.
    PostgresAccountStore(const std::string& url, const std::string& password, int connections = 8);
    ~PostgresAccountStore() override;
    PostgresAccountStore(const PostgresAccountStore&) = delete;
    PostgresAccountStore& operator=(const PostgresAccountStore&) = delete;

    static bool is_url(const std::string& db);
    static int schema_version();

    // Copies every row of a SQLite account database into this (empty) one and checks the
    // counts; the text says what was copied, or why not.
    bool copy_from_sqlite(const std::string& sqlite_path, std::string& report);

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

    class Conn;

private:
    struct Lease;
    Lease lease();
    void give_back(std::unique_ptr<Conn> c);
    template <class F>
    auto with(F&& f);

    std::string url_, password_;
    const int max_connections_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Conn>> idle_;
    int open_ = 0;
};

}  // namespace zatra::accounts
