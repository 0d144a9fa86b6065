// The account panel against the real account service, and the online lobby against a real
// matchmaking server, both in-process on loopback. No room is announced and discovery binds
// loopback only.
#include "data/ranks.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/text_field.hpp"
#include "engine/storage.hpp"
#include "online/http_client.hpp"
#include "scene_fixture.hpp"
#include "scenes/menu/main_menu.hpp"
#include "scenes/online/account_screen.hpp"
#include "scenes/online/lobby_screen.hpp"

#include "../accounts/fake_identity_provider.hpp"
#include "../accounts/test_support.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace zatra::test {
namespace {

using namespace gfx;
namespace acc = zatra::accounts;
namespace acct = zatra::accounts::testing;
using T = UITheme;

// Frames without moving the clock until pred holds (loopback answers take milliseconds).
bool pump_until(GameServices& gs, UiRoot& ui, const std::function<bool()>& pred, double seconds = 20) {
    // The limit is real time from steady_clock, apart from the scheduler's clock, so a condition
    // that stays false ends the wait with false instead of hanging the test run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The predicate is asked before the first step, so a condition that already holds returns at
    // once. It may do work of its own on each round, as the pairing test does when it moves two
    // clocks from inside it.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // A zero step runs what is ready without letting scheduler time pass. Work that waits for
        // scheduler time stays put here, so a caller that needs it must call scheduler.advance()
        // before the wait or inside the predicate.
        gs.scheduler.update(0.0);
        ui.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A loopback port where nothing listens: connections are refused.
int refused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0 from the zero initialiser, so bind() picks a free port and getsockname()
    // reads back which one. The number comes in network byte order, hence the ntohs() on return.
    // Without a listen() call the port takes no connections.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// A free UDP port on loopback, for the lobby to listen for rooms on.
int free_udp_port() {
    // TCP and UDP number their ports separately, so refused_port() can't serve here: a number that
    // is free for a stream socket may be taken for datagrams.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// One room announcement sent from a loopback address of its own (127.0.1.n) to `port`.
void announce_from(int n, int port, const std::string& text) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // For n = 7 the three parts make 0x7F000107, which is 127.0.1.7. n has to stay within 1 to
    // 255, or it would spill into the byte above; the flood test uses 1 to 201.
    from.sin_addr.s_addr = htonl((127u << 24) | (1u << 8) | static_cast<unsigned>(n));
    // Binding the sender fixes the source address the receiver sees, which makes each n look like
    // a different host. Without it the datagrams would all come from the same default loopback
    // address. The source port is left to the kernel.
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

// A loopback port that takes connections and never answers: the kernel completes them in
// the backlog and nobody ever reads.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Listening without ever calling accept() is what sets this apart from refused_port(): the
        // client's connect succeeds and it then waits for an answer, where a refused port makes it
        // fail at once.
        listen(fd_, 64);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { close(fd_); }
    // The object owns the descriptor, and a copy would close the same one a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback stand-in for the account service with canned answers by "METHOD /path"; held
// answers wait until release(). It records every request it got.
class HeldService {
public:
    // An aggregate, with `held` last, so a case can be written as {200, body} for an immediate
    // answer or {200, body, true} for one that waits.
    struct Answer {
        int status = 200;
        std::string body = "{}";
        bool held = false;
    };
    explicit HeldService(std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
        // The handler runs on the server's worker threads while the test thread calls count() and
        // release(), so seen_ and released_ are touched under mutex_. Capturing `this` holds
        // because the destructor stops the server and joins its thread before the members go.
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            const std::string key = req.method + " " + req.path;
            std::unique_lock lock(mutex_);
            // Recorded before any waiting, so count() already reports a request whose answer is
            // still held. Tests rely on this to know that a request has arrived before they go on.
            seen_.push_back(key);
            auto it = answers_.find(key);
            // A request without a canned answer gets 404 and an empty object instead of hanging.
            // Several tests leave out "GET /api/providers" and take this path when the panel asks
            // for the list.
            const Answer a = it == answers_.end() ? Answer{404, "{}", false} : it->second;
            // wait() gives up the mutex while it sleeps, so count(), release() and other requests
            // can go on. The predicate covers spurious wake-ups and a release() that came first:
            // released_ is not set back, so later held answers go out at once.
            if (a.held) released_cv_.wait(lock, [&] { return released_; });
            res.status = a.status;
            res.set_content(a.body, "application/json");
        };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        server_.Put(".*", handle);
        server_.Delete(".*", handle);
        // The port is bound here, before the thread starts, so url() is right as soon as the
        // constructor returns, and a client that connects early waits in the backlog instead of
        // being refused.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~HeldService() {
        // Release comes first: a handler still waiting on the condition would keep the server from
        // finishing, and the join() below would block for good.
        release();
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        released_cv_.notify_all();
    }
    int count(const std::string& key) const {
        std::lock_guard lock(mutex_);
        // Counts arrivals by the exact "METHOD /path" key, whether or not the answer has gone out.
        return static_cast<int>(std::count(seen_.begin(), seen_.end(), key));
    }

private:
    std::map<std::string, Answer> answers_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Mutable so that the const count() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::vector<std::string> seen_;
};

// Used as the answer to both log in and sign up. It carries a name and rank points, so a test can
// compare the profile before and after and see whether anything from a login that wasn't completed
// got through.
const char* const LOGIN_ANSWER =
    R"({"token":"t0k3n","account":{"id":5,"name":"Rita","providers":["zatra"],"rank_points":900}})";

// Each test starts with a real service already running and the game pointed at it. A test that
// needs a different peer calls set_api_base() afterwards, and the real service keeps running
// beside it. settle() and fill() use `panel`, so open() must come first, or the test must set
// `panel` itself.
class AccountScreenTest : public SceneTest {
protected:
    AccountScreenTest() { start_service(false); }
    // The real service on a loopback port; with_provider offers Google through a fake
    // identity provider, also on loopback.
    void start_service(bool with_provider) {
        // The constructor has already started a service, so a second call ends that one first. The
        // two kinds use different database files, which gives the provider service an empty store
        // of its own.
        service_.reset();
        acc::Config c;
        c.db_path = db_dir_.file(with_provider ? "accounts_idp.db" : "accounts.db").string();
        c.listen_host = "127.0.0.1";
        // Port 0 lets the system choose, so the address is put together from public_port() after
        // start() has succeeded.
        c.listen_port = 0;
        c.internal_port = 0;
        if (with_provider) {
            // Only Google is set up with the fake provider, so the other provider buttons stay
            // marked as coming soon even on this service.
            acct::use_fake_provider(c, idp_, "google");
            c.public_url = acct::PLACEHOLDER_PUBLIC_URL;
        }
        service_ =
            std::make_unique<acc::AccountService>(c, std::make_shared<acc::SqliteAccountStore>(c.db_path), clock_.fn());
        service_->set_log_sink([](std::string_view) {});
        std::string error;
        EXPECT_TRUE(service_->start(error)) << error;
        url_ = "http://127.0.0.1:" + std::to_string(service_->public_port());
        EXPECT_TRUE(gs->account.set_api_base(url_));
    }
    ~AccountScreenTest() override {
        // Order matters: the panels were built with a reference to the game services, so the
        // widget tree goes before gs. Both go before the servers, which leaves no client behind
        // when those stop.
        ui.reset();
        gs.reset();
        // stop() has to come before join(), because the thread sits in listen_after_bind() until
        // the server is told to stop.
        if (fake_) fake_->stop();
        if (fake_thread_.joinable()) fake_thread_.join();
        service_.reset();
    }
    AccountPanel& open(const std::string& reason = {}) {
        // The tree takes ownership of the panel; the raw pointer is kept for calling it. Opening
        // again points `panel` at the newer one without closing the older, so tests that loop call
        // close() themselves.
        auto* p = static_cast<AccountPanel*>(ui->root().add_child(std::make_unique<AccountPanel>(*gs, reason)));
        p->show();
        ui->update();
        panel = p;
        return *p;
    }
    void settle() {
        // Both conditions are needed. The provider list can be on its way while the panel is not
        // busy, and one action can take more than one request, such as a login followed by the
        // fetch of the cloud copy.
        EXPECT_TRUE(pump_until(*gs, *ui, [&] { return gs->http.in_flight() == 0 && !panel->busy(); }));
        frame();
    }
    void press(const std::string& text) {
        std::string why;
        ui->update();
        // The search fails, with the reason in `why`, when the text can't be reached. A disabled
        // button is still found and tapped, which is how tests show that such a tap sends nothing.
        Widget* w = InputScript::find_reachable_text(*ui, text, why);
        // ASSERT leaves this helper, not the test that called it, so after a failure here the test
        // goes on with its next line.
        ASSERT_NE(w, nullptr) << text << ": " << why;
        ui->tap(w->canvas_rect().center());
        ui->update();
    }
    void fill(const std::string& user, const std::string& password) {
        ASSERT_NE(panel->user_field(), nullptr);
        panel->user_field()->set_text(user);
        panel->password_field()->set_text(password);
    }
    // "?" stands for no status label at all, so comparing with "" or with a message fails instead
    // of following a null pointer.
    std::string status() const { return panel->status() ? panel->status()->text() : "?"; }
    // A refusal is told by its colour, since the wording may come from the service and tests
    // should not depend on it.
    bool status_is_refusal() const { return panel->status() && panel->status()->color() == T::DAMAGE_TEXT; }
    int http_status_of_login(const std::string& user, const std::string& password) {
        // Asks the real service with a client of its own, past the game's account code, so the
        // result shows what the service has stored and not what the game believes. It returns 0
        // when no answer came. Failed tries count toward the service's login limits.
        httplib::Client c("127.0.0.1", service_->public_port());
        auto r =
            c.Post("/api/login", nlohmann::json{{"username", user}, {"password", password}}.dump(), "application/json");
        return r ? r->status : 0;
    }
    // A loopback server answering every request with `body`.
    void start_garbage(const std::string& body) {
        fake_ = std::make_unique<httplib::Server>();
        fake_->set_keep_alive_max_count(1);
        auto answer = [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        };
        // GET and POST are enough here: the garbage cases get no further than the provider list
        // and a login.
        fake_->Get(".*", answer);
        fake_->Post(".*", answer);
        const int port = fake_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        fake_thread_ = std::thread([this] { fake_->listen_after_bind(); });
        ASSERT_TRUE(gs->account.set_api_base("http://127.0.0.1:" + std::to_string(port)));
    }

    acct::TempDir db_dir_;
    acct::ManualClock clock_;
    acct::FakeIdentityProvider idp_;
    std::unique_ptr<acc::AccountService> service_;
    std::unique_ptr<httplib::Server> fake_;
    std::thread fake_thread_;
    std::string url_;
    AccountPanel* panel = nullptr;
};

TEST_F(AccountScreenTest, RegisterLogoutLoginAndAWrongPassword) {
    open();
    settle();
    fill("Marta", "segredo1");
    press("CRIAR CONTA");
    // press() doesn't step the scheduler, so the waiting state can be checked here before settle()
    // lets the answer be handled.
    EXPECT_TRUE(panel->busy());
    EXPECT_EQ(status(), "A ligar…");
    settle();
    ASSERT_TRUE(gs->account.is_logged_in()) << status();
    EXPECT_NE(find("Marta"), nullptr);
    EXPECT_NE(find("Conta: Zatra · progresso guardado na nuvem"), nullptr);
    // The login form is gone while logged in, so user_field() returning null or not tells the two
    // states of the panel apart throughout these tests.
    EXPECT_EQ(panel->user_field(), nullptr);

    press("TERMINAR SESSÃO");
    settle();
    EXPECT_FALSE(gs->account.is_logged_in());
    ASSERT_NE(panel->user_field(), nullptr);

    fill("Marta", "errada99");
    press("ENTRAR");
    settle();
    EXPECT_FALSE(gs->account.is_logged_in());
    EXPECT_TRUE(status_is_refusal());
    // The wording of a refusal is left open. It must be there, and it must have replaced the
    // waiting text.
    EXPECT_FALSE(status().empty());
    EXPECT_NE(status(), "A ligar…");

    fill("Marta", "segredo1");
    press("ENTRAR");
    settle();
    EXPECT_TRUE(gs->account.is_logged_in()) << status();
    EXPECT_EQ(gs->player_profile.account_name(), "Marta");
}

TEST_F(AccountScreenTest, ADoubleTapOnLogInSendsOneRequest) {
    open();
    settle();
    fill("Rui", "segredo1");
    press("CRIAR CONTA");
    settle();
    press("TERMINAR SESSÃO");
    settle();
    // Signing up and logging out have already been counted, so the check below compares with this
    // number rather than with a fixed one.
    const int before = panel->requests();
    fill("Rui", "segredo1");
    // The three taps land with no scheduler step between them, so the first request is still out
    // when the second and third arrive. Both the repeated button and the other one must then do
    // nothing.
    press("ENTRAR");
    press("ENTRAR");
    press("CRIAR CONTA");
    EXPECT_EQ(panel->requests(), before + 1);
    settle();
    EXPECT_TRUE(gs->account.is_logged_in());
}

TEST_F(AccountScreenTest, PasswordChangeTakesTheNewPasswordOnly) {
    open();
    settle();
    fill("Ines", "antiga11");
    press("CRIAR CONTA");
    settle();
    ASSERT_NE(panel->current_password_field(), nullptr);
    // A wrong current password is refused and changes nothing.
    panel->current_password_field()->set_text("naoesta1");
    panel->new_password_field()->set_text("nova2222");
    press("MUDAR");
    settle();
    EXPECT_TRUE(status_is_refusal());
    // Asked of the service itself: the old password still works, so the refused change did not
    // take effect there.
    EXPECT_EQ(http_status_of_login("Ines", "antiga11"), 200);

    panel->current_password_field()->set_text("antiga11");
    panel->new_password_field()->set_text("nova2222");
    press("MUDAR");
    settle();
    EXPECT_EQ(status(), "Palavra-passe mudada.");
    EXPECT_FALSE(status_is_refusal());
    // Changing the password keeps the current session. The two direct logins below then show that
    // the old password has stopped working and the new one has taken its place.
    EXPECT_TRUE(gs->account.is_logged_in());
    EXPECT_NE(http_status_of_login("Ines", "antiga11"), 200);
    EXPECT_EQ(http_status_of_login("Ines", "nova2222"), 200);
}

TEST_F(AccountScreenTest, DeleteAsksFirstAndCancelKeepsTheAccount) {
    open();
    settle();
    fill("Tiago", "segredo1");
    press("CRIAR CONTA");
    settle();
    press("APAGAR CONTA");
    ASSERT_NE(panel->delete_dialog(), nullptr);
    EXPECT_NE(find("APAGAR CONTA?"), nullptr);
    press("CANCELAR");
    frame();
    EXPECT_EQ(panel->delete_dialog(), nullptr);
    EXPECT_TRUE(gs->account.is_logged_in());
    press("APAGAR CONTA");
    // The first button opens the dialog, and the request leaves on this confirming press. CANCELAR
    // above closed the same dialog and the account stayed logged in.
    press("APAGAR");
    settle();
    EXPECT_FALSE(gs->account.is_logged_in());
    // The account is gone from the service as well, not just from the device.
    EXPECT_NE(http_status_of_login("Tiago", "segredo1"), 200);
    ASSERT_NE(panel->user_field(), nullptr);
}

TEST_F(AccountScreenTest, ReasonShowsWhileLoggedOutAndProvidersWaitForTheirList) {
    open("Inicia sessão para jogar ranked online.");
    // Before the list arrives every provider is marked and cannot be pressed.
    auto* google = static_cast<Button*>(find("CONTINUAR COM GOOGLE  (BREVEMENTE)"));
    ASSERT_NE(google, nullptr);
    EXPECT_TRUE(google->disabled());
    EXPECT_NE(find("Inicia sessão para jogar ranked online."), nullptr);
    settle();
    fill("Ana", "segredo1");
    press("CRIAR CONTA");
    settle();
    // The reason is hidden while logged in but not forgotten: logging out below brings the same
    // line back.
    EXPECT_EQ(find("Inicia sessão para jogar ranked online."), nullptr);
    press("TERMINAR SESSÃO");
    settle();
    EXPECT_NE(find("Inicia sessão para jogar ranked online."), nullptr);
}

TEST_F(AccountScreenTest, ProviderSignInWaitsForTheBrowserAndLeavingCancelsIt) {
    // Must come before open(): the panel asks for the provider list when it opens, and the service
    // started by the constructor offers none.
    start_service(true);
    std::vector<std::string> opened;
    // Collects the address the game would open in a browser. The test then plays the browser
    // itself by handing that address to browse_sign_in().
    gs->account.open_url = [&](const std::string& url) { opened.push_back(url); };
    open();
    settle();
    auto* google = static_cast<Button*>(find("CONTINUAR COM GOOGLE"));
    ASSERT_NE(google, nullptr);
    EXPECT_FALSE(google->disabled());
    EXPECT_NE(find("CONTINUAR COM FACEBOOK  (BREVEMENTE)"), nullptr);
    const int before = panel->requests();
    press("CONTINUAR COM GOOGLE");
    press("CONTINUAR COM GOOGLE");
    EXPECT_EQ(panel->requests(), before + 1);
    EXPECT_TRUE(panel->busy());
    EXPECT_EQ(status(), "Termina o login no browser e volta ao jogo…");
    // Waiting for the browser is shown in gold, so it can't be taken for a refusal, which uses
    // DAMAGE_TEXT.
    EXPECT_EQ(panel->status()->color(), T::GOLD_BRIGHT);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(acct::browse_sign_in(opened[0], service_->public_port()), 200);
    // The game asks for the result at intervals of TICKET_POLL on the scheduler's clock. Since
    // settle() waits with zero steps, the clock has to be moved by one interval first, or the
    // finished sign-in would not be noticed.
    gs->scheduler.advance(Account::TICKET_POLL);
    settle();
    ASSERT_TRUE(gs->account.is_logged_in()) << status();
    EXPECT_NE(find("Conta: Google · progresso guardado na nuvem"), nullptr);
    // No password to change on a provider account.
    EXPECT_EQ(panel->current_password_field(), nullptr);

    press("TERMINAR SESSÃO");
    settle();
    press("CONTINUAR COM GOOGLE");
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_EQ(acct::browse_sign_in(opened[1], service_->public_port()), 200);
    press("VOLTAR");  // leaving ends the waiting before the finished sign-in is seen
    // Three more intervals pass after leaving. A poll that had survived would find the completed
    // sign-in and log the player in, so the check after the loop means something.
    for (int i = 0; i < 3; ++i) {
        gs->scheduler.advance(Account::TICKET_POLL);
        EXPECT_TRUE(pump_until(*gs, *ui, [&] { return gs->http.in_flight() == 0; }));
    }
    EXPECT_FALSE(gs->account.is_logged_in());
}

TEST_F(AccountScreenTest, LoggingInBringsTheCloudCopyIntoTheMenu) {
    // The account and its cloud copy are made straight at the service, so nothing of them is on
    // the device until the panel logs in.
    httplib::Client c("127.0.0.1", service_->public_port());
    auto reg = c.Post("/api/register", nlohmann::json{{"username", "Veterana"}, {"password", "segredo1"}}.dump(),
                      "application/json");
    ASSERT_TRUE(reg && reg->status == 201);
    const std::string token = nlohmann::json::parse(reg->body)["token"];
    const nlohmann::json cloud = {{"gold", 7777}, {"gems", 55}, {"trophies", 420}};
    auto put = c.Put("/api/profile", {{"Authorization", "Bearer " + token}}, cloud.dump(), "application/json");
    ASSERT_TRUE(put && put->status == 200);

    // start_page() is state shared by all menus, so it is set here rather than left as an earlier
    // test had it.
    MainMenu::start_page() = "battle";
    ScreenNavigator nav(*ui);
    auto* menu = static_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(*gs)));
    ui->update();
    menu->open_account({});
    // This panel was made by the menu, not by open(), so `panel` is set by hand; fill() and
    // settle() work on it.
    panel = dynamic_cast<AccountPanel*>(menu->panel());
    ASSERT_NE(panel, nullptr);
    settle();
    fill("Veterana", "segredo1");
    press("ENTRAR");
    settle();
    ASSERT_TRUE(gs->account.is_logged_in()) << status();
    press("VOLTAR");
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(gs->player_profile.gold(), 7777);
    ASSERT_NE(menu->gold_label(), nullptr);
    // The same amount is checked twice, in the profile and in the menu's label: the profile could
    // hold the new gold while the menu still showed the old.
    EXPECT_EQ(menu->gold_label()->text(), "7777");
    // Ends the widget tree while `nav` is still in scope. The reset in the fixture's destructor
    // then finds nothing left to do.
    ui.reset();
}

TEST_F(AccountScreenTest, OddUserNamesAreCutOrRefusedWithTheServicesMessage) {
    open();
    settle();
    panel->user_field()->set_text("");
    // insert() cuts at the field's limit: of 1000 letters, 16 remain.
    panel->user_field()->insert(std::string(1000, 'a'));
    EXPECT_EQ(panel->user_field()->text(), std::string(16, 'a'));
    // Three emoji are 12 bytes in UTF-8, so they are under 16 whether bytes or characters are
    // counted. The name goes to the service uncut, and the refusal is about its content, not its
    // length.
    fill("😀😀😀", "segredo1");
    press("CRIAR CONTA");
    settle();
    EXPECT_FALSE(gs->account.is_logged_in());
    EXPECT_TRUE(status_is_refusal());
    EXPECT_FALSE(status().empty());
}

TEST_F(AccountScreenTest, AServiceDownOrAnsweringGarbageGivesAClearMessage) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"down", [&] { ASSERT_TRUE(gs->account.set_api_base("http://127.0.0.1:" + std::to_string(refused_port()))); }},
        {"garbage", [&] { start_garbage("{\"token\": [1, 2"); }},
        {"wrong shape", [&] { start_garbage("[\"token\", 7]"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old server must be stopped and its thread joined before the next case:
        // start_garbage() replaces both, and assigning over a std::thread that is still joinable
        // ends the program.
        if (fake_) fake_->stop();
        if (fake_thread_.joinable()) fake_thread_.join();
        fake_.reset();
        c.arrange();
        // `panel` is null on the first round. On later rounds the previous panel is closed first,
        // so that the texts pressed below belong to the new one.
        if (panel) panel->close();
        frame();
        open();
        settle();
        fill("Rita", "segredo1");
        press("ENTRAR");
        settle();
        EXPECT_FALSE(gs->account.is_logged_in());
        EXPECT_TRUE(status_is_refusal());
        EXPECT_FALSE(status().empty());
        EXPECT_NE(status(), "A ligar…");
    }
}

TEST_F(AccountScreenTest, EmptyFieldsAreRefusedWithTheServicesMessage) {
    struct Case {
        const char* user;
        const char* password;
    };
    const Case cases[] = {{"", ""}, {"", "segredo1"}, {"Ana", ""}, {"   ", "segredo1"}};
    open();
    settle();
    // Two buttons times four cases makes eight refusals in a row, each checked for a message of
    // its own in place of the waiting text.
    for (const char* button : {"ENTRAR", "CRIAR CONTA"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(button) + " '" + c.user + "' '" + c.password + "'");
            fill(c.user, c.password);
            press(button);
            settle();
            EXPECT_FALSE(gs->account.is_logged_in());
            EXPECT_TRUE(status_is_refusal());
            EXPECT_FALSE(status().empty());
            EXPECT_NE(status(), "A ligar…");
        }
    }
    clock_.advance(24 * 3600);  // past the failed-login limits those refusals count toward
    fill("Leo", "segredo1");
    press("CRIAR CONTA");
    settle();
    ASSERT_NE(panel->current_password_field(), nullptr);
    // Here Case is reused with another meaning: `user` holds the current password and `password`
    // the new one.
    for (const Case& c : {Case{"", ""}, Case{"segredo1", ""}, Case{"", "novanova1"}}) {
        SCOPED_TRACE(std::string("change '") + c.user + "' '" + c.password + "'");
        panel->current_password_field()->set_text(c.user);
        panel->new_password_field()->set_text(c.password);
        press("MUDAR");
        settle();
        EXPECT_TRUE(status_is_refusal());
        // A refused password change leaves the session alone.
        EXPECT_TRUE(gs->account.is_logged_in());
    }
    // A second day on the service's clock, so that the login limits can't decide the check below
    // and the result depends on the password alone.
    clock_.advance(24 * 3600);
    EXPECT_EQ(http_status_of_login("Leo", "segredo1"), 200);
}

TEST_F(AccountScreenTest, ASilentServiceKeepsTheScreenUsableAndLeavingDropsTheRequest) {
    SilentListener silent;
    ASSERT_TRUE(gs->account.set_api_base(silent.url()));
    open();
    // Plain frames instead of settle(): the provider list gets no answer here, so waiting for zero
    // requests in flight would not succeed until a timeout.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_NE(find("CONTINUAR COM GOOGLE  (BREVEMENTE)"), nullptr);
    fill("Rita", "segredo1");
    press("ENTRAR");
    EXPECT_TRUE(panel->busy());
    EXPECT_EQ(status(), "A ligar…");
    for (const char* text : {"ENTRAR", "CRIAR CONTA"}) {
        auto* b = dynamic_cast<Button*>(find(text));
        ASSERT_NE(b, nullptr) << text;
        EXPECT_TRUE(b->disabled()) << text;
    }
    for (int i = 0; i < 30; ++i) frame();
    press("ENTRAR");
    press("CRIAR CONTA");
    EXPECT_TRUE(panel->busy());
    // requests() counts what the player asked for and leaves out the provider list, while
    // in_flight() counts both. That is why the two numbers differ, 1 and 2.
    EXPECT_EQ(panel->requests(), 1);
    EXPECT_EQ(gs->http.in_flight(), 2u);  // the provider list and the login
    press("VOLTAR");
    frame();
    // The service has still not answered, so zero here means that leaving dropped both requests
    // rather than waited for them.
    EXPECT_EQ(gs->http.in_flight(), 0u);
    EXPECT_FALSE(gs->account.is_logged_in());
    EXPECT_EQ(gs->player_profile.account_token(), "");
}

TEST_F(AccountScreenTest, ARequestThatTimesOutSaysSoInTheLanguageInUse) {
    SilentListener silent;
    ASSERT_TRUE(gs->account.set_api_base(silent.url()));
    // In seconds, and set before open() so that it applies to the requests made from there on. It
    // is far below the 20 seconds settle() allows.
    gs->account.request_timeout = 0.3;
    struct Case {
        const char* lang;
        const char* button;
        const char* message;
    };
    for (const Case& c :
         {Case{"pt", "ENTRAR", "Sem ligação ao servidor."}, Case{"en", "LOG IN", "No connection to the server."}}) {
        SCOPED_TRACE(c.lang);
        // The language is set before the panel is built, and the button is then found by its
        // translated label.
        gs->loc.set_language(c.lang);
        open();
        fill("Rita", "segredo1");
        press(c.button);
        EXPECT_TRUE(panel->busy());
        settle();
        EXPECT_EQ(status(), c.message);
        EXPECT_TRUE(status_is_refusal());
        EXPECT_FALSE(gs->account.is_logged_in());
        auto* b = dynamic_cast<Button*>(find(c.button));
        ASSERT_NE(b, nullptr);
        // After the timeout the button works again, so the player can retry without reopening the
        // panel.
        EXPECT_FALSE(b->disabled());
        panel->close();
        frame();
    }
}

TEST_F(AccountScreenTest, AnAnswerThatComesAfterLeavingChangesNothing) {
    struct Case {
        const char* name;
        bool logged_in;
        const char* button;
        const char* held;
    };
    const Case cases[] = {
        {"log in", false, "ENTRAR", "POST /api/login"},
        {"sign up", false, "CRIAR CONTA", "POST /api/register"},
        {"password change", true, "MUDAR", "POST /api/password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The provider list answers at once so that settle() can finish. The other three are held,
        // which leaves the chosen action as the one thing still waiting when the panel is left.
        HeldService service({{"GET /api/providers", {200, R"({"google":false})"}},
                             {"POST /api/login", {200, LOGIN_ANSWER, true}},
                             {"POST /api/register", {201, LOGIN_ANSWER, true}},
                             {"POST /api/password", {200, "{}", true}}});
        ASSERT_TRUE(gs->account.set_api_base(service.url()));
        if (c.logged_in) {
            // The session is written straight into the profile, with no login, so that the panel
            // opens with the password form.
            gs->player_profile.set_account_token("before");
            gs->player_profile.set_account(4, "Ana", {"zatra"});
        } else {
            // Clears what an earlier case may have left, so the login form is shown.
            gs->player_profile.clear_account();
        }
        const std::string token = gs->player_profile.account_token();
        open();
        settle();
        if (c.logged_in) {
            ASSERT_NE(panel->current_password_field(), nullptr);
            panel->current_password_field()->set_text("antiga11");
            panel->new_password_field()->set_text("nova2222");
        } else {
            fill("Rita", "segredo1");
        }
        press(c.button);
        // Leaving has to wait until the service has the request. Otherwise it could be dropped
        // before it was ever received, and no late answer would exist to be ignored.
        ASSERT_TRUE(pump_until(
            *gs, *ui, [&] { return service.count(c.held) == 1; }, 5));
        press("VOLTAR");
        frame();
        EXPECT_EQ(gs->http.in_flight(), 0u);
        service.release();
        // Real time for the released answers to travel back. If one were still acted on, the token
        // or the request counts below would change.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) frame();
        EXPECT_EQ(service.count(c.held), 1);
        // Adding up both paths also catches a request sent to the wrong one: one in total for log
        // in or sign up, none for the password change.
        EXPECT_EQ(service.count("POST /api/login") + service.count("POST /api/register"), c.logged_in ? 0 : 1);
        // A login that was carried on after leaving would show up as a fetch of the cloud copy.
        EXPECT_EQ(service.count("GET /api/profile"), 0);
        EXPECT_EQ(gs->player_profile.account_token(), token);
    }
}

TEST_F(AccountScreenTest, ACloudCopyThatNeverComesOrIsGarbageKeepsTheDeviceAsItWas) {
    struct Case {
        const char* name;
        HeldService::Answer profile;
        const char* message;
    };
    const Case cases[] = {
        {"never answers", {200, "{}", true}, "Sem ligação ao servidor."},
        {"a proxy's page", {200, "<html>Wi-Fi login</html>", false}, "Erro do servidor (200)."},
    };
    // The held profile answer has to run into this limit; the other case is answered at once and
    // doesn't depend on it.
    gs->account.request_timeout = 0.5;
    const int gold = gs->player_profile.gold();
    const long long points = gs->player_profile.rank_points();
    const std::string name = gs->player_profile.player_name();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldService service({{"POST /api/login", {200, LOGIN_ANSWER}}, {"GET /api/profile", c.profile}});
        ASSERT_TRUE(gs->account.set_api_base(service.url()));
        open();
        fill("Rita", "segredo1");
        press("ENTRAR");
        settle();
        // The login itself succeeds, so the panel goes on to fetch the cloud copy, once. What
        // follows checks that failing at this second step undoes the first.
        EXPECT_EQ(service.count("GET /api/profile"), 1);
        // For the proxy's page the message carries the HTTP status: 200 alone is not accepted when
        // the body is not the expected JSON.
        EXPECT_EQ(status(), c.message);
        EXPECT_TRUE(status_is_refusal());
        EXPECT_FALSE(gs->account.is_logged_in());
        EXPECT_EQ(gs->player_profile.account_name(), "");
        EXPECT_EQ(gs->player_profile.player_name(), name);
        EXPECT_EQ(gs->player_profile.rank_points(), points);
        EXPECT_EQ(gs->player_profile.gold(), gold);
        // Nothing is sent up either, so a failed login can't overwrite the cloud copy with the
        // values from the device.
        EXPECT_EQ(service.count("PUT /api/profile"), 0);
        panel->close();
        frame();
    }
}

TEST_F(AccountScreenTest, LogOutAndDeleteWaitVisiblyAndRapidTapsSendOneRequest) {
    struct Case {
        const char* name;
        std::vector<const char*> taps;
        const char* held;
    };
    // In the delete case the first tap opens the dialog and the second sends the request; the last
    // two must do nothing. In the log out case the first tap sends, and the repeat and APAGAR
    // CONTA must do nothing.
    const Case cases[] = {
        {"log out", {"TERMINAR SESSÃO", "TERMINAR SESSÃO", "APAGAR CONTA"}, "POST /api/logout"},
        {"delete", {"APAGAR CONTA", "APAGAR", "APAGAR CONTA", "TERMINAR SESSÃO"}, "DELETE /api/account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldService service({{"POST /api/logout", {200, "{}", true}}, {"DELETE /api/account", {200, "{}", true}}});
        ASSERT_TRUE(gs->account.set_api_base(service.url()));
        gs->player_profile.set_account_token("t0k3n");
        gs->player_profile.set_account(5, "Rita", {"zatra"});
        open();
        for (const char* t : c.taps) press(t);
        EXPECT_EQ(panel->delete_dialog(), nullptr);
        EXPECT_TRUE(panel->busy());
        EXPECT_EQ(status(), "A ligar…");
        ASSERT_TRUE(pump_until(
            *gs, *ui, [&] { return service.count(c.held) == 1; }, 5));
        for (int i = 0; i < 20; ++i) frame();
        // The session lasts until the service has answered; it is not dropped at the tap.
        EXPECT_TRUE(gs->account.is_logged_in());
        service.release();
        settle();
        EXPECT_FALSE(gs->account.is_logged_in());
        // The sum shows two things at once: the request was not repeated, and the other action was
        // not sent as well.
        EXPECT_EQ(service.count("POST /api/logout") + service.count("DELETE /api/account"), 1);
        EXPECT_NE(panel->user_field(), nullptr);
        EXPECT_EQ(status(), "");
        panel->close();
        frame();
    }
}

TEST_F(AccountScreenTest, TheMenuStaysUsableWhileTheServiceIsSilent) {
    SilentListener silent;
    ASSERT_TRUE(gs->account.set_api_base(silent.url()));
    gs->account.request_timeout = 1.0;
    // Logged in before the menu is made, because the account refresh checked below is sent as the
    // menu opens.
    gs->player_profile.set_account_token("t0k3n");
    gs->player_profile.set_account(5, "Rita", {"zatra"});
    MainMenu::start_page() = "battle";
    ScreenNavigator nav(*ui);
    auto* menu = static_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(*gs)));
    frame();
    EXPECT_EQ(gs->http.in_flight(), 2u);  // the account refresh and the update check
    menu->open_account({});
    ASSERT_NE(dynamic_cast<AccountPanel*>(menu->panel()), nullptr);
    // The name comes from the profile on the device, as no answer has arrived.
    EXPECT_NE(find("Rita"), nullptr);
    press("VOLTAR");
    frame();
    EXPECT_EQ(menu->panel(), nullptr);
    // Once both give up: no update notice, and the session stays.
    EXPECT_TRUE(pump_until(
        *gs, *ui, [&] { return gs->http.in_flight() == 0; }, 5));
    frame();
    EXPECT_EQ(menu->update_modal(), nullptr);
    // Silence is not taken as a refusal of the token, so the player stays logged in.
    EXPECT_TRUE(gs->account.is_logged_in());
    ui.reset();
}

// The account service over TLS on loopback, with a certificate made for the test: trusted
// through the client's certificate file it answers; with the system's certificates only,
// the same service is refused (the peer is still checked).
TEST_F(AccountScreenTest, RequestsOverTlsCheckThePeerAgainstTheTrustedCertificates) {
    const std::string cert = db_dir_.file("cert.pem").string(), key = db_dir_.file("key.pem").string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout '" +
                             key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
    acc::Config c;
    c.db_path = db_dir_.file("tls.db").string();
    c.listen_host = "127.0.0.1";
    c.listen_port = 0;
    c.internal_port = 0;
    c.tls_cert = cert;
    c.tls_key = key;
    acc::AccountService tls(c, std::make_shared<acc::SqliteAccountStore>(c.db_path), clock_.fn());
    tls.set_log_sink([](std::string_view) {});
    std::string error;
    ASSERT_TRUE(tls.start(error)) << error;
    ASSERT_TRUE(gs->account.set_api_base("https://127.0.0.1:" + std::to_string(tls.public_port())));
    struct Case {
        const char* name;
        bool trusted;
    };
    for (const Case& k : {Case{"system certificates", false}, Case{"the test's certificate", true}}) {
        SCOPED_TRACE(k.name);
        // A fresh client for each case, so the certificate file given to one does not carry over
        // to the other. The declaration order matters too: check, account and http are destroyed
        // in that order, each before what it uses.
        HttpClient http(gs->scheduler);
        if (k.trusted) http.set_ca_file(cert);
        Account account(*gs, http);
        ASSERT_TRUE(account.set_api_base(gs->account.api_base));
        Task<VersionInfo> check = account.check_version();
        ASSERT_TRUE(pump_until(*gs, *ui, [&] { return check.done(); }));
        // A certificate that isn't trusted gives the same result as no service at all, "offline".
        EXPECT_EQ(check.result().status, k.trusted ? "ok" : "offline");
    }
}

// ---------------------------------------------------------------- lobby

class LobbyScreenTest : public SceneTest {
protected:
    LobbyScreenTest() {
        NetOptions o;
        o.server_bind_address = "127.0.0.1";
        // No account service stands behind this matchmaking server: calls to it are refused at
        // once.
        o.server.accounts_url = "http://127.0.0.1:" + std::to_string(refused_port());
        // The server runs on the same scheduler as the game under test, so a single pump steps
        // both sides, and advancing the clock moves the server's timers as well.
        server_ = std::make_unique<Net>(gs->scheduler, gs->loc, gs->http, rules_catalogue(), table_rank_rules(), o);
        server_->set_log([](const std::string&) {});
        // serve() returns an error text, empty on success. Port 0 lets the system choose, so the
        // client is given listening_port() afterwards.
        EXPECT_EQ(server_->serve(0), "");
        loopback_only(gs->net);
        gs->net.options().server_port = server_->listening_port();
    }
    ~LobbyScreenTest() override {
        // Panels go first, since they may still hold a connection. The server goes while gs is
        // alive, because it was built on gs's scheduler and HTTP client.
        ui.reset();
        server_.reset();
    }
    static void loopback_only(Net& net) {
        NetOptions& o = net.options();
        o.announce = false;
        o.broadcast_address = "127.0.0.1";
        o.host_bind_address = "127.0.0.1";
        o.discovery_bind_address = "127.0.0.1";
        o.discovery_port = 0;
    }
    LobbyPanel& open(bool ranked = false) {
        auto* p = static_cast<LobbyPanel*>(ui->root().add_child(std::make_unique<LobbyPanel>(*gs, ranked)));
        // Stands in the place of the scene change: it counts how often the lobby wanted to open a
        // match and returns an empty string.
        p->open_match = [this] {
            ++opened_;
            return std::string();
        };
        p->show();
        ui->update();
        panel = p;
        return *p;
    }
    bool pump(const std::function<bool()>& pred) { return pump_until(*gs, *ui, pred, 10); }
    std::size_t queued() const { return server_->server() ? server_->server()->queued_peers().size() : 0; }
    void press(const std::string& text) {
        std::string why;
        ui->update();
        Widget* w = InputScript::find_reachable_text(*ui, text, why);
        ASSERT_NE(w, nullptr) << text << ": " << why;
        ui->tap(w->canvas_rect().center());
        ui->update();
    }

    std::unique_ptr<Net> server_;
    LobbyPanel* panel = nullptr;
    int opened_ = 0;
};

TEST_F(LobbyScreenTest, LeavingTheQueueWorksWhileConnectingAndWhileQueued) {
    open();
    // Cancelled before the server has answered.
    press("PROCURAR ADVERSÁRIO");
    ASSERT_NE(panel->dialog(), nullptr);
    EXPECT_NE(find("À PROCURA DE ADVERSÁRIO"), nullptr);
    press("CANCELAR");
    frame();
    EXPECT_EQ(panel->dialog(), nullptr);
    EXPECT_EQ(panel->status()->text(), "Cancelado.");
    // About 60 ms of real time for the cancelled connection to complete if it were still alive. It
    // would then show up in the queue.
    for (int i = 0; i < 30; ++i) {
        gs->scheduler.update(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(queued(), 0u);
    // Cancelled once in the queue: the server forgets the seat.
    press("PROCURAR ADVERSÁRIO");
    ASSERT_TRUE(pump([&] { return queued() == 1; }));
    EXPECT_EQ(panel->dialog_status()->text(), gs->net.status);
    press("CANCELAR");
    // The server learns of the cancel over the connection, so its queue empties a little later,
    // whereas the dialog is gone on the client's side.
    EXPECT_TRUE(pump([&] { return queued() == 0; }));
    EXPECT_EQ(panel->dialog(), nullptr);
    EXPECT_EQ(opened_, 0);
}

TEST_F(LobbyScreenTest, ADoubleTapQueuesOnceAndTheDefaultServerIsStoredEmpty) {
    gs->player_profile.set_server_address("elsewhere.example");
    open();
    panel->server_field()->set_text("  127.0.0.1 ");
    press("PROCURAR ADVERSÁRIO");
    Widget* first = panel->dialog();
    // Called directly rather than through press(). The dialog must stay the same object, not be
    // replaced by a second one.
    panel->find_match(false);  // the second tap lands while the first search runs
    EXPECT_EQ(panel->dialog(), first);
    ASSERT_TRUE(pump([&] { return queued() == 1; }));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(queued(), 1u);
    // The address was typed with spaces around it and still reached the server. The earlier
    // "elsewhere.example" has given way to an empty string.
    EXPECT_EQ(gs->player_profile.server_address(), "");
}

TEST_F(LobbyScreenTest, TwoLobbiesArePairedAndEachOpensTheMatch) {
    // A second device: its own services and widget tree, on the same clock.
    const auto other_dir = fresh_dir("other");
    GameServicesOptions o;
    o.data_dir = other_dir;
    o.open_audio = false;
    auto other = std::make_unique<GameServices>(std::move(o));
    loopback_only(other->net);
    other->net.options().server_port = server_->listening_port();
    UiRoot other_ui(other->scheduler);
    other_ui.set_canvas_size({1080, 1920});
    auto* other_panel = static_cast<LobbyPanel*>(other_ui.root().add_child(std::make_unique<LobbyPanel>(*other)));
    int other_opened = 0;
    other_panel->open_match = [&] {
        ++other_opened;
        return std::string();
    };
    other_panel->show();

    open();
    press("PROCURAR ADVERSÁRIO");
    other_panel->find_match(false);
    // The server pairs on its own timer: the clock moves here.
    const bool paired = pump_until(
        *gs, *ui,
        [&] {
            // Both devices advance by 20 ms a round to keep their clocks together. pump_until()
            // steps only gs and its tree, so the other device's scheduler and widgets are updated
            // here by hand.
            gs->scheduler.advance(0.02);
            other->scheduler.advance(0.02);
            other->scheduler.update(0.0);
            other_ui.update();
            return opened_ == 1 && other_opened == 1;
        },
        10);
    EXPECT_TRUE(paired);
    EXPECT_EQ(panel->dialog(), nullptr);
    EXPECT_TRUE(gs->net.in_match);
    // Leaving the lobby once the match runs keeps the match.
    panel->close();
    frame();
    EXPECT_TRUE(gs->net.in_match);
    other_panel->close();
    other_ui.update();
    other->scheduler.update(0.0);
    other_ui.update();
    other->net.leave();
    other.reset();
    // The error_code form reports a failure instead of throwing, so a leftover file can't fail the
    // test.
    std::error_code ec;
    std::filesystem::remove_all(other_dir, ec);
}

TEST_F(LobbyScreenTest, AFreshRejoinFileOffersTheMatchWithItsSecondsAndAStaleOrDamagedOneNothing) {
    RejoinFile& file = gs->net.rejoin_file();
    ASSERT_TRUE(file.enabled());
    std::int64_t now = 2'000'000'000;
    // The file's age is measured on this clock, in milliseconds, so the test sets it to exact
    // values.
    file.set_clock([&] { return now; });
    const RejoinRecord fresh{"relay",      "127.0.0.1",  server_->listening_port(), 7, 2, "c0ffee", now - 90'000,
                             now - 15'000, Net::PROTOCOL};
    RejoinRecord stale = fresh;
    // A record is good for 60 seconds after it was last seen. At 61 seconds this one is just too
    // old, while `fresh`, at 15 seconds, has 45 left.
    stale.seen = now - 61'000;
    // The null pointer marks the damaged case, where a cut-off JSON text is written in place of a
    // record.
    for (const RejoinRecord* r :
         {static_cast<const RejoinRecord*>(&stale), static_cast<const RejoinRecord*>(nullptr)}) {
        SCOPED_TRACE(r ? "stale" : "damaged");
        if (r)
            ASSERT_TRUE(file.write(*r));
        else
            ASSERT_TRUE(write_file_atomic(file.path(), "{\"mode\":\"relay\",\"se"));
        LobbyPanel& p = open();
        EXPECT_EQ(p.rejoin_offer(), nullptr);
        EXPECT_EQ(find("VOLTAR À PARTIDA"), nullptr);
        // Opening the lobby also removes a file it can't use, so it isn't read again next time.
        EXPECT_FALSE(std::filesystem::exists(file.path()));
        p.queue_free();
        frame();
    }
    ASSERT_TRUE(file.write(fresh));
    open();
    ASSERT_NE(panel->rejoin_offer(), nullptr);
    EXPECT_NE(find("A partida ainda espera por ti: 45 s"), nullptr);
    now += 5'000;
    // Two clocks are involved: `now` gives the age, and the scheduler step makes the panel refresh
    // its text. The seconds follow the first, 60 - 20 = 40, even though the scheduler moved by one
    // second.
    gs->scheduler.update(1.0);
    frame();
    EXPECT_NE(find("A partida ainda espera por ti: 40 s"), nullptr);
    press("VOLTAR À PARTIDA");
    EXPECT_TRUE(gs->net.reconnecting());
    // The seat number comes back from the record.
    EXPECT_EQ(gs->net.local_player(), 2);
    ASSERT_NE(panel->dialog(), nullptr);
    EXPECT_NE(find("A VOLTAR À PARTIDA…"), nullptr);
    EXPECT_FALSE(panel->rejoin_offer()->visible());
    // Given up on purpose: the seat is not offered again.
    press("CANCELAR");
    EXPECT_FALSE(gs->net.reconnecting());
    EXPECT_FALSE(std::filesystem::exists(file.path()));
}

TEST_F(LobbyScreenTest, AServerThatStopsWhileQueuedClosesTheDialogWithTheReason) {
    open();
    press("PROCURAR ADVERSÁRIO");
    ASSERT_TRUE(pump([&] { return queued() == 1; }));
    server_.reset();
    EXPECT_TRUE(pump([&] { return panel->dialog() == nullptr; }));
    EXPECT_FALSE(panel->status()->text().empty());
    // The player did not cancel, so the text must be a different one from the message for
    // cancelling.
    EXPECT_NE(panel->status()->text(), "Cancelado.");
}

TEST_F(LobbyScreenTest, AFloodOfRoomsIsCappedAndAVanishedRoomFailsClearly) {
    const int port = free_udp_port();
    // Set before open(), because the lobby starts listening for rooms when it opens. The fixture's
    // port 0 would leave no known port to send to.
    gs->net.options().discovery_port = port;
    gs->net.options().game_port = refused_port();
    gs->net.options().connect_timeout_ms = 300;
    open();
    EXPECT_NE(find("A procurar salas…"), nullptr);
    const std::string long_name(1000, 'x');
    for (int n = 1; n <= 200; ++n) {
        const std::string name = n == 1 ? long_name : "Sala " + std::to_string(n) + " 😀";
        announce_from(
            n, port,
            Json{{"game", "zatra"}, {"v", Net::PROTOCOL}, {"name", name}, {"host", "Ana"}, {"port", 24680}}.dump());
    }
    announce_from(201, port, "{not json");
    // 200 valid announcements arrive from 200 addresses, plus one broken text, and the list stops
    // at MAX_ROOMS.
    ASSERT_TRUE(pump([&] { return gs->net.rooms.size() == Net::MAX_ROOMS; }));
    frame();
    int rows = 0;
    // Rows already queued for freeing can still be children of the list, so they are left out of
    // the count.
    for (int i = 0; i < panel->room_list()->child_count(); ++i)
        rows += panel->room_list()->child(i)->name == "lobby_room" && !panel->room_list()->child(i)->free_queued();
    EXPECT_EQ(rows, static_cast<int>(Net::MAX_ROOMS));
    EXPECT_EQ(find("A procurar salas…"), nullptr);

    // The room's host is gone: joining it fails, the dialog closes and the reason stays.
    panel->join("127.0.1.7");
    ASSERT_NE(panel->dialog(), nullptr);
    EXPECT_NE(find("A ENTRAR…"), nullptr);
    EXPECT_TRUE(pump([&] {
        // The clock has to move for the 300 ms connection timeout; at 20 ms a round that is 15
        // rounds.
        gs->scheduler.advance(0.02);
        return panel->dialog() == nullptr;
    }));
    EXPECT_FALSE(panel->status()->text().empty());
    EXPECT_EQ(panel->status()->color(), T::DAMAGE_TEXT);
}

TEST_F(LobbyScreenTest, OpenedForRankedItSearchesAtOnceWithTheLeagueDeck) {
    // Logged out: the search is refused in the status line, with no dialog.
    open(true);
    // With `true` the search starts by itself, with no button pressed; a frame is enough for it to
    // be tried.
    frame();
    EXPECT_EQ(panel->dialog(), nullptr);
    EXPECT_EQ(panel->status()->text(), "Inicia sessão para jogar ranked.");
    panel->close();
    frame();

    gs->player_profile.set_account_token(std::string(64, 'a'));
    gs->player_profile.set_account(7, "Ana", {"zatra"});
    gs->player_profile.set_rank_points(650);
    open(true);
    frame();
    ASSERT_NE(panel->dialog(), nullptr);
    EXPECT_NE(find("RANKED · À PROCURA"), nullptr);
    // League name and deck size are taken from Ranks for the same 650 points, so the expected text
    // follows the rank table if it changes.
    const std::string league = Ranks::full_name(650, gs->loc);
    EXPECT_NE(find(league + " — baralho de " + std::to_string(Ranks::deck_size(650)) +
                   " cartas. Primeiro procuramos alguém da tua liga."),
              nullptr);
    panel->cancel();
    EXPECT_EQ(panel->dialog(), nullptr);
}

TEST_F(LobbyScreenTest, APanelGoneWithoutItsBackButtonLeavesTheQueue) {
    open();
    press("PROCURAR ADVERSÁRIO");
    ASSERT_TRUE(pump([&] { return queued() == 1; }));
    ui->root().remove_child(panel).reset();  // as when the menu is built anew around it
    // The panel was destroyed on the line above without close(), so the pointer is cleared.
    // Leaving the queue has to happen through its destruction.
    panel = nullptr;
    EXPECT_TRUE(pump([&] { return queued() == 0; }));
    EXPECT_EQ(gs->net.role, Net::Role::NONE);
}

TEST_F(LobbyScreenTest, BadAddressesAreRefusedInTheStatusLine) {
    open();
    struct Case {
        const char* ip;
        const char* message;
    };
    // An empty text, a number too large for an address part, and plain words with an emoji all end
    // in the same message, with no dialog opened.
    for (const Case& c : {Case{"", "Endereço IP inválido."}, Case{"999.1.1.1", "Endereço IP inválido."},
                          Case{"not an ip 😀", "Endereço IP inválido."}}) {
        panel->ip_field()->set_text(c.ip);
        press("LIGAR");
        EXPECT_EQ(panel->dialog(), nullptr) << c.ip;
        EXPECT_EQ(panel->status()->text(), c.message) << c.ip;
    }
    // Spaces alone count as an empty address, so the search is refused before a dialog appears.
    panel->server_field()->set_text("   ");
    press("PROCURAR ADVERSÁRIO");
    EXPECT_EQ(panel->dialog(), nullptr);
    EXPECT_EQ(panel->status()->text(), "Endereço do servidor vazio.");
    // The refusals leave the rest of the lobby running: it is still looking for rooms.
    EXPECT_NE(find("A procurar salas…"), nullptr);
}

}  // namespace
}  // namespace zatra::test
