#include "engine/gfx/texture.hpp"

#include <SDL.h>
#include <SDL_image.h>

namespace zatra::gfx {

Image::Image(int w, int h, Color fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(std::max(0, w)) * std::max(0, h), fill.packed()) {}

TextureRef Texture::external(int w, int h, unsigned gpu_id, bool rows_from_bottom) {
    auto t = std::make_shared<Texture>(Image{}, true);
    t->external_ = true;
    t->rows_from_bottom_ = rows_from_bottom;
    t->set_external(gpu_id, w, h);
    return t;
}

void Texture::set_external(unsigned gpu_id, int w, int h) {
    gpu_id_ = gpu_id;
    w_ = std::max(0, w);
    h_ = std::max(0, h);
}

Texture::~Texture() {
    if (gpu_id_ == 0 || external_) return;
    if (auto owner = owner_.lock()) owner->release_texture(gpu_id_);
}

void Texture::set_gpu(unsigned id, std::weak_ptr<GpuReleaser> owner) {
    if (gpu_id_)
        if (auto old = owner_.lock()) old->release_texture(gpu_id_);
    gpu_id_ = id;
    owner_ = std::move(owner);
}

TextureRef load_texture(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return nullptr;
    Image img(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(rgba->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * rgba->pitch);
        std::copy(row, row + rgba->w, &img.at(0, y));
    }
    SDL_FreeSurface(rgba);
    return std::make_shared<Texture>(std::move(img));
}

Image premultiplied(const Image& img) {
    Image out = img;
    for (auto& p : out.pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 255) continue;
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
            if (alpha <= 0) return Color::lerp(a, b, f).with_alpha(0);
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
            const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            img.at(x, y) = sample_stops(stops, std::sqrt(dx * dx + dy * dy)).packed();
        }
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
            const float t = vertical ? (y + 0.5f) / height : (x + 0.5f) / width;
            img.at(x, y) = sample_stops(stops, t).packed();
        }
    return std::make_shared<Texture>(std::move(img));
}

}  // namespace zatra::gfx
