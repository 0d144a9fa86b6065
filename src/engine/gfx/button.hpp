#pragma once
// A push button: a style box and a text colour per state (normal, hover, pressed,
// disabled), an outlined centred text, and the signals of a press. A press completes when
// the touch that went down on the button comes up on it.
#include "engine/gfx/label.hpp"

namespace zatra::gfx {

class Button : public Widget {
public:
    enum class State { NORMAL, HOVER, PRESSED, DISABLED };

    explicit Button(FontRef font = nullptr, std::string text = {}, float font_size = 40);

    void set_text(std::string t);
    const std::string& text() const { return text_; }
    void set_font(FontRef f);
    void set_font_size(float s);
    float font_size() const { return size_; }
    void set_style(State s, StyleRef style);
    const StyleRef& style(State s) const { return styles_[static_cast<int>(s)]; }
    void set_text_color(State s, Color c) { text_colors_[static_cast<int>(s)] = c; }
    Color text_color(State s) const { return text_colors_[static_cast<int>(s)]; }
    void set_outline(float width, Color c) {
        outline_ = width;
        outline_color_ = c;
    }
    float outline_width() const { return outline_; }

    void set_disabled(bool d);
    bool disabled() const { return disabled_; }
    // A toggle button flips `toggled` on every completed press.
    void set_toggle_mode(bool on) { toggle_mode_ = on; }
    bool toggled() const { return toggled_; }
    void set_toggled(bool on) { toggled_ = on; }
    bool held() const { return held_; }
    bool hovered() const { return hovered_; }
    State state() const;

    bool on_input(InputEvent& e) override;
    void draw(Renderer& r) override;

    Signal<> pressed;      // a completed press
    Signal<> button_down;  // the touch went down
    Signal<> button_up;    // it came up or was taken away

protected:
    Vec2 content_min_size(float width) const override;

private:
    const TextLayout& layout() const;
    FontRef font_;
    std::string text_;
    float size_;
    StyleRef styles_[4];
    Color text_colors_[4] = {Color(), Color(), Color(), Color(0.6f, 0.6f, 0.6f)};
    float outline_ = 0;
    Color outline_color_{0, 0, 0, 0.5f};
    bool disabled_ = false, toggle_mode_ = false, toggled_ = false;
    bool held_ = false, inside_ = false, hovered_ = false;
    int touch_ = -1;
    mutable bool dirty_ = true;
    mutable TextLayout layout_;
};

}  // namespace zatra::gfx
