#pragma once
// What the window shows: one screen at the bottom and the full-screen panels and modals
// opened over it, as a stack inside the widget tree. The back key goes to the top layer,
// which decides what happens (Screen::on_back). Layers leave through queue_free, so a
// layer may replace or close itself from the handler of one of its own buttons.
#include "engine/gfx/screen.hpp"
#include "engine/gfx/screen_registry.hpp"
#include "engine/signal.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zatra::gfx {

class UiRoot;

class ScreenNavigator : public sigc::trackable {
public:
    // Hosts its layers in `ui`'s tree (which must outlive it) and hears the back key there. `registry` (which must
    // outlive the navigator) is what open() knows; it may be null.
    explicit ScreenNavigator(UiRoot& ui, const ScreenRegistry* registry = nullptr);
    ~ScreenNavigator();
    ScreenNavigator(const ScreenNavigator&) = delete;
    ScreenNavigator& operator=(const ScreenNavigator&) = delete;

    // Replaces every layer with `screen` and builds it.
    Screen* show(std::unique_ptr<Screen> screen);
    // Puts a panel or modal over the top layer and builds it.
    Screen* push(std::unique_ptr<Screen> layer);
    template <class T, class... A>
    T* push_new(A&&... args) {
        return static_cast<T*>(push(std::make_unique<T>(std::forward<A>(args)...)));
    }
    // Closes `layer` and everything over it. The bottom screen only goes through show().
    void close(Screen* layer);
    void close_top();
    // Opens a screen of the registry by name; false with `error` when it cannot.
    bool open(const std::string& name, const ScreenRegistry::Options& options, std::string& error);

    // The back key: the top layer decides. True when something reacted.
    bool back();
    // Every layer builds again on the next frame (the language changed).
    void rebuild_all();

    Screen* screen() const;  // the bottom layer
    Screen* top() const;
    int depth() const;
    Screen* layer_at(int index) const;  // 0 is the bottom
    const ScreenRegistry* registry() const { return registry_; }

    // After every change of the stack.
    Signal<> changed;
    // The back key reached a layer that ignored it.
    Signal<> back_ignored;

private:
    void prune();
    void restack();
    void remove_from(std::size_t index);

    UiRoot& ui_;
    const ScreenRegistry* registry_;
    WidgetRef host_;
    std::vector<WidgetRef> layers_;
    ScopedConnection keys_;
};

}  // namespace zatra::gfx
