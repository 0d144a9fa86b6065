/*
 * Runs SqliteAccountStore against real files in a temporary directory, covering creation,
 * reopening, refusal and session expiry. The store is driven through its own calls, and the file
 * is then inspected or altered over a separate plain SQLite connection. Times are passed in as
 * small numbers, so no test waits for a real clock.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "accounts/crypto.hpp"
#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

// Returns the first column of the first row as text. A statement that yields no row, such as
// setting user_version, still takes effect and gives an empty string.
std::string pragma(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

TEST(SqliteStore, CreatesVersionedWalDatabaseAndReopensIt) {
    TempDir dir;
    const std::string path = dir.file("a.db").string();
    SessionGrant g{sha256_raw("t1"), 2'000'000'000};
    std::int64_t id;
    {
        // The inner scope closes this store, so the checks below depend on what reached the disk.
        SqliteAccountStore s(path);
        id = s.create_password_account("Ana", "ana", "$argon2id$x", g, 1'000).value().id;
    }
    EXPECT_EQ(pragma(path, "PRAGMA user_version"), std::to_string(SqliteAccountStore::schema_version()));
    EXPECT_EQ(pragma(path, "PRAGMA journal_mode"), "wal");
    SqliteAccountStore again(path);  // migrating an up-to-date file changes nothing
    const auto a = again.session_account(g.token_hash, 1'000, 1'000, 3600);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, id);
    EXPECT_EQ(a->name, "Ana");
}

TEST(SqliteStore, RefusesAFileFromANewerVersion) {
    TempDir dir;
    const std::string path = dir.file("new.db").string();
    { SqliteAccountStore s(path); }
    pragma(path, "PRAGMA user_version=99");
    EXPECT_THROW(SqliteAccountStore s(path), StoreError);
}

TEST(SqliteStore, RefusesAnUnopenablePath) {
    EXPECT_THROW(SqliteAccountStore s("/nonexistent-dir/x/y.db"), StoreError);
}

TEST(SqliteStore, ExpiryMovesOnlyWhenAStepHasPassed) {
    TempDir dir;
    SqliteAccountStore s(dir.file("e.db").string());
    const SessionGrant g{sha256_raw("tok"), 1'000 + 100};
    const std::int64_t id = s.create_password_account("Eva", "eva", "h", g, 1'000).value().id;
    // The expiry (1 100) is within one step of the new one (1 140), so it stays and then runs out.
    ASSERT_TRUE(s.session_account(g.token_hash, 1'050, 1'140, 50));
    // The session is already dead in the very second of its expiry, and the later expiry offered
    // here does not revive it.
    EXPECT_FALSE(s.session_account(g.token_hash, 1'100, 1'200, 50));
    const SessionGrant h{sha256_raw("tok2"), 2'000};
    ASSERT_TRUE(s.open_session(id, h, 1'000));
    ASSERT_TRUE(s.session_account(h.token_hash, 1'500, 3'000, 50));  // moved to 3 000
    // 2 500 lies past the original expiry of 2 000, so this passes only if the call before really
    // moved it.
    EXPECT_TRUE(s.session_account(h.token_hash, 2'500, 2'500, 50));
    EXPECT_FALSE(s.session_account(h.token_hash, 3'000, 3'000, 50));
}

}  // namespace
}  // namespace zatra::accounts::testing
