/*
 * Implements the two text widgets, which turn their text into runs, lay the runs out for the
 * current width and draw the result. Changes that affect the layout drop the cached one and queue
 * a new layout pass, and the next call of layout() rebuilds it. Size queries bypass the cache,
 * because they ask about widths the widget does not have yet.
 */
#include "engine/gfx/label.hpp"

namespace zatra::gfx {

Label::Label(FontRef font, std::string text, float size) : font_(std::move(font)), text_(std::move(text)), size_(size) {
    set_mouse_filter(MouseFilter::IGNORE);
}

void Label::set_text(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    cache_.invalidate();
    queue_layout();
}
void Label::set_font(FontRef f) {
    font_ = std::move(f);
    cache_.invalidate();
    queue_layout();
}
void Label::set_font_size(float s) {
    if (s == size_) return;
    size_ = s;
    cache_.invalidate();
    queue_layout();
}
void Label::set_line_spacing(float s) {
    spacing_ = s;
    cache_.invalidate();
    queue_layout();
}
void Label::set_autowrap(bool on) {
    wrap_ = on;
    cache_.invalidate();
    queue_layout();
}

// The run is white and draw() supplies the real colour, so a colour change needs no new layout. A
// width of -1 stands for no limit.
TextLayout Label::make_layout(float width) const {
    TextRun run{utf8_decode(text_), pick_font(font_).get(), size_, Color(1, 1, 1, 1), halign_};
    return layout_text({run}, wrap_ ? width : -1, width >= 0 ? width : -1, spacing_);
}

const TextLayout& Label::layout() const {
    return cache_.get(size().x, [this](float w) { return make_layout(w); });
}

// A wrapping label asks for no width and reports the height its text takes at the given one;
// before a width is known it asks for one line.
Vec2 Label::content_min_size(float width) const {
    if (!pick_font(font_)) return {0, 0};
    if (wrap_) {
        if (width < 0) return {0, pick_font(font_)->line_height(size_)};
        return {0, make_layout(width).size.y};
    }
    const TextLayout l = make_layout(-1);
    return {std::ceil(l.size.x), std::ceil(l.size.y)};
}

void Label::draw(Renderer& r) {
    if (!pick_font(font_) || text_.empty()) return;
    const TextLayout& l = layout();
    // Text taller than the box gets a negative offset when centred: 50 in a box of 30 starts at
    // -10.
    const float y = valign_ == VAlign::CENTER   ? (size().y - l.size.y) * 0.5f
                    : valign_ == VAlign::BOTTOM ? size().y - l.size.y
                                                : 0.f;
    r.draw_text(l, {0, std::round(y)}, color_, outline_, outline_color_);
}

RichText::RichText(FontRef font, FontRef bold, std::string markup, float size)
    : font_(std::move(font)), bold_(std::move(bold)), size_(size) {
    set_mouse_filter(MouseFilter::PASS);
    set_markup(std::move(markup));
}

void RichText::set_markup(std::string m) {
    // Empty runs_ force a new parse even for the same markup; the size and colour setters rely on
    // this, as both values are built into the runs.
    if (m == markup_ && !runs_.empty()) return;
    markup_ = std::move(m);
    // The runs point at the fonts; keep the ones they use alive with the widget.
    used_font_ = pick_font(font_);
    // An explicit bold font comes first, then the regular font's own bold variant, and null when
    // there is no font at all.
    used_bold_ = bold_ ? bold_ : used_font_ ? used_font_->bold_variant() : nullptr;
    RichStyle st{used_font_.get(), used_bold_.get(), size_, color_, HAlign::LEFT};
    runs_ = parse_markup(markup_, st);
    cache_.invalidate();
    queue_layout();
}
void RichText::set_font_size(float s) {
    size_ = s;
    runs_.clear();
    set_markup(markup_);
}
void RichText::set_default_color(Color c) {
    color_ = c;
    runs_.clear();
    set_markup(markup_);
}
void RichText::set_autowrap(bool on) {
    wrap_ = on;
    cache_.invalidate();
    queue_layout();
}

TextLayout RichText::make_layout(float width) const { return layout_text(runs_, wrap_ ? width : -1, width, spacing_); }

void RichText::set_line_spacing(float s) {
    spacing_ = s;
    cache_.invalidate();
    queue_layout();
}

const TextLayout& RichText::layout() const {
    return cache_.get(size().x, [this](float w) { return make_layout(w); });
}

Vec2 RichText::content_min_size(float width) const {
    if (!used_font_) return {0, 0};
    if (!wrap_) {
        const TextLayout l = make_layout(-1);
        return {std::ceil(l.size.x), std::ceil(l.size.y)};
    }
    if (width < 0) return {0, used_font_->line_height(size_)};
    return {0, std::ceil(make_layout(width).size.y)};
}

// Colours come from the runs, so none is set here.
void RichText::draw(Renderer& r) { r.draw_text(layout(), {0, 0}, Color(), outline_, outline_color_); }

}  // namespace zatra::gfx
