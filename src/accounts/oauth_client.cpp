/*
 * Builds the browser address that starts a provider sign-in and later turns the returned code into
 * an identity. fetch_identity() posts the code to the token endpoint, then takes the claims either
 * from the id_token in that answer or from a second request to the user-info endpoint. Both ways
 * end in fill_from_claims(), so the same fallbacks apply. Failures are reported through the error
 * field with ok left false.
 */
#include "accounts/oauth_client.hpp"

#include <httplib.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

namespace zatra::accounts {

namespace {

using nlohmann::json;

struct SplitUrl {
    std::string origin;  // scheme://host[:port]
    std::string path;    // /path?query
};

SplitUrl split_url(const std::string& url) {
    const auto scheme_end = url.find("://");
    const auto path_start = url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
    if (path_start == std::string::npos) return {url, "/"};
    return {url.substr(0, path_start), url.substr(path_start)};
}

// Ids may come as strings or as numbers, so whole numbers are turned into text. A missing key, a
// null or a value of another type gives an empty string.
std::string text_of(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    return {};
}

std::unique_ptr<httplib::Client> client_for(const std::string& origin) {
    auto c = std::make_unique<httplib::Client>(origin);
    c->set_connection_timeout(10);
    c->set_read_timeout(10);
    c->set_write_timeout(10);
    return c;
}

// The middle part of a JWT, decoded; discarded json when it is not one.
json jwt_claims(const std::string& jwt) {
    const auto a = jwt.find('.');
    // With no first dot, a is npos and is passed on as b, so one test covers both missing dots.
    const auto b = a == std::string::npos ? a : jwt.find('.', a + 1);
    if (b == std::string::npos) return json(json::value_t::discarded);
    const std::string part = jwt.substr(a + 1, b - a - 1);
    // Base64 turns four characters into three bytes, so the encoded length is room enough; len
    // then gives the real size.
    std::string bin(part.size(), '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), part.data(), part.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return json(json::value_t::discarded);
    }
    bin.resize(len);
    // With exceptions off, text that is not JSON gives a discarded value, which fails the caller's
    // is_object() test.
    return json::parse(bin, nullptr, false);
}

// The subject comes from "sub", or else "id". The display name tries "name", "given_name" and then
// the part of the email before the @; it stays empty when none is given.
void fill_from_claims(ProviderIdentity& id, const json& claims) {
    id.subject = text_of(claims, "sub");
    if (id.subject.empty()) id.subject = text_of(claims, "id");
    id.display_name = text_of(claims, "name");
    if (id.display_name.empty()) id.display_name = text_of(claims, "given_name");
    if (id.display_name.empty()) {
        const std::string email = text_of(claims, "email");
        id.display_name = email.substr(0, email.find('@'));
    }
}

}  // namespace

std::string authorize_redirect(const ProviderConfig& p, const std::string& redirect_uri, const std::string& state,
                               const std::string& code_challenge) {
    httplib::Params q = {
        {"response_type", "code"}, {"client_id", p.client_id},         {"redirect_uri", redirect_uri},
        {"state", state},          {"code_challenge", code_challenge}, {"code_challenge_method", "S256"},
    };
    if (!p.scope.empty()) q.emplace("scope", p.scope);
    // Apple sends the person's name only by a form post to the callback.
    if (p.name == "apple") q.emplace("response_mode", "form_post");
    // An authorize address that already has a query is continued with & instead of starting a
    // second one.
    const char sep = p.authorize_url.find('?') == std::string::npos ? '?' : '&';
    return p.authorize_url + sep + httplib::detail::params_to_query_str(q);
}

ProviderIdentity fetch_identity(const ProviderConfig& p, const std::string& code, const std::string& verifier,
                                const std::string& redirect_uri) {
    ProviderIdentity id;
    const SplitUrl token_url = split_url(p.token_url);
    auto tc = client_for(token_url.origin);
    httplib::Params form = {
        {"grant_type", "authorization_code"}, {"code", code},
        {"redirect_uri", redirect_uri},       {"client_id", p.client_id},
        {"code_verifier", verifier},
    };
    if (!p.client_secret.empty()) form.emplace("client_secret", p.client_secret);
    // The answer is parsed as JSON below, so that format is asked for.
    const httplib::Headers accept = {{"Accept", "application/json"}};
    auto res = tc->Post(token_url.path, accept, form);
    if (!res) {
        id.error = "token endpoint unreachable";
        return id;
    }
    const json tok = json::parse(res->body, nullptr, false);
    if (res->status != 200 || !tok.is_object()) {
        id.error = "token endpoint refused (" + std::to_string(res->status) + ")";
        return id;
    }
    const std::string access = text_of(tok, "access_token");

    // No user-info address is configured, so the id_token is the one source of claims and access
    // may be empty.
    if (p.userinfo_url.empty()) {
        const json claims = jwt_claims(text_of(tok, "id_token"));
        if (!claims.is_object()) {
            id.error = "no id_token in the token answer";
            return id;
        }
        fill_from_claims(id, claims);
    } else {
        if (access.empty()) {
            id.error = "no access_token in the token answer";
            return id;
        }
        const SplitUrl info_url = split_url(p.userinfo_url);
        auto ic = client_for(info_url.origin);
        const httplib::Headers h = {{"Authorization", "Bearer " + access}, {"Accept", "application/json"}};
        auto info = ic->Get(info_url.path.c_str(), h);
        if (!info) {
            id.error = "user-info endpoint unreachable";
            return id;
        }
        const json claims = json::parse(info->body, nullptr, false);
        if (info->status != 200 || !claims.is_object()) {
            id.error = "user-info endpoint refused (" + std::to_string(info->status) + ")";
            return id;
        }
        fill_from_claims(id, claims);
    }
    // An empty subject would make different people share one identity, so it is refused, as is one
    // over 255 bytes.
    if (id.subject.empty() || id.subject.size() > 255) {
        id.error = "the provider gave no usable subject";
        return id;
    }
    // Set last, so each early return above leaves ok false.
    id.ok = true;
    return id;
}

}  // namespace zatra::accounts
