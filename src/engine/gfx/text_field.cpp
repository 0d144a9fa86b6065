/*
 * Edits and draws one line of text. The text is held as code points, and caret_ and anchor_ are
 * positions between them, with the selection lying in between; equal values mean no selection.
 * Input events move these two or go through insert() and erase_selection(), after which changed()
 * tells the listeners. Drawing and hit testing share x_of(), the padding and scroll_x_, so a touch
 * lands on the character seen there. draw() is also where scroll_x_ follows the caret.
 */
#include "engine/gfx/text_field.hpp"

#include "engine/gfx/ui_root.hpp"

#include <SDL_keycode.h>

#include <cmath>

namespace zatra::gfx {

namespace {
constexpr float PAD = 22;
constexpr char32_t SECRET_CHAR = U'*';
}  // namespace

TextField::TextField(FontRef font, float font_size) : font_(std::move(font)), size_(font_size) {}

Vec2 TextField::content_min_size(float) const {
    const float h = pick_font(font_) ? pick_font(font_)->line_height(size_) : size_;
    // Leaves 14 above and below the line and rounds up: a line height of 30.5 gives 58.5, so 59.
    // Without a font the font size stands in for the line height.
    return {120, std::ceil(h + 2 * 14)};
}

// Does not emit text_changed, so a listener can call it without setting itself off again. The
// limit counts code points, and 0 means no limit.
void TextField::set_text(const std::string& t) {
    text_ = utf8_decode(t);
    if (max_len_ > 0 && static_cast<int>(text_.size()) > max_len_) text_.resize(static_cast<std::size_t>(max_len_));
    caret_ = anchor_ = static_cast<int>(text_.size());
}

void TextField::set_caret(int c) { caret_ = anchor_ = std::clamp(c, 0, static_cast<int>(text_.size())); }

// The anchor stays where the selection began and the caret moves, so either may come first: caret
// 2 with anchor 5 gives {2, 5}.
std::pair<int, int> TextField::selection() const { return {std::min(caret_, anchor_), std::max(caret_, anchor_)}; }

void TextField::select_all() {
    anchor_ = 0;
    caret_ = static_cast<int>(text_.size());
}

std::string TextField::selected_text() const {
    auto [a, b] = selection();
    return utf8_encode(std::u32string_view(text_).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
}

// One mark per code point keeps positions in the shown string equal to positions in text_.
std::u32string TextField::shown() const { return secret_ ? std::u32string(text_.size(), SECRET_CHAR) : text_; }

float TextField::x_of(int index) const {
    if (!pick_font(font_)) return 0;
    // Measures the whole prefix as it is shown, so a secret field places its caret by the marks
    // and not by the hidden letters.
    const std::u32string s = shown().substr(0, static_cast<std::size_t>(index));
    return pick_font(font_)->measure(utf8_encode(s), size_);
}

int TextField::index_at(float x) const {
    const int n = static_cast<int>(text_.size());
    for (int i = 0; i < n; ++i) {
        // The nearer edge wins. With edges at 0, 10 and 30 the middles are 5 and 20: x = 4 gives
        // 0, x = 12 gives 1 and x = 25 gives 2.
        const float mid = (x_of(i) + x_of(i + 1)) * 0.5f;
        if (x < mid) return i;
    }
    return n;
}

void TextField::changed() {
    const std::string t = text();
    text_changed.emit(t);
}

// Leaves the caret where the removed text began and emits nothing; callers emit once their whole
// edit is done.
void TextField::erase_selection() {
    auto [a, b] = selection();
    if (a == b) return;
    text_.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    caret_ = anchor_ = a;
}

void TextField::insert(const std::string& s) {
    if (!editable_) return;
    std::u32string add;
    for (char32_t c : utf8_decode(s))
        if (c >= 0x20 && c != 0x7F) add.push_back(c);  // one line: no control characters
    // Goes before the room is counted, because replaced text frees its space: with a limit of 5, a
    // full field and 2 selected, 2 characters fit.
    erase_selection();
    if (max_len_ > 0) {
        const int room = max_len_ - static_cast<int>(text_.size());
        if (room <= 0)
            add.clear();
        else if (static_cast<int>(add.size()) > room)
            add.resize(static_cast<std::size_t>(room));
    }
    if (add.empty()) return;
    text_.insert(static_cast<std::size_t>(caret_), add);
    caret_ = anchor_ = caret_ + static_cast<int>(add.size());
    changed();
}

void TextField::on_focus_changed(bool focused) {
    // Restarting the blink makes the caret visible at once instead of somewhere in its cycle.
    if (UiRoot* r = ui_root()) blink_start_ = r->scheduler().now();
    if (!focused) anchor_ = caret_;
}

bool TextField::on_input(InputEvent& e) {
    UiRoot* root = ui_root();
    // From widget to text coordinates: a touch at 122 with 40 scrolled away is 122 - 22 + 40 = 140
    // along the text.
    const float local_x = e.local.x - PAD + scroll_x_;
    switch (e.type) {
        case EventType::PRESS:
            if (!editable_) return true;
            grab_focus();
            // Puts the anchor here too; later motion moves only the caret, which is what selects
            // while dragging.
            set_caret(index_at(local_x));
            dragging_ = true;
            if (root) blink_start_ = root->scheduler().now();
            return true;
        case EventType::MOTION:
            if (dragging_) caret_ = index_at(local_x);
            return true;
        case EventType::RELEASE:
        case EventType::CANCEL: dragging_ = false; return true;
        case EventType::TEXT: insert(e.text); return true;
        case EventType::KEY: {
            if (!editable_) return false;
            const bool shift = e.mods & KMOD_SHIFT;
            const bool ctrl = e.mods & (KMOD_CTRL | KMOD_GUI);
            const int n = static_cast<int>(text_.size());
            // Without shift the anchor follows and the selection collapses; with shift it stays
            // and the selection grows or shrinks.
            auto move = [&](int to) {
                caret_ = std::clamp(to, 0, n);
                if (!shift) anchor_ = caret_;
            };
            if (root) blink_start_ = root->scheduler().now();
            switch (e.key) {
                case SDLK_LEFT: {
                    auto [a, b] = selection();
                    // Without shift, an arrow key first collapses a selection to its edge on that
                    // side instead of stepping from the caret.
                    if (!shift && a != b)
                        move(a);
                    else
                        move(caret_ - 1);
                    return true;
                }
                case SDLK_RIGHT: {
                    auto [a, b] = selection();
                    if (!shift && a != b)
                        move(b);
                    else
                        move(caret_ + 1);
                    return true;
                }
                case SDLK_HOME: move(0); return true;
                case SDLK_END: move(n); return true;
                case SDLK_BACKSPACE:
                    // With nothing selected, the character before the caret is selected and then
                    // erased like any selection. At position 0 nothing is selected, so nothing is
                    // emitted.
                    if (caret_ == anchor_ && caret_ > 0) anchor_ = caret_ - 1;
                    if (caret_ != anchor_) {
                        erase_selection();
                        changed();
                    }
                    return true;
                case SDLK_DELETE:
                    if (caret_ == anchor_ && caret_ < n) anchor_ = caret_ + 1;
                    if (caret_ != anchor_) {
                        erase_selection();
                        changed();
                    }
                    return true;
                case SDLK_RETURN:
                case SDLK_KP_ENTER: submitted.emit(text()); return true;
                default: break;
            }
            if (ctrl && root) {
                if (e.key == SDLK_a)
                    select_all();
                else if (e.key == SDLK_c && !secret_)
                    root->text_host().set_clipboard(selected_text());
                else if (e.key == SDLK_x && !secret_) {
                    root->text_host().set_clipboard(selected_text());
                    erase_selection();
                    changed();
                } else if (e.key == SDLK_v)
                    insert(root->text_host().clipboard());
                else
                    return false;
                return true;
            }
            return false;
        }
        default: return false;
    }
}

void TextField::draw(Renderer& r) {
    const bool focused = has_focus();
    const StyleRef& st = focused && focused_ ? focused_ : normal_;
    if (st) r.draw_box(local_rect(), *st);
    if (!pick_font(font_)) return;
    const float inner_w = std::max(0.f, size().x - 2 * PAD);
    // Keep the caret in view.
    const float cx = x_of(caret_);
    // Scrolls just far enough: with 200 visible, a caret at 260 sets the scroll to 60, and moving
    // it back to 40 sets it to 40.
    if (cx - scroll_x_ > inner_w) scroll_x_ = cx - inner_w;
    if (cx - scroll_x_ < 0) scroll_x_ = cx;
    const float lh = pick_font(font_)->line_height(size_);
    const float top = std::round((size().y - lh) * 0.5f);
    // Clips at half the padding, which leaves 11 on either side of the text area so that a caret
    // at its edge is not cut.
    r.push_clip({{PAD * 0.5f, 0}, {size().x - PAD, size().y}});
    const Vec2 origin{PAD - scroll_x_, top};
    if (text_.empty()) {
        if (!placeholder_.empty()) {
            TextLayout l = layout_text(
                {TextRun{utf8_decode(placeholder_), pick_font(font_).get(), size_, Color(), HAlign::LEFT}}, -1);
            r.draw_text(l, {PAD, top}, placeholder_color, 0, {});
        }
    } else {
        auto [a, b] = selection();
        // Drawn before the text so that the letters stay on top of it.
        if (focused && a != b) r.draw_rect({{origin.x + x_of(a), top}, {x_of(b) - x_of(a), lh}}, selection_color);
        TextLayout l = layout_text({TextRun{shown(), pick_font(font_).get(), size_, Color(), HAlign::LEFT}}, -1);
        r.draw_text(l, origin, text_color, 0, {});
    }
    if (focused) {
        UiRoot* root = ui_root();
        const double t = root ? root->scheduler().now() - blink_start_ : 0;
        // Visible for the first 0.6 of every 1.0 on the scheduler's clock: 2.7 after the last
        // restart it is hidden, at 3.2 it shows. Without a UI root the time stays 0 and the caret
        // does not blink.
        if (std::fmod(t, 1.0) < 0.6) r.draw_rect({{origin.x + cx - 1.5f, top + 4}, {3, lh - 8}}, caret_color);
    }
    r.pop_clip();
}

}  // namespace zatra::gfx
