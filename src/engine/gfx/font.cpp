/*
 * Loads fonts through SDL_ttf, measures text, renders glyphs to cropped alpha bitmaps and converts
 * between UTF-8 and code points. A font keeps the file's bytes in memory and opens one face per
 * outline width, which face() resizes on demand. Measurements are taken at a whole pixel size,
 * cached, and scaled to the size asked for. A bold variant shares the same bytes, and font_for()
 * sends characters the font lacks to its fallback.
 */
#include "engine/gfx/font.hpp"

#include "engine/storage.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <fstream>

namespace zatra::gfx {

namespace {
std::uint32_t next_font_id = 1;

bool ensure_ttf() {
    // Evaluated once: a failed start is remembered and not tried again.
    static bool ok = TTF_WasInit() || TTF_Init() == 0;
    return ok;
}

// Rounds to a whole size of at least 1, so the callers' divisions by it hold: 20.4 becomes 20 and
// 0.2 becomes 1.
int design_px(float size) { return std::max(1, static_cast<int>(std::lround(size))); }
}  // namespace

namespace {
FontRef& default_font_slot() {
    // Created on first use, so it is ready even when called during another file's static
    // initialisation.
    static FontRef f;
    return f;
}
}  // namespace

void set_default_font(FontRef f) {
    // The interface's font is what players read: give it a fallback for the letters it lacks.
    if (f && !f->fallback()) f->set_fallback(load_fallback_font());
    default_font_slot() = std::move(f);
}
const FontRef& default_font() { return default_font_slot(); }

// Returns null when the library cannot start, or the file is missing, empty or not a usable font.
std::shared_ptr<Font> Font::load(const std::filesystem::path& path) {
    if (!ensure_ttf()) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto data = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                            std::istreambuf_iterator<char>());
    if (data->empty()) return nullptr;
    std::shared_ptr<Font> f(new Font(std::move(data), path.string(), false));
    // Opening one face at an arbitrary size proves that the bytes are a font.
    if (!f->face(32, 0)) return nullptr;
    return f;
}

std::shared_ptr<Font> Font::load_first(const std::vector<std::filesystem::path>& paths) {
    for (const auto& p : paths)
        if (auto f = load(p)) return f;
    return nullptr;
}

Font::Font(std::shared_ptr<std::vector<std::uint8_t>> data, std::string source, bool bold)
    : data_(std::move(data)), source_(std::move(source)), bold_(bold), id_(next_font_id++) {}

// The faces read from data_, which is still alive here because members are destroyed after this
// body. An entry whose opening failed holds no font.
Font::~Font() {
    for (auto& [outline, f] : faces_)
        if (f.font) TTF_CloseFont(f.font);
}

// A bold font is its own bold variant. Otherwise the variant is made once, sharing the file bytes
// but with its own id, faces and caches.
std::shared_ptr<Font> Font::bold_variant() {
    if (bold_) return shared_from_this();
    if (auto b = bold_variant_.lock()) return b;
    std::shared_ptr<Font> b(new Font(data_, source_, true));
    // Letters taken from the fallback then come out bold as well.
    if (fallback_) b->fallback_ = fallback_->bold_variant();
    bold_variant_ = b;
    bold_keep_ = b;
    return b;
}

// Returns the face for an outline width, set to px_size. Faces are shared between sizes, so a
// later call with the same outline and another size changes the face returned earlier: use the
// result before asking again.
_TTF_Font* Font::face(int px_size, int outline_px) {
    Face& face = faces_[outline_px];
    if (face.font) {
        if (face.px != px_size) {
            if (TTF_SetFontSize(face.font, px_size) != 0) return nullptr;
            face.px = px_size;
        }
        return face.font;
    }
    // SDL reads straight from this memory without copying it, so data_ must outlive the face.
    SDL_RWops* rw = SDL_RWFromConstMem(data_->data(), static_cast<int>(data_->size()));
    // The argument 1 hands the stream to SDL_ttf, which closes it, even when opening fails.
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, px_size) : nullptr;
    if (f) {
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        if (bold_) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        if (outline_px > 0) TTF_SetFontOutline(f, outline_px);
        // Stored only on success, so a failed opening is tried again at the next call.
        face = {f, px_size};
    }
    return f;
}

const Font::Metrics& Font::metrics(int px) {
    auto it = metrics_.find(px);
    if (it == metrics_.end()) {
        auto* f = face(px, 0);
        const float p = static_cast<float>(px);
        // SDL_ttf gives the descent as a negative number; it is kept here as a positive distance.
        // Without a face, fixed proportions of the size stand in.
        const Metrics m = f ? Metrics{static_cast<float>(TTF_FontAscent(f)), static_cast<float>(-TTF_FontDescent(f)),
                                      static_cast<float>(TTF_FontLineSkip(f))}
                            : Metrics{p * 0.8f, p * 0.2f, p * 1.2f};
        it = metrics_.emplace(px, m).first;
    }
    return it->second;
}

// Scales from the whole size back to the exact one: at 20.4 the metrics come from 20, and an
// ascent of 19 becomes 19.38.
float Font::ascent(float size) {
    const int px = design_px(size);
    return metrics(px).ascent * size / px;
}

float Font::descent(float size) {
    const int px = design_px(size);
    return metrics(px).descent * size / px;
}

float Font::line_height(float size) {
    const int px = design_px(size);
    return metrics(px).line_height * size / px;
}

float Font::advance(char32_t cp, float size) {
    const int px = design_px(size);
    const std::uint64_t k = key(cp, px);
    auto it = advances_.find(k);
    if (it == advances_.end()) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        auto* f = face(px, 0);
        // A glyph that cannot be measured counts as half the size, and that width is cached like a
        // real one.
        if (!f || TTF_GlyphMetrics32(f, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &adv) != 0) adv = px / 2;
        it = advances_.emplace(k, static_cast<float>(adv)).first;
    }
    return it->second * size / px;
}

float Font::kerning(char32_t prev, char32_t cp, float size) {
    // A zero prev means there is no character before this one, so there is nothing to kern
    // against.
    if (!prev) return 0.f;
    const int px = design_px(size);
    // Both code points and the size in one key: 21 bits each and the size above them.
    const std::uint64_t k = (static_cast<std::uint64_t>(prev) << 21 | cp) ^ (static_cast<std::uint64_t>(px) << 42);
    auto it = kerning_.find(k);
    if (it == kerning_.end()) {
        auto* f = face(px, 0);
        const int kern = f ? TTF_GetFontKerningSizeGlyphs32(f, static_cast<Uint32>(prev), static_cast<Uint32>(cp)) : 0;
        it = kerning_.emplace(k, kern).first;
    }
    return static_cast<float>(it->second) * size / px;
}

bool Font::has_glyph(char32_t cp) {
    auto it = provided_.find(cp);
    if (it == provided_.end()) {
        // Whether a glyph exists does not depend on the size, so any would do. This call leaves
        // the shared plain face at 32.
        auto* f = face(32, 0);
        it = provided_.emplace(cp, f && TTF_GlyphIsProvided32(f, static_cast<Uint32>(cp))).first;
    }
    return it->second;
}

void Font::set_fallback(std::shared_ptr<Font> f) {
    // A font that is its own fallback would keep itself alive through the shared pointer.
    if (f.get() == this) return;
    fallback_ = std::move(f);
    // bold_variant() copies the fallback only when it creates the variant, so an existing one is
    // updated here.
    if (auto b = bold_variant_.lock(); b && b.get() != this)
        b->fallback_ = fallback_ ? fallback_->bold_variant() : nullptr;
}

Font* Font::font_for(char32_t cp) {
    // Spaces, line breaks and plain ASCII are always this font's own.
    if (cp < 0x80 || !fallback_ || has_glyph(cp)) return this;
    // Only one level is searched: the fallback's own fallback is not asked. A character found in
    // neither stays with this font.
    return fallback_->has_glyph(cp) ? fallback_.get() : this;
}

// Tries the bundled font first, then common system fonts in order; null when none loads.
FontRef load_fallback_font() {
    std::vector<std::filesystem::path> paths{resource_path("art/fonts/Fallback.ttf"),
                                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                             "/system/fonts/Roboto-Regular.ttf",
                                             "/system/fonts/NotoSans-Regular.ttf",
                                             "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
                                             "C:/Windows/Fonts/seguisym.ttf"};
    return Font::load_first(paths);
}

// Adds up advances and kerning for the text as one line. Pairs are kerned only within one font, as
// a kerning table knows nothing of another font's glyphs.
float Font::measure(std::string_view utf8, float size) {
    float w = 0;
    char32_t prev = 0;
    Font* prev_font = nullptr;
    for (char32_t cp : utf8_decode(utf8)) {
        Font* f = font_for(cp);
        w += (f == prev_font ? f->kerning(prev, cp, size) : 0.f) + f->advance(cp, size);
        prev = cp;
        prev_font = f;
    }
    return w;
}

// Gives an empty bitmap on failure and for glyphs without ink, such as a space.
GlyphBitmap Font::rasterize(char32_t cp, int px_size, int outline_px) {
    GlyphBitmap out;
    auto* f = face(px_size, outline_px);
    if (!f) return out;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (TTF_GlyphMetrics32(f, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &adv) != 0) return out;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(f, static_cast<Uint32>(cp), SDL_Color{255, 255, 255, 255});
    if (!s) return out;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    // The conversion made a new surface, so the first is released whether or not it succeeded.
    SDL_FreeSurface(s);
    if (!rgba) return out;
    // Crop to the inked pixels; the surface's origin is the face's top line, with the pen
    // moved right by a negative left bearing.
    int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
    auto alpha_at = [&](int x, int y) {
        // pitch is the row length in bytes and may exceed four times the width, hence the byte
        // arithmetic before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(rgba->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * rgba->pitch);
        return static_cast<std::uint8_t>(row[x] >> 24);
    };
    for (int y = 0; y < rgba->h; ++y)
        for (int x = 0; x < rgba->w; ++x)
            if (alpha_at(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // The bounds start inverted, so this fails when no pixel had any alpha.
    if (x1 >= x0 && y1 >= y0) {
        out.width = x1 - x0 + 1;
        out.height = y1 - y0 + 1;
        out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                out.alpha[static_cast<std::size_t>(y) * out.width + x] = alpha_at(x0 + x, y0 + y);
        // An outlined face reports a taller ascent than its surface uses: the baseline
        // there is the plain one moved down by the stroke. A glyph reaching above the ascent
        // (the accent of a capital: É, Ã) gets a taller surface whose top is its own top.
        _TTF_Font* plain = outline_px > 0 ? face(px_size, 0) : f;
        // The plain face has its own entry in faces_, so fetching it leaves f as it was.
        int plain_maxy = maxy;
        if (plain && plain != f) {
            int pminx = 0, pmaxx = 0, pminy = 0, padv = 0;
            if (TTF_GlyphMetrics32(plain, static_cast<Uint32>(cp), &pminx, &pmaxx, &pminy, &plain_maxy, &padv) != 0)
                plain_maxy = maxy;
        }
        const int pen_x = (minx < 0 ? -minx : 0) + outline_px;
        const int baseline = std::max(TTF_FontAscent(plain ? plain : f), plain_maxy) + outline_px;
        // Offsets run from the pen on the baseline, negative being left and up. Without an
        // outline, an ascent of 30 and ink starting at row 8 give a top of -22.
        out.left = x0 - pen_x;
        out.top = y0 - baseline;
    }
    SDL_FreeSurface(rgba);
    return out;
}

// Length in bytes of the character at i, which must lie inside s. A stray, cut-off or malformed
// sequence counts as 1, so a caller always moves forward and picks up again at the next byte.
std::size_t utf8_char_len(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_char_len(s, i);
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        // A single byte outside ASCII is not valid UTF-8 and becomes the replacement character
        // U+FFFD.
        if (n == 1)
            cp = c < 0x80 ? c : 0xFFFD;
        else {
            // Keeps the payload bits of the lead byte, then appends six from each following byte:
            // E2 82 AC gives 0x2, 0x82, then 0x20AC.
            cp = c & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The reverse of utf8_decode(), choosing the shortest form by value: 0xE9 becomes C3 A9.
std::string utf8_encode(std::u32string_view s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace zatra::gfx
