#pragma once
// A font file and the faces made from it: metrics for layout in design units and glyph
// bitmaps (optionally outlined) for the renderer's atlas. Synthetic bold is a variant of
// the same file, not a second file.
#include "engine/gfx/geometry.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

struct _TTF_Font;

namespace zatra::gfx {

struct GlyphBitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
    // Offset of the bitmap's top-left corner from the pen at the baseline, in pixels.
    int left = 0, top = 0;
};

class Font : public std::enable_shared_from_this<Font> {
public:
    // nullptr when the file is missing or no face can be opened from it.
    static std::shared_ptr<Font> load(const std::filesystem::path& path);
    // The first file of the list that loads.
    static std::shared_ptr<Font> load_first(const std::vector<std::filesystem::path>& paths);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The same file with synthetic emboldening.
    std::shared_ptr<Font> bold_variant();

    // A second font for letters this one lacks (arrows, stars); its bold variant serves
    // the bold variant of this one.
    void set_fallback(std::shared_ptr<Font> f);
    const std::shared_ptr<Font>& fallback() const { return fallback_; }
    // The font that draws `cp`: this one, else the fallback when it has the letter.
    Font* font_for(char32_t cp);
    bool bold() const { return bold_; }
    const std::string& source() const { return source_; }
    // Unique per font object; the renderer's atlas keys glyphs by it.
    std::uint32_t id() const { return id_; }

    // Metrics at a design size (units).
    float ascent(float size);
    float descent(float size);  // positive, below the baseline
    float line_height(float size);
    float advance(char32_t cp, float size);
    float kerning(char32_t prev, char32_t cp, float size);
    bool has_glyph(char32_t cp);
    // Width of one line of text (no wrapping).
    float measure(std::string_view utf8, float size);

    // A glyph at a pixel size, with the stroke of `outline_px` around it when > 0.
    GlyphBitmap rasterize(char32_t cp, int px_size, int outline_px);

private:
    Font(std::shared_ptr<std::vector<std::uint8_t>> data, std::string source, bool bold);
    _TTF_Font* face(int px_size, int outline_px);
    // Metrics by (code point, pixel size) and by (pair, pixel size): layout asks for them
    // for every letter of every line, so they are kept after the first question.
    static std::uint64_t key(char32_t cp, int px) {
        return (static_cast<std::uint64_t>(cp) << 16) ^ static_cast<std::uint64_t>(px);
    }
    std::unordered_map<std::uint64_t, float> advances_;
    std::unordered_map<std::uint64_t, int> kerning_;
    struct Metrics {
        float ascent, descent, line_height;
    };
    std::unordered_map<int, Metrics> metrics_;
    const Metrics& metrics(int px);

    std::shared_ptr<std::vector<std::uint8_t>> data_;
    std::string source_;
    bool bold_;
    std::uint32_t id_;
    // One face per outline width, switched to the pixel size asked for: a face of its own
    // per size keeps a glyph cache per size, and the renderer's atlas keeps the glyphs anyway.
    struct Face {
        _TTF_Font* font = nullptr;
        int px = 0;
    };
    std::map<int, Face> faces_;
    std::unordered_map<char32_t, bool> provided_;
    std::shared_ptr<Font> fallback_;
    std::weak_ptr<Font> bold_variant_;
    std::shared_ptr<Font> bold_keep_;  // a bold variant lives as long as its regular font
};

using FontRef = std::shared_ptr<Font>;

// The interface's default font, used by text widgets that were given none (set once at
// start by whoever loads the game font).
void set_default_font(FontRef f);
const FontRef& default_font();
// `f`, or the default font when `f` is null.
inline const FontRef& pick_font(const FontRef& f) { return f ? f : default_font(); }
// A font with wide coverage for letters the game font lacks: art/fonts/Fallback.ttf when
// the game ships one, else a common system font; null when none is found.
FontRef load_fallback_font();

// UTF-8 to code points; invalid bytes become U+FFFD.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
// Byte length of the code point starting at s[i] (1 for invalid bytes).
std::size_t utf8_char_len(std::string_view s, std::size_t i);

}  // namespace zatra::gfx
