#pragma once
// A one-line text field: caret, selection (drag, shift with arrows, select all), copy, cut
// and paste through the platform clipboard, a placeholder, a length limit and a secret
// mode for passwords. Focus asks the platform for the on-screen keyboard.
#include "engine/gfx/label.hpp"

namespace zatra::gfx {

class TextField : public Widget {
public:
    TextField(FontRef font, float font_size = 36);

    void set_text(const std::string& t);
    std::string text() const { return utf8_encode(text_); }
    void set_placeholder(std::string p) { placeholder_ = std::move(p); }
    void set_secret(bool on) { secret_ = on; }
    bool secret() const { return secret_; }
    void set_max_length(int n) { max_len_ = n; }
    void set_editable(bool on) { editable_ = on; }
    void set_styles(StyleRef normal, StyleRef focused) {
        normal_ = std::move(normal);
        focused_ = std::move(focused);
    }
    Color text_color{1, 1, 1, 1};
    Color placeholder_color{1, 1, 1, 0.45f};
    Color selection_color{0.35f, 0.55f, 0.95f, 0.55f};
    Color caret_color{1, 1, 1, 1};

    int caret() const { return caret_; }
    void set_caret(int c);
    // Selected range [from, to) in characters; equal when nothing is selected.
    std::pair<int, int> selection() const;
    void select_all();
    std::string selected_text() const;
    // Types `s` at the caret (replacing the selection), respecting the length limit.
    void insert(const std::string& s);

    bool focusable() const override { return editable_; }
    void on_focus_changed(bool focused) override;
    bool on_input(InputEvent& e) override;
    void draw(Renderer& r) override;

    Signal<const std::string&> text_changed;
    Signal<const std::string&> submitted;

protected:
    Vec2 content_min_size(float) const override;

private:
    std::u32string shown() const;
    float x_of(int index) const;
    int index_at(float x) const;
    void erase_selection();
    void changed();
    FontRef font_;
    float size_;
    std::u32string text_;
    std::string placeholder_;
    bool secret_ = false, editable_ = true, dragging_ = false;
    int max_len_ = 0;
    int caret_ = 0, anchor_ = 0;
    float scroll_x_ = 0;
    double blink_start_ = 0;
    StyleRef normal_, focused_;
};

}  // namespace zatra::gfx
