#pragma once
// Chooses the Portuguese or English form of every player-facing text.
#include "engine/signal.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace zatra {

class Loc {
public:
    const std::string& lang() const { return lang_; }
    bool is_en() const { return lang_ == "en"; }

    // `en` when the language is English, otherwise `pt`.
    std::string t(std::string_view pt, std::string_view en) const { return std::string(is_en() ? en : pt); }
    // printf-style variant for texts with numbers: tf("%d moedas", "%d coins", n).
    template <class... A>
    std::string tf(const char* pt, const char* en, A... args) const;

    // Sets and persists the language and announces it; the current language does nothing.
    void set_language(const std::string& new_lang);
    void toggle() { set_language(is_en() ? "pt" : "en"); }

    // The profile writes its stored language here on load, without an announcement.
    void load_language(const std::string& stored) { lang_ = stored == "en" ? "en" : "pt"; }
    // Called with the new language before language_changed; the profile saves it.
    void set_persist(std::function<void(const std::string&)> fn) { persist_ = std::move(fn); }

    Signal<> language_changed;

private:
    std::string lang_ = "pt";
    std::function<void(const std::string&)> persist_;
};

std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

template <class... A>
std::string Loc::tf(const char* pt, const char* en, A... args) const {
    return format_text(is_en() ? en : pt, args...);
}

}  // namespace zatra
