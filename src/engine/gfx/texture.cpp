/*
 * Keeps a picture's pixels in memory, lets them go and makes them again through a stored source
 * function, and builds pictures from files, scaling and gradients. Loaders decode through
 * SDL_image, shrink to the limits given, and hand the texture a source that repeats the same
 * decode, so the size comes out the same. Each change of a texture's pixels goes through one
 * setter, which keeps a global byte count in step. GPU copies are only tracked here by id and by a
 * weak reference to the renderer that made them.
 */
#include "engine/gfx/texture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace zatra::gfx {

// Negative sizes give no pixels. The cast comes before the product, so a large picture such as
// 50000 x 50000 is not multiplied in int, where it would overflow.
Image::Image(int w, int h, Color fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(std::max(0, w)) * std::max(0, h), fill.packed()) {}

namespace {
// Counts the pixels held by live textures, not loose images. set_image and the destructor keep it
// in step.
std::atomic<std::size_t> held_pixel_bytes{0};
std::size_t bytes_of(const Image& img) { return img.pixels.size() * sizeof(std::uint32_t); }
}  // namespace

// The size is read before the image is moved away in the body. The pixels go through set_image
// rather than the initialiser list so that they are counted.
Texture::Texture(Image image, bool smooth, Source source)
    : source_(std::move(source)), smooth_(smooth), w_(image.width), h_(image.height) {
    set_image(std::move(image));
}

// Const because image() is const and may have to refill the mutable picture. Assigning image_
// directly would leave the byte count wrong.
void Texture::set_image(Image img) const {
    held_pixel_bytes -= bytes_of(image_);
    image_ = std::move(img);
    held_pixel_bytes += bytes_of(image_);
}

std::size_t Texture::held_bytes() { return held_pixel_bytes.load(); }

const Image& Texture::image() const {
    if (image_.pixels.empty() && source_ && !external_ && w_ > 0 && h_ > 0) {
        // When the source fails or gives another size, image_ stays empty, so the next call tries
        // again. reloads_ counts these attempts too.
        Image again = source_();
        ++reloads_;
        // A file changed underneath to another size is no longer this texture's picture.
        if (again.width == w_ && again.height == h_) set_image(std::move(again));
    }
    return image_;
}

Image Texture::copy_pixels() const {
    if (!image_.pixels.empty() || !source_ || external_) return image_;
    // The result is not stored, so held_bytes() does not grow.
    Image again = source_();
    ++reloads_;
    return again.width == w_ && again.height == h_ ? again : Image{};
}

void Texture::drop_pixels() {
    // w_ and h_ stay as they were: layout still needs them, and a reload is checked against them.
    if (can_drop_pixels()) set_image(Image{});
}

TextureRef Texture::external(int w, int h, unsigned gpu_id, bool rows_from_bottom) {
    auto t = std::make_shared<Texture>(Image{}, true);
    t->external_ = true;
    t->rows_from_bottom_ = rows_from_bottom;
    t->set_external(gpu_id, w, h);
    return t;
}

void Texture::set_external(unsigned gpu_id, int w, int h) {
    // The old id is simply overwritten, not released, because its owner manages the storage.
    gpu_id_ = gpu_id;
    w_ = std::max(0, w);
    h_ = std::max(0, h);
}

Texture::~Texture() {
    held_pixel_bytes -= bytes_of(image_);
    if (gpu_id_ == 0 || external_) return;
    // The lock fails once the renderer is gone, and then there is nothing left to hand back.
    if (auto owner = owner_.lock()) owner->release_texture(gpu_id_);
}

void Texture::set_gpu(unsigned id, std::weak_ptr<GpuReleaser> owner, int shrink) {
    // Must run before owner_ is overwritten: the old id means something only to the renderer that
    // issued it.
    if (gpu_id_)
        if (auto old = owner_.lock()) old->release_texture(gpu_id_);
    gpu_id_ = id;
    gpu_shrink_ = shrink;
    owner_ = std::move(owner);
}

Image downscaled(const Image& img, int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (img.empty()) return Image(w, h);
    Image out(w, h);
    const double sx = static_cast<double>(img.width) / w, sy = static_cast<double>(img.height) / h;
    for (int oy = 0; oy < h; ++oy) {
        const int y0 = static_cast<int>(oy * sy);
        // The box is rounded outwards and spans at least one row. Reducing 3 rows to 2 gives rows
        // 0-1 and 1-2, so the middle row counts in both.
        const int y1 = std::max(y0 + 1, std::min(img.height, static_cast<int>(std::ceil((oy + 1) * sy))));
        for (int ox = 0; ox < w; ++ox) {
            const int x0 = static_cast<int>(ox * sx);
            const int x1 = std::max(x0 + 1, std::min(img.width, static_cast<int>(std::ceil((ox + 1) * sx))));
            // Colours weighted by alpha, so transparent texels lend no colour to an edge.
            double r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = img.pixels[static_cast<std::size_t>(y) * img.width + x];
                    const double pa = (p >> 24) & 0xFFu;
                    r += (p & 0xFFu) * pa;
                    g += ((p >> 8) & 0xFFu) * pa;
                    b += ((p >> 16) & 0xFFu) * pa;
                    a += pa;
                    ++n;
                }
            auto ch = [&](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
            // Alpha is averaged over all texels, colour only by alpha weight. An opaque red and a
            // clear green texel give pure red with alpha 128. When every texel is clear, the
            // colour stays zero and the division by `a` is skipped.
            const std::uint32_t oa = ch(a / n);
            std::uint32_t px = oa << 24;
            if (a > 0) px |= ch(r / a) | ch(g / a) << 8 | ch(b / a) << 16;
            out.at(ox, oy) = px;
        }
    }
    return out;
}

namespace {
// Straight-alpha RGBA of a decoded picture (freed here), scaled down to fit max_w x max_h.
Image from_surface(SDL_Surface* loaded, int max_w, int max_h) {
    if (!loaded) return {};
    // This format has red in the low byte and alpha in the high byte of each 32-bit value, the
    // layout the scaling code above reads.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return {};
    Image img(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are stepped by pitch, since SDL may pad them beyond width * 4 bytes.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(rgba->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * rgba->pitch);
        std::copy(row, row + rgba->w, &img.at(0, y));
    }
    SDL_FreeSurface(rgba);
    // One factor serves both sides, and it starts at 1, so a picture is never enlarged. 4000 x
    // 2000 within 1000 x 1000 gives 0.25, so 1000 x 500.
    double fit = 1.0;
    if (max_w > 0) fit = std::min(fit, static_cast<double>(max_w) / img.width);
    if (max_h > 0) fit = std::min(fit, static_cast<double>(max_h) / img.height);
    if (fit < 1.0 && !img.empty())
        img = downscaled(img, static_cast<int>(std::lround(img.width * fit)),
                         static_cast<int>(std::lround(img.height * fit)));
    return img;
}

Image decode_bytes(const std::vector<std::uint8_t>& bytes, int max_w, int max_h) {
    // SDL takes the size as an int, so larger buffers are refused before the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return {};
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL_image close `rw`, also when decoding fails.
    return rw ? from_surface(IMG_Load_RW(rw, 1), max_w, max_h) : Image{};
}
}  // namespace

Image read_image(const std::filesystem::path& path, int max_w, int max_h) {
    std::error_code ec;
    // The error_code overload does not throw; a missing path or a directory gives an empty image.
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    return from_surface(IMG_Load(path.string().c_str()), max_w, max_h);
}

TextureRef load_texture(const std::filesystem::path& path, int max_w, int max_h) {
    Image img = read_image(path, max_w, max_h);
    if (img.empty()) return nullptr;
    return std::make_shared<Texture>(std::move(img), true,
                                     [path, max_w, max_h] { return read_image(path, max_w, max_h); });
}

TextureRef load_texture_packed(const std::filesystem::path& path, int max_w, int max_h) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    const auto size = std::filesystem::file_size(path, ec);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size == 0 || size > MAX_PACKED_BYTES) return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size))) return nullptr;
    Image img = decode_bytes(*bytes, max_w, max_h);
    if (img.empty()) return nullptr;
    // The source shares the bytes through a shared_ptr, so copying the function does not copy the
    // file's contents.
    auto tex = std::make_shared<Texture>(std::move(img), true,
                                         [bytes, max_w, max_h] { return decode_bytes(*bytes, max_w, max_h); });
    // The full decode was needed to check the file and record its size. The first call to image()
    // decodes again and counts as a reload.
    tex->drop_pixels();
    return tex;
}

Image premultiplied(const Image& img) {
    Image out = img;
    for (auto& p : out.pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 255) continue;
        // Adding 127 rounds to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Opaque
        // pixels would come out unchanged, so they are skipped.
        auto ch = [&](int shift) { return ((((p >> shift) & 0xFFu) * a + 127u) / 255u) << shift; };
        p = ch(0) | ch(8) | ch(16) | (a << 24);
    }
    return out;
}

Color sample_stops(const std::vector<GradientStop>& stops, float t) {
    if (stops.empty()) return Color(0, 0, 0, 0);
    if (t <= stops.front().offset) return stops.front().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].offset) {
            const float span = stops[i].offset - stops[i - 1].offset;
            const float f = span > 0 ? (t - stops[i - 1].offset) / span : 1.f;
            const Color a = stops[i - 1].color, b = stops[i].color;
            const float alpha = a.a + (b.a - a.a) * f;
            // With zero alpha the division below is impossible, so the plain colours are blended
            // instead.
            if (alpha <= 0) return Color::lerp(a, b, f).with_alpha(0);
            // Blends colour times alpha, then divides by the blended alpha. Halfway from opaque
            // red to clear blue this gives 0.5 / 0.5 = 1 for red and 0 for blue: pure red at half
            // alpha.
            auto ch = [&](float x, float y) { return (x * a.a + (y * b.a - x * a.a) * f) / alpha; };
            return Color(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), alpha);
        }
    }
    return stops.back().color;
}

TextureRef radial_gradient_stops(const std::vector<GradientStop>& stops, int size) {
    size = std::max(1, size);
    Image img(size, size);
    const float c = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Measured at pixel centres, with 1 at the middle of an edge. Corners reach about 1.4,
            // past a last stop at 1, and take its colour.
            const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            img.at(x, y) = sample_stops(stops, std::sqrt(dx * dx + dy * dy)).packed();
        }
    // Made without a source, so drop_pixels() leaves these pixels in memory.
    return std::make_shared<Texture>(std::move(img));
}

TextureRef radial_gradient(Color inner, Color outer, int size) {
    return radial_gradient_stops({{0.f, inner}, {1.f, outer}}, size);
}

TextureRef linear_gradient(const std::vector<GradientStop>& stops, int width, int height, bool vertical) {
    width = std::max(1, width);
    height = std::max(1, height);
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres again: a width of 4 samples 0.125, 0.375, 0.625 and 0.875, so the
            // exact ends are not reached.
            const float t = vertical ? (y + 0.5f) / height : (x + 0.5f) / width;
            img.at(x, y) = sample_stops(stops, t).packed();
        }
    return std::make_shared<Texture>(std::move(img));
}

}  // namespace zatra::gfx
