// The menu's update notice against the real account service, started in-process on a
// loopback port with a version record; a service that answers garbage, one that never
// answers, and none at all show nothing and leave the menu usable.
#include "engine/gfx/screen_navigator.hpp"
#include "scene_fixture.hpp"
#include "scenes/menu/main_menu.hpp"

#include "../accounts/test_support.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zatra::test {
namespace {

using namespace gfx;
namespace acc = zatra::accounts;
namespace acct = zatra::accounts::testing;

class MenuUpdateTest : public SceneTest {
protected:
    MenuUpdateTest() {
        MainMenu::start_page() = "battle";
        MainMenu::update_dismissed() = false;
    }
    ~MenuUpdateTest() override {
        nav.reset();
        if (fake_) fake_->stop();
        if (fake_thread_.joinable()) fake_thread_.join();
        service_.reset();
    }
    void start_service(const std::string& min, const std::string& latest, const std::string& url) {
        acc::Config c;
        c.db_path = dir_.file("accounts.db").string();
        c.listen_host = "127.0.0.1";
        c.listen_port = 0;
        c.internal_port = 0;
        c.version.min = min;
        c.version.latest = latest;
        c.version.android_url = url;
        c.version.message = "Novas cartas";
        service_ =
            std::make_unique<acc::AccountService>(c, std::make_shared<acc::SqliteAccountStore>(c.db_path), clock_.fn());
        service_->set_log_sink([](std::string_view) {});
        std::string error;
        ASSERT_TRUE(service_->start(error)) << error;
        ASSERT_TRUE(gs->account.set_api_base("http://127.0.0.1:" + std::to_string(service_->public_port())));
    }
    // A loopback server answering every version request with `body`, after `delay`.
    void start_fake(const std::string& body, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        fake_ = std::make_unique<httplib::Server>();
        fake_->set_keep_alive_max_count(1);  // stopping it then waits for no idle connection
        fake_->Get("/api/version", [body, delay](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(delay);
            res.set_content(body, "application/json");
        });
        const int port = fake_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        fake_thread_ = std::thread([this] { fake_->listen_after_bind(); });
        ASSERT_TRUE(gs->account.set_api_base("http://127.0.0.1:" + std::to_string(port)));
    }
    MainMenu& open() {
        nav = std::make_unique<ScreenNavigator>(*ui);
        menu = static_cast<MainMenu*>(nav->show(std::make_unique<MainMenu>(*gs)));
        ui->update();
        return *menu;
    }
    // Frames without moving the clock until the check has come back (loopback: milliseconds).
    void settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (gs->http.in_flight() > 0 && std::chrono::steady_clock::now() < end) {
            gs->scheduler.update(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(gs->http.in_flight(), 0);
        frame();
    }
    bool shows(const std::string& text) {
        std::string why;
        ui->update();
        return InputScript::find_reachable_text(*ui, text, why) != nullptr;
    }

    acct::TempDir dir_;
    acct::ManualClock clock_;
    std::unique_ptr<acc::AccountService> service_;
    std::unique_ptr<httplib::Server> fake_;
    std::thread fake_thread_;
    std::unique_ptr<ScreenNavigator> nav;
    MainMenu* menu = nullptr;
};

TEST_F(MenuUpdateTest, RequiredUpdateCoversTheMenuForGood) {
    const std::string current = Account::game_version();
    start_service(current + ".1", current + ".1", "https://store.example.org/zatra");
    open();
    settle();
    ASSERT_NE(menu->update_modal(), nullptr);
    EXPECT_TRUE(shows("ATUALIZAÇÃO OBRIGATÓRIA"));
    EXPECT_TRUE(shows("Novas cartas"));
    EXPECT_TRUE(shows("ATUALIZAR"));
    EXPECT_FALSE(shows("MAIS TARDE"));
    // Nothing under it can be reached, and the back key does not close it.
    EXPECT_FALSE(shows("BATALHA = contra a IA · 2 JOGADORES = no mesmo telemóvel"));
    ui->key(27, 0);
    frame();
    EXPECT_NE(menu->update_modal(), nullptr);
    // It shows again on every check.
    open();
    settle();
    EXPECT_NE(menu->update_modal(), nullptr);
}

TEST_F(MenuUpdateTest, OptionalUpdateDismissedStaysAwayForTheRun) {
    const std::string current = Account::game_version();
    start_service("0.0.0", current + ".1", "");
    open();
    settle();
    ASSERT_NE(menu->update_modal(), nullptr);
    EXPECT_TRUE(shows("NOVA VERSÃO DISPONÍVEL"));
    // No link yet: the button cannot be pressed and says why.
    EXPECT_TRUE(shows("O link de download ainda não está disponível."));
    std::string why;
    Widget* later = InputScript::find_reachable_text(*ui, "MAIS TARDE", why);
    ASSERT_NE(later, nullptr) << why;
    ui->tap(later->canvas_rect().center());
    frame();
    frame();
    EXPECT_EQ(menu->update_modal(), nullptr);
    EXPECT_TRUE(MainMenu::update_dismissed());
    menu->check_update();  // back from the background
    settle();
    EXPECT_EQ(menu->update_modal(), nullptr);
    open();  // back from a match
    settle();
    EXPECT_EQ(menu->update_modal(), nullptr);
}

TEST_F(MenuUpdateTest, NothingShownWhenTheServiceIsAwayOrTalksNonsense) {
    const struct {
        const char* what;
        const char* body;
    } cases[] = {{"garbage", "\x01\x02 not json {{{"}, {"wrong shape", "[1, 2, 3]"}, {"strings", "{\"min\": 7}"}};
    for (const auto& c : cases) {
        if (fake_) fake_->stop();
        if (fake_thread_.joinable()) fake_thread_.join();
        start_fake(c.body);
        open();
        settle();
        EXPECT_EQ(menu->update_modal(), nullptr) << c.what;
        EXPECT_FALSE(menu->overlay_open()) << c.what;
    }
    // Nothing listening at all.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    close(fd);
    ASSERT_TRUE(gs->account.set_api_base("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))));
    open();
    settle();
    EXPECT_EQ(menu->update_modal(), nullptr);
}

TEST_F(MenuUpdateTest, AServiceThatHangsLeavesTheMenuUsableAndTheMenuMayGo) {
    start_fake("{\"latest\": \"99.0\"}", std::chrono::milliseconds(1500));
    open();
    for (int i = 0; i < 5; ++i) frame();
    // The check is still out; the pages turn meanwhile.
    EXPECT_GT(gs->http.in_flight(), 0);
    menu->navigate("shop");
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(menu->current_page(), "shop");
    // The menu goes before the answer comes: the answer finds nobody (and frees nothing twice).
    nav.reset();
    menu = nullptr;
    ui->update();
    settle();
    EXPECT_EQ(gs->http.in_flight(), 0);
}

}  // namespace
}  // namespace zatra::test
