/*
 * Maps screen names to factories and turns a name with its options into an opener, which the
 * caller runs later. The map keeps the names sorted for the help and error texts.
 */
#include "engine/gfx/screen_registry.hpp"

namespace zatra::gfx {

// Adding a name a second time replaces its entry.
void ScreenRegistry::add(std::string name, std::string usage, Factory factory) {
    entries_[std::move(name)] = Entry{std::move(usage), std::move(factory)};
}

std::vector<std::string> ScreenRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

std::string ScreenRegistry::usage() const {
    std::string out;
    for (const auto& [name, entry] : entries_) {
        out += "  " + name;
        if (!entry.usage.empty()) out += "  " + entry.usage;
        out += '\n';
    }
    return out;
}

ScreenRegistry::Opener ScreenRegistry::prepare(const std::string& name, const Options& options,
                                               std::string& error) const {
    const auto it = entries_.find(name);
    if (it == entries_.end()) {
        error = "unknown screen '" + name + "'; the screens are:";
        for (const auto& known : names()) error += " " + known;
        return {};
    }
    // Cleared first so that text left over from the caller is not taken for the factory's own
    // reason; a refusal without a reason gets a general one.
    error.clear();
    Opener opener = it->second.factory(options, error);
    if (!opener && error.empty()) error = "the screen '" + name + "' cannot open";
    return opener;
}

}  // namespace zatra::gfx
