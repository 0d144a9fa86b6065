/*
 * Keeps accounts, sessions, profiles, sign-in tickets, match records and rate-limit entries in one
 * SQLite database. The constructor opens, configures and migrates it; from then on every public
 * operation that touches the database holds mutex_, and writes that belong together share a
 * Transaction. SQL runs through cached statements borrowed by a Use, declared after the lock and
 * the transaction so that it is reset before they end. Expected refusals come back as nullopt,
 * false or an outcome, while other SQLite errors throw StoreError. A ticket starts as pending,
 * becomes done through complete_ticket or failed through fail_ticket, and redeem_ticket turns a
 * done one into a session once.
 */
#include "accounts/sqlite_account_store.hpp"

#include <sodium.h>

#include "accounts/validation.hpp"

#include <string_view>
#include <vector>

namespace zatra::accounts {

// A prepared statement, reset and cleared after each use so it can be cached.
class SqliteAccountStore::Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        // The -1 reads the SQL up to its terminating zero, but only its first statement is
        // compiled. Scripts of several statements, such as the migrations, must go through exec()
        // instead.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
            throw StoreError(std::string("prepare: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(st_); }
    // The object owns st_, so a copy would finalize the same handle twice.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters count from 1, while the columns read by integer(), is_null() and text() count
    // from 0. The bind calls return the statement so that they can be chained.
    Stmt& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    Stmt& bind_text(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's buffer may be gone
        // by the time the statement runs. An empty string with a non-null pointer is stored as
        // empty text, but a default-constructed view has a null pointer and is bound as NULL.
        check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Token and state hashes must be written and looked up through this method alike: SQLite never
    // treats a TEXT value as equal to a BLOB, even when the bytes match.
    Stmt& bind_blob(int i, std::string_view v) {
        check(sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind_null(int i) {
        check(sqlite3_bind_null(st_, i));
        return *this;
    }
    // True while a row is available.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string("step: ") + sqlite3_errmsg(db_));
    }
    // Runs a statement that returns no rows; false on a constraint violation.
    bool run() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        // The low byte is the primary result code. A uniqueness failure may arrive as the extended
        // code 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) return false;
        throw StoreError(std::string("run: ") + sqlite3_errmsg(db_));
    }
    std::int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
    // Ask this before text() on the same column, because SQLite leaves the reported type undefined
    // once a value has been converted.
    bool is_null(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    std::string text(int col) {
        // The blob call goes first and the byte count second, the order SQLite asks for, so the
        // length fits the pointer. The bytes are copied because the pointer dies with the next
        // step or reset. NULL gives an empty string; callers that must tell the two apart use
        // is_null().
        const auto* p = sqlite3_column_blob(st_, col);
        const int n = sqlite3_column_bytes(st_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }
    void reset() {
        // Reset ends the statement's hold on the database, and clearing the bindings keeps one
        // call's values from leaking into the next. The error code that reset repeats from a
        // failed step has been handled already.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw StoreError(std::string("bind: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

namespace {

// Resets a cached statement however the scope is left.
struct Use {
    // Two live Use objects must not share one SQL literal: both would drive the same cached
    // statement, and the first to end would reset it under the other. Hence the small blocks
    // around queries in the methods below.
    explicit Use(SqliteAccountStore::Stmt& s) : s(s) {}
    ~Use() { s.reset(); }
    SqliteAccountStore::Stmt* operator->() { return &s; }
    SqliteAccountStore::Stmt& s;
};

// Schema history: entry i moves a database from version i to i + 1. Only append.
const char* const MIGRATIONS[] = {
    R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  password_hash TEXT,
  rank_points INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  PRIMARY KEY (provider, subject)
);
CREATE INDEX identities_account ON identities(account_id);
CREATE TABLE sessions (
  token_hash BLOB PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_account ON sessions(account_id);
CREATE INDEX sessions_expiry ON sessions(expires_at);
CREATE TABLE profiles (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE tickets (
  digest TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  state_hash BLOB NOT NULL UNIQUE,
  verifier TEXT NOT NULL,
  status TEXT NOT NULL,
  account_id INTEGER REFERENCES accounts(id) ON DELETE CASCADE,
  error TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX tickets_expiry ON tickets(expires_at);
CREATE TABLE matches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  a1 INTEGER NOT NULL,
  a2 INTEGER NOT NULL,
  winner INTEGER NOT NULL,
  p1_before INTEGER NOT NULL,
  p1_after INTEGER NOT NULL,
  p2_before INTEGER NOT NULL,
  p2_after INTEGER NOT NULL,
  played_at INTEGER NOT NULL
);
)sql",
    // Rate limits live in the database, so that they hold across restarts and, on a
    // shared database, across instances.
    R"sql(
CREATE TABLE allowances (
  bucket TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX allowances_bucket ON allowances(bucket, at);
)sql",
};
// The number of entries is the version a fully migrated database carries: two entries give 2, and
// appending a third makes it 3 without touching this line.
constexpr int SCHEMA_VERSION = static_cast<int>(sizeof(MIGRATIONS) / sizeof(MIGRATIONS[0]));

// Expired tickets are kept a while so that late polls hear "expired" rather than "pending".
constexpr std::int64_t TICKET_KEEP_AFTER_EXPIRY = 3600;
// Longer than any rate limit's window.
constexpr std::int64_t ALLOWANCE_KEEP = 2 * 3600;

// Text other than the three listed counts as PENDING, "pending" itself included. A new status
// written by any of the UPDATE statements below needs its line here, or polls would report it as
// still waiting.
TicketState parse_state(const std::string& s) {
    if (s == "done") return TicketState::DONE;
    if (s == "failed") return TicketState::FAILED;
    if (s == "redeemed") return TicketState::REDEEMED;
    return TicketState::PENDING;
}

}  // namespace

// BEGIN IMMEDIATE takes the write lock up front, so a transaction never fails half-way
// on a lock upgrade; anything but commit() rolls back.
class Transaction {
public:
    // If BEGIN fails the constructor throws and the destructor does not run, so there is no
    // rollback of a transaction that never started. SQLite does not nest BEGIN, so a method
    // holding a Transaction must not call one that opens another.
    explicit Transaction(sqlite3* db) : db_(db) { exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // The result is ignored because a destructor must not throw, often while another exception
        // is already on its way.
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec("COMMIT");
        // Set only after COMMIT succeeded; when it throws, done_ stays false and the destructor
        // rolls back.
        done_ = true;
    }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw StoreError(std::string(sql) + ": " + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    bool done_ = false;
};

SqliteAccountStore::SqliteAccountStore(const std::string& path) {
    // NOMUTEX switches off SQLite's own locking of the connection, so mutex_ is what keeps two
    // threads from using it at once.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still returns a handle, which carries the message and has to be
        // closed. The text is copied first because it belongs to the handle.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path + ": " + msg);
    }
    try {
        // Waits up to 5000 ms for a lock held by another connection before reporting busy. It is
        // set first so that the switch to WAL and the migrations wait as well.
        sqlite3_busy_timeout(db_, 5000);
        {
            Stmt wal(db_, "PRAGMA journal_mode=WAL");
            if (!wal.step() || wal.text(0) != "wal") throw StoreError("cannot switch to WAL mode");
        }
        // With WAL, NORMAL keeps the database consistent on power loss and skips an fsync per commit.
        exec("PRAGMA synchronous=NORMAL");
        // SQLite keeps this setting per connection, so it has to be set on every open. Without it
        // delete_account would leave dependent rows behind and put_profile would accept an account
        // that is gone.
        exec("PRAGMA foreign_keys=ON");
        migrate();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the connection is
        // released here. Statements go before the connection in both places, since sqlite3_close
        // refuses to close while one is still prepared.
        cache_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteAccountStore::~SqliteAccountStore() {
    cache_.clear();
    if (db_) sqlite3_close(db_);
}

int SqliteAccountStore::schema_version() { return SCHEMA_VERSION; }

// Reads the version from the database itself, which makes it a test that the connection still
// answers: -1 means that the query failed or gave no row.
int SqliteAccountStore::schema() {
    std::lock_guard lock(mutex_);
    try {
        Use s(stmt("PRAGMA user_version"));
        return s->step() ? static_cast<int>(s->integer(0)) : -1;
    } catch (const StoreError&) {
        return -1;
    }
}

void SqliteAccountStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied and SQLite's buffer freed before the throw, which would otherwise
        // leak it.
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw StoreError(msg);
    }
}

// Looks the statement up by the address of its SQL, not by its text, so pass string literals only:
// a temporary buffer's address could later return with other SQL in it. If preparing throws, the
// slot stays empty and the next call tries again.
SqliteAccountStore::Stmt& SqliteAccountStore::stmt(const char* sql) {
    auto& slot = cache_[sql];
    if (!slot) slot = std::make_unique<Stmt>(db_, sql);
    return *slot;
}

// Runs from the constructor, before another thread can reach the object, and so takes no lock. A
// new file reports version 0 and gets every step; a database at version 1 runs only MIGRATIONS[1]
// and ends at 2.
void SqliteAccountStore::migrate() {
    int version;
    {
        Stmt v(db_, "PRAGMA user_version");
        version = v.step() ? static_cast<int>(v.integer(0)) : 0;
    }
    if (version > SCHEMA_VERSION)
        throw StoreError("database schema " + std::to_string(version) + " is newer than this program knows (" +
                         std::to_string(SCHEMA_VERSION) + ")");
    for (int i = version; i < SCHEMA_VERSION; ++i) {
        // Each step and its version number commit together. After a crash the database is at
        // version i or i + 1 as a whole, and the next start resumes there.
        Transaction tx(db_);
        exec(MIGRATIONS[i]);
        // The version is our own constant, never outside input.
        exec(("PRAGMA user_version=" + std::to_string(i + 1)).c_str());
        tx.commit();
    }
}

// Expects the caller to hold mutex_, and works inside a transaction as well as outside one. An
// account with a password lists "zatra" first, followed by its linked providers in alphabetical
// order.
std::optional<Account> SqliteAccountStore::load_account(std::int64_t id) {
    Account a;
    {
        Use s(stmt("SELECT name, rank_points, password_hash IS NOT NULL FROM accounts WHERE id=?"));
        s->bind(1, id);
        if (!s->step()) return std::nullopt;
        a.id = id;
        a.name = s->text(0);
        a.rank_points = s->integer(1);
        if (s->integer(2)) a.providers.push_back("zatra");
    }
    Use s(stmt("SELECT provider FROM identities WHERE account_id=? ORDER BY provider"));
    s->bind(1, id);
    while (s->step()) a.providers.push_back(s->text(0));
    return a;
}

// Callers make sure beforehand that the account exists, which leaves a duplicate token_hash as the
// constraint to fail. The throw then rolls back the caller's whole transaction.
void SqliteAccountStore::insert_session(std::int64_t account_id, const SessionGrant& g, std::int64_t now) {
    Use s(stmt("INSERT INTO sessions(token_hash, account_id, created_at, expires_at) VALUES(?,?,?,?)"));
    s->bind_blob(1, g.token_hash).bind(2, account_id).bind(3, now).bind(4, g.expires_at);
    if (!s->run()) throw StoreError("session hash collision");
}

// Called inside the transactions that add sessions or tickets, so cleanup needs no timer. If such
// a transaction rolls back, the deletions are undone too and a later call repeats them.
void SqliteAccountStore::purge_expired(std::int64_t now) {
    {
        Use s(stmt("DELETE FROM sessions WHERE expires_at <= ?"));
        s->bind(1, now).run();
    }
    {
        Use s(stmt("DELETE FROM allowances WHERE at <= ?"));
        s->bind(1, now - ALLOWANCE_KEEP).run();
    }
    Use s(stmt("DELETE FROM tickets WHERE expires_at <= ?"));
    // A ticket that expires at 1000 is deleted once now reaches 4600.
    s->bind(1, now - TICKET_KEEP_AFTER_EXPIRY).run();
}

std::optional<Account> SqliteAccountStore::create_password_account(const std::string& name, const std::string& key,
                                                                   const std::string& password_hash,
                                                                   const SessionGrant& session, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    purge_expired(now);
    std::int64_t id;
    {
        Use s(stmt("INSERT INTO accounts(name, name_key, password_hash, created_at) VALUES(?,?,?,?)"));
        s->bind_text(1, name).bind_text(2, key).bind_text(3, password_hash).bind(4, now);
        // The UNIQUE name_key is taken. Returning without commit() rolls everything back, so no
        // half-made account remains.
        if (!s->run()) return std::nullopt;
        // Read at once, because the value belongs to the connection's latest insert.
        id = sqlite3_last_insert_rowid(db_);
    }
    insert_session(id, session, now);
    auto a = load_account(id);
    tx.commit();
    return a;
}

std::optional<Credentials> SqliteAccountStore::credentials(const std::string& key) {
    std::lock_guard lock(mutex_);
    Use s(stmt("SELECT id, password_hash FROM accounts WHERE name_key=?"));
    s->bind_text(1, key);
    if (!s->step()) return std::nullopt;
    // An account without a password gives an empty hash, whereas an unknown key gives nullopt.
    return Credentials{s->integer(0), s->is_null(1) ? std::string() : s->text(1)};
}

std::optional<Account> SqliteAccountStore::open_session(std::int64_t account_id, const SessionGrant& session,
                                                        std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    purge_expired(now);
    auto a = load_account(account_id);
    // Checked before the insert, so that a deleted account yields nullopt and not the exception
    // from insert_session.
    if (!a) return std::nullopt;
    insert_session(account_id, session, now);
    tx.commit();
    return a;
}

std::optional<Account> SqliteAccountStore::session_account(const std::string& token_hash, std::int64_t now,
                                                           std::int64_t slide_to, std::int64_t slide_step) {
    std::lock_guard lock(mutex_);
    std::int64_t id, expires;
    {
        Use s(stmt("SELECT account_id, expires_at FROM sessions WHERE token_hash=?"));
        s->bind_blob(1, token_hash);
        if (!s->step()) return std::nullopt;
        id = s->integer(0);
        expires = s->integer(1);
    }
    // A session is dead from the very second it expires. Its row is removed here because
    // purge_expired runs only when sessions or tickets are created.
    if (expires <= now) {
        Use s(stmt("DELETE FROM sessions WHERE token_hash=?"));
        s->bind_blob(1, token_hash).run();
        return std::nullopt;
    }
    // Sliding the expiry at most once per step keeps reads from turning into writes.
    if (expires < slide_to - slide_step) {
        Use s(stmt("UPDATE sessions SET expires_at=? WHERE token_hash=?"));
        s->bind(1, slide_to).bind_blob(2, token_hash).run();
    }
    return load_account(id);
}

bool SqliteAccountStore::revoke_session(const std::string& token_hash) {
    std::lock_guard lock(mutex_);
    Use s(stmt("DELETE FROM sessions WHERE token_hash=?"));
    s->bind_blob(1, token_hash).run();
    // True means that a row was there, even one already past its expiry.
    return sqlite3_changes(db_) > 0;
}

bool SqliteAccountStore::change_password(std::int64_t account_id, const std::string& old_hash,
                                         const std::string& new_hash, const std::string& keep_token_hash) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    {
        // Comparing the old hash inside the UPDATE makes the change conditional: if the password
        // changed after the caller read old_hash, no row matches and nothing is written. An
        // account with a NULL password never matches either.
        Use s(stmt("UPDATE accounts SET password_hash=? WHERE id=? AND password_hash=?"));
        s->bind_text(1, new_hash).bind(2, account_id).bind_text(3, old_hash).run();
        if (sqlite3_changes(db_) == 0) return false;
    }
    // Signs the account out everywhere except in the session that made the change. It shares the
    // transaction, so a new password never takes effect while the old sessions survive.
    Use s(stmt("DELETE FROM sessions WHERE account_id=? AND token_hash<>?"));
    s->bind(1, account_id).bind_blob(2, keep_token_hash).run();
    tx.commit();
    return true;
}

bool SqliteAccountStore::delete_account(std::int64_t account_id) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // Foreign keys cascade to sessions, identities, profile and tickets.
    Use s(stmt("DELETE FROM accounts WHERE id=?"));
    s->bind(1, account_id).run();
    // The count covers the accounts row alone, as SQLite leaves cascaded deletions out of it. The
    // matches table has no foreign keys, so its rows stay.
    const bool removed = sqlite3_changes(db_) > 0;
    tx.commit();
    return removed;
}

std::optional<Account> SqliteAccountStore::account(std::int64_t account_id) {
    std::lock_guard lock(mutex_);
    return load_account(account_id);
}

std::optional<std::string> SqliteAccountStore::profile(std::int64_t account_id) {
    std::lock_guard lock(mutex_);
    Use s(stmt("SELECT body FROM profiles WHERE account_id=?"));
    s->bind(1, account_id);
    if (!s->step()) return std::nullopt;
    return s->text(0);
}

bool SqliteAccountStore::put_profile(std::int64_t account_id, const std::string& json, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // One statement is a transaction of its own; uploads are the most frequent write.
    Use s(stmt("INSERT INTO profiles(account_id, body, updated_at) VALUES(?,?,?) "
               "ON CONFLICT(account_id) DO UPDATE SET body=excluded.body, updated_at=excluded.updated_at"));
    s->bind(1, account_id).bind_text(2, json).bind(3, now);
    return s->run();  // false: the account is gone
}

bool SqliteAccountStore::set_rank_points(std::int64_t account_id, std::int64_t points) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Use s(stmt("UPDATE accounts SET rank_points=? WHERE id=?"));
    s->bind(1, points).bind(2, account_id).run();
    // SQLite counts matched rows, so this is true even when the points were the same already, and
    // false only when there is no such account.
    const bool changed = sqlite3_changes(db_) > 0;
    tx.commit();
    return changed;
}

void SqliteAccountStore::add_match(const MatchRecord& m, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Use s(stmt("INSERT INTO matches(a1, a2, winner, p1_before, p1_after, p2_before, p2_after, played_at) "
               "VALUES(?,?,?,?,?,?,?,?)"));
    s->bind(1, m.a1).bind(2, m.a2).bind(3, m.winner).bind(4, m.p1_before).bind(5, m.p1_after);
    s->bind(6, m.p2_before).bind(7, m.p2_after).bind(8, now).run();
    tx.commit();
}

// The row always starts as pending with no account or error, whatever t holds in those fields.
// False means that the digest or the state_hash is already in the table.
bool SqliteAccountStore::create_ticket(const Ticket& t, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    purge_expired(now);
    Use s(stmt("INSERT INTO tickets(digest, provider, state_hash, verifier, status, created_at, expires_at) "
               "VALUES(?,?,?,?,'pending',?,?)"));
    s->bind_text(1, t.digest).bind_text(2, t.provider).bind_blob(3, t.state_hash);
    s->bind_text(4, t.verifier).bind(5, now).bind(6, t.expires_at);
    if (!s->run()) return false;
    tx.commit();
    return true;
}

// Returns the ticket even when it is expired or finished; the caller judges by state and
// expires_at. An account_id of 0 means none is attached yet.
std::optional<Ticket> SqliteAccountStore::ticket_by_state(const std::string& state_hash) {
    std::lock_guard lock(mutex_);
    Use s(stmt("SELECT digest, provider, verifier, status, account_id, error, expires_at "
               "FROM tickets WHERE state_hash=?"));
    s->bind_blob(1, state_hash);
    if (!s->step()) return std::nullopt;
    Ticket t;
    t.digest = s->text(0);
    t.provider = s->text(1);
    t.state_hash = state_hash;
    t.verifier = s->text(2);
    t.state = parse_state(s->text(3));
    t.account_id = s->is_null(4) ? 0 : s->integer(4);
    t.error = s->text(5);
    t.expires_at = s->integer(6);
    return t;
}

std::optional<Account> SqliteAccountStore::complete_ticket(const std::string& digest, const std::string& provider,
                                                           const std::string& subject, const std::string& name_stem,
                                                           std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    {
        Use s(stmt("SELECT status, expires_at FROM tickets WHERE digest=?"));
        s->bind_text(1, digest);
        // Only a pending, unexpired ticket goes on, so a repeated callback cannot create a second
        // account or reattach the ticket. The write lock is already held, so the status cannot
        // change before the UPDATE below.
        if (!s->step() || s->text(0) != "pending" || s->integer(1) <= now) return std::nullopt;
    }
    // Zero can stand for "not found" because the generated account ids start at 1.
    std::int64_t id = 0;
    {
        Use s(stmt("SELECT account_id FROM identities WHERE provider=? AND subject=?"));
        s->bind_text(1, provider).bind_text(2, subject);
        if (s->step()) id = s->integer(0);
    }
    if (id == 0) {
        // A new player: the provider's name when it is free, else with a number after it.
        const std::string stem = name_stem.size() >= 3 ? name_stem : std::string("Jogador");
        for (int attempt = 0; attempt < 50 && id == 0; ++attempt) {
            std::string name = stem;
            // The first try uses the bare stem, except for the fallback, which always gets a
            // number. Attempts 1 to 24 draw from 1000 to 9999, later ones from 1000 to 90000999,
            // to find a gap when many names are taken.
            if (attempt > 0 || stem == "Jogador")
                name += std::to_string(1000 + randombytes_uniform(attempt < 25 ? 9000 : 90000000));
            // The cut takes digits off the end: a 12-byte stem with four digits fits exactly, and
            // "Jogador" with eight digits makes 15.
            if (name.size() > 16) name.resize(16);
            const std::string key = name_key(name);
            Use s(stmt("INSERT INTO accounts(name, name_key, password_hash, created_at) VALUES(?,?,NULL,?)"));
            s->bind_text(1, name).bind_text(2, key).bind(3, now);
            // A taken name fails on the UNIQUE name_key and undoes only this insert, so the loop
            // can try another within the same transaction.
            if (s->run()) id = sqlite3_last_insert_rowid(db_);
        }
        if (id == 0) throw StoreError("no free user name");
        // Linked in the same transaction as the new account, so the next sign-in with this
        // provider and subject finds the id above instead of creating another player.
        Use s(stmt("INSERT INTO identities(provider, subject, account_id) VALUES(?,?,?)"));
        s->bind_text(1, provider).bind_text(2, subject).bind(3, id).run();
    }
    {
        Use s(stmt("UPDATE tickets SET status='done', account_id=? WHERE digest=?"));
        s->bind(1, id).bind_text(2, digest).run();
    }
    auto a = load_account(id);
    tx.commit();
    return a;
}

void SqliteAccountStore::fail_ticket(const std::string& digest, const std::string& error) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // The status condition lets a late failure leave a done, redeemed or already failed ticket
    // untouched.
    Use s(stmt("UPDATE tickets SET status='failed', error=? WHERE digest=? AND status='pending'"));
    s->bind_text(1, error).bind_text(2, digest).run();
    tx.commit();
}

Redemption SqliteAccountStore::redeem_ticket(const std::string& digest, const SessionGrant& session, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Redemption r;
    TicketState state;
    std::int64_t account_id, expires;
    {
        Use s(stmt("SELECT status, account_id, error, expires_at FROM tickets WHERE digest=?"));
        s->bind_text(1, digest);
        if (!s->step()) return r;
        state = parse_state(s->text(0));
        account_id = s->is_null(1) ? 0 : s->integer(1);
        r.error = s->text(2);
        expires = s->integer(3);
    }
    // The order decides the answer. A redeemed ticket reports USED even after its expiry, and a
    // done ticket that was not collected in time reports EXPIRED and gives no session.
    if (state == TicketState::REDEEMED)
        r.outcome = RedeemOutcome::USED;
    else if (expires <= now)
        r.outcome = RedeemOutcome::EXPIRED;
    else if (state == TicketState::PENDING)
        r.outcome = RedeemOutcome::PENDING;
    else if (state == TicketState::FAILED)
        r.outcome = RedeemOutcome::FAILED;
    else {
        auto a = load_account(account_id);
        if (!a) return r;
        // The session and the redeemed mark commit together, so one ticket yields one session: a
        // second call waits for the lock and then finds USED. The other outcomes write nothing and
        // simply roll back.
        insert_session(account_id, session, now);
        Use s(stmt("UPDATE tickets SET status='redeemed' WHERE digest=?"));
        s->bind_text(1, digest).run();
        tx.commit();
        r.outcome = RedeemOutcome::DONE;
        r.account = std::move(*a);
    }
    return r;
}

bool SqliteAccountStore::take_allowances(const std::vector<Allowance>& all, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // Counts entries younger than the window. With now 1000 and a window of 60, an entry at 941
    // counts and one at 940 does not.
    auto used = [&](const std::string& bucket, std::int64_t window) {
        Use s(stmt("SELECT count(*) FROM allowances WHERE bucket=? AND at>?"));
        s->bind_text(1, bucket).bind(2, now - window);
        return s->step() ? s->integer(0) : 0;
    };
    // All limits are checked before anything is recorded, so a refusal uses up no allowance in any
    // bucket. With a limit of 5, the fifth entry is accepted and the sixth refused.
    for (const auto& a : all) {
        // A conditional limit is skipped while its other bucket has no entry in the window. Only
        // the check is skipped; the loop below still records the use.
        if (!a.applies_if_used.empty() && used(a.applies_if_used, a.window) == 0) continue;
        if (used(a.bucket, a.window) >= a.limit) return false;
    }
    for (const auto& a : all) {
        {
            // Trims the bucket by this allowance's window, so a bucket must keep to one window: a
            // shorter one would delete entries that a longer one still counts.
            Use s(stmt("DELETE FROM allowances WHERE bucket=? AND at<=?"));
            s->bind_text(1, a.bucket).bind(2, now - a.window).run();
        }
        Use s(stmt("INSERT INTO allowances(bucket, at) VALUES(?,?)"));
        s->bind_text(1, a.bucket).bind(2, now).run();
    }
    tx.commit();
    return true;
}

// Undoes an earlier take_allowances; at must be the same now that was passed there, or no row
// matches.
void SqliteAccountStore::return_allowances(const std::vector<std::string>& buckets, std::int64_t at) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    for (const auto& b : buckets) {
        // Entries of the same second are identical, so the inner query picks a single rowid. A
        // bucket listed twice gives back two entries.
        Use s(stmt("DELETE FROM allowances WHERE rowid IN (SELECT rowid FROM allowances WHERE bucket=? AND at=? "
                   "LIMIT 1)"));
        s->bind_text(1, b).bind(2, at).run();
    }
    tx.commit();
}

}  // namespace zatra::accounts
