/*
 * Exercises the account service over HTTP and checks both its answers and what it leaves behind in
 * the log and the database. The tests share a fixture that supplies the service, its store, a
 * clock and one client for each of the public and internal listeners. Where the exact spelling of
 * a target or the source address matters, raw requests replace the clients. Session expiry and
 * rate limits are reached by advancing the clock instead of waiting. Tests that reopen or read the
 * stored data first shut down the service and then the store.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_support.hpp"

namespace zatra::accounts::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// In seconds, the unit in which the clock is advanced.
constexpr std::int64_t DAY = 86400;

// Repeats whole strings because a character such as é takes two bytes in UTF-8, which the fill
// constructor of std::string cannot repeat. Zero or a negative count gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(ServiceTest, RegisterProfileMeLogoutDelete) {
    const json reg = register_user("  Maria_1 ", "correct horse");
    // value with a default gives an empty string when the key is absent, so the pattern check
    // below reports it; operator[] on a const json requires the key to exist.
    const std::string token = reg.value("token", "");
    EXPECT_THAT(token, MatchesRegex("[0-9a-f]{64}"));
    const json& acc = reg["account"];
    EXPECT_EQ(acc["name"], "Maria_1");  // trimmed
    EXPECT_EQ(acc["providers"], json::array({"zatra"}));
    EXPECT_EQ(acc["rank_points"], 0);
    const std::int64_t id = acc["id"];

    auto r = pub_->Get("/api/profile", bearer(token));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // An account that has saved nothing gets an answer without the key, not a null or empty
    // profile.
    EXPECT_FALSE(body_of(r).contains("profile"));

    // Nested arrays, objects and numbers, so the round trip covers more than flat strings. The
    // comparison below is between JSON values, so key order and spacing do not matter.
    const json profile = {
        {"gold", 420}, {"decks", {{{"name", "Baralho 1"}, {"cards", {"a", "b"}}}}}, {"language", "pt"}};
    r = pub_->Put("/api/profile", bearer(token), profile.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    r = pub_->Get("/api/profile", bearer(token));
    EXPECT_EQ(body_of(r)["profile"], profile);

    r = pub_->Get("/api/me", bearer(token));
    EXPECT_EQ(body_of(r)["account"]["id"], id);

    // A second device logs in by the name in another case; both sessions live side by side.
    r = login("maria_1", "correct horse");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const std::string second = body_of(r)["token"];
    EXPECT_NE(second, token);
    EXPECT_EQ(body_of(r)["account"]["name"], "Maria_1");

    r = pub_->Post("/api/logout", bearer(token), "", "application/json");
    EXPECT_EQ(r->status, 200);
    // Logging out ends only the session whose token was sent; the second device stays signed in.
    EXPECT_EQ(me_status(token), 401);
    EXPECT_EQ(me_status(second), 200);

    r = pub_->Delete("/api/account", bearer(second));
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(me_status(second), 401);
    EXPECT_EQ(login("Maria_1", "correct horse")->status, 401);
    // Asked of the store directly, since no valid session is left through which the profile could
    // be requested.
    EXPECT_FALSE(store_->profile(id).has_value());

    // The name is free again, and the new account does not inherit the old one's id or profile.
    const json again = register_user("Maria_1", "another secret");
    EXPECT_NE(again["account"]["id"], id);
    r = pub_->Get("/api/profile", bearer(again["token"]));
    EXPECT_FALSE(body_of(r).contains("profile"));
}

TEST_F(ServiceTest, RegistrationRules) {
    struct Case {
        std::string name, password;
        int status;
    };
    const std::string p8 = "12345678";
    // The names pin both edges: 3 and 16 characters pass, 2 and 17 fail. João has an acceptable
    // length and fails for its non-ASCII letter, while three blanks trim down to nothing.
    // Passwords run from 6 to 128 characters. Every name expected to pass must differ from the
    // others, or it would answer 409.
    const Case cases[] = {
        {"ab", p8, 400},
        {"abc", p8, 201},
        {"sixteen_chars_ok", p8, 201},
        {"seventeen_chars_x", p8, 400},
        {"two words", p8, 400},
        {"João", p8, 400},
        {"dash-and_under", p8, 201},
        {"   ", p8, 400},
        {"", p8, 400},
        {"five", "12345", 400},
        {"six", "123456", 201},
        {"eight", p8, 201},
        {"cafe8", "çççççççç", 201},  // 8 characters, 16 bytes
        {"max128", std::string(128, 'x'), 201},
        {"max128u", repeat("é", 128), 201},  // counted in characters, not bytes
        {"over128", std::string(129, 'x'), 400},
        {"over128u", repeat("é", 129), 400},
    };
    for (const auto& c : cases) {
        auto r = post("/api/register", {{"username", c.name}, {"password", c.password}});
        ASSERT_TRUE(r);
        // Gives the size rather than the password, in bytes: 129 times é shows as 258.
        EXPECT_EQ(r->status, c.status) << "name '" << c.name << "' password of " << c.password.size() << " bytes";
        if (c.status != 201) {
            EXPECT_TRUE(body_of(r)["error"].is_string());
            EXPECT_THAT(body_of(r)["error"].get<std::string>(), HasSubstr(" / "));  // PT / EN
        }
    }
}

TEST_F(ServiceTest, NameIsUniqueWithoutRegardToCase) {
    register_user("Zeca", "password one");
    // The last variant needs trimming as well as case folding before it collides.
    for (const char* other : {"zeca", "ZECA", " zEcA "}) {
        auto r = post("/api/register", {{"username", other}, {"password", "password two"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 409) << other;
        EXPECT_EQ(body_of(r)["error"], "Nome já existe. / Name already taken.");
    }
    // The original password still opens it, under any case.
    EXPECT_EQ(login("ZEca", "password one")->status, 200);
    // A refused registration must not replace the password of the account that already holds the
    // name.
    EXPECT_EQ(login("zeca", "password two")->status, 401);
}

// Status and text must be identical in all four cases, so that the answer does not reveal which
// names exist.
TEST_F(ServiceTest, WrongPasswordAndUnknownNameLookTheSame) {
    register_user("Rita", "right password");
    auto wrong = login("Rita", "wrong password");
    auto unknown = login("Nobody", "right password");
    auto differs_by_case = login("Rita", "RIGHT PASSWORD");
    // Names are trimmed but passwords are not, so one extra blank makes a different password.
    auto trailing_blank = login("Rita", "right password ");
    // Pointers are used because httplib::Result can be moved but not copied, and an initializer
    // list would need copies.
    for (auto* r : {&wrong, &unknown, &differs_by_case, &trailing_blank}) {
        ASSERT_TRUE(*r);
        EXPECT_EQ((*r)->status, 401);
        EXPECT_EQ(body_of(*r)["error"], "Nome ou palavra-passe errados. / Wrong user name or password.");
        EXPECT_FALSE(body_of(*r).contains("token"));
    }
}

TEST_F(ServiceTest, InjectionShapedPasswordsAreStoredAndMatchedLiterally) {
    // The entry with NUL bytes passes its length, 13, because construction from a plain literal
    // would stop at the first NUL. Others hold quotes, SQL comment marks, LIKE wildcards and
    // backslashes, each of which would change meaning if pasted into a statement.
    const std::string passwords[] = {
        "' OR '1'='1",
        "\"; DROP TABLE accounts; --",
        "Robert'); DELETE FROM sessions;--",
        "%_%_%_%_*",
        std::string("nul\0inside\0it", 13),
        "\\'\\\"\\\\ backslashes",
        "<script>alert(1)</script>",
    };
    int n = 0;
    for (const auto& pw : passwords) {
        const std::string name = "inj_" + std::to_string(n++);
        register_user(name, pw);
        EXPECT_EQ(login(name, pw)->status, 200) << pw;
        std::string near = pw;
        // Changes the last byte only, choosing y when it is already x so that the result always
        // differs. If passwords were cut at the first NUL, both this variant and the shorter one
        // below would wrongly log in.
        near.back() = near.back() == 'x' ? 'y' : 'x';
        EXPECT_EQ(login(name, near)->status, 401) << pw;
        EXPECT_EQ(login(name, pw.substr(0, pw.size() - 1))->status, 401) << pw;
        // Each round fails twice, so seven rounds would make 14 failures from one address, more
        // than the ten allowed before a 429.
        clock_.advance(61);  // stay clear of the failed-login limit
    }
    // Every account still exists: nothing was dropped or deleted.
    for (int i = 0; i < n; ++i) EXPECT_EQ(login("inj_" + std::to_string(i), passwords[i])->status, 200);
}

TEST_F(ServiceTest, InjectionShapedNamesAreRefusedOrKeptLiterally) {
    // Seven names mean seven failed logins, which stays under the limit of ten, so the clock need
    // not move here.
    for (const char* name : {"a' OR '1'='1", "x';--", "admin\"--", "%", "a%b_c", "../../etc", "a\nb"}) {
        auto r = post("/api/register", {{"username", name}, {"password", "12345678"}});
        EXPECT_EQ(r->status, 400) << name;
        // Logging in with it finds nothing (and never matches every row).
        EXPECT_EQ(login(name, "12345678")->status, 401) << name;
    }
}

// Hyphen and underscore are legal in names, so these pass registration and have to be handled as
// plain data.
TEST_F(ServiceTest, SqlLookingLegalNamesAreOrdinaryNames) {
    const json a = register_user("DROP_TABLE--", "12345678");
    EXPECT_EQ(a["account"]["name"], "DROP_TABLE--");
    const json b = register_user("OR_1-1", "12345678");
    EXPECT_NE(a["account"]["id"], b["account"]["id"]);
    EXPECT_EQ(login("drop_table--", "12345678")->status, 200);
    // If the two hyphens were read as the start of an SQL comment, the shorter name would find the
    // longer one's account.
    EXPECT_EQ(login("DROP_TABLE", "12345678")->status, 401);
}

TEST_F(ServiceTest, MalformedBodiesGet400WithError) {
    const std::string token = token_of("Bodies");
    // The brackets balance, so only the depth is extreme: 100,000 levels in 200,000 bytes. A
    // parser that recursed without a limit could exhaust its stack on this.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // A mix of broken text and values that parse but are not objects. The entry with trailing text
    // must fail as a whole instead of having its valid first part accepted.
    const std::string malformed[] = {
        "",
        "not json",
        "{",
        "[1,2,3]",
        "\"just a string\"",
        "null",
        "{\"username\": \"Bodies\", \"password\": \"12345678\"} trailing",
        deep,
        "{\"a\":" + std::string(50, '{') + std::string(50, '}') + "}",
        "{\"a\":\"\xff\xfe\"}",  // not UTF-8
    };
    // Well-formed objects whose fields are missing or of the wrong type. They are kept apart
    // because the profile endpoint accepts objects such as the empty one, so they are not sent
    // there.
    const std::string wrong_fields[] = {
        "{}",
        "{\"username\": 5, \"password\": \"12345678\"}",
        "{\"username\": \"Bodies\"}",
        "{\"username\": [\"Bodies\"], \"password\": {\"x\": 1}}",
        "{\"username\": \"Bodies\", \"password\": null}",
    };
    // Needs to return void for ASSERT_TRUE to compile; a failed ASSERT leaves only the lambda. The
    // status message is cut to 80 characters because the deep body would otherwise be printed in
    // full.
    auto expect_400 = [](const httplib::Result& r, const std::string& what) {
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 400) << what.substr(0, 80);
        EXPECT_TRUE(body_of(r)["error"].is_string()) << r->body;
    };
    // Login receives fifteen bad bodies from one address and must answer 400 to each. If malformed
    // requests counted as failed logins, the eleventh would be a 429.
    for (const char* path : {"/api/login", "/api/register"}) {
        // The parentheses build a std::string first; path and the blank are both char pointers and
        // cannot be added to each other.
        for (const auto& b : malformed) expect_400(pub_->Post(path, b, "application/json"), path + (" " + b));
        for (const auto& b : wrong_fields) expect_400(pub_->Post(path, b, "application/json"), path + (" " + b));
    }
    for (const auto& b : malformed) {
        expect_400(pub_->Put("/api/profile", bearer(token), b, "application/json"), "profile " + b);
        expect_400(internal_->Post("/internal/rank", b, "application/json"), "rank " + b);
        expect_400(internal_->Post("/internal/match", b, "application/json"), "match " + b);
    }
    for (const auto& b : wrong_fields)
        expect_400(internal_->Post("/internal/rank", b, "application/json"), "rank " + b);
    // Still serving, and the profile was never replaced.
    EXPECT_EQ(me_status(token), 200);
    EXPECT_FALSE(body_of(pub_->Get("/api/profile", bearer(token))).contains("profile"));
}

TEST_F(ServiceTest, ProfileSizeLimit) {
    const std::string token = token_of("Sizes");
    // The head is 8 bytes and the tail 2, so a size of 100 gets 90 padding characters. The size
    // must be at least 10, or the unsigned subtraction wraps around to a huge length.
    auto object_of_size = [](std::size_t n) {
        const std::string head = "{\"pad\":\"", tail = "\"}";
        return head + std::string(n - head.size() - tail.size(), 'x') + tail;
    };
    const std::string at_limit = object_of_size(config_.profile_limit);
    auto r = pub_->Put("/api/profile", bearer(token), at_limit, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // One byte over catches an off-by-one at the limit. Eight times over must still produce a
    // readable 413 with an error body and not a dropped connection.
    for (std::size_t size : {config_.profile_limit + 1, config_.profile_limit * 8}) {
        r = pub_->Put("/api/profile", bearer(token), object_of_size(size), "application/json");
        ASSERT_TRUE(r) << size;
        EXPECT_EQ(r->status, 413) << size;
        EXPECT_TRUE(body_of(r)["error"].is_string()) << size;
    }
    // The profile stored before the refusals is untouched.
    r = pub_->Get("/api/profile", bearer(token));
    // The 10 bytes taken off are the JSON around the padding.
    EXPECT_EQ(body_of(r)["profile"]["pad"].get<std::string>().size(), at_limit.size() - 10);
}

TEST_F(ServiceTest, ProfileMustBeAnObjectAndNeverKeepsAccountKeys) {
    const std::string token = token_of("Keys");
    // All four are valid JSON, so the refusal is about the type at the top level and not about
    // syntax.
    for (const char* b : {"[]", "42", "\"x\"", "true"}) {
        auto r = pub_->Put("/api/profile", bearer(token), b, "application/json");
        EXPECT_EQ(r->status, 400) << b;
    }
    const std::string secret_token(64, 'a');
    // The second body spells the underscore as an escape, which the raw string passes on
    // untouched. Once parsed, the key is account_token again, so a filter that searched only the
    // raw text would miss it.
    for (const std::string& b : {std::string(R"({"gold":1,"account_token":")") + secret_token +
                                     R"(","account_id":7,"account_name":"x","account_providers":[]})",
                                 std::string(R"({"gold":1,"account\u005ftoken":")") + secret_token + "\"}"}) {
        auto r = pub_->Put("/api/profile", bearer(token), b, "application/json");
        ASSERT_EQ(r->status, 200) << b;
        const json p = body_of(pub_->Get("/api/profile", bearer(token)))["profile"];
        // The request succeeds and the account keys are dropped silently; comparing the whole
        // object shows that gold alone remains.
        EXPECT_EQ(p, json({{"gold", 1}})) << b;
    }
}

TEST_F(ServiceTest, TokensExpireUnlessUsed) {
    const std::string idle = token_of("Idle");
    const std::string busy = token_of("Busy");
    // Both tokens start with 30 days. Using busy on day 20 moves its end to day 50, so one second
    // past day 30 idle is gone and busy still works. That check itself renews busy to just past
    // day 60, which is why a further 30 days and a second are needed to expire it.
    clock_.advance(20 * DAY);
    EXPECT_EQ(me_status(busy), 200);  // using it moves its expiry to 30 days from now
    clock_.advance(10 * DAY + 1);
    EXPECT_EQ(me_status(idle), 401);
    EXPECT_EQ(me_status(busy), 200);
    clock_.advance(30 * DAY + 1);
    EXPECT_EQ(me_status(busy), 401);
    // An expired token is refused everywhere, the internal session check included.
    EXPECT_EQ(pub_->Get("/api/profile", bearer(busy))->status, 401);
    EXPECT_EQ(internal_->Get(("/internal/session?token=" + busy).c_str())->status, 401);
    // Logging in again gives a working session.
    auto r = login("Busy", "correct horse");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(me_status(body_of(r)["token"]), 200);
}

TEST_F(ServiceTest, RevokedTokenIsRefusedEverywhere) {
    const std::string token = token_of("Gone");
    ASSERT_EQ(pub_->Post("/api/logout", bearer(token), "", "application/json")->status, 200);
    EXPECT_EQ(me_status(token), 401);
    EXPECT_EQ(pub_->Get("/api/profile", bearer(token))->status, 401);
    EXPECT_EQ(pub_->Put("/api/profile", bearer(token), "{}", "application/json")->status, 401);
    // A second logout with the same token is an error like any other use of it, not a silent
    // success.
    EXPECT_EQ(pub_->Post("/api/logout", bearer(token), "", "application/json")->status, 401);
    // The refused deletion must have no effect; the login at the end confirms that the account is
    // still there.
    EXPECT_EQ(pub_->Delete("/api/account", bearer(token))->status, 401);
    EXPECT_EQ(internal_->Get(("/internal/session?token=" + token).c_str())->status, 401);
    // The account itself survives a logout.
    EXPECT_EQ(login("Gone", "correct horse")->status, 200);
}

TEST_F(ServiceTest, BadAuthorizationHeaders) {
    const std::string token = token_of("Headers");
    std::string upper = token;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string flipped = token;
    // Picks a digit that differs from the one present, so the token keeps its length and alphabet
    // but is certainly another one.
    flipped[10] = flipped[10] == '0' ? '1' : '0';
    // Covers no header, a missing token, the wrong scheme, no scheme, and tokens of 63 and 65
    // digits. The upper-case form shows that tokens are compared exactly, although both spell the
    // same hex value.
    const httplib::Headers cases[] = {
        {},
        {{"Authorization", "Bearer"}},
        {{"Authorization", "Bearer "}},
        {{"Authorization", "Basic " + token}},
        {{"Authorization", token}},
        {{"Authorization", "Bearer " + token.substr(0, 63)}},
        {{"Authorization", "Bearer " + token + "0"}},
        {{"Authorization", "Bearer " + upper}},
        {{"Authorization", "Bearer " + flipped}},
        {{"Authorization", "Bearer ' OR '1'='1"}},
    };
    for (const auto& h : cases) {
        auto r = pub_->Get("/api/me", h);
        ASSERT_TRUE(r);
        // The first case has no header at all, so begin() must not be dereferenced for the
        // message.
        EXPECT_EQ(r->status, 401) << (h.empty() ? "(none)" : h.begin()->second);
        EXPECT_TRUE(body_of(r)["error"].is_string());
    }
    // The untouched token still works, so the refusals came from the headers and not from a dead
    // session.
    EXPECT_EQ(me_status(token), 200);
}

TEST_F(ServiceTest, InternalEndpointsAreUnreachableFromThePublicListener) {
    const json reg = register_user("Ranked", "12345678");
    const std::int64_t id = reg["account"]["id"];
    const std::string token = reg["token"];
    // A body that the internal endpoint would accept, so a target that slipped through would
    // really set the points to 999 and be noticed below.
    const std::string rank_body = json{{"account_id", id}, {"points", 999}}.dump();
    // Spellings that a lenient router might fold into the internal path. %69 is an i, %2e a dot
    // and %2f a slash, while %2569 becomes %69 after one decoding and an i only after a second.
    // Dot segments, doubled slashes, letter case, backslashes, fragments and an absolute URL are
    // tried as well.
    const char* targets[] = {
        "/internal/rank",
        "/internal/rank/",
        "//internal/rank",
        "/internal//rank",
        "/./internal/rank",
        "/api/../internal/rank",
        "/api/%2e%2e/internal/rank",
        "/api/%2E%2E/internal/rank",
        "/%69nternal/rank",
        "/%2569nternal/rank",
        "/internal%2frank",
        "/internal%2Frank",
        "/INTERNAL/rank",
        "/Internal/Rank",
        "/internal\\rank",
        "/internal;x/rank",
        "/internal/rank;",
        "/internal/rank?x=1",
        "/internal/rank#frag",
        "/internal/./rank",
        "/internal/rank/.",
        "/api/version/../../internal/rank",
        "http://127.0.0.1/internal/rank",
    };
    for (const char* t : targets) {
        std::string reply;
        EXPECT_EQ(raw_status(service_->public_port(), raw_request("POST", t, rank_body), &reply), 404) << t;
        EXPECT_THAT(reply, HasSubstr("\"error\"")) << t;
    }
    const std::string session = "/internal/session?token=" + token;
    for (const std::string& t : {session, "/internal/session/?token=" + token, "/%69nternal/session?token=" + token}) {
        EXPECT_EQ(raw_status(service_->public_port(), raw_request("GET", t)), 404) << t;
    }
    EXPECT_EQ(raw_status(service_->public_port(), raw_request("POST", "/internal/match", "{}")), 404);
    // Nothing changed through the public side; the internal side does work.
    EXPECT_EQ(body_of(pub_->Get("/api/me", bearer(token)))["account"]["rank_points"], 0);
    // The same body on the other port succeeds, which shows that the 404s above came from the
    // listener and not from a faulty request.
    EXPECT_EQ(raw_status(service_->internal_port(), raw_request("POST", "/internal/rank", rank_body)), 200);
    EXPECT_EQ(body_of(pub_->Get("/api/me", bearer(token)))["account"]["rank_points"], 999);
}

TEST_F(ServiceTest, InternalSessionRankAndMatch) {
    const json a = register_user("Ana", "12345678");
    const json b = register_user("Bia", "12345678");
    const std::int64_t ida = a["account"]["id"], idb = b["account"]["id"];

    auto r = internal_->Get(("/internal/session?token=" + a["token"].get<std::string>()).c_str());
    ASSERT_EQ(r->status, 200);
    // Unlike /api/me, which wraps it under an account key, the internal session check returns the
    // bare record.
    EXPECT_EQ(body_of(r), a["account"]);  // the account record itself
    // An empty token is a failed check and gives 401, while leaving the parameter out is a
    // malformed request and gives 400.
    EXPECT_EQ(internal_->Get("/internal/session?token=")->status, 401);
    EXPECT_EQ(internal_->Get("/internal/session")->status, 400);

    r = internal_->Post("/internal/rank", json{{"account_id", ida}, {"points", 130}}.dump(), "application/json");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(body_of(pub_->Get("/api/me", bearer(a["token"])))["account"]["rank_points"], 130);

    struct Bad {
        json body;
        int status;
    };
    // Only the first case is well formed, and it names an account that does not exist, hence 404.
    // Fractions and numeric strings must not be coerced. The last value is 2^64 - 1, which would
    // turn into -1 if forced into a signed 64-bit integer.
    const Bad bad_rank[] = {
        {{{"account_id", 999999}, {"points", 5}}, 404},
        {{{"account_id", ida}, {"points", -1}}, 400},
        {{{"account_id", ida}, {"points", 1.5}}, 400},
        {{{"account_id", ida}, {"points", "5"}}, 400},
        {{{"account_id", std::to_string(ida)}, {"points", 5}}, 400},
        {{{"points", 5}}, 400},
        {{{"account_id", ida}, {"points", 18446744073709551615ULL}}, 400},
    };
    for (const auto& c : bad_rank) {
        r = internal_->Post("/internal/rank", c.body.dump(), "application/json");
        EXPECT_EQ(r->status, c.status) << c.body.dump();
        EXPECT_TRUE(body_of(r)["error"].is_string());
    }
    // Still the 130 set earlier, so none of the refused bodies changed anything.
    EXPECT_EQ(body_of(pub_->Get("/api/me", bearer(a["token"])))["account"]["rank_points"], 130);

    // Accepted as it stands first, so that each 400 in the loop can be put down to the single
    // field changed there.
    const json match = {{"a1", ida},       {"a2", idb},        {"winner", 1},   {"p1_before", 100},
                        {"p1_after", 130}, {"p2_before", 100}, {"p2_after", 80}};
    EXPECT_EQ(internal_->Post("/internal/match", match.dump(), "application/json")->status, 200);
    for (const char* key : {"winner", "a2", "p2_after"}) {
        json m = match;
        // The winner gets a number outside the accepted values and the other keys get a wrong
        // type. The std::string makes this a comparison of text; two char pointers would be
        // compared by address.
        m[key] = key == std::string("winner") ? json(3) : json("x");
        EXPECT_EQ(internal_->Post("/internal/match", m.dump(), "application/json")->status, 400) << key;
    }
}

TEST_F(ServiceTest, UnknownEndpointsAnswer404WithError) {
    const std::string token = token_of("Lost");
    struct Case {
        std::string method, target;
    };
    // Paths must match exactly: a trailing slash, upper case or a doubled slash is not forgiven. A
    // known path with an unsupported method also answers 404.
    const Case cases[] = {
        {"GET", "/"},        {"GET", "/api/nothing"}, {"DELETE", "/api/profile"}, {"POST", "/api/me"},
        {"GET", "/api/me/"}, {"GET", "/API/ME"},      {"GET", "/api//me"},        {"PUT", "/api/account"},
    };
    for (const auto& c : cases) {
        std::string reply;
        EXPECT_EQ(raw_status(service_->public_port(), raw_request(c.method, c.target), &reply), 404)
            << c.method << " " << c.target;
        EXPECT_THAT(reply, HasSubstr("\"error\""));
    }
    // The internal listener serves only its own endpoints and the version.
    EXPECT_EQ(internal_->Get("/api/me", bearer(token))->status, 404);
    EXPECT_EQ(internal_->Post("/api/login", "{}", "application/json")->status, 404);
    EXPECT_EQ(internal_->Get("/api/version")->status, 200);
}

TEST_F(ServiceTest, FailedLoginsAreRateLimitedPerAddress) {
    register_user("Victim", "the real one");
    // Each attempt uses a different name, so the limit can only be reached if failures are counted
    // by address.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(login_from("127.0.0.2", "name" + std::to_string(i), "whatever1"), 401);
    // After ten failures even the right password is refused. The next line shows that the account
    // itself is not locked, since another address gets in.
    EXPECT_EQ(login_from("127.0.0.2", "Victim", "the real one"), 429);
    EXPECT_EQ(login_from("127.0.0.3", "Victim", "the real one"), 200);
    // Just over a minute later the address may try again.
    clock_.advance(61);
    EXPECT_EQ(login_from("127.0.0.2", "Victim", "the real one"), 200);
}

// A fixture of its own, because these fields go in through configure and the other tests should
// keep the default version settings.
class VersionRecord : public ServiceTest {
protected:
    void configure(Config& c) override {
        c.version.latest = "1.4.0";
        c.version.min = "1.2";
        c.version.ios_latest = "1.3.9";
        c.version.ios_min = "1.2";
        c.version.android_url = "https://play.example/zatra";
        c.version.ios_url = "https://apps.example/zatra";
        c.version.message = "Nova época! / New season!";
    }
};

// Comparing the full object on both listeners also catches a field that is left out or added on
// one side.
TEST_F(VersionRecord, SameRecordOnBothListeners) {
    const json expected = {{"latest", "1.4.0"},
                           {"min", "1.2"},
                           {"ios_latest", "1.3.9"},
                           {"ios_min", "1.2"},
                           {"android_url", "https://play.example/zatra"},
                           {"ios_url", "https://apps.example/zatra"},
                           {"message", "Nova época! / New season!"}};
    EXPECT_EQ(body_of(pub_->Get("/api/version")), expected);
    EXPECT_EQ(body_of(internal_->Get("/api/version")), expected);
}

TEST_F(ServiceTest, AccountsAndProfilesSurviveARestart) {
    const json reg = register_user("Durable", "12345678");
    const std::string token = reg["token"];
    pub_->Put("/api/profile", bearer(token), R"({"gems":7})", "application/json");
    // The service is stopped before the store is closed, so that no request is still using it.
    // start_service then has to find the account, session and profile in what was written to disk
    // or to the database server.
    service_.reset();
    store_.reset();
    start_service();
    EXPECT_EQ(me_status(token), 200);
    EXPECT_EQ(body_of(pub_->Get("/api/profile", bearer(token)))["profile"]["gems"], 7);
}

TEST_F(ServiceTest, OneLogLinePerRequestWithoutSecrets) {
    const std::string password = "very-secret-pass";
    const std::string token = register_user("Logged", password)["token"];
    login("Logged", password);
    pub_->Get("/api/ticket?secret=my-device-secret-123");
    internal_->Get(("/internal/session?token=" + token).c_str());
    // An unknown path must be logged without its query too, or a token sent to a mistyped address
    // would end up in the log.
    raw_status(service_->public_port(), raw_request("GET", "/api/nothing?token=" + token));
    // A line is written just after its answer is sent, so the last one may trail a moment.
    std::vector<std::string> lines;
    // Reads the log again every 10 ms for up to 500 rounds, about five seconds, and stops as soon
    // as five lines are there. The assignment inside the condition leaves the latest reading in
    // lines.
    for (int i = 0; i < 500 && (lines = log_lines()).size() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(lines.size(), 5u);
    for (const char* pattern :
         {".* public POST /api/register 201 [0-9.]+ ms", ".* public POST /api/login 200 [0-9.]+ ms",
          ".* public GET /api/ticket 200 [0-9.]+ ms", ".* internal GET /internal/session 200 [0-9.]+ ms",
          ".* public GET /api/nothing 404 [0-9.]+ ms"}) {
        // Each pattern must match one whole line, so a query string left after the path would fail
        // it. The order is not checked.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return ::testing::Matches(MatchesRegex(pattern))(l); }),
                  1)
            << pattern;
    }
    for (const auto& l : lines) {
        EXPECT_THAT(l, ::testing::Not(HasSubstr(password)));
        EXPECT_THAT(l, ::testing::Not(HasSubstr(token)));
        EXPECT_THAT(l, ::testing::Not(HasSubstr("my-device-secret")));
    }
}

TEST_F(ServiceTest, DatabaseHoldsOnlyHashesOfSecrets) {
    const std::string password = "plain-text-check";
    const std::string token = register_user("Hashed", password)["token"];
    pub_->Put("/api/profile", bearer(token), R"({"gold":3})", "application/json");
    service_.reset();
    store_.reset();
    // Read every byte of the database and its WAL (or every stored row): neither secret
    // appears in any form.
    std::string bytes;
    if (on_postgres()) {
        bytes = pg_.all_rows(schema_);
    } else {
        // The WAL file may be absent after an orderly close; a stream that failed to open simply
        // adds no bytes.
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream f(config_.db_path + suffix, std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(f), {});
        }
    }
    // Without this check, the searches for the secrets below would pass on an empty read.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(password), std::string::npos);
    EXPECT_EQ(bytes.find(token), std::string::npos);
    // The marker that begins an encoded Argon2id hash. Finding it proves that the bytes read do
    // include the stored password record, which gives the two negative searches their meaning.
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
}

}  // namespace
}  // namespace zatra::accounts::testing
