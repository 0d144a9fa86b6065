#pragma once
// Pictures: an RGBA image in memory and the texture made from it. A texture starts with its
// pixels on the CPU (straight alpha) and is uploaded by the renderer the first time it is
// drawn (premultiplied), so widgets and textures work (and are testable) without a GL
// context. A texture that knows where its pixels came from (a file) lets them go once it is
// uploaded and makes them again when they are asked for (a new renderer, a move out of the
// picture atlas), so an uploaded picture is not held twice. A texture can also be only a
// handle to a GPU picture that something else owns (a render target's colour).
#include "engine/gfx/geometry.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace zatra::gfx {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // Color::packed(), row by row from the top

    Image() = default;
    Image(int w, int h, Color fill = Color(0, 0, 0, 0));
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// Lets a renderer free its GPU copies of textures that die (possibly after the renderer).
class GpuReleaser {
public:
    virtual ~GpuReleaser() = default;
    virtual void release_texture(unsigned id) = 0;
};

class Texture;
using TextureRef = std::shared_ptr<Texture>;

class Texture {
public:
    // Makes the pixels again (the same size); an empty image when it no longer can.
    using Source = std::function<Image()>;

    explicit Texture(Image image, bool smooth = true, Source source = {});
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // A handle to a GPU picture (premultiplied) owned elsewhere: never uploaded nor freed by
    // a renderer. `rows_from_bottom`: stored as GL draws into framebuffers; the batch flips it.
    static TextureRef external(int w, int h, unsigned gpu_id, bool rows_from_bottom = true);
    bool is_external() const { return external_; }
    bool rows_from_bottom() const { return rows_from_bottom_; }
    // The owner swapped its storage (a resize).
    void set_external(unsigned gpu_id, int w, int h);

    int width() const { return w_; }
    int height() const { return h_; }
    Vec2 size() const { return {static_cast<float>(w_), static_cast<float>(h_)}; }
    bool smooth() const { return smooth_; }
    // The pixels; made again from the source when they were let go (empty when that fails,
    // and for external textures).
    const Image& image() const;
    // A copy of the pixels, made from the source without keeping them when they were let
    // go (for reading a picture into something else, such as another atlas).
    Image copy_pixels() const;
    // Whether the pixels are in memory now.
    bool holds_pixels() const { return !image_.pixels.empty(); }
    // Whether the pixels may be let go: they can be made again.
    bool can_drop_pixels() const { return static_cast<bool>(source_) && !external_; }
    // Lets the pixels go when they can be made again (the renderer calls it after an upload).
    void drop_pixels();
    // Times the pixels were made again after being let go.
    int reloads() const { return reloads_; }
    // Bytes of pixels all textures hold in memory now.
    static std::size_t held_bytes();

    // Renderer side: the uploaded copy, 0 until then.
    unsigned gpu_id() const { return gpu_id_; }
    // How many times the uploaded copy was halved from the picture's size (a picture only
    // ever drawn small goes up small; 0 for the full size).
    int gpu_shrink() const { return gpu_shrink_; }
    // True when `owner` holds the current copy (a new renderer uploads its own).
    bool uploaded_by(const GpuReleaser* owner) const { return gpu_id_ && owner_.lock().get() == owner; }
    // Takes a new copy, handing the previous one back to its renderer.
    void set_gpu(unsigned id, std::weak_ptr<GpuReleaser> owner, int shrink = 0);

private:
    void set_image(Image img) const;
    mutable Image image_;
    Source source_;
    mutable int reloads_ = 0;
    bool smooth_;
    int w_ = 0, h_ = 0;
    bool external_ = false, rows_from_bottom_ = false;
    unsigned gpu_id_ = 0;
    int gpu_shrink_ = 0;
    std::weak_ptr<GpuReleaser> owner_;
};

// Loads a PNG or JPG; nullptr when the file is missing or unreadable. A picture larger than
// `max_w` x `max_h` (0: no limit) is scaled down on load to fit, keeping its shape, for
// pictures that are only ever shown small. The texture reads the file again when it needs
// its pixels after an upload.
TextureRef load_texture(const std::filesystem::path& path, int max_w = 0, int max_h = 0);
// Reads a picture ahead of being shown: checked and measured now, kept as the file's bytes
// and decoded only when it is first drawn (then let go again once uploaded). nullptr when the
// file is missing, unreadable or larger than MAX_PACKED_BYTES.
constexpr std::uintmax_t MAX_PACKED_BYTES = 32u << 20;
TextureRef load_texture_packed(const std::filesystem::path& path, int max_w = 0, int max_h = 0);
// Reads a picture file into straight-alpha RGBA (scaled down as load_texture does); empty
// when the file is missing or unreadable.
Image read_image(const std::filesystem::path& path, int max_w = 0, int max_h = 0);
// The image scaled down by box filtering (straight alpha weighted by coverage) to `w` x `h`.
Image downscaled(const Image& img, int w, int h);

// Gradient textures.
// Square, filled from `inner` at the centre to `outer` at the middle of an edge (and beyond).
TextureRef radial_gradient(Color inner, Color outer, int size = 128);
// Square radial gradient with colour stops at fractions of the half size (sorted by offset).
struct GradientStop {
    float offset;
    Color color;
};
TextureRef radial_gradient_stops(const std::vector<GradientStop>& stops, int size = 128);
// Horizontal (or vertical) gradient through the stops.
TextureRef linear_gradient(const std::vector<GradientStop>& stops, int width, int height, bool vertical = false);
// Interpolates premultiplied, so a stop fading to transparent keeps its colour (no dark rim).
Color sample_stops(const std::vector<GradientStop>& stops, float t);

// The image with each colour multiplied by its alpha (what the GPU copies hold).
Image premultiplied(const Image& img);

}  // namespace zatra::gfx
