#pragma once
// The frame of every menu screen: shown embedded as a page of the main menu (a veil over
// the shell's backdrop, the title alone) or full-screen over the menu (its own backdrop, a
// BACK button beside the title, every touch caught). A concrete panel gives its title and
// fills `content`; whoever adds the panel to a parent calls show().
#include "engine/gfx/containers.hpp"
#include "engine/signal.hpp"

#include <string>

namespace zatra {

class GameServices;

class MenuPanel : public gfx::Widget {
public:
    explicit MenuPanel(GameServices& services);
    ~MenuPanel() override;

    // Set by the creator before the panel is shown.
    bool embedded = false;
    // The stack the concrete panel builds its body into (valid once shown).
    gfx::VBox* content = nullptr;

    virtual std::string get_title() const { return {}; }
    virtual void build_content() {}
    // Whether a swipe starting at this canvas point belongs to the panel (a strip that
    // scrolls sideways) rather than to the menu's page turning.
    virtual bool blocks_swipe_at(gfx::Vec2 /*canvas_point*/) const { return false; }

    // Fills the parent, builds the frame, then the content (once).
    void show();
    bool shown() const { return shown_; }
    // Emits `closed`, then frees the panel.
    void close();

    Signal<> closed;

protected:
    GameServices& services_;

private:
    bool shown_ = false;
};

// A page or panel whose screen comes later: its title and a short line saying so.
class SoonPanel : public MenuPanel {
public:
    SoonPanel(GameServices& services, std::string title_pt, std::string title_en);
    std::string get_title() const override;
    void build_content() override;

private:
    std::string title_pt_, title_en_;
};

}  // namespace zatra
