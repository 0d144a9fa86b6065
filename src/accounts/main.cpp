// zatra-accounts: the account web service.
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "accounts/account_service.hpp"
#include "accounts/config.hpp"
#include "accounts/postgres_account_store.hpp"
#include "accounts/sqlite_account_store.hpp"

using namespace zatra::accounts;

// Exit codes: 2 for arguments that do not parse; 1 when the store cannot be opened, a copy is
// refused or the service cannot start; 0 for help, a finished copy or a stop by signal.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ParsedArgs parsed = parse_args(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "zatra-accounts: %s\n\n%s", parsed.error.c_str(), usage().c_str());
        return 2;
    }
    if (parsed.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    const Config& config = parsed.config;

    // Signals are taken by sigwait below; blocked before any thread starts so none of
    // the server's threads is interrupted by them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed would raise SIGPIPE, whose default action ends
    // the process; with it ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Every open connection is a descriptor: allow as many as the system lets this process have.
    rlimit files{};
    // Raising the soft limit to the hard one needs no privilege: 1024 under a hard limit of 4096
    // becomes 4096. If either call fails, the old limit stays and the service starts anyway.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    const bool postgres = PostgresAccountStore::is_url(config.db_path);
    std::shared_ptr<AccountStore> store;
    try {
        store = open_store(config.db_path, config.db_password);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zatra-accounts: %s\n", e.what());
        return 1;
    }
    // A copy is a run of its own: it reports and exits here, before the service is created.
    if (!config.copy_from.empty()) {
        std::string report;
        const bool ok = static_cast<PostgresAccountStore&>(*store).copy_from_sqlite(config.copy_from, report);
        std::fprintf(stderr, "zatra-accounts: %s%s\n", ok ? "copied " : "copy refused: ", report.c_str());
        return ok ? 0 : 1;
    }
    AccountService service(config, store);
    std::string error;
    if (!service.start(error)) {
        std::fprintf(stderr, "zatra-accounts: %s\n", error.c_str());
        return 1;
    }
    // A colon in the host means an IPv6 literal, which needs brackets to keep it apart from the
    // port: ::1 with port 8080 prints as [::1]:8080.
    const bool v6 = config.listen_host.find(':') != std::string::npos;
    std::fprintf(stderr,
                 "zatra-accounts: public API on %s://%s%s%s:%d, internal API on http://127.0.0.1:%d, "
                 "database %s (schema %d)\n",
                 service.public_is_tls() ? "https" : "http", v6 ? "[" : "", config.listen_host.c_str(), v6 ? "]" : "",
                 service.public_port(), service.internal_port(), postgres ? "PostgreSQL" : config.db_path.c_str(),
                 postgres ? PostgresAccountStore::schema_version() : SqliteAccountStore::schema_version());

    bool any_provider = false;
    for (const auto& p : config.providers) any_provider = any_provider || p.configured();
    if (any_provider && config.public_url.empty())
        std::fprintf(stderr,
                     "zatra-accounts: warning: providers are configured without --public-url; "
                     "they will redirect browsers to %s\n",
                     config.callback_url().c_str());

    int sig = 0;
    // The mask set above is what lets sigwait take these signals. One that arrives during startup
    // stays pending and is taken here, so the stop is still orderly.
    sigwait(&signals, &sig);
    std::fprintf(stderr, "zatra-accounts: %s, stopping\n", sig == SIGTERM ? "SIGTERM" : "SIGINT");
    service.stop();
    std::fprintf(stderr, "zatra-accounts: stopped\n");
    return 0;
}
