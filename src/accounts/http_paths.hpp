#pragma once
// Request-target checks that keep the internal endpoints out of the public listener.
#include <string>
#include <string_view>

namespace zatra::accounts {

// The path part of a raw request target (before '?' or '#').
std::string_view target_path(std::string_view target);

// True when the raw path is spelt exactly as our routes are: "/" and segments of
// a-z, 0-9, '_' and '-', single slashes, no trailing slash, no percent-escapes.
// Every route is in this form, so anything else is answered 404 before routing.
bool plain_path(std::string_view path);

// True when the path, decoded and normalised however it is spelt (escapes, double
// escapes, case, backslashes, dot segments, repeated or trailing slashes, ";" params),
// lands under /internal.
bool names_internal(std::string_view path);

// The path made safe for a log line: control and non-ASCII bytes escaped, length capped.
std::string loggable_path(std::string_view path);

}  // namespace zatra::accounts
