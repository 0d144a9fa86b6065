// Changing the password: the current one is checked under the failed-login limits, and
// every other session of the account ends.
#include <gmock/gmock.h>

#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

// Sends the change as the session that the token names; ServiceTest supplies the clients, the
// store and the clock.
class PasswordTest : public ServiceTest {
protected:
    httplib::Result change(const std::string& token, const json& body) {
        return pub_->Post("/api/password", bearer(token), body.dump(), "application/json");
    }
};

// Two sessions of one account are open before the change, so the test can tell the one that made
// it from the other.
TEST_F(PasswordTest, NewPasswordWorksAndOtherSessionsEnd) {
    const std::string phone = token_of("Changer", "old password");
    auto r = login("Changer", "old password");
    ASSERT_EQ(r->status, 200);
    const std::string tablet = body_of(r)["token"];

    r = change(phone, {{"password", "old password"}, {"new_password", "new password"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body_of(r), json({{"ok", true}}));

    EXPECT_EQ(me_status(phone), 200);  // the device that changed it stays signed in
    EXPECT_EQ(me_status(tablet), 401);
    // The internal listener must refuse the ended session too, not only the public one.
    EXPECT_EQ(internal_->Get(("/internal/session?token=" + tablet).c_str())->status, 401);
    EXPECT_EQ(login("Changer", "old password")->status, 401);
    // The name is typed in lower case here, so this also shows that login ignores its case.
    EXPECT_EQ(login("changer", "new password")->status, 200);
    // Stored as Argon2id, like a registration's.
    const auto cred = store_->credentials("changer");
    ASSERT_TRUE(cred);
    EXPECT_THAT(cred->password_hash, ::testing::StartsWith("$argon2id$"));
}

TEST_F(PasswordTest, RefusalsChangeNothing) {
    const std::string token = token_of("Careful", "old password");
    const std::string other = body_of(login("Careful", "old password"))["token"];
    struct Case {
        std::string token;
        std::string body;
        int status;
    };
    // 403 means the session is good but the current password is wrong; 401 means the session
    // itself is not accepted, even with the right password. New passwords of 5 and of 129
    // characters get 400, and so do a missing field, a number in place of a string and a body that
    // is not JSON.
    const Case cases[] = {
        {token, json{{"password", "wrong one"}, {"new_password", "new password"}}.dump(), 403},
        {token, json{{"password", "old password"}, {"new_password", "short"}}.dump(), 400},
        {token, json{{"password", "old password"}, {"new_password", std::string(129, 'x')}}.dump(), 400},
        {token, json{{"password", "old password"}}.dump(), 400},
        {token, json{{"new_password", "new password"}}.dump(), 400},
        {token, json{{"password", 5}, {"new_password", "new password"}}.dump(), 400},
        {token, "not json", 400},
        {token, "", 400},
        {std::string(64, 'a'), json{{"password", "old password"}, {"new_password", "new password"}}.dump(), 401},
        {"", json{{"password", "old password"}, {"new_password", "new password"}}.dump(), 401},
    };
    for (const auto& c : cases) {
        auto r = pub_->Post("/api/password", bearer(c.token), c.body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << c.body;
        EXPECT_THAT(body_of(r)["error"].get<std::string>(), ::testing::HasSubstr(" / ")) << c.body;
    }
    // The refusals must leave the second session alive and the old password in force. The table
    // holds just one wrong guess for this account, so the logins here stay clear of the limit of
    // ten.
    EXPECT_EQ(me_status(other), 200);
    EXPECT_EQ(login("Careful", "old password")->status, 200);
    EXPECT_EQ(login("Careful", "new password")->status, 401);
}

// Password changes and logins share one count of failures for an account and address: ten wrong
// guesses here, each answered 403, also block a login.
TEST_F(PasswordTest, WrongCurrentPasswordsMeetTheFailedLoginLimit) {
    const std::string token = token_of("Guarded", "old password");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(change(token, {{"password", "guess " + std::to_string(i)}, {"new_password", "new password"}})->status,
                  403);
    // The session holder is now refused even with the right password, and so is a login
    // from the same address; the owner elsewhere is not.
    auto r = change(token, {{"password", "old password"}, {"new_password", "new password"}});
    EXPECT_EQ(r->status, 429);
    EXPECT_EQ(r->get_header_value("Retry-After"), "60");
    EXPECT_EQ(login("Guarded", "old password")->status, 429);
    EXPECT_EQ(login_from("127.0.0.77", "Guarded", "old password"), 200);
    // Moves the test's clock past the 60 seconds announced in Retry-After, without waiting. The
    // same token then works, so the failed guesses did not end the session.
    clock_.advance(61);
    EXPECT_EQ(change(token, {{"password", "old password"}, {"new_password", "new password"}})->status, 200);
}

}  // namespace
}  // namespace zatra::accounts::testing
