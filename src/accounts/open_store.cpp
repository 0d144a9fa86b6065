/*
 * Picks the account store from the form of the database string: a PostgreSQL URL, or else a SQLite
 * path, where the password goes unused.
 */
#include "accounts/account_store.hpp"
#include "accounts/postgres_account_store.hpp"
#include "accounts/sqlite_account_store.hpp"

namespace zatra::accounts {

std::shared_ptr<AccountStore> open_store(const std::string& db, const std::string& password) {
    if (PostgresAccountStore::is_url(db)) return std::make_shared<PostgresAccountStore>(db, password);
    return std::make_shared<SqliteAccountStore>(db);
}

}  // namespace zatra::accounts
