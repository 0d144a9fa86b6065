#pragma once
// The service's side of an OAuth 2.0 authorization-code sign-in with PKCE.
#include <string>

#include "accounts/config.hpp"

namespace zatra::accounts {

struct ProviderIdentity {
    bool ok = false;
    std::string error;         // short reason when not ok (never a secret)
    std::string subject;       // the provider's stable id of the person
    std::string display_name;  // may be empty
};

// The address the player's browser is sent to.
std::string authorize_redirect(const ProviderConfig& p, const std::string& redirect_uri, const std::string& state,
                               const std::string& code_challenge);

// Exchanges the code at the token endpoint, then reads who signed in: from the
// user-info endpoint when one is configured, otherwise from the id_token of the
// token answer (trusted because it came straight from the provider over this call).
ProviderIdentity fetch_identity(const ProviderConfig& p, const std::string& code, const std::string& verifier,
                                const std::string& redirect_uri);

}  // namespace zatra::accounts
