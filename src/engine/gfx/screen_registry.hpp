#pragma once
// Screens by name, for `--screen NAME [options]`, scripts and random-input runs. A factory
// reads the options meant for its screen before any window opens and answers with what
// opens the screen later, or with an error for the command line.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zatra::gfx {

class ScreenNavigator;

class ScreenRegistry {
public:
    using Options = std::vector<std::string>;
    // Puts the screen (and whatever it stands on: a panel opens over its menu) on the navigator.
    using Opener = std::function<void(ScreenNavigator&)>;
    // Reads `options`; an empty opener with `error` set refuses them.
    using Factory = std::function<Opener(const Options& options, std::string& error)>;

    // `usage` is the options' one-line help ("--page shop|cards"), empty when there are none.
    void add(std::string name, std::string usage, Factory factory);
    bool has(const std::string& name) const { return entries_.count(name) != 0; }
    // Sorted.
    std::vector<std::string> names() const;
    // "  NAME  usage" lines, one per screen.
    std::string usage() const;
    // The opener for `name` with `options`, or empty with `error`: an unknown name lists the known ones.
    Opener prepare(const std::string& name, const Options& options, std::string& error) const;

private:
    struct Entry {
        std::string usage;
        Factory factory;
    };
    std::map<std::string, Entry> entries_;
};

// A factory for screens that take no options: anything given is refused.
template <class Make>
ScreenRegistry::Factory no_options(Make make) {
    return [make](const ScreenRegistry::Options& options, std::string& error) -> ScreenRegistry::Opener {
        if (!options.empty()) {
            error = "unknown option '" + options.front() + "' for this screen";
            return {};
        }
        return make;
    };
}

}  // namespace zatra::gfx
