/*
 * Turns styled runs into positioned glyphs in three passes, and bracket markup into such runs.
 * Layout first flattens the runs into one item per code point, with advances and kerning measured,
 * then cuts the items into lines, then walks the lines to place the pens. The cutting pass settles
 * each line's width, which alignment needs before the first glyph can be placed. Markup parsing
 * keeps a stack of styles and closes a run whenever the style on top is about to change. Items
 * point into the caller's runs and tags view the caller's string, so both must stay alive during
 * the call.
 */
#include "engine/gfx/text_layout.hpp"

#include <charconv>
#include <cstring>

namespace zatra::gfx {

namespace {

struct Item {  // one code point with its run and its advance (kerning with the previous included)
    char32_t cp;
    const TextRun* run;
    Font* font;  // the run's font, or its fallback for a letter it lacks
    float adv = 0, kern = 0;
    float ascent = 0, line_height = 0;
};

bool is_space(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

TextLayout layout_text(const std::vector<TextRun>& runs, float max_width, float box_width, float line_spacing) {
    TextLayout out;
    std::vector<Item> items;
    std::size_t total = 0;
    for (const auto& r : runs) total += r.text.size();
    items.reserve(total);
    for (const auto& r : runs) {
        // Heights come from the run's own font, even for letters drawn with a fallback, so a
        // fallback letter does not change the line height. A run without a font measures as zero.
        const float asc = r.font ? r.font->ascent(r.size) : 0.f, lh = r.font ? r.font->line_height(r.size) : 0.f;
        char32_t prev = 0;
        Font* prev_font = nullptr;
        for (char32_t c : r.text) {
            Item it{c, &r, r.font, 0, 0, asc, lh};
            if (r.font) {
                it.font = r.font->font_for(c);
                // Kerning applies only between neighbours of one run that use the same font.
                // `prev` starts at zero for each run, so nothing is kerned across a style change.
                it.kern = prev && prev != U'\n' && prev_font == it.font ? it.font->kerning(prev, c, r.size) : 0.f;
                it.adv = it.kern + it.font->advance(c, r.size);
            }
            items.push_back(it);
            prev = c;
            prev_font = it.font;
        }
    }
    // Empty text still takes one line of the first run's font, so a widget keeps its height. With
    // no runs or no font the size stays zero, with zero lines.
    if (items.empty()) {
        if (!runs.empty() && runs.front().font) {
            out.size = {0, runs.front().font->line_height(runs.front().size)};
            out.lines = 1;
        }
        return out;
    }

    struct Line {
        std::size_t begin, end;  // items, end exclusive, trailing spaces excluded
        float width;
        HAlign align;
    };
    std::vector<Line> lines;
    // The first letter of a line is not kerned against the last of the line before.
    auto advance_of = [](const Item& it, const Item* prev) { return prev ? it.adv : it.adv - it.kern; };

    std::size_t i = 0;
    while (i < items.size()) {
        const std::size_t start = i;
        float w = 0;
        // npos means no space has been seen on this line yet.
        std::size_t last_break = std::string::npos;  // index of a space we may break at
        float width_at_break = 0;
        std::size_t end = i;
        bool hard = false;
        while (i < items.size()) {
            const Item& it = items[i];
            if (it.cp == U'\n') {
                hard = true;
                break;
            }
            // A change of alignment starts a new line even without a newline, since a line has a
            // single alignment.
            if (i > start && items[i].run->align != items[i - 1].run->align && items[i - 1].cp != U'\n') break;
            const float a = advance_of(it, i > start ? &items[i - 1] : nullptr);
            if (is_space(it.cp)) {
                // The width is noted before the space is added. With 10-unit letters and spaces
                // and a limit of 50, "aaa bbb" overflows at the second b, goes back to the space
                // with width 30, and the next line starts at the first b.
                last_break = i;
                width_at_break = w;
            } else if (max_width >= 0 && w + a > max_width && i > start) {
                // A space that opens the line does not count as a break, since breaking there
                // would leave an empty line. Requiring i > start above puts at least one item on
                // each line, so the loop advances even when a single letter is wider than the
                // limit.
                if (last_break != std::string::npos && last_break > start) {
                    end = last_break;
                    w = width_at_break;
                    i = last_break + 1;
                    while (i < items.size() && is_space(items[i].cp)) ++i;
                } else {
                    end = i;  // a word longer than the line breaks where it must
                }
                // Skips the assignment below: `i` may already stand past the spaces, while `end`
                // must stay at the break.
                goto emit;
            }
            w += a;
            ++i;
        }
        end = i;
    emit:
        // Trailing spaces take no room.
        std::size_t e = end;
        float lw = w;
        while (e > start && is_space(items[e - 1].cp)) {
            --e;
            // Takes off exactly what was added for this item, including the case where it opens
            // the line and carries no kerning.
            lw -= advance_of(items[e], e > start ? &items[e - 1] : nullptr);
        }
        lines.push_back({start, e, std::max(0.f, lw), items[start].run->align});
        if (hard) ++i;  // consume the newline
        // Text ending in a newline gets a last empty line, so "a\n" has two lines. Its begin
        // equals items.size(), which the placing pass has to clamp.
        if (hard && i == items.size()) lines.push_back({i, i, 0, items.back().run->align});
    }

    float widest = 0;
    for (auto& l : lines) widest = std::max(widest, l.width);
    const float box = box_width >= 0 ? box_width : (max_width >= 0 ? max_width : widest);
    float y = 0;
    for (const auto& l : lines) {
        if (&l != &lines.front()) y += line_spacing;
        float asc = 0, lh = 0;
        for (std::size_t k = l.begin; k < l.end; ++k) {
            asc = std::max(asc, items[k].ascent);
            lh = std::max(lh, items[k].line_height);
        }
        // Lines holding nothing but spaces come here too, since their trailing spaces were cut.
        if (lh == 0) {  // empty line: the height of its neighbour's style
            const Item& ref = items[std::min(l.begin, items.size() - 1)];
            asc = ref.ascent;
            lh = ref.line_height;
        }
        float x = l.align == HAlign::CENTER ? (box - l.width) * 0.5f : l.align == HAlign::RIGHT ? box - l.width : 0.f;
        for (std::size_t k = l.begin; k < l.end; ++k) {
            const Item& it = items[k];
            // Kerning shifts the pen before the glyph, and the rest of the advance follows it. The
            // first item drops its kerning, matching the width measured above.
            const float kern = k > l.begin ? it.kern : 0.f;
            x += kern;
            if (!is_space(it.cp)) out.glyphs.push_back({it.cp, it.font, it.run->size, {x, y + asc}, it.run->color});
            x += it.adv - it.kern;
        }
        y += lh;
    }
    out.size = {widest, y};
    out.lines = static_cast<int>(lines.size());
    return out;
}

namespace {

struct Tag {
    std::string_view name;
    std::string_view value;
    bool closing = false;
};

// Reads "[name]", "[/name]" or "[name=value]" at s[i]; false when it is no tag at all.
bool read_tag(std::string_view s, std::size_t i, Tag& tag, std::size_t& len) {
    // Expects s[i] to be '['. For "[color=#ff0000]" the name is "color", the value "#ff0000" and
    // len 15.
    const auto close = s.find(']', i);
    if (close == std::string_view::npos) return false;
    std::string_view body = s.substr(i + 1, close - i - 1);
    // Another '[' inside means this bracket opens no tag. In "[x [b]" the first one is shown and
    // the second is then read on its own.
    if (body.empty() || body.find('[') != std::string_view::npos) return false;
    tag = {};
    if (body.front() == '/') {
        tag.closing = true;
        body.remove_prefix(1);
    }
    const auto eq = body.find('=');
    tag.name = body.substr(0, eq);
    if (eq != std::string_view::npos) tag.value = body.substr(eq + 1);
    len = close - i + 1;
    return !tag.name.empty();
}

}  // namespace

// Each opening tag pushes a copy of the current style with one property changed, so nested tags
// combine. The bottom entry is the base style and is never popped.
std::vector<TextRun> parse_markup(std::string_view s, const RichStyle& base) {
    struct State {
        bool bold = false;
        float size;
        Color color;
        HAlign align;
        std::string_view opened_by;  // tag name that pushed this state
    };
    std::vector<State> stack{{false, base.size, base.color, base.align, {}}};
    std::vector<TextRun> runs;
    std::u32string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        // Reads the top of the stack, so it has to run before a push or a pop; otherwise the text
        // gathered so far would take the new style. Bold falls back to the normal font when there
        // is no bold one.
        const State& st = stack.back();
        runs.push_back(
            {std::move(pending), st.bold && base.bold_font ? base.bold_font : base.font, st.size, st.color, st.align});
        pending.clear();
    };
    // Text is cut only at '[' and ']', which are ASCII, so a multi-byte UTF-8 character is not
    // split between two decodes.
    auto literal = [&](std::string_view text) { pending += utf8_decode(text); };

    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '[') {
            std::size_t j = s.find('[', i);
            if (j == std::string_view::npos) j = s.size();
            literal(s.substr(i, j - i));
            i = j;
            continue;
        }
        Tag tag;
        std::size_t len = 0;
        if (!read_tag(s, i, tag, len)) {
            literal("[");
            ++i;
            continue;
        }
        bool handled = true;
        if (!tag.closing && tag.value.empty() && tag.name == "lb")
            pending += U'[';
        else if (!tag.closing && tag.value.empty() && tag.name == "rb")
            pending += U']';
        else if (tag.closing) {
            // Closes the innermost state opened by this tag name; unmatched closings show.
            std::size_t k = stack.size();
            while (k > 1 && stack[k - 1].opened_by != tag.name) --k;
            if (k > 1) {
                flush();
                // Also drops the styles opened inside the closed one. In "[b][color=red]x[/b]y"
                // the y is neither bold nor red, and a later "[/color]" finds no match and is
                // shown.
                stack.resize(k - 1);
            } else {
                handled = false;
            }
        } else {
            State next = stack.back();
            bool ok = true;
            if (tag.name == "b" && tag.value.empty())
                next.bold = true;
            else if (tag.name == "center" && tag.value.empty())
                next.align = HAlign::CENTER;
            else if (tag.name == "left" && tag.value.empty())
                next.align = HAlign::LEFT;
            else if (tag.name == "right" && tag.value.empty())
                next.align = HAlign::RIGHT;
            else if (tag.name == "color")
                next.color = Color::parse(tag.value, &ok);
            else if (tag.name == "font_size") {
                int v = 0;
                auto [p, ec] = std::from_chars(tag.value.data(), tag.value.data() + tag.value.size(), v);
                // The whole value must be a number from 1 to 999. "32px" fails because parsing
                // stops at the p, and the tag is then shown as text.
                ok = ec == std::errc() && p == tag.value.data() + tag.value.size() && v > 0 && v < 1000;
                next.size = static_cast<float>(v);
            } else
                ok = false;
            if (ok) {
                flush();
                next.opened_by = tag.name;
                stack.push_back(next);
            } else {
                handled = false;
            }
        }
        if (!handled) literal(s.substr(i, len));
        i += len;
    }
    flush();
    return runs;
}

// The default style has null fonts, which is enough here because parsing only copies the font
// pointers into the runs.
std::string markup_plain_text(std::string_view markup) {
    std::u32string all;
    for (auto& r : parse_markup(markup, RichStyle{})) all += r.text;
    return utf8_encode(all);
}

}  // namespace zatra::gfx
