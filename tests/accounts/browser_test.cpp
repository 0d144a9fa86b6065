// The sign-in pages as a player's browser shows them: headless Chromium (its own
// temporary profile) loads each page in Portuguese and English, saves a screenshot and
// the page's DOM, and the test reads the DOM. Skipped, saying so, where Chromium cannot
// start; the screenshots land in signin-pages/ beside the test binary for a person to see.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "accounts/crypto.hpp"
#include "fake_identity_provider.hpp"
#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string chromium_path() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

struct Loaded {
    bool ok = false;
    std::string dom;
};

// One headless run: the DOM after load (and redirects) and a screenshot at the given path.
Loaded load_page(const std::string& url, const std::string& accept_language, const std::string& screenshot) {
    TempDir profile;
    std::string cmd = "timeout 60 '" + chromium_path() + "' --headless --disable-gpu --disable-quic --no-first-run" +
                      " --disable-background-networking --disable-component-update --disable-sync" +
                      " --user-data-dir='" + profile.file("").string() + "' --accept-lang=" + accept_language +
                      " --window-size=540,960 --hide-scrollbars";
    if (geteuid() == 0) cmd += " --no-sandbox";  // Chromium's sandbox refuses to run as root
    if (!screenshot.empty()) cmd += " --screenshot='" + screenshot + "'";
    cmd += " --dump-dom '" + url + "' 2>/dev/null";
    Loaded out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.dom.append(buf, n);
    out.ok = pclose(p) == 0 && out.dom.find("<html") != std::string::npos;
    return out;
}

class SignInPagesInChromium : public ServiceTest {
protected:
    void configure(Config& c) override {
        use_fake_provider(c, idp_, "google");
        // Facebook's secret is wrong on purpose: its token exchange fails.
        use_fake_provider(c, idp_, "facebook");
        c.provider("facebook")->client_secret = "not-the-secret";
        // The browser follows the provider's redirect itself, so the callback address must be
        // the real one: a port picked free just before the service takes it.
        c.listen_port = free_port();
        c.public_url = "http://127.0.0.1:" + std::to_string(c.listen_port);
    }

    static int free_port() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        close(fd);
        return ntohs(a.sin_port);
    }

    void SetUp() override {
        if (pg_.wanted) GTEST_SKIP() << "the pages do not depend on the storage: checked on the SQLite pass";
        if (chromium_path().empty()) GTEST_SKIP() << "Chromium is not installed: the browser pages are not checked";
        if (!load_page("data:text/html,<p>ready</p>", "en", "").ok)
            GTEST_SKIP() << "Chromium cannot start here: the browser pages are not checked";
        ServiceTest::SetUp();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(service_->public_port()); }

    // The address the provider sends the browser back to, after a start the test makes.
    std::string callback_url(const std::string& provider, std::string* device_secret = nullptr) {
        const std::string secret = random_hex(24);
        if (device_secret) *device_secret = secret;
        auto start = pub_->Get(("/auth/start?provider=" + provider + "&h=" + sha256_hex(secret)).c_str());
        if (!start || start->status != 302) return {};
        const std::string to = start->get_header_value("Location");
        const auto slash = to.find('/', to.find("://") + 3);
        auto auth = httplib::Client(to.substr(0, slash)).Get(to.substr(slash).c_str());
        if (!auth) return {};
        return auth->get_header_value("Location");
    }

    FakeIdentityProvider idp_;
};

TEST_F(SignInPagesInChromium, EveryPageInBothLanguages) {
    struct Page {
        const char* name;
        std::function<std::string()> url;  // a fresh address for each load
        const char* pt;
        const char* en;
    };
    const std::string taken = random_hex(24);
    ASSERT_EQ(pub_->Get(("/auth/start?provider=google&h=" + sha256_hex(taken)).c_str())->status, 302);
    const Page pages[] = {
        {"done", [&] { return callback_url("google"); }, "Sessão iniciada", "Signed in"},
        {"refused",
         [&] {
             idp_.deny = true;
             const std::string u = callback_url("google");
             idp_.deny = false;
             return u;
         },
         "Início de sessão recusado", "Sign-in refused"},
        {"failed", [&] { return callback_url("facebook"); }, "Não foi possível iniciar sessão", "Could not sign in"},
        {"expired",
         [&] {
             const std::string u = callback_url("google");
             clock_.advance(181);
             return u;
         },
         "O início de sessão expirou", "The sign-in expired"},
        {"reused",
         [&] {
             const std::string u = callback_url("google");
             const auto slash = u.find('/', u.find("://") + 3);
             httplib::Client(u.substr(0, slash)).Get(u.substr(slash).c_str());
             return u;
         },
         "Este início de sessão já terminou", "This sign-in is already finished"},
        {"unknown", [&] { return base() + "/auth/callback?code=x&state=nobody-knows"; },
         "Início de sessão desconhecido", "Unknown sign-in"},
        {"already-opened", [&] { return base() + "/auth/start?provider=google&h=" + sha256_hex(taken); },
         "Este início de sessão já foi aberto", "This sign-in was already opened"},
        {"no-provider", [&] { return base() + "/auth/start?provider=apple&h=" + sha256_hex(random_hex(24)); },
         "Fornecedor não disponível", "Provider not available"},
    };
    const std::filesystem::path shots = std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "signin-pages";
    std::filesystem::create_directories(shots);
    for (const auto& page : pages) {
        for (const char* lang : {"pt-PT,pt", "en-GB,en"}) {
            const bool en = lang[0] == 'e';
            const std::string url = page.url();
            ASSERT_FALSE(url.empty()) << page.name;
            const std::string png = (shots / (std::string(page.name) + (en ? "-en.png" : "-pt.png"))).string();
            std::filesystem::remove(png);
            const Loaded got = load_page(url, lang, png);
            ASSERT_TRUE(got.ok) << page.name << " " << lang;
            const std::string context = std::string(page.name) + " " + lang;
            EXPECT_THAT(got.dom, HasSubstr(std::string("<h1>") + (en ? page.en : page.pt) + "</h1>")) << context;
            EXPECT_THAT(got.dom, Not(HasSubstr(std::string("<h1>") + (en ? page.pt : page.en) + "</h1>"))) << context;
            EXPECT_THAT(got.dom, HasSubstr(en ? "lang=\"en\"" : "lang=\"pt\"")) << context;
            EXPECT_THAT(got.dom, HasSubstr("ZATRA")) << context;
            EXPECT_THAT(got.dom, Not(HasSubstr("<script"))) << context;
            // Neither the provider's code, the state nor any configured secret is in the page.
            for (const char* secret : {"code-", "state=", "idp-client-secret-value", "not-the-secret"})
                EXPECT_THAT(got.dom, Not(HasSubstr(secret))) << context;
            EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0u, 1000u) << context;
        }
    }
}

TEST_F(SignInPagesInChromium, TheStartTakesTheBrowserToTheProvider) {
    // The whole way in the browser itself: start, provider, back to the service.
    idp_.display_name = "Ana Costa";
    const std::string secret = random_hex(24);
    const Loaded got = load_page(base() + "/auth/start?provider=google&h=" + sha256_hex(secret), "en-GB,en", "");
    ASSERT_TRUE(got.ok);
    EXPECT_THAT(got.dom, HasSubstr("<h1>Signed in</h1>"));
    const json done = body_of(pub_->Get(("/api/ticket?secret=" + secret).c_str()));
    EXPECT_EQ(done["status"], "done") << done.dump();
    EXPECT_EQ(done["account"]["name"], "Ana_Costa");
    // A client that does not follow redirects reads a page with a link instead.
    httplib::Client c("127.0.0.1", service_->public_port());
    auto r = c.Get(("/auth/start?provider=google&h=" + sha256_hex(random_hex(24))).c_str(),
                   {{"Accept", "text/html"}, {"Accept-Language", "pt-PT"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    EXPECT_THAT(r->body, HasSubstr("A abrir Google"));
    EXPECT_THAT(r->body, HasSubstr("href=\"" + idp_.url("/authorize")));
}

}  // namespace
}  // namespace zatra::accounts::testing
