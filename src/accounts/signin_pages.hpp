#pragma once
// The pages a player's browser shows during provider sign-in, in Portuguese or English
// by the browser's Accept-Language. Plain HTML and inline CSS: nothing to load, no
// script, and nothing secret in them.
#include <string>
#include <string_view>

namespace zatra::accounts {

enum class SignInPage {
    OPENING,       // the start's redirect, for a browser that does not follow it
    DONE,          // signed in
    REFUSED,       // the provider (or the player there) said no
    FAILED,        // the provider did not answer as expected
    EXPIRED,       // the ticket ran out of time
    USED,          // the ticket is finished already (a reused or replayed link)
    UNKNOWN,       // no such sign-in
    NO_PROVIDER,   // start: provider not offered
    ALREADY_OPEN,  // start: this link was opened before
    TOO_MANY,      // start: too many starts from this address
    BAD_REQUEST,   // start or callback: something missing or malformed
};

// "en" when the browser prefers English over Portuguese; "pt" otherwise.
std::string page_language(std::string_view accept_language);

// provider_name and link are used by OPENING only (the provider's display name and the
// address the browser is sent to).
std::string sign_in_page(SignInPage page, const std::string& lang, std::string_view provider_name = {},
                         std::string_view link = {});

// The display name of a provider ("google" -> "Google").
std::string provider_display_name(std::string_view provider);

}  // namespace zatra::accounts
