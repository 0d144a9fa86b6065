#pragma once
// Lays out styled runs of text into lines: word wrapping at a width, explicit line breaks,
// alignment per paragraph. The result is glyph positions in design units, drawn by the
// renderer from its glyph atlas. Also the bracket markup of rich text.
#include "engine/gfx/font.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zatra::gfx {

enum class HAlign { LEFT, CENTER, RIGHT };
enum class VAlign { TOP, CENTER, BOTTOM };

struct TextRun {
    std::u32string text;
    Font* font = nullptr;
    float size = 32;
    Color color;
    HAlign align = HAlign::LEFT;
};

struct PlacedGlyph {
    char32_t cp;
    Font* font;
    float size;
    Vec2 pen;  // at the baseline, relative to the layout's top-left
    Color color;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    Vec2 size{0, 0};  // width of the widest line, height of all lines
    int lines = 0;
};

// max_width < 0: no wrapping. `box_width` (>= 0) is the width that alignment centres in;
// by default the wrap width or the widest line. `line_spacing` is extra room between lines.
TextLayout layout_text(const std::vector<TextRun>& runs, float max_width, float box_width = -1, float line_spacing = 0);

// A layout kept until the text, the style or the width changes: what every text widget
// holds. invalidate() when the text or style changes; get() lays out again only then or
// when the width differs from the last one.
class LayoutCache {
public:
    void invalidate() { valid_ = false; }
    template <class Make>
    const TextLayout& get(float width, Make&& make) {
        if (!valid_ || width_ != width) {
            layout_ = make(width);
            width_ = width;
            valid_ = true;
        }
        return layout_;
    }

private:
    TextLayout layout_;
    float width_ = -1;
    bool valid_ = false;
};

// Rich text markup: [b]…[/b], [color=#rrggbb or name]…[/color], [center], [left], [right]
// (each up to its closing tag), [font_size=N]…[/font_size], [lb] and [rb] for literal
// brackets. A tag that is not one of these, or is malformed, is shown as written.
struct RichStyle {
    Font* font = nullptr;
    Font* bold_font = nullptr;
    float size = 32;
    Color color;
    HAlign align = HAlign::LEFT;
};
std::vector<TextRun> parse_markup(std::string_view markup, const RichStyle& base);
// The text of the markup without its tags (what a reader sees).
std::string markup_plain_text(std::string_view markup);

}  // namespace zatra::gfx
