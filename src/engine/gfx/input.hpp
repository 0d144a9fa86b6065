#pragma once
// Pointer and key events as the widget tree sees them. Touch and mouse are one kind of
// pointer: the desktop mouse is touch 0; several touches are told apart by index.
#include "engine/gfx/geometry.hpp"

#include <cstdint>
#include <string>

namespace zatra::gfx {

enum class EventType {
    PRESS,       // a touch goes down (or the left mouse button)
    RELEASE,     // it goes up
    MOTION,      // it moves (also the mouse with no button down: `pressed` false)
    CANCEL,      // the touch was taken over (by a scroll area) or the widget left the tree
    LONG_PRESS,  // held still for the long-press time
    WHEEL,       // mouse wheel; `wheel` holds the steps (y > 0 away from the user)
    MAGNIFY,     // pinch: `factor` > 1 spreads, < 1 pinches
    HOVER_ENTER,
    HOVER_EXIT,
    KEY,   // a key went down; `key` is an SDL keycode, `mods` SDL key modifiers
    TEXT,  // typed text (UTF-8)
};

struct InputEvent {
    EventType type = EventType::MOTION;
    int touch = 0;
    bool pressed = false;  // for MOTION: the touch is down
    Vec2 pos{0, 0};        // canvas (design) coordinates
    Vec2 local{0, 0};      // in the receiving widget's own coordinates
    Vec2 delta{0, 0};      // MOTION: change since the last motion, in canvas units
    Vec2 wheel{0, 0};
    float factor = 1.f;
    int key = 0;
    std::uint16_t mods = 0;
    std::string text;
};

// What the platform offers to text fields: the on-screen keyboard and the clipboard.
class TextInputHost {
public:
    virtual ~TextInputHost() = default;
    virtual void start_text_input(const Rect& canvas_rect) = 0;
    virtual void stop_text_input() = 0;
    virtual std::string clipboard() = 0;
    virtual void set_clipboard(const std::string& text) = 0;
};

// For tests and headless use: remembers the keyboard request and keeps its own clipboard.
class MemoryTextInput final : public TextInputHost {
public:
    void start_text_input(const Rect&) override { active = true; }
    void stop_text_input() override { active = false; }
    std::string clipboard() override { return clip; }
    void set_clipboard(const std::string& text) override { clip = text; }
    bool active = false;
    std::string clip;
};

}  // namespace zatra::gfx
