#pragma once
// A profile in a folder of its own per test, with a credential store the test controls and a
// fixed local date, so every test starts from a known state.
#include "engine/storage.hpp"
#include "progression/player_profile.hpp"
#include "progression/secret_store.hpp"
#include "rules/services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zatra::test {

// In-memory credential storage; `answers` false behaves like a machine without one.
class FakeSecrets : public SecretBackend {
public:
    bool answers = false;
    std::map<std::string, std::string> entries;
    int stores = 0;

    std::optional<std::string> lookup(const std::string& key) override {
        if (!answers) return std::nullopt;
        auto it = entries.find(key);
        return it == entries.end() ? std::string() : it->second;
    }
    bool store(const std::string& key, const std::string& token) override {
        if (!answers) return false;
        ++stores;
        if (token.empty())
            entries.erase(key);
        else
            entries[key] = token;
        return true;
    }
};

inline std::filesystem::path test_dir(const std::string& tag = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + tag;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "profiles" / name;
}

inline LocalTime at(int y, int m, int d, int hh = 12, int mm = 0, int ss = 0) { return {y, m, d, hh, mm, ss}; }

// Installs the fake store before the profile is built and removes it afterwards.
struct SecretsGuard {
    std::shared_ptr<FakeSecrets> fake = std::make_shared<FakeSecrets>();
    explicit SecretsGuard(bool answers = false) {
        fake->answers = answers;
        SecretStore::set_backend(fake);
    }
    ~SecretsGuard() { SecretStore::set_backend(nullptr); }
};

// A profile over a folder; the folder is emptied first unless `keep` (to reload a file).
class ProfileHarness {
public:
    explicit ProfileHarness(std::filesystem::path dir) : dir_(std::move(dir)) {}

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path save_file() const { return dir_ / PlayerProfile::SAVE_FILE; }

    void wipe() {
        services_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_, ec);
    }
    void write_save(const std::string& body) {
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(write_file_atomic(save_file(), body));
    }
    std::string read_save() const { return read_file(save_file()).value_or("<missing>"); }

    // (Re)builds the services over the folder, loading whatever file is there.
    PlayerProfile& load() {
        services_.reset();
        services_ = std::make_unique<Services>(ServicesOptions{dir_});
        PlayerProfile& p = services_->player_profile;
        p.set_clock([this] { return now; });
        p.rng().seed(7);
        return p;
    }
    PlayerProfile& profile() { return services_->player_profile; }
    Services& services() { return *services_; }

    LocalTime now = at(2026, 3, 14);

private:
    std::filesystem::path dir_;
    std::unique_ptr<Services> services_;
};

// A fresh profile per test (no file at the start), Portuguese texts.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.wipe();
        load();
    }
    PlayerProfile& load() {
        PlayerProfile& p = h.load();
        changes = 0;
        conn = p.profile_changed.connect([this] { ++changes; });
        return p;
    }
    PlayerProfile& p() { return h.profile(); }
    // The whole profile as saved, to show that a refused operation changed nothing.
    std::string snapshot() { return p().to_dict(true).dump(); }

    SecretsGuard secrets;
    ProfileHarness h{test_dir()};
    int changes = 0;
    ScopedConnection conn;
};

}  // namespace zatra::test
