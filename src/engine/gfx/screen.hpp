#pragma once
// One layer of what the navigator shows: a whole screen, a full-screen panel over it, or a
// modal. A screen fills page() in build(); a language change (or anything else that
// changes every text) asks for request_rebuild(), which builds a fresh page on the next
// frame so that the handler asking for it is never freed under its own feet.
#include "engine/gfx/widget.hpp"
#include "engine/scheduler.hpp"

#include <string>

namespace zatra::gfx {

class ScreenNavigator;

// How a layer sits over the ones below it: a screen and a panel cover everything under
// them (which is then neither drawn nor tapped); a modal lets what is under it show.
enum class Layer { SCREEN, PANEL, MODAL };

// What the back key (Escape, the phone's back button) does to the top layer.
// What a step of a script that the screen itself runs (see InputScript) came to.
enum class ScriptStep {
    DONE,    // finished; the script goes on at the next frame
    WAIT,    // not yet: the script holds on this line and asks again next frame
    FAILED,  // the run fails with the error given
};

enum class BackAction {
    CLOSE,    // the navigator closes the layer
    HANDLED,  // the layer did something of its own (closed a menu of its own, went back a step)
    IGNORED,  // nothing happens: the layer must stay up
};

class Screen : public Widget {
public:
    explicit Screen(std::string screen_name, Layer layer = Layer::SCREEN);
    ~Screen() override;

    const std::string& screen_name() const { return screen_name_; }
    Layer layer() const { return layer_; }
    // The navigator holding this layer (null before it is shown and after it leaves).
    ScreenNavigator* navigator() const { return navigator_; }

    // Fills page(). Runs when the navigator shows the layer and again after each rebuild.
    virtual void build() = 0;
    // The navigator is taking the layer away; it is freed at the end of the frame.
    virtual void leave() {}
    // The back key reached this layer at the top of the stack. By default panels and
    // modals close and a screen ignores it.
    virtual BackAction on_back();
    // Asked by random-input runs after every event: empty when all is well, otherwise
    // what is wrong (a check that failed).
    virtual std::string self_check() const { return {}; }
    // A script step of the screen's own (a board tile, a hand card) with its numbers. It
    // acts through the same input path as a finger. By default no screen has any.
    virtual ScriptStep script_step(const std::string& op, const std::vector<float>& nums, std::string& error);

    // Builds again on the next frame; the old page goes at the end of this one.
    void request_rebuild();
    // Builds again whenever `changed` fires (the language's signal, for every screen); the
    // connection ends with the screen.
    void rebuild_on(Signal<>& changed);
    bool rebuild_pending() const { return rebuild_pending_; }
    // What build() fills: a fresh full-size widget per build. Widgets added to the screen
    // itself (a backdrop that keeps animating) outlive rebuilds.
    Widget& page();
    int builds() const { return builds_; }

private:
    friend class ScreenNavigator;
    void build_now();

    std::string screen_name_;
    Layer layer_;
    ScreenNavigator* navigator_ = nullptr;
    Widget* page_ = nullptr;
    int builds_ = 0;
    bool rebuild_pending_ = false;
    ScopedTimer rebuild_;
    Connections rebuild_triggers_;
};

}  // namespace zatra::gfx
