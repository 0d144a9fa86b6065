// Account, the game's side of the account web service, run against the real service
// in-process on loopback ports. The game's scheduler runs on its manual clock: waits,
// the push delay and the sign-in time-out move only when a test advances it.
#include "online/account.hpp"
#include "online/http_client.hpp"
#include "progression/player_profile.hpp"
#include "progression/profile_setup.hpp"
#include "rules/services.hpp"

#include "../accounts/fake_identity_provider.hpp"
#include "../accounts/test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace zatra {
namespace {

namespace acc = zatra::accounts;
namespace acct = zatra::accounts::testing;
using nlohmann::json;

// Every account that the tests create starts with this password. Its 13 characters lie within the
// 6 to 128 the service accepts, so a refusal in a test has another cause.
const char* const GOOD_PASSWORD = "correct horse";

// Runs frames without moving the clock until pred holds or a generous real-time bound
// passes (loopback answers take milliseconds); returns pred().
bool pump_until(Scheduler& sched, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the first frame, so one that already holds returns at once
    // and runs no frame at all.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // A step of zero lets the scheduler take up answers that have arrived without bringing
        // later timers any closer. A condition that depends on a timer therefore needs the test to
        // advance the clock first.
        sched.update(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Drives a task to its end and hands over its result. The clock stands still meanwhile, so a task
// that waits on a timer ends only if the test has already advanced far enough.
template <class T>
T finish(Scheduler& sched, Task<T>& t) {
    EXPECT_TRUE(pump_until(sched, [&] { return t.done(); }));
    // EXPECT_TRUE records the failure but carries on, and an ASSERT macro cannot be used in a
    // function that returns a value. The exception ends the test before result() is asked of an
    // unfinished task.
    if (!t.done()) throw std::runtime_error("task did not finish");
    if constexpr (!std::is_void_v<T>)
        return t.result();
    else
        t.result();
}

// Runs a real service and a real game side by side, each in its own temporary directory. That lets
// a test destroy and rebuild the game on the same profile while the service and its database carry
// on.
class AccountClientTest : public ::testing::Test {
protected:
    // Tests change the service's configuration here before it starts.
    virtual void configure(acc::Config&) {}

    void SetUp() override {
        config_.db_path = service_dir_.file("accounts.db").string();
        config_.listen_host = "127.0.0.1";
        // Port 0 has the system pick a free port for each listener, so test runs side by side do
        // not collide. The real numbers can be read from the service only after it has started.
        config_.listen_port = 0;
        config_.internal_port = 0;
        // The hook comes after the defaults, so it may override any of them, and before
        // start_service() hands config_ to the service.
        configure(config_);
        start_service();
        game_ = std::make_unique<Game>(game_dir_.file("profile"));
        ASSERT_TRUE(account().set_api_base("http://127.0.0.1:" + std::to_string(service_->public_port())));
        // The count belongs to this Account object. A test that rebuilds game_ gets a new Account
        // whose changes are not counted unless it connects again.
        changes_ = account().changed.connect([this] { ++changed_; });
    }
    void TearDown() override {
        // The game goes first, so that its HTTP client is torn down while the service it talks to
        // is still up.
        game_.reset();
        service_.reset();
    }

    void start_service() {
        store_ = std::make_shared<acc::SqliteAccountStore>(config_.db_path);
        // The service runs on clock_, which is separate from the game's scheduler: advancing
        // sched() brings pushes and polls due in the game but does not age anything on the
        // service's side.
        service_ = std::make_unique<acc::AccountService>(config_, store_, clock_.fn());
        service_->set_log_sink([](std::string_view) {});
        std::string error;
        ASSERT_TRUE(service_->start(error)) << error;
        // The clients can be made only now, since the ports they connect to are unknown until
        // start() has succeeded.
        pub_ = std::make_unique<httplib::Client>("127.0.0.1", service_->public_port());
        internal_ = std::make_unique<httplib::Client>("127.0.0.1", service_->internal_port());
    }

    // The game's side: its services, its HTTP client and the account service under test.
    struct Game {
        explicit Game(const std::filesystem::path& dir) : services(ServicesOptions{dir}) {}
        // The order of these members matters. The HTTP client is built on the scheduler inside
        // services, and the account on both, so they are constructed in this order and destroyed
        // in the reverse one.
        Services services;
        HttpClient http{services.scheduler};
        Account account{services, http};
    };
    Scheduler& sched() { return game_->services.scheduler; }
    PlayerProfile& profile() { return game_->services.player_profile; }
    Account& account() { return game_->account; }

    // Points the game at a loopback port where nothing listens.
    void lose_the_service() {
        // The service itself keeps running; only the address the game uses changes. The test's own
        // clients can still reach it.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The zeroed address carries port 0, so the system assigns a free port here, and
        // getsockname() then reads back which one it was.
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        close(fd);  // bound but never listening: connections are refused
        ASSERT_TRUE(account().set_api_base("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))));
    }
    // Lets every request in flight come back.
    void settle() {
        // Time does not move while this waits, so a push or poll that is not yet due stays unsent.
        // With nothing in flight it returns immediately.
        ASSERT_TRUE(pump_until(sched(), [&] { return game_->http.in_flight() == 0; }));
    }

    template <class T>
    T finish(Task<T>& t) {
        // Takes the task by reference, for tests that start it, move the clock or act as the
        // browser in between, and only then collect the result.
        return zatra::finish(sched(), t);
    }
    template <class T>
    T run(Task<T> t) {
        // Takes the task by value, for calls that need nothing but answers from the service and
        // can be started and finished in a single expression.
        return zatra::finish(sched(), t);
    }

    // Server-side helpers, straight over HTTP.
    json register_on_service(const std::string& name) {
        // Goes round the game entirely: the account exists on the service, but the game's profile
        // remains logged out and no cloud copy has been uploaded.
        auto r = pub_->Post("/api/register", json{{"username", name}, {"password", GOOD_PASSWORD}}.dump(),
                            "application/json");
        EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
        return r ? acct::body_of(r) : json::object();
    }
    json cloud_profile(const std::string& token) {
        // Returns the whole answer. The saved progress sits under its "profile" key, which is why
        // callers index that first.
        return acct::body_of(pub_->Get("/api/profile", acct::bearer(token)));
    }
    int me_status(const std::string& token) {
        auto r = pub_->Get("/api/me", acct::bearer(token));
        // Gives 200 for a token the service still honours, 401 for a revoked one and 0 when there
        // was no answer at all, so a dead connection is not mistaken for a refusal.
        return r ? r->status : 0;
    }

    acct::TempDir service_dir_, game_dir_;
    acc::Config config_;
    acct::ManualClock clock_;
    std::shared_ptr<acc::SqliteAccountStore> store_;
    std::unique_ptr<acc::AccountService> service_;
    std::unique_ptr<httplib::Client> pub_, internal_;
    std::unique_ptr<Game> game_;
    ScopedConnection changes_;
    int changed_ = 0;
};

TEST(AccountVersion, VersionLessComparesWholeNumberParts) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Parts compare as numbers, so 1.9.5 is below 1.10.0 because 9 < 10, though as text it would
    // sort after. Missing parts count as zero: 1.2 equals 1.2.0, and an empty version equals
    // 0.0.0. Leading zeros do not matter. The 20-digit part exceeds what 64 bits can hold and must
    // still not come out below 1.
    const Case cases[] = {
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.9.5", "1.10.0", true},
        {"1.10.0", "1.9.5", false},
        {"1.2.3", "1.2.3", false},
        {"0.9", "1", true},
        {"2", "10", true},
        {"1.2", "1.2.1", true},
        {"1.2.1", "1.2", false},
        {"", "0.0.1", true},
        {"0.0.0", "", false},
        {"1.02", "1.2", false},
        {"99999999999999999999", "1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Account::version_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(AccountVersion, GameVersionIsTheBuildSetting) {
    // The setting is a string literal that may be empty. Testing its first character detects that,
    // and the version then falls back to "0.0.0".
    EXPECT_EQ(Account::game_version(), ZATRA_VERSION[0] ? std::string(ZATRA_VERSION) : std::string("0.0.0"));
}

TEST(AccountSettings, ApiBaseTakesOnlyWebAddresses) {
    struct Case {
        const char* url;
        bool ok;
        const char* kept;
    };
    // Only http and https with a non-empty host pass. Trailing slashes are dropped, because
    // request paths such as "/api/login" bring their own. Spaces and line breaks are refused; a
    // line break inside an address could otherwise start a new header line in the request.
    const Case cases[] = {
        {"https://accounts.example.org", true, "https://accounts.example.org"},
        {"http://127.0.0.1:8080/", true, "http://127.0.0.1:8080"},
        {"https://example.org/zatra//", true, "https://example.org/zatra"},
        {"ftp://example.org", false, ""},
        {"file:///etc/passwd", false, ""},
        {"example.org", false, ""},
        {"http://", false, ""},
        {"http:///x", false, ""},
        {"http://exa mple.org", false, ""},
        {"http://example.org\r\nX-Evil: 1", false, ""},
        {"", false, ""},
    };
    acct::TempDir dir;
    Services services{ServicesOptions{dir.file("p")}};
    HttpClient http{services.scheduler};
    Account a{services, http};
    EXPECT_EQ(a.api_base, Account::API_BASE);
    for (const auto& c : cases) {
        EXPECT_EQ(Account::valid_api_base(c.url), c.ok) << c.url;
        // Back to the default before each row, so that a refused address is seen to leave the held
        // base untouched rather than the one kept from the row before.
        ASSERT_TRUE(a.set_api_base(Account::API_BASE));
        EXPECT_EQ(a.set_api_base(c.url), c.ok) << c.url;
        EXPECT_EQ(a.api_base, c.ok ? std::string(c.kept) : std::string(Account::API_BASE)) << c.url;
    }
}

TEST(AccountReplies, MessageIsTheErrorOrTheStatus) {
    Loc loc;
    // The service's own text wins over the status: 409 appears nowhere in the message.
    AccountReply with_error{false, 409, json{{"error", "Nome já existe. / Name already taken."}}};
    EXPECT_EQ(Account::reply_message(loc, with_error), "Nome já existe. / Name already taken.");
    // Without an "error" entry the message is built from the status code in the current language,
    // which is Portuguese until another is loaded.
    AccountReply bare{false, 502, json::object()};
    EXPECT_EQ(Account::reply_message(loc, bare), "Erro do servidor (502).");
    loc.load_language("en");
    EXPECT_EQ(Account::reply_message(loc, bare), "Server error (502).");
}

// A stand-in for the service whose answers a test sets: for what the real one never says.
class StubService {
public:
    // Guarded by mutex_, as the handler reads it on a server thread while the test writes it
    // through answer_login_with_name().
    std::string login_answer;  // the body of POST /api/login
    int profile_status = 200;  // of GET /api/profile, which holds no cloud copy
    // Atomic because the upload handler counts on a server thread while the test reads the number
    // on its own.
    std::atomic<int> uploads{0};

    StubService() {
        server_.Post("/api/login", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard lock(mutex_);
            r.set_content(login_answer, "application/json");
        });
        server_.Get("/api/profile", [this](const httplib::Request&, httplib::Response& r) {
            r.status = profile_status;
            // An empty object has no "profile" entry, which the game takes as an account without a
            // cloud copy. Any status other than 200 carries an error text instead.
            r.set_content(profile_status == 200 ? "{}" : R"({"error":"Indisponível. / Unavailable."})",
                          "application/json");
        });
        server_.Put("/api/profile", [this](const httplib::Request& q, httplib::Response& r) {
            ++uploads;
            std::lock_guard lock(mutex_);
            last_upload_ = q.body;
            r.set_content("{}", "application/json");
        });
        // Binding happens here and not in the thread, so port_ is settled before the constructor
        // returns and url() can be used straight away.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Listening blocks until the server is stopped, so it needs its own thread. The
        // constructor then waits until the server reports that it runs, so the first request finds
        // it listening.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StubService() {
        // Stopping makes the listen call return, which lets the join finish. Destroying a thread
        // that has not been joined would terminate the whole program.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void answer_login_with_name(const std::string& name_json) {
        std::lock_guard lock(mutex_);
        login_answer = R"({"token":")" + std::string(64, 'a') + R"(","account":{"id":7,"name":)" + name_json +
                       R"(,"providers":["zatra"],"rank_points":900}})";
    }
    std::string last_upload() {
        // Returns a copy made under the lock, so the caller can parse it while a later upload
        // replaces the original.
        std::lock_guard lock(mutex_);
        return last_upload_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::string last_upload_;
};

// A game wired to a stub. The directory is declared first because services is built inside it, and
// it is therefore removed only after services has gone.
struct StubbedGame {
    explicit StubbedGame(const std::string& url) : services(ServicesOptions{dir.file("p")}) {
        EXPECT_TRUE(account.set_api_base(url));
    }
    acct::TempDir dir;
    Services services;
    HttpClient http{services.scheduler};
    Account account{services, http};
};

TEST(AccountSessionStart, UnreadableCloudCopyStartsNoSession) {
    StubService stub;
    stub.answer_login_with_name(R"("Nuvem")");
    // The login itself succeeds with a token, and only the fetch of the cloud copy that follows it
    // fails. Starting the session anyway would upload local progress over a copy that may exist
    // but could not be read.
    stub.profile_status = 503;
    StubbedGame game(stub.url());
    auto& p = game.services.player_profile;
    ProfileSetup(p).data().gold = 1111;
    ASSERT_TRUE(p.save_profile());
    const std::string name = p.player_name();
    Task<std::string> t = game.account.login("Nuvem", GOOD_PASSWORD);
    EXPECT_EQ(finish(game.services.scheduler, t), "Indisponível. / Unavailable.");
    EXPECT_FALSE(game.account.is_logged_in());
    EXPECT_EQ(p.account_id(), 0);
    EXPECT_EQ(p.player_name(), name);
    // The login answer carried 900 rank points. Zero here shows that nothing of the account record
    // is applied before the cloud copy has been read.
    EXPECT_EQ(p.rank_points(), 0);
    EXPECT_EQ(p.gold(), 1111);
    // Ten seconds is well past the push delay, so an upload wrongly left waiting from the failed
    // login would go out now and be counted.
    game.services.scheduler.advance(10.0);
    ASSERT_TRUE(pump_until(game.services.scheduler, [&] { return game.http.in_flight() == 0; }));
    EXPECT_EQ(stub.uploads.load(), 0);
}

TEST(AccountSessionStart, AccountNameBecomesAValidPlayerName) {
    struct Case {
        const char* name_json;
        const char* player_name;  // null: the name held before stays
    };
    // Surrounding spaces and control characters are removed, then the name is cut to 16
    // characters, not bytes: the 18 accented letters lose their last two, though the 16 that stay
    // take 32 bytes in UTF-8. If nothing is left, or the value is not a string, the earlier name
    // stays.
    const Case cases[] = {
        {R"("Ana")", "Ana"},
        {R"("  Espaços  ")", "Espaços"},
        {R"("ÁÉÍÓÚáéíóúÇçÃãÕõÂâ")", "ÁÉÍÓÚáéíóúÇçÃãÕõ"},
        {R"("€€€€€€€€€€€€€€€€€€€€")", "€€€€€€€€€€€€€€€€"},
        {R"("Tab\tName\u0001")", "TabName"},
        {R"("\u0001\u0002")", nullptr},
        {R"("   ")", nullptr},
        {R"("")", nullptr},
        {"42", nullptr},
    };
    StubService stub;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name_json);
        stub.answer_login_with_name(c.name_json);
        // Each row gets a new game in a new directory, so no name or session carries over from the
        // previous row. The stub is shared, which is why uploads are compared with the count taken
        // before the login.
        StubbedGame game(stub.url());
        auto& p = game.services.player_profile;
        const std::string before = p.player_name();
        const int uploads = stub.uploads.load();
        Task<std::string> t = game.account.login("Ana", GOOD_PASSWORD);
        EXPECT_EQ(finish(game.services.scheduler, t), "");
        EXPECT_EQ(p.player_name(), c.player_name ? std::string(c.player_name) : before);
        EXPECT_EQ(p.rank_points(), 900);
        // The upload went out and is a JSON object.
        EXPECT_EQ(stub.uploads.load(), uploads + 1);
        // With exceptions turned off, a body that does not parse gives a discarded value, which
        // then fails the is_object() check below.
        const json sent = json::parse(stub.last_upload(), nullptr, false);
        EXPECT_TRUE(sent.is_object());
        EXPECT_EQ(sent.value("player_name", ""), p.player_name());
    }
}

TEST_F(AccountClientTest, RequestReplyRecord) {
    AccountReply ok = run(account().request("GET", "/api/version"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.code, 200);
    EXPECT_TRUE(ok.data.contains("latest"));

    // No session exists, so the request carries no valid token. A refusal still delivers its code
    // and the service's error text; only ok is false.
    AccountReply refused = run(account().request("GET", "/api/me"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, 401);
    EXPECT_TRUE(refused.data["error"].is_string());

    lose_the_service();
    AccountReply gone = run(account().request("GET", "/api/version"));
    EXPECT_FALSE(gone.ok);
    // Code 0 stands for no HTTP answer at all. The error text is then supplied by the game, in the
    // same place where the service would have put its own, so login() can report both in the same
    // way.
    EXPECT_EQ(gone.code, 0);
    EXPECT_EQ(gone.data, json({{"error", "Sem ligação ao servidor."}}));
    EXPECT_EQ(run(account().login("Someone", GOOD_PASSWORD)), "Sem ligação ao servidor.");
    EXPECT_FALSE(account().is_logged_in());
}

struct VersionCase {
    std::string min, latest, expected;
};

class AccountVersionCheck : public AccountClientTest, public ::testing::WithParamInterface<VersionCase> {
protected:
    // Called from the base SetUp() before the service starts, so each parameter set runs against a
    // service of its own with those limits.
    void configure(acc::Config& c) override {
        c.version.min = GetParam().min;
        c.version.latest = GetParam().latest;
        c.version.android_url = "https://store.example.org/zatra";
        c.version.ios_url = "https://apps.example.org/zatra";
        c.version.message = "Nova versão / New version";
    }
};

TEST_P(AccountVersionCheck, StatusFromMinAndLatest) {
    const VersionInfo v = run(account().check_version());
    EXPECT_EQ(v.status, GetParam().expected);
    EXPECT_EQ(v.current, Account::game_version());
    EXPECT_EQ(v.min, GetParam().min);
    EXPECT_EQ(v.latest, GetParam().latest);
    // The two store addresses differ, so this also pins down which one the game is given: the
    // Android one here.
    EXPECT_EQ(v.url, "https://store.example.org/zatra");
    EXPECT_EQ(v.message, "Nova versão / New version");
}

// Versions around the one being built: "X.1" is just above X, "0.0.0" below anything.
const std::string CURRENT = Account::game_version();
INSTANTIATE_TEST_SUITE_P(Statuses, AccountVersionCheck,
                         ::testing::Values(VersionCase{"0.0.0", "0.0.0", "ok"}, VersionCase{"0.0.0", CURRENT, "ok"},
                                           VersionCase{CURRENT, CURRENT + ".1", "optional"},
                                           VersionCase{"0.0.0", CURRENT + ".1", "optional"},
                                           VersionCase{CURRENT + ".1", CURRENT + ".1", "required"}));

TEST_F(AccountClientTest, VersionCheckOfflineWithoutAService) {
    lose_the_service();
    const VersionInfo v = run(account().check_version());
    // A failed check is a status of its own and not an error, and the running version is filled in
    // even so.
    EXPECT_EQ(v.status, "offline");
    EXPECT_EQ(v.current, Account::game_version());
}

TEST_F(AccountClientTest, RegisterKeepsLocalProgressAndUploadsIt) {
    // ProfileSetup writes the fields directly. The save that follows puts them on disk, and with a
    // session it would also start the push delay.
    ProfileSetup(profile()).data().gold = 1234;
    ProfileSetup(profile()).data().trophies = 77;
    ASSERT_TRUE(profile().save_profile());
    changed_ = 0;

    // The spaces around the name are typed on purpose: the account ends up as "Novato_1" without
    // them.
    EXPECT_EQ(run(account().register_account("  Novato_1  ", GOOD_PASSWORD)), "");
    EXPECT_TRUE(account().is_logged_in());
    EXPECT_EQ(profile().account_name(), "Novato_1");
    EXPECT_GT(profile().account_id(), 0);
    EXPECT_EQ(profile().account_providers(), std::vector<std::string>{"zatra"});
    EXPECT_EQ(profile().player_name(), "Novato_1");
    EXPECT_EQ(profile().gold(), 1234);
    EXPECT_EQ(profile().trophies(), 77);
    EXPECT_GE(changed_, 1);

    // The local profile became the account's cloud copy, without the account keys.
    const json cloud = cloud_profile(profile().account_token())["profile"];
    EXPECT_EQ(cloud["gold"], 1234);
    EXPECT_EQ(cloud["trophies"], 77);
    EXPECT_EQ(cloud["player_name"], "Novato_1");
    EXPECT_FALSE(cloud.contains("account_token"));
    EXPECT_FALSE(cloud.contains("account_id"));

    // The session survives a restart of the game: the token is in the profile.
    const std::string token = profile().account_token();
    // The old game has to be gone before the new one opens the same profile directory. Assigning
    // directly would build the second while the first still held it.
    game_.reset();
    game_ = std::make_unique<Game>(game_dir_.file("profile"));
    EXPECT_TRUE(account().is_logged_in());
    EXPECT_EQ(profile().account_token(), token);
}

TEST_F(AccountClientTest, LoginWithoutACloudCopyKeepsLocalProgress) {
    // Registering over HTTP uploads no profile, so the login below finds an account whose cloud
    // copy does not exist yet.
    register_on_service("Sem_Nuvem");
    ProfileSetup(profile()).data().gold = 4000;
    ProfileSetup(profile()).data().trophies = 310;
    ASSERT_TRUE(profile().save_profile());
    EXPECT_EQ(run(account().login("sem_nuvem", GOOD_PASSWORD)), "");
    EXPECT_EQ(profile().gold(), 4000);
    EXPECT_EQ(profile().trophies(), 310);
    EXPECT_EQ(profile().player_name(), "Sem_Nuvem");  // the account's spelling, not the typed one
    const json cloud = cloud_profile(profile().account_token())["profile"];
    EXPECT_EQ(cloud["gold"], 4000);
    EXPECT_EQ(cloud["trophies"], 310);
}

TEST_F(AccountClientTest, LoginReplacesLocalProgressByTheCloudCopy) {
    const json reg = register_on_service("Veterana");
    const std::string token = reg["token"];
    const json cloud = {{"gold", 777},     {"gems", 5}, {"trophies", 420}, {"language", "en"}, {"player_name", "Other"},
                        {"rank_points", 3}};
    // This cloud copy is planted with a player name and rank points that disagree with the
    // account, so the test can tell which source won.
    ASSERT_EQ(pub_->Put("/api/profile", acct::bearer(token), cloud.dump(), "application/json")->status, 200);
    const json rank = {{"account_id", reg["account"]["id"]}, {"points", 321}};
    ASSERT_EQ(internal_->Post("/internal/rank", rank.dump(), "application/json")->status, 200);

    ProfileSetup(profile()).data().gold = 1234;
    ProfileSetup(profile()).data().trophies = 9;
    // Three different rank values are now in play: 50 on the device, 3 in the cloud copy and 321
    // in the account record. Only the last may survive the login.
    ProfileSetup(profile()).data().rank_points = 50;
    ASSERT_TRUE(profile().save_profile());

    EXPECT_EQ(run(account().login("veterana", "wrong password")),
              "Nome ou palavra-passe errados. / Wrong user name or password.");
    EXPECT_FALSE(account().is_logged_in());
    // A failed login must not touch progress: the cloud copy is fetched only once the password has
    // been accepted.
    EXPECT_EQ(profile().gold(), 1234);

    EXPECT_EQ(run(account().login(" veterana ", GOOD_PASSWORD)), "");
    EXPECT_TRUE(account().is_logged_in());
    EXPECT_EQ(profile().gold(), 777);
    EXPECT_EQ(profile().gems(), 5);
    EXPECT_EQ(profile().trophies(), 420);
    EXPECT_EQ(profile().language(), "en");
    // The language from the cloud copy must also reach the running text tables, not merely the
    // stored profile.
    EXPECT_EQ(game_->services.loc.lang(), "en");
    // Name and rank points come from the account record, not from the cloud copy.
    EXPECT_EQ(profile().player_name(), "Veterana");
    EXPECT_EQ(profile().rank_points(), 321);
    EXPECT_EQ(profile().account_name(), "Veterana");
    EXPECT_EQ(profile().account_id(), reg["account"]["id"].get<long long>());

    // What the game holds now is what the cloud holds, and it survives a restart.
    EXPECT_EQ(cloud_profile(profile().account_token())["profile"]["player_name"], "Veterana");
    game_.reset();
    game_ = std::make_unique<Game>(game_dir_.file("profile"));
    EXPECT_EQ(profile().gold(), 777);
    EXPECT_EQ(profile().account_name(), "Veterana");
}

TEST_F(AccountClientTest, TenSavesInTwoSecondsGiveOneUploadThreeSecondsAfterTheLast) {
    ASSERT_EQ(run(account().register_account("Poupador", GOOD_PASSWORD)), "");
    const int uploads_at_login = account().uploads_started();
    EXPECT_EQ(uploads_at_login, 1);  // the session's own upload
    const std::string token = profile().account_token();

    // Saves fall at 0, 0.2 and so on up to 1.8 s, and each one starts the three-second wait
    // afresh.
    for (int i = 0; i < 10; ++i) {
        ProfileSetup(profile()).data().gold += 10;
        ASSERT_TRUE(profile().save_profile());
        if (i < 9) sched().advance(0.2);  // the last save at 1.8 s
    }
    const int final_gold = profile().gold();
    // This is 4.7 s after the first save but only 2.9 s after the last. An upload here would mean
    // that the delay ran from the first save.
    sched().advance(2.9);
    settle();
    EXPECT_EQ(account().uploads_started(), uploads_at_login);
    EXPECT_TRUE(account().push_pending());

    // The last tenth completes three seconds since the final save, and the single upload carries
    // the gold of all ten.
    sched().advance(0.1);
    settle();
    EXPECT_EQ(account().uploads_started(), uploads_at_login + 1);
    EXPECT_FALSE(account().push_pending());
    EXPECT_EQ(cloud_profile(token)["profile"]["gold"], final_gold);

    // A long quiet stretch shows that an upload does not schedule another one by itself.
    sched().advance(30.0);
    settle();
    EXPECT_EQ(account().uploads_started(), uploads_at_login + 1);
}

TEST_F(AccountClientTest, NoUploadsWhileLoggedOut) {
    ProfileSetup(profile()).data().gold += 1;
    ASSERT_TRUE(profile().save_profile());
    // Without a session a save does not even start the delay, so there is nothing left over to go
    // out after a later login.
    EXPECT_FALSE(account().push_pending());
    sched().advance(10.0);
    settle();
    EXPECT_EQ(account().uploads_started(), 0);
}

TEST_F(AccountClientTest, RefusedTokenEndsTheSessionAndKeepsProgress) {
    // Through a push and through a refresh.
    for (const bool by_push : {true, false}) {
        SCOPED_TRACE(by_push ? "push" : "refresh");
        // The first round ends only the session; its account still exists on the service, so the
        // second round needs another name.
        const std::string name = by_push ? "Expulso_1" : "Expulso_2";
        ASSERT_EQ(run(account().register_account(name, GOOD_PASSWORD)), "");
        const std::string token = profile().account_token();
        // The session ends on the service's side (as after logging out on another device).
        ASSERT_EQ(pub_->Post("/api/logout", acct::bearer(token), "", "application/json")->status, 200);
        // The save leaves a push waiting. In the refresh round it is never sent, and the check at
        // the end shows that losing the session drops it.
        ProfileSetup(profile()).data().gold = 4321;
        ASSERT_TRUE(profile().save_profile());
        changed_ = 0;
        if (by_push) {
            // Advancing by exactly the delay makes the push due. The service answers it with 401,
            // and that refusal is what ends the session.
            sched().advance(Account::PUSH_DELAY);
            settle();
        } else {
            run(account().refresh());
        }
        EXPECT_FALSE(account().is_logged_in());
        EXPECT_EQ(profile().account_token(), "");
        EXPECT_EQ(profile().account_id(), 0);
        EXPECT_EQ(profile().account_name(), "");
        EXPECT_TRUE(profile().account_providers().empty());
        EXPECT_EQ(profile().gold(), 4321);
        EXPECT_EQ(profile().player_name(), name);
        // One notice for the whole change, although token, id, name and providers are all cleared.
        EXPECT_EQ(changed_, 1);
        EXPECT_FALSE(account().push_pending());
    }
}

TEST_F(AccountClientTest, RefreshTakesTheAccountRecord) {
    const json reg = register_on_service("Subindo");
    ASSERT_EQ(run(account().login("Subindo", GOOD_PASSWORD)), "");
    const json rank = {{"account_id", reg["account"]["id"]}, {"points", 1500}};
    ASSERT_EQ(internal_->Post("/internal/rank", rank.dump(), "application/json")->status, 200);
    // Login has raised its own notices, so the count restarts here to show that one refresh gives
    // exactly one.
    changed_ = 0;
    run(account().refresh());
    EXPECT_EQ(profile().rank_points(), 1500);
    EXPECT_EQ(changed_, 1);
    EXPECT_TRUE(account().is_logged_in());

    // An unreachable service changes nothing.
    lose_the_service();
    run(account().refresh());
    // No answer differs from a refusal: only a 401 ends the session, so a player who is merely
    // offline stays logged in.
    EXPECT_TRUE(account().is_logged_in());
    EXPECT_EQ(changed_, 1);
}

TEST_F(AccountClientTest, LogoutRevokesAndDeleteRemovesTheAccount) {
    ASSERT_EQ(run(account().register_account("Passageiro", GOOD_PASSWORD)), "");
    // Kept aside because logging out clears it from the profile, and the test still has to ask the
    // service whether it was revoked.
    const std::string first = profile().account_token();
    ProfileSetup(profile()).data().gold = 999;
    // The clock is not advanced after this save, so its push is still waiting when logout() is
    // called.
    ASSERT_TRUE(profile().save_profile());
    run(account().logout());
    EXPECT_FALSE(account().is_logged_in());
    EXPECT_EQ(me_status(first), 401);
    EXPECT_EQ(profile().gold(), 999);  // the rest of the profile stays on the device
    EXPECT_FALSE(account().push_pending());
    // The first upload came with the registration, the second from logout(). It has to be sent
    // before the token is revoked, since the service would refuse it afterwards.
    EXPECT_EQ(account().uploads_started(), 2);  // the change still waiting went up first

    // Saved while logged out, so it stays on the device. The value 5 differs from the 999 in the
    // cloud, which makes it visible which copy the next login keeps.
    ProfileSetup(profile()).data().gold = 5;
    ASSERT_TRUE(profile().save_profile());
    ASSERT_EQ(run(account().login("Passageiro", GOOD_PASSWORD)), "");
    EXPECT_EQ(profile().gold(), 999);  // the cloud copy, with the change made before logging out
    const std::string second = profile().account_token();
    EXPECT_EQ(run(account().delete_account()), "");
    EXPECT_FALSE(account().is_logged_in());
    EXPECT_EQ(me_status(second), 401);
    // A deleted account gives the same answer as a wrong password, so the message does not reveal
    // whether the name exists.
    EXPECT_EQ(run(account().login("Passageiro", GOOD_PASSWORD)),
              "Nome ou palavra-passe errados. / Wrong user name or password.");

    // Deleting without a session is the service's refusal, and changes nothing.
    EXPECT_NE(run(account().delete_account()), "");
    EXPECT_EQ(profile().gold(), 999);
    EXPECT_EQ(profile().account_token(), "");
}

TEST_F(AccountClientTest, PasswordChangeSignsOutTheOtherDevices) {
    ASSERT_EQ(run(account().register_account("Trocador", GOOD_PASSWORD)), "");
    // A second session opened straight over HTTP plays the part of another device on the same
    // account.
    auto other = pub_->Post("/api/login", json{{"username", "Trocador"}, {"password", GOOD_PASSWORD}}.dump(),
                            "application/json");
    ASSERT_TRUE(other && other->status == 200);
    const std::string other_token = acct::body_of(other)["token"];

    // A wrong current password is the service's message, and nothing changes.
    EXPECT_EQ(run(account().change_password("not it at all", "brand new one")),
              "Palavra-passe atual errada. / Wrong current password.");
    EXPECT_EQ(me_status(other_token), 200);
    // Five characters, one fewer than the minimum. The current password is right this time, so the
    // refusal is about the new one.
    EXPECT_EQ(run(account().change_password(GOOD_PASSWORD, "short")),
              "Palavra-passe inválida: 6 a 128 caracteres. / Invalid password: 6 to 128 characters.");

    EXPECT_EQ(run(account().change_password(GOOD_PASSWORD, "brand new one")), "");
    EXPECT_TRUE(account().is_logged_in());
    // The token is read from the profile again and not kept from before, so the check holds
    // whether or not the change issued a new one.
    EXPECT_EQ(me_status(profile().account_token()), 200);
    EXPECT_EQ(me_status(other_token), 401);
    auto old_login = pub_->Post("/api/login", json{{"username", "Trocador"}, {"password", GOOD_PASSWORD}}.dump(),
                                "application/json");
    EXPECT_EQ(old_login->status, 401);
    // Logging out first makes the next login a real test of the new password, with no session left
    // to lean on.
    run(account().logout());
    EXPECT_EQ(run(account().login("Trocador", "brand new one")), "");
}

class AccountProviderTest : public AccountClientTest {
protected:
    void configure(acc::Config& c) override {
        // Runs inside the base SetUp(), before the service starts. The fake provider is a member
        // and thus already exists by then, and TearDown() has stopped the service before that
        // member is destroyed.
        acct::use_fake_provider(c, idp_, "google");
        c.public_url = acct::PLACEHOLDER_PUBLIC_URL;
    }
    void SetUp() override {
        // The base part must come first, because it creates the game that account() refers to.
        AccountClientTest::SetUp();
        // Addresses are collected instead of opening a browser. Tests then follow them with
        // browse_sign_in() at the moment they choose.
        account().open_url = [this](const std::string& url) { opened_.push_back(url); };
    }

    acct::FakeIdentityProvider idp_;
    std::vector<std::string> opened_;
};

TEST_F(AccountProviderTest, ProvidersAreLoaded) {
    changed_ = 0;
    run(account().load_providers());
    // Providers that are not configured are listed as false rather than left out, so the whole map
    // is compared.
    const std::map<std::string, bool> expected{{"google", true}, {"facebook", false}, {"apple", false}};
    EXPECT_EQ(account().providers, expected);
    EXPECT_EQ(changed_, 1);
}

TEST_F(AccountProviderTest, SignInCompletedInTheBrowser) {
    ProfileSetup(profile()).data().gold = 2222;
    ASSERT_TRUE(profile().save_profile());
    Task<std::string> t = account().login_with("google");
    // No frame has run yet: login_with() works up to its first wait at once, so the address is
    // already there when it returns.
    ASSERT_EQ(opened_.size(), 1u);
    // The browser sees only the digest of the device's secret.
    const std::string prefix = account().api_base + "/auth/start?provider=google&h=";
    // A search allowed to match only at position 0 is a starts-with test. The length check after
    // it proves that 64 characters follow "h=" and nothing else.
    ASSERT_EQ(opened_[0].rfind(prefix, 0), 0u) << opened_[0];
    EXPECT_EQ(opened_[0].size(), prefix.size() + 64);

    // A poll before the player finished in the browser hears "pending" and goes on.
    sched().advance(Account::TICKET_POLL);
    settle();
    EXPECT_FALSE(t.done());

    ASSERT_EQ(acct::browse_sign_in(opened_[0], service_->public_port()), 200);
    // Finishing in the browser does not notify the game. It learns of it from the next poll, so
    // the clock has to reach that.
    sched().advance(Account::TICKET_POLL);
    EXPECT_EQ(finish(t), "");
    EXPECT_TRUE(account().is_logged_in());
    EXPECT_EQ(profile().account_name(), "Maria_Silva");
    EXPECT_EQ(profile().player_name(), "Maria_Silva");
    EXPECT_EQ(profile().account_providers(), std::vector<std::string>{"google"});
    EXPECT_EQ(profile().gold(), 2222);  // a new account has no cloud copy: local progress stays
    EXPECT_EQ(me_status(profile().account_token()), 200);
    EXPECT_EQ(cloud_profile(profile().account_token())["profile"]["gold"], 2222);
}

TEST_F(AccountProviderTest, RefusalAtTheProviderIsReported) {
    idp_.deny = true;
    Task<std::string> t = account().login_with("google");
    ASSERT_EQ(opened_.size(), 1u);
    // The browser's page still loads with 200 when the provider refuses. The game hears of the
    // refusal only through its poll.
    ASSERT_EQ(acct::browse_sign_in(opened_[0], service_->public_port()), 200);
    sched().advance(Account::TICKET_POLL);
    const std::string result = finish(t);
    // The message is a fixed beginning followed by the provider's reason, so both parts are
    // checked separately.
    EXPECT_EQ(result.rfind("Login falhou: ", 0), 0u) << result;
    EXPECT_NE(result.find("access_denied"), std::string::npos) << result;
    EXPECT_FALSE(account().is_logged_in());
}

TEST_F(AccountProviderTest, SignInNeverCompletedTimesOutAfter180Seconds) {
    Task<std::string> t = account().login_with("google");
    const int polls = static_cast<int>(Account::OAUTH_TIMEOUT / Account::TICKET_POLL);
    // With 180 s and a poll every 2 s there are 90 polls. The loop runs 89 of them, which brings
    // the clock to 178 s.
    for (int i = 0; i < polls - 1; ++i) {
        sched().advance(Account::TICKET_POLL);
        // Each answer has to be in before the clock moves on, since the wait for the next poll
        // starts only after the previous one has been heard.
        settle();
    }
    EXPECT_FALSE(t.done());  // 178 s: still waiting
    sched().advance(Account::TICKET_POLL);
    EXPECT_EQ(finish(t), "O login demorou demasiado.");
    EXPECT_FALSE(account().is_logged_in());
}

TEST_F(AccountProviderTest, CancelledSignInEndsAtItsNextStep) {
    Task<std::string> t = account().login_with("google");
    sched().advance(Account::TICKET_POLL);
    settle();
    ASSERT_EQ(acct::browse_sign_in(opened_[0], service_->public_port()), 200);
    // Cancelled while the poll that would see "done" is out: no session after all. The cancel
    // is a timer due with the poll's own, so it runs right after the poll is sent and before
    // any frame can read the answer, however fast the service replies.
    sched().after(Account::TICKET_POLL, [&] { account().cancel_login(); });
    sched().advance(Account::TICKET_POLL);
    EXPECT_EQ(finish(t), "Login cancelado.");
    EXPECT_FALSE(account().is_logged_in());

    // A newer sign-in ends an older one still polling.
    Task<std::string> older = account().login_with("google");
    // Starting the second sign-in does not end the first on the spot. The older one notices when
    // its next poll comes due, which is why the clock is advanced before its result is collected.
    Task<std::string> newer = account().login_with("google");
    sched().advance(Account::TICKET_POLL);
    settle();
    EXPECT_EQ(finish(older), "Login cancelado.");
    // The cancelled sign-in, the older and the newer one each opened an address, so the newest
    // stands at index 2.
    ASSERT_EQ(opened_.size(), 3u);
    ASSERT_EQ(acct::browse_sign_in(opened_[2], service_->public_port()), 200);
    sched().advance(Account::TICKET_POLL);
    EXPECT_EQ(finish(newer), "");
    EXPECT_TRUE(account().is_logged_in());
}

}  // namespace
}  // namespace zatra
