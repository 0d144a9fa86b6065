/*
 * Declares two widgets that show text and report the room it needs. Setters that change the shape
 * of the text invalidate a cached layout, which layout() fills again on demand, while those that
 * only affect painting store their value for the next draw.
 */
#pragma once
// Text widgets: a label of one style with an outline, and rich text with bracket markup.
// Both keep their layout until the text, the style or the width changes.
#include "engine/gfx/widget.hpp"

namespace zatra::gfx {

class Label : public Widget {
public:
    explicit Label(FontRef font = nullptr, std::string text = {}, float size = 32);

    void set_text(std::string t);
    const std::string& text() const { return text_; }
    void set_font(FontRef f);
    const FontRef& font() const { return font_; }
    void set_font_size(float s);
    float font_size() const { return size_; }
    // Leaves the layout alone, since the colour is applied in draw().
    void set_color(Color c) { color_ = c; }
    Color color() const { return color_; }
    void set_outline(float width, Color c) {
        outline_ = width;
        outline_color_ = c;
    }
    float outline_width() const { return outline_; }
    Color outline_color() const { return outline_color_; }
    // Alignment is part of the run that make_layout() builds, so the cached layout has to go.
    // Vertical alignment is worked out in draw() and needs no such step.
    void set_h_align(HAlign a) {
        halign_ = a;
        cache_.invalidate();
    }
    HAlign h_align() const { return halign_; }
    void set_v_align(VAlign a) { valign_ = a; }
    VAlign v_align() const { return valign_; }
    // Wraps at word boundaries to the label's width (its minimum width becomes 0).
    void set_autowrap(bool on);
    bool autowrap() const { return wrap_; }
    // Extra room between lines.
    void set_line_spacing(float s);
    float line_spacing() const { return spacing_; }

    const TextLayout& layout() const;
    void draw(Renderer& r) override;

protected:
    // A negative width means that none is known yet.
    Vec2 content_min_size(float width) const override;
    void on_resized() override { cache_.invalidate(); }

private:
    TextLayout make_layout(float width) const;
    FontRef font_;
    std::string text_;
    float size_;
    Color color_;
    float outline_ = 0;
    Color outline_color_{0, 0, 0, 1};
    HAlign halign_ = HAlign::LEFT;
    VAlign valign_ = VAlign::TOP;
    bool wrap_ = false;
    float spacing_ = 0;
    // Mutable because the const layout() fills it.
    mutable LayoutCache cache_;
};

// Unlike Label, it wraps by default, and its default colour is parsed into the runs, so changing
// it means parsing the markup again.
class RichText : public Widget {
public:
    RichText(FontRef font, FontRef bold, std::string markup = {}, float size = 32);

    void set_markup(std::string m);
    const std::string& markup() const { return markup_; }
    // The text a reader sees (markup removed).
    std::string plain_text() const { return markup_plain_text(markup_); }
    void set_font_size(float s);
    float font_size() const { return size_; }
    void set_default_color(Color c);
    Color default_color() const { return color_; }
    void set_outline(float width, Color c) {
        outline_ = width;
        outline_color_ = c;
    }
    void set_autowrap(bool on);
    void set_line_spacing(float s);
    float line_spacing() const { return spacing_; }

    const TextLayout& layout() const;
    void draw(Renderer& r) override;

protected:
    Vec2 content_min_size(float width) const override;
    void on_resized() override { cache_.invalidate(); }

private:
    TextLayout make_layout(float width) const;
    float spacing_ = 0;
    // The first two are the fonts as given, either of which may be null; the used_ pair holds what
    // they resolved to at the last parse, and runs_ points into that pair.
    FontRef font_, bold_, used_font_, used_bold_;
    std::string markup_;
    float size_;
    Color color_;
    float outline_ = 0;
    Color outline_color_{0, 0, 0, 1};
    bool wrap_ = true;
    // Cleared by setters to make set_markup() parse again.
    std::vector<TextRun> runs_;
    mutable LayoutCache cache_;
};

}  // namespace zatra::gfx
