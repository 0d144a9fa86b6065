/*
 * Keeps accounts, sessions, profiles, sign-in tickets, matches and rate-limit counts in
 * PostgreSQL, where several service instances can share them. Store methods hand a lambda to
 * with(), which borrows a pooled Conn through a Lease and runs the lambda once more if the
 * connection broke before a commit. Changes of several statements sit in a Tx, so an early return
 * or an exception rolls them back. Instances exclude each other by locks in the database; mutex_
 * guards the pool alone. The constructor brings the schema up to date, and copy_from_sqlite()
 * fills an empty database from a SQLite file.
 */
#include "accounts/postgres_account_store.hpp"

#include <libpq-fe.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <unordered_set>

#include "accounts/validation.hpp"

namespace zatra::accounts {

namespace {

// Schema history, as in the SQLite store: entry i moves version i to i + 1. Only append.
const char* const MIGRATIONS[] = {
    R"sql(
CREATE TABLE accounts (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  password_hash TEXT,
  rank_points BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE TABLE identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  PRIMARY KEY (provider, subject)
);
CREATE INDEX identities_account ON identities(account_id);
CREATE TABLE sessions (
  token_hash BYTEA PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_account ON sessions(account_id);
CREATE INDEX sessions_expiry ON sessions(expires_at);
CREATE TABLE profiles (
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE tickets (
  digest TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  state_hash BYTEA NOT NULL UNIQUE,
  verifier TEXT NOT NULL,
  status TEXT NOT NULL,
  account_id BIGINT REFERENCES accounts(id) ON DELETE CASCADE,
  error TEXT,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX tickets_expiry ON tickets(expires_at);
CREATE TABLE matches (
  id BIGSERIAL PRIMARY KEY,
  a1 BIGINT NOT NULL,
  a2 BIGINT NOT NULL,
  winner INTEGER NOT NULL,
  p1_before BIGINT NOT NULL,
  p1_after BIGINT NOT NULL,
  p2_before BIGINT NOT NULL,
  p2_after BIGINT NOT NULL,
  played_at BIGINT NOT NULL
);
)sql",
    R"sql(
CREATE TABLE allowances (
  bucket TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX allowances_bucket ON allowances(bucket, at);
)sql",
};
constexpr int SCHEMA_VERSION = static_cast<int>(sizeof(MIGRATIONS) / sizeof(MIGRATIONS[0]));
// Appending a migration changes the count and stops the build here until the number is raised, as
// a reminder to extend the SQLite history too.
static_assert(SCHEMA_VERSION == 2, "the SQLite store's schema history must move in step");

// Seconds. purge_expired() leaves a ticket for an hour past its expiry, so a late redeem_ticket()
// still finds the row and can answer EXPIRED.
constexpr std::int64_t TICKET_KEEP_AFTER_EXPIRY = 3600;
// Seconds. purge_expired() drops older rows from every bucket, so a limit with a window longer
// than these two hours would count too few.
constexpr std::int64_t ALLOWANCE_KEEP = 2 * 3600;
constexpr std::int64_t MIGRATION_LOCK = 0x7a617472;  // any fixed number; instances starting together wait on it

// The connection broke; commit_unknown when it broke during a COMMIT.
struct Lost {
    bool commit_unknown = false;
};

// An error reported for a statement while the connection still works. with() lets it through
// without a retry, and put_profile() reads sqlstate to recognise a missing account.
struct PgError : StoreError {
    PgError(const std::string& what, std::string code) : StoreError(what), sqlstate(std::move(code)) {}
    std::string sqlstate;
};

// One statement parameter. It owns its bytes, so the pointers run_row() passes to libpq stay valid
// during the call.
struct Param {
    std::string value;
    bool binary = false;
    bool null = false;
};
Param text(std::string_view v) { return {std::string(v), false, false}; }
Param integer(std::int64_t v) { return {std::to_string(v), false, false}; }
// Binary format carries the bytes as they are; sent as text, a hash would end at its first zero
// byte.
Param blob(std::string_view v) { return {std::string(v), true, false}; }
Param null_value() { return {{}, false, true}; }

// Owns one PGresult and frees it on destruction; a moved-from Result holds null, which PQclear
// accepts. Rows are not range-checked, so look at rows() first unless the query is sure to give
// one.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(r_); }
    bool is_null(int row, int col) const { return PQgetisnull(r_, row, col); }
    // A NULL column reads as an empty string here and as 0 through num(); is_null() tells it from
    // a real value.
    std::string str(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
    }
    std::int64_t num(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    int affected() const { return std::atoi(PQcmdTuples(r_)); }

private:
    PGresult* r_;
};

TicketState parse_state(const std::string& s) {
    if (s == "done") return TicketState::DONE;
    if (s == "failed") return TicketState::FAILED;
    if (s == "redeemed") return TicketState::REDEEMED;
    return TicketState::PENDING;
}

}  // namespace

// One libpq connection and the statements prepared on it. It has no lock of its own, and libpq
// does not allow two threads on one connection at once, so a Conn is used through a Lease, which
// gives it to one caller at a time.
class PostgresAccountStore::Conn {
public:
    Conn(const std::string& url, const std::string& password) {
        // Defaults first: what the address itself says overrides them.
        std::vector<const char*> keys = {"connect_timeout", "application_name"};
        std::vector<const char*> values = {"5", "zatra-accounts"};
        if (!password.empty()) {
            keys.push_back("password");
            values.push_back(password.c_str());
        }
        keys.push_back("dbname");
        values.push_back(url.c_str());
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // With the last argument 1, libpq unpacks the URL given as dbname at its place in the
        // list, so a URL with connect_timeout=20 replaces the 5 set above.
        pg_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
            std::string msg = pg_ ? PQerrorMessage(pg_) : "out of memory";
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            // The destructor does not run when a constructor throws, so the connection is closed
            // here, after its message has been copied.
            PQfinish(pg_);
            pg_ = nullptr;
            throw StoreError("cannot connect to PostgreSQL: " + msg);
        }
        // Drops notices, such as the one CREATE TABLE IF NOT EXISTS raises for an existing table;
        // libpq would print them to stderr.
        PQsetNoticeProcessor(
            pg_, [](void*, const char*) {}, nullptr);
        exec("SET statement_timeout = 15000");
    }
    ~Conn() { PQfinish(pg_); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    bool ok() const { return PQstatus(pg_) == CONNECTION_OK; }
    // The new server session knows none of the old prepared statements, so their names are
    // forgotten too; otherwise run_row() would execute names that no longer exist. A failed
    // reconnection does not throw but shows in ok().
    void reset() {
        PQreset(pg_);
        prepared_.clear();
    }

    // A fixed statement with no input (transaction control, the migrations).
    void exec(const char* sql, bool committing = false) { check(PQexec(pg_, sql), committing); }

    // Every statement with input goes through here: prepared once per connection.
    Result run(const char* sql, std::initializer_list<Param> params) {
        return run_row(sql, std::vector<Param>(params));
    }
    Result run_row(const char* sql, const std::vector<Param>& params) {
        const std::string name = "z" + std::to_string(std::hash<std::string_view>{}(sql));
        if (!prepared_.count(name)) {
            // No parameter types are given, so the server infers them from the statement. The name
            // is recorded after check() has passed, so a failed preparation is tried anew next
            // time.
            check(PQprepare(pg_, name.c_str(), sql, 0, nullptr), false);
            prepared_.insert(name);
        }
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& p : params) {
            // libpq takes a null pointer as SQL NULL. Lengths matter for binary values and are
            // ignored for text, which ends at its zero byte.
            values.push_back(p.null ? nullptr : p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        return check(PQexecPrepared(pg_, name.c_str(), static_cast<int>(values.size()), values.data(), lengths.data(),
                                    formats.data(), 0),
                     false);
    }

private:
    // Takes ownership of r, which either moves into the returned Result or is cleared before the
    // throw. A broken connection becomes Lost, which with() may retry; other errors become
    // PgError. A null r, as when libpq runs out of memory, counts as a fatal error.
    Result check(PGresult* r, bool committing) {
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return Result(r);
        const bool lost = PQstatus(pg_) != CONNECTION_OK;
        // Code and message are copied into strings because PQclear frees the memory they point
        // into.
        std::string code = r && PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "";
        std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(pg_);
        PQclear(r);
        // Class 08 is a connection failure; 57P01-03 the server going away.
        if (lost || code.rfind("08", 0) == 0 || code.rfind("57P0", 0) == 0) throw Lost{committing};
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        throw PgError("PostgreSQL: " + msg, code);
    }

    PGconn* pg_ = nullptr;
    std::unordered_set<std::string> prepared_;
};

namespace {

using Conn = PostgresAccountStore::Conn;

// BEGIN ... COMMIT; anything but commit() rolls back.
class Tx {
public:
    explicit Tx(Conn& c) : c_(c) { c_.exec("BEGIN"); }
    ~Tx() {
        // On a broken connection there is nothing to send: the server drops the open transaction
        // together with the session. A failing ROLLBACK is swallowed, since this may run while
        // another exception unwinds.
        if (!done_ && c_.ok()) {
            try {
                c_.exec("ROLLBACK");
            } catch (...) {}
        }
    }
    void commit() {
        // Set before COMMIT is sent, so a failed commit is not followed by a ROLLBACK. The true
        // passed below marks a connection lost at this point as an unknown outcome, which with()
        // must not repeat.
        done_ = true;
        c_.exec("COMMIT", true);
    }

private:
    Conn& c_;
    bool done_ = false;
};

// "zatra" stands for a password login and comes first, then the linked providers in name order.
// session_account() builds the same list from one query, so a change here belongs there too.
std::optional<Account> load_account(Conn& c, std::int64_t id) {
    Result r = c.run("SELECT name, rank_points, password_hash IS NOT NULL FROM accounts WHERE id=$1", {integer(id)});
    if (r.rows() == 0) return std::nullopt;
    Account a;
    a.id = id;
    a.name = r.str(0, 0);
    a.rank_points = r.num(0, 1);
    if (r.str(0, 2) == "t") a.providers.push_back("zatra");
    Result p = c.run("SELECT provider FROM identities WHERE account_id=$1 ORDER BY provider", {integer(id)});
    for (int i = 0; i < p.rows(); ++i) a.providers.push_back(p.str(i, 0));
    return a;
}

// Call it inside the caller's transaction: a collision throws, and the rollback then takes back
// the caller's other changes as well.
void insert_session(Conn& c, std::int64_t account_id, const SessionGrant& g, std::int64_t now) {
    Result r = c.run("INSERT INTO sessions(token_hash, account_id, created_at, expires_at) VALUES($1,$2,$3,$4) "
                     "ON CONFLICT DO NOTHING",
                     {blob(g.token_hash), integer(account_id), integer(now), integer(g.expires_at)});
    if (r.affected() == 0) throw StoreError("session hash collision");
}

// Runs inside the transactions of create_password_account(), open_session() and create_ticket(),
// so its deletions are undone when one of those rolls back.
void purge_expired(Conn& c, std::int64_t now) {
    c.run("DELETE FROM sessions WHERE expires_at <= $1", {integer(now)});
    c.run("DELETE FROM allowances WHERE at <= $1", {integer(now - ALLOWANCE_KEEP)});
    c.run("DELETE FROM tickets WHERE expires_at <= $1", {integer(now - TICKET_KEEP_AFTER_EXPIRY)});
}

}  // namespace

// Holds a connection for one turn and returns it to the pool on destruction, after an exception
// too. Moving empties conn, so a moved-from Lease gives nothing back. owner is a raw pointer: a
// Lease must not outlive its store.
struct PostgresAccountStore::Lease {
    PostgresAccountStore* owner;
    std::unique_ptr<Conn> conn;
    Lease(PostgresAccountStore* o, std::unique_ptr<Conn> c) : owner(o), conn(std::move(c)) {}
    Lease(Lease&&) = default;
    ~Lease() {
        if (conn) owner->give_back(std::move(conn));
    }
};

// Runs f on a leased connection and returns its result. f may run twice, so it has to set its
// outputs anew and leave no half-done effects outside the database. The return type is deduced,
// which is why this definition stands above its callers.
template <class F>
auto PostgresAccountStore::with(F&& f) {
    for (int attempt = 0;; ++attempt) {
        Lease l = lease();
        try {
            return f(*l.conn);
        } catch (const Lost& lost) {
            // f's Tx has already been destroyed here. If the reset fails, the next lease() sees
            // that the connection is not ok and resets it again.
            l.conn->reset();
            // A commit that may or may not have happened is never tried twice.
            if (lost.commit_unknown) throw StoreError("database connection lost during a commit");
            // Attempt 0 falls through to a second run and attempt 1 gives up. The throw still
            // returns the connection to the pool through the Lease.
            if (attempt >= 1) throw StoreError("database connection lost");
        }
    }
}

PostgresAccountStore::PostgresAccountStore(const std::string& url, const std::string& password, int connections)
    : url_(url), password_(password), max_connections_(std::max(1, connections)) {
    with([](Conn& c) {
        Tx tx(c);
        // Held until the transaction ends, so a second instance starting now waits and then reads
        // the version the first one committed.
        c.exec(("SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")").c_str());
        c.exec("CREATE TABLE IF NOT EXISTS zatra_schema (version INTEGER NOT NULL)");
        Result v = c.run("SELECT version FROM zatra_schema", {});
        int version = 0;
        if (v.rows() == 0)
            c.exec("INSERT INTO zatra_schema(version) VALUES(0)");
        else
            version = static_cast<int>(v.num(0, 0));
        if (version > SCHEMA_VERSION)
            throw StoreError("database schema " + std::to_string(version) + " is newer than this program knows (" +
                             std::to_string(SCHEMA_VERSION) + ")");
        // A database at version 1 runs entry 1 alone; a new one runs both. PostgreSQL rolls back
        // table changes too, so a failing entry leaves schema and version as they were. exec() is
        // needed because a prepared statement cannot hold several commands.
        for (int i = version; i < SCHEMA_VERSION; ++i) c.exec(MIGRATIONS[i]);
        c.run("UPDATE zatra_schema SET version=$1", {integer(SCHEMA_VERSION)});
        tx.commit();
        return 0;
    });
}

PostgresAccountStore::~PostgresAccountStore() = default;

bool PostgresAccountStore::is_url(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

int PostgresAccountStore::schema_version() { return SCHEMA_VERSION; }

// Hands out the most recently returned idle connection or opens a new one while below the limit;
// after five seconds with neither it throws. open_ counts idle and leased connections together, so
// lending one does not change it.
PostgresAccountStore::Lease PostgresAccountStore::lease() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, std::chrono::seconds(5), [this] { return !idle_.empty() || open_ < max_connections_; }))
        throw StoreError("no database connection free");
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        // Reconnecting can take seconds, so it happens without the mutex. The connection has
        // already left idle_, so no other thread can reach it.
        lock.unlock();
        if (!c->ok()) c->reset();
        return Lease(this, std::move(c));
    }
    // The place is counted before the mutex is released; otherwise threads connecting at the same
    // moment could exceed max_connections_.
    ++open_;
    lock.unlock();
    try {
        return Lease(this, std::make_unique<Conn>(url_, password_));
    } catch (...) {
        std::lock_guard relock(mutex_);
        // The reserved place is free again, and a waiting thread is woken to use it instead of
        // running into its timeout.
        --open_;
        freed_.notify_one();
        throw;
    }
}

void PostgresAccountStore::give_back(std::unique_ptr<Conn> c) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
    freed_.notify_one();
}

// -1 stands for a database that cannot be read or a version table without exactly one row.
int PostgresAccountStore::schema() {
    try {
        return with([](Conn& c) {
            Result r = c.run("SELECT version FROM zatra_schema", {});
            return r.rows() == 1 ? static_cast<int>(r.num(0, 0)) : -1;
        });
    } catch (const StoreError&) {
        return -1;
    }
}

// Gives nullopt when the name is taken. The UNIQUE name_key decides, so of two registrations at
// the same moment one wins. The account and its first session are committed together.
std::optional<Account> PostgresAccountStore::create_password_account(const std::string& name, const std::string& key,
                                                                     const std::string& password_hash,
                                                                     const SessionGrant& session, std::int64_t now) {
    return with([&](Conn& c) -> std::optional<Account> {
        Tx tx(c);
        purge_expired(c, now);
        Result r = c.run("INSERT INTO accounts(name, name_key, password_hash, created_at) VALUES($1,$2,$3,$4) "
                         "ON CONFLICT (name_key) DO NOTHING RETURNING id",
                         {text(name), text(key), text(password_hash), integer(now)});
        if (r.rows() == 0) return std::nullopt;
        const std::int64_t id = r.num(0, 0);
        insert_session(c, id, session, now);
        auto a = load_account(c, id);
        tx.commit();
        return a;
    });
}

// nullopt means no such name; an empty hash means the account exists but has no password, as when
// a provider sign-in created it.
std::optional<Credentials> PostgresAccountStore::credentials(const std::string& key) {
    return with([&](Conn& c) -> std::optional<Credentials> {
        Result r = c.run("SELECT id, password_hash FROM accounts WHERE name_key=$1", {text(key)});
        if (r.rows() == 0) return std::nullopt;
        return Credentials{r.num(0, 0), r.is_null(0, 1) ? std::string() : r.str(0, 1)};
    });
}

std::optional<Account> PostgresAccountStore::open_session(std::int64_t account_id, const SessionGrant& session,
                                                          std::int64_t now) {
    return with([&](Conn& c) -> std::optional<Account> {
        Tx tx(c);
        purge_expired(c, now);
        auto a = load_account(c, account_id);
        if (!a) return std::nullopt;
        insert_session(c, account_id, session, now);
        tx.commit();
        return a;
    });
}

// Finds the account behind a session and moves the expiry to slide_to when it lags by more than
// slide_step. With slide_to 10000 and a step of 1000, an expiry of 9500 is left alone, while 8999
// is written as 10000.
std::optional<Account> PostgresAccountStore::session_account(const std::string& token_hash, std::int64_t now,
                                                             std::int64_t slide_to, std::int64_t slide_step) {
    return with([&](Conn& c) -> std::optional<Account> {
        // One round trip for the session and its account: this is on every request.
        Result r = c.run("SELECT s.account_id, s.expires_at, a.name, a.rank_points, a.password_hash IS NOT NULL, "
                         "(SELECT string_agg(provider, ',' ORDER BY provider) FROM identities i "
                         "WHERE i.account_id = a.id) "
                         "FROM sessions s JOIN accounts a ON a.id = s.account_id WHERE s.token_hash=$1",
                         {blob(token_hash)});
        if (r.rows() == 0) return std::nullopt;
        const std::int64_t expires = r.num(0, 1);
        // The expiry second itself already counts as expired, as in purge_expired(). The row is
        // deleted on sight rather than left for the next purge.
        if (expires <= now) {
            c.run("DELETE FROM sessions WHERE token_hash=$1", {blob(token_hash)});
            return std::nullopt;
        }
        // Sliding the expiry at most once per step keeps reads from turning into writes.
        if (expires < slide_to - slide_step)
            c.run("UPDATE sessions SET expires_at=$1 WHERE token_hash=$2", {integer(slide_to), blob(token_hash)});
        Account a;
        a.id = r.num(0, 0);
        a.name = r.str(0, 2);
        a.rank_points = r.num(0, 3);
        if (r.str(0, 4) == "t") a.providers.push_back("zatra");
        const std::string linked = r.str(0, 5);  // provider names never hold a comma
        // "a,b" gives "a" with at 0, then "b" with at 2, where no further comma ends the loop.
        // With no linked provider the aggregate is NULL and reads as empty; without the empty()
        // test, one empty provider name would be added.
        for (std::size_t at = 0; !linked.empty() && at <= linked.size();) {
            const auto comma = linked.find(',', at);
            a.providers.push_back(linked.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        return a;
    });
}

bool PostgresAccountStore::revoke_session(const std::string& token_hash) {
    return with(
        [&](Conn& c) { return c.run("DELETE FROM sessions WHERE token_hash=$1", {blob(token_hash)}).affected() > 0; });
}

// The old hash in the WHERE clause makes the change conditional: if another request changed the
// password since the caller read it, no row matches and the result is false. An account without a
// password never matches, since NULL equals nothing. On success the account's other sessions end
// and the one kept stays.
bool PostgresAccountStore::change_password(std::int64_t account_id, const std::string& old_hash,
                                           const std::string& new_hash, const std::string& keep_token_hash) {
    return with([&](Conn& c) {
        Tx tx(c);
        if (c.run("UPDATE accounts SET password_hash=$1 WHERE id=$2 AND password_hash=$3",
                  {text(new_hash), integer(account_id), text(old_hash)})
                .affected() == 0)
            return false;
        c.run("DELETE FROM sessions WHERE account_id=$1 AND token_hash<>$2",
              {integer(account_id), blob(keep_token_hash)});
        tx.commit();
        return true;
    });
}

// Identities, sessions, the profile and tickets go with the account through ON DELETE CASCADE.
// Matches have no foreign key, so their rows stay.
bool PostgresAccountStore::delete_account(std::int64_t account_id) {
    return with([&](Conn& c) {
        Tx tx(c);
        const bool removed = c.run("DELETE FROM accounts WHERE id=$1", {integer(account_id)}).affected() > 0;
        tx.commit();
        return removed;
    });
}

std::optional<Account> PostgresAccountStore::account(std::int64_t account_id) {
    return with([&](Conn& c) { return load_account(c, account_id); });
}

std::optional<std::string> PostgresAccountStore::profile(std::int64_t account_id) {
    return with([&](Conn& c) -> std::optional<std::string> {
        Result r = c.run("SELECT body FROM profiles WHERE account_id=$1", {integer(account_id)});
        if (r.rows() == 0) return std::nullopt;
        return r.str(0, 0);
    });
}

// Inserts or replaces the profile in one statement. Without a surrounding transaction, the
// foreign-key error 23503 leaves nothing to roll back and can simply become false.
bool PostgresAccountStore::put_profile(std::int64_t account_id, const std::string& json, std::int64_t now) {
    return with([&](Conn& c) {
        try {
            c.run("INSERT INTO profiles(account_id, body, updated_at) VALUES($1,$2,$3) "
                  "ON CONFLICT(account_id) DO UPDATE SET body=excluded.body, updated_at=excluded.updated_at",
                  {integer(account_id), text(json), integer(now)});
            return true;
        } catch (const PgError& e) {
            if (e.sqlstate == "23503") return false;  // the account is gone
            throw;
        }
    });
}

// PostgreSQL counts matched rows even if the value stays the same, so false means there is no such
// account.
bool PostgresAccountStore::set_rank_points(std::int64_t account_id, std::int64_t points) {
    return with([&](Conn& c) {
        return c.run("UPDATE accounts SET rank_points=$1 WHERE id=$2", {integer(points), integer(account_id)})
                   .affected() > 0;
    });
}

void PostgresAccountStore::add_match(const MatchRecord& m, std::int64_t now) {
    with([&](Conn& c) {
        c.run("INSERT INTO matches(a1, a2, winner, p1_before, p1_after, p2_before, p2_after, played_at) "
              "VALUES($1,$2,$3,$4,$5,$6,$7,$8)",
              {integer(m.a1), integer(m.a2), integer(m.winner), integer(m.p1_before), integer(m.p1_after),
               integer(m.p2_before), integer(m.p2_after), integer(now)});
        return 0;
    });
}

// The conflict clause names no column, so it covers both the digest and the state hash; a clash on
// either gives false and stores nothing.
bool PostgresAccountStore::create_ticket(const Ticket& t, std::int64_t now) {
    return with([&](Conn& c) {
        Tx tx(c);
        purge_expired(c, now);
        Result r = c.run("INSERT INTO tickets(digest, provider, state_hash, verifier, status, created_at, expires_at) "
                         "VALUES($1,$2,$3,$4,'pending',$5,$6) ON CONFLICT DO NOTHING",
                         {text(t.digest), text(t.provider), blob(t.state_hash), text(t.verifier), integer(now),
                          integer(t.expires_at)});
        if (r.affected() == 0) return false;
        tx.commit();
        return true;
    });
}

std::optional<Ticket> PostgresAccountStore::ticket_by_state(const std::string& state_hash) {
    return with([&](Conn& c) -> std::optional<Ticket> {
        Result r = c.run("SELECT digest, provider, verifier, status, account_id, error, expires_at "
                         "FROM tickets WHERE state_hash=$1",
                         {blob(state_hash)});
        if (r.rows() == 0) return std::nullopt;
        Ticket t;
        t.digest = r.str(0, 0);
        t.provider = r.str(0, 1);
        // Taken from the argument, which the row matched: results arrive in text format, where a
        // BYTEA column would read as escaped text rather than raw bytes.
        t.state_hash = state_hash;
        t.verifier = r.str(0, 2);
        t.state = parse_state(r.str(0, 3));
        t.account_id = r.is_null(0, 4) ? 0 : r.num(0, 4);
        t.error = r.str(0, 5);
        t.expires_at = r.num(0, 6);
        return t;
    });
}

// Finds or creates the account for a provider identity and marks the ticket done, in one
// transaction. A ticket that is missing, no longer pending or expired gives nullopt and changes
// nothing, so a repeated callback cannot create a second account.
std::optional<Account> PostgresAccountStore::complete_ticket(const std::string& digest, const std::string& provider,
                                                             const std::string& subject, const std::string& name_stem,
                                                             std::int64_t now) {
    return with([&](Conn& c) -> std::optional<Account> {
        Tx tx(c);
        {
            // Locked: two instances completing one ticket take turns.
            Result r = c.run("SELECT status, expires_at FROM tickets WHERE digest=$1 FOR UPDATE", {text(digest)});
            if (r.rows() == 0 || r.str(0, 0) != "pending" || r.num(0, 1) <= now) return std::nullopt;
        }
        std::int64_t id = 0;
        {
            Result r = c.run("SELECT account_id FROM identities WHERE provider=$1 AND subject=$2",
                             {text(provider), text(subject)});
            if (r.rows() > 0) id = r.num(0, 0);
        }
        if (id == 0) {
            const std::string stem = name_stem.size() >= 3 ? name_stem : std::string("Jogador");
            // The first try uses the stem as it is, except for "Jogador", which gets a number at
            // once. Tries 1 to 24 add a number from 1000 to 9999, later ones from 1000 to
            // 90000999, so a crowded stem still has room.
            for (int attempt = 0; attempt < 50 && id == 0; ++attempt) {
                std::string name = stem;
                if (attempt > 0 || stem == "Jogador")
                    name += std::to_string(1000 + randombytes_uniform(attempt < 25 ? 9000 : 90000000));
                if (name.size() > 16) name.resize(16);
                // A taken name returns no row instead of an error. An error would abort the whole
                // PostgreSQL transaction, and the next try in this loop would fail with it.
                Result r = c.run("INSERT INTO accounts(name, name_key, password_hash, created_at) "
                                 "VALUES($1,$2,NULL,$3) ON CONFLICT (name_key) DO NOTHING RETURNING id",
                                 {text(name), text(name_key(name)), integer(now)});
                if (r.rows() > 0) id = r.num(0, 0);
            }
            if (id == 0) throw StoreError("no free user name");
            c.run("INSERT INTO identities(provider, subject, account_id) VALUES($1,$2,$3)",
                  {text(provider), text(subject), integer(id)});
        }
        c.run("UPDATE tickets SET status='done', account_id=$1 WHERE digest=$2", {integer(id), text(digest)});
        auto a = load_account(c, id);
        tx.commit();
        return a;
    });
}

// The status test keeps a late failure from overwriting a ticket already done or redeemed; an
// unknown digest changes nothing.
void PostgresAccountStore::fail_ticket(const std::string& digest, const std::string& error) {
    with([&](Conn& c) {
        c.run("UPDATE tickets SET status='failed', error=$1 WHERE digest=$2 AND status='pending'",
              {text(error), text(digest)});
        return 0;
    });
}

// Turns a completed ticket into a session once. FOR UPDATE makes two simultaneous calls take
// turns: the second reads the status the first one committed and answers USED, so one ticket does
// not yield two sessions.
Redemption PostgresAccountStore::redeem_ticket(const std::string& digest, const SessionGrant& session,
                                               std::int64_t now) {
    return with([&](Conn& c) {
        Tx tx(c);
        Redemption out;
        Result r = c.run("SELECT status, account_id, error, expires_at FROM tickets WHERE digest=$1 FOR UPDATE",
                         {text(digest)});
        if (r.rows() == 0) return out;
        const TicketState state = parse_state(r.str(0, 0));
        const std::int64_t account_id = r.is_null(0, 1) ? 0 : r.num(0, 1);
        out.error = r.str(0, 2);
        const std::int64_t expires = r.num(0, 3);
        // The order decides the answer: a redeemed ticket reports USED even after its expiry,
        // while a finished but unredeemed one reports EXPIRED once now reaches expires_at.
        if (state == TicketState::REDEEMED)
            out.outcome = RedeemOutcome::USED;
        else if (expires <= now)
            out.outcome = RedeemOutcome::EXPIRED;
        else if (state == TicketState::PENDING)
            out.outcome = RedeemOutcome::PENDING;
        else if (state == TicketState::FAILED)
            out.outcome = RedeemOutcome::FAILED;
        else {
            auto a = load_account(c, account_id);
            if (!a) return out;
            insert_session(c, account_id, session, now);
            // Committed together with the session, so neither exists without the other. DONE is
            // set after the commit has returned.
            c.run("UPDATE tickets SET status='redeemed' WHERE digest=$1", {text(digest)});
            tx.commit();
            out.outcome = RedeemOutcome::DONE;
            out.account = std::move(*a);
        }
        return out;
    });
}

// Takes one use from all the given buckets or from none. With limit 5, window 60 and now 1000,
// rows later than 940 count: four let the call pass and become five, and the next call is refused
// until one ages out. A refusal rolls back, so it is not counted itself.
bool PostgresAccountStore::take_allowances(const std::vector<Allowance>& all, std::int64_t now) {
    return with([&](Conn& c) {
        Tx tx(c);
        // One lock per bucket, always in the same order, so instances never deadlock.
        std::vector<std::string> buckets;
        // Buckets that are merely read through applies_if_used are locked as well, so their count
        // cannot change between the check and the commit.
        for (const auto& a : all) {
            buckets.push_back(a.bucket);
            if (!a.applies_if_used.empty()) buckets.push_back(a.applies_if_used);
        }
        std::sort(buckets.begin(), buckets.end());
        buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
        for (const auto& b : buckets) c.run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {text(b)});
        // Each count is a statement of its own, so under the default isolation level it sees what
        // the previous holder of the lock committed.
        auto used = [&](const std::string& bucket, std::int64_t window) {
            return c
                .run("SELECT count(*) FROM allowances WHERE bucket=$1 AND at>$2", {text(bucket), integer(now - window)})
                .num(0, 0);
        };
        for (const auto& a : all) {
            // A conditional limit is passed over while the bucket it depends on has no use within
            // the window.
            if (!a.applies_if_used.empty() && used(a.applies_if_used, a.window) == 0) continue;
            if (used(a.bucket, a.window) >= a.limit) return false;
        }
        // Reached once no limit has refused. Uses are recorded for conditional limits too,
        // including those passed over above.
        for (const auto& a : all) {
            c.run("DELETE FROM allowances WHERE bucket=$1 AND at<=$2", {text(a.bucket), integer(now - a.window)});
            c.run("INSERT INTO allowances(bucket, at) VALUES($1,$2)", {text(a.bucket), integer(now)});
        }
        tx.commit();
        return true;
    });
}

// Gives back one use per listed bucket. The time must be the same value that was given to
// take_allowances() as now; a bucket without such a row is left as it is.
void PostgresAccountStore::return_allowances(const std::vector<std::string>& buckets, std::int64_t at) {
    with([&](Conn& c) {
        Tx tx(c);
        // The table has no key and may hold identical rows from the same second, so ctid picks a
        // single one; a plain DELETE would give back other callers' uses too.
        for (const auto& b : buckets)
            c.run("DELETE FROM allowances WHERE ctid IN (SELECT ctid FROM allowances WHERE bucket=$1 AND at=$2 "
                  "LIMIT 1)",
                  {text(b), integer(at)});
        tx.commit();
        return 0;
    });
}

// ---------------------------------------------------------------------------------------

namespace {

// One table's copy: the columns in order, which of them are binary, and how to read them.
struct CopiedTable {
    const char* name;
    const char* select;       // from SQLite
    const char* insert;       // into PostgreSQL
    std::vector<char> kinds;  // 'i' integer, 't' text, 'b' blob; NULLs carried over
};

// The order matters: accounts come first because identities, sessions, profiles and tickets refer
// to them. For each entry the select list, the $ numbers and kinds must agree in order and number.
// Allowances are not listed, so rate counts are not carried over.
const CopiedTable TABLES[] = {
    {"accounts",
     "SELECT id, name, name_key, password_hash, rank_points, created_at FROM accounts",
     "INSERT INTO accounts(id, name, name_key, password_hash, rank_points, created_at) VALUES($1,$2,$3,$4,$5,$6)",
     {'i', 't', 't', 't', 'i', 'i'}},
    {"identities",
     "SELECT provider, subject, account_id FROM identities",
     "INSERT INTO identities(provider, subject, account_id) VALUES($1,$2,$3)",
     {'t', 't', 'i'}},
    {"sessions",
     "SELECT token_hash, account_id, created_at, expires_at FROM sessions",
     "INSERT INTO sessions(token_hash, account_id, created_at, expires_at) VALUES($1,$2,$3,$4)",
     {'b', 'i', 'i', 'i'}},
    {"profiles",
     "SELECT account_id, body, updated_at FROM profiles",
     "INSERT INTO profiles(account_id, body, updated_at) VALUES($1,$2,$3)",
     {'i', 't', 'i'}},
    {"tickets",
     "SELECT digest, provider, state_hash, verifier, status, account_id, error, created_at, expires_at FROM tickets",
     "INSERT INTO tickets(digest, provider, state_hash, verifier, status, account_id, error, created_at, expires_at) "
     "VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9)",
     {'t', 't', 'b', 't', 't', 'i', 't', 'i', 'i'}},
    {"matches",
     "SELECT id, a1, a2, winner, p1_before, p1_after, p2_before, p2_after, played_at FROM matches",
     "INSERT INTO matches(id, a1, a2, winner, p1_before, p1_after, p2_before, p2_after, played_at) "
     "VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9)",
     {'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i'}},
};

}  // namespace

// Copies a SQLite account database into an empty PostgreSQL one in a single transaction, so a
// failure leaves no partial copy. report receives the row counts on success and the reason on
// failure. The source is opened read-only.
bool PostgresAccountStore::copy_from_sqlite(const std::string& sqlite_path, std::string& report) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqlite_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        report = "cannot open " + sqlite_path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually hands out a handle even when opening fails, and it has to be closed.
        sqlite3_close(db);
        return false;
    }
    // Declared before the statements below, so they are finalized first; sqlite3_close refuses to
    // close while one is still open.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
    {
        sqlite3_stmt* v = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &v, nullptr);
        // An unreadable file, or a database whose version was never set, gives 0 and is refused
        // below.
        const int version = v && sqlite3_step(v) == SQLITE_ROW ? sqlite3_column_int(v, 0) : 0;
        sqlite3_finalize(v);
        if (version < 1 || version > SCHEMA_VERSION) {
            report =
                sqlite_path + " is not an account database this program knows (schema " + std::to_string(version) + ")";
            return false;
        }
    }
    try {
        return with([&](Conn& c) {
            Tx tx(c);
            // All target tables are checked before the first insert, so a second copy or a
            // database already in use is refused untouched.
            for (const auto& t : TABLES) {
                if (c.run((std::string("SELECT 1 FROM ") + t.name + " LIMIT 1").c_str(), {}).rows() > 0) {
                    report = std::string("the PostgreSQL database is not empty (table ") + t.name + ")";
                    return false;
                }
            }
            // with() may run this twice; counts left from a broken first attempt must not stay in
            // the report.
            report.clear();
            for (const auto& t : TABLES) {
                sqlite3_stmt* s = nullptr;
                if (sqlite3_prepare_v2(db, t.select, -1, &s, nullptr) != SQLITE_OK)
                    throw StoreError(std::string("reading ") + t.name + ": " + sqlite3_errmsg(db));
                std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> sg(s, sqlite3_finalize);
                std::int64_t copied = 0;
                while (sqlite3_step(s) == SQLITE_ROW) {
                    std::vector<Param> row;
                    for (std::size_t i = 0; i < t.kinds.size(); ++i) {
                        const int col = static_cast<int>(i);
                        if (sqlite3_column_type(s, col) == SQLITE_NULL) {
                            row.push_back(null_value());
                            continue;
                        }
                        // SQLite returns a null pointer for a zero-length blob, hence the empty
                        // string. The size is asked for after the value, since reading it may
                        // convert the column, and v copies the bytes because the next step
                        // invalidates them.
                        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, col));
                        const std::string v(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
                        row.push_back(t.kinds[i] == 'i'   ? integer(sqlite3_column_int64(s, col))
                                      : t.kinds[i] == 'b' ? blob(v)
                                                          : text(v));
                    }
                    c.run_row(t.insert, row);
                    ++copied;
                }
                // Counted inside the same transaction, so it includes the rows just inserted; a
                // difference throws and undoes the whole copy.
                const std::int64_t there = c.run((std::string("SELECT count(*) FROM ") + t.name).c_str(), {}).num(0, 0);
                if (there != copied)
                    throw StoreError(std::string("count check failed for ") + t.name + ": " + std::to_string(copied) +
                                     " read, " + std::to_string(there) + " stored");
                report += std::string(report.empty() ? "" : ", ") + t.name + " " + std::to_string(copied);
            }
            // New rows continue after the copied ids.
            c.exec("SELECT setval(pg_get_serial_sequence('accounts', 'id'), COALESCE(MAX(id), 0) + 1, false) "
                   "FROM accounts");
            // With false as the last argument, the next id is the given value itself: a highest id
            // of 41 gives 42, an empty table gives 1. Without this, the sequence would start at 1
            // and collide with copied rows.
            c.exec("SELECT setval(pg_get_serial_sequence('matches', 'id'), COALESCE(MAX(id), 0) + 1, false) "
                   "FROM matches");
            tx.commit();
            return true;
        });
    } catch (const StoreError& e) {
        // The transaction has been rolled back by the time this runs, so the report can be shown
        // and the copy started again from an empty database.
        report = e.what();
        return false;
    }
}

}  // namespace zatra::accounts
