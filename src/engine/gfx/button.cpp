/*
 * Runs a push button from its input events to its drawn look. Events change the held, inside and
 * hovered flags, and state() derives one of four states from them, which draw() turns into a style
 * and a text colour. Changes to the text, font or size mark the cached text layout as stale and
 * ask for a layout pass; the cache is rebuilt on its next use.
 */
#include "engine/gfx/button.hpp"

namespace zatra::gfx {

Button::Button(FontRef font, std::string text, float font_size)
    : font_(std::move(font)), text_(std::move(text)), size_(font_size) {}

void Button::set_text(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    dirty_ = true;
    queue_layout();
}
void Button::set_font(FontRef f) {
    font_ = std::move(f);
    dirty_ = true;
    queue_layout();
}
void Button::set_font_size(float s) {
    size_ = s;
    dirty_ = true;
    queue_layout();
}
void Button::set_style(State s, StyleRef style) {
    styles_[static_cast<int>(s)] = std::move(style);
    queue_layout();
}

void Button::set_disabled(bool d) {
    disabled_ = d;
    // Disabling ends a press in progress: listeners get their button_up here, and the later
    // release finds held_ false, so it cannot complete a click.
    if (d && held_) {
        held_ = false;
        button_up.emit();
    }
}

Button::State Button::state() const {
    if (disabled_) return State::DISABLED;
    if ((held_ && inside_) || (toggle_mode_ && toggled_)) return State::PRESSED;
    if (hovered_) return State::HOVER;
    return State::NORMAL;
}

const TextLayout& Button::layout() const {
    if (dirty_) {
        layout_ = layout_text({TextRun{utf8_decode(text_), pick_font(font_).get(), size_, Color(), HAlign::LEFT}}, -1);
        dirty_ = false;
    }
    return layout_;
}

Vec2 Button::content_min_size(float) const {
    // Margins come from the normal style whatever the state, so hovering or pressing does not
    // change the size. A text of 100.3 by 30 without margins needs 125 by 38.
    const Margins m = styles_[0] ? styles_[0]->content : Margins{};
    Vec2 t = pick_font(font_) && !text_.empty() ? layout().size : Vec2(0);
    return glm::ceil(t + m.total() + Vec2(24, 8));
}

bool Button::on_input(InputEvent& e) {
    switch (e.type) {
        case EventType::PRESS:
            if (disabled_ || held_) return true;
            held_ = true;
            inside_ = true;
            touch_ = e.touch;
            button_down.emit();
            return true;
        case EventType::MOTION:
            if (held_ && e.touch == touch_) inside_ = has_point(e.local);
            return true;
        case EventType::RELEASE: {
            if (!held_ || e.touch != touch_) return true;
            held_ = false;
            const bool click = has_point(e.local) && !disabled_;
            // A button_up handler may destroy this button, so the click is settled before the
            // signal and the reference is checked before any member is used again.
            const WidgetRef me = ref();
            button_up.emit();
            if (!me) return true;
            if (click) {
                // Flipped before the signal, so handlers read the new value.
                if (toggle_mode_) toggled_ = !toggled_;
                pressed.emit();
            }
            return true;
        }
        case EventType::CANCEL:
            if (held_) {
                held_ = false;
                button_up.emit();
            }
            return true;
        case EventType::HOVER_ENTER: hovered_ = true; return true;
        case EventType::HOVER_EXIT: hovered_ = false; return true;
        default: return false;
    }
}

void Button::draw(Renderer& r) {
    const State s = state();
    const StyleRef& st = styles_[static_cast<int>(s)] ? styles_[static_cast<int>(s)] : styles_[0];
    if (st) r.draw_box(local_rect(), *st);
    if (!pick_font(font_) || text_.empty()) return;
    const TextLayout& l = layout();
    const Vec2 origin = glm::round((size() - l.size) * 0.5f);
    r.draw_text(l, origin, text_colors_[static_cast<int>(s)], outline_, outline_color_);
}

}  // namespace zatra::gfx
