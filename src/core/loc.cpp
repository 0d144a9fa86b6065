/*
 * Switches the language, saving it before announcing it, and builds printf-style text.
 */
#include "core/loc.hpp"

#include <cstdarg>
#include <cstdio>

namespace zatra {

void Loc::set_language(const std::string& new_lang) {
    if (new_lang == lang_) return;
    lang_ = new_lang;
    if (persist_) persist_(lang_);
    language_changed.emit();
}

std::string format_text(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up ap, so the writing pass needs its own copy.
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // The extra byte holds vsnprintf's terminator.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(ap2);
    return out;
}

}  // namespace zatra
