#pragma once
// Pictures: an RGBA image in memory and the texture made from it. A texture keeps its
// pixels on the CPU and is uploaded by the renderer the first time it is drawn, so widgets
// and textures work (and are testable) without a GL context.
#include "engine/gfx/geometry.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace zatra::gfx {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // Color::packed(), row by row from the top

    Image() = default;
    Image(int w, int h, Color fill = Color(0, 0, 0, 0));
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// Lets a renderer free its GPU copies of textures that die (possibly after the renderer).
class GpuReleaser {
public:
    virtual ~GpuReleaser() = default;
    virtual void release_texture(unsigned id) = 0;
};

class Texture {
public:
    explicit Texture(Image image, bool smooth = true) : image_(std::move(image)), smooth_(smooth) {}
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return image_.width; }
    int height() const { return image_.height; }
    Vec2 size() const { return {static_cast<float>(image_.width), static_cast<float>(image_.height)}; }
    bool smooth() const { return smooth_; }
    const Image& image() const { return image_; }

    // Renderer side: the uploaded copy, 0 until then.
    unsigned gpu_id() const { return gpu_id_; }
    // True when `owner` holds the current copy (a new renderer uploads its own).
    bool uploaded_by(const GpuReleaser* owner) const { return gpu_id_ && owner_.lock().get() == owner; }
    // Takes a new copy, handing the previous one back to its renderer.
    void set_gpu(unsigned id, std::weak_ptr<GpuReleaser> owner);

private:
    Image image_;
    bool smooth_;
    unsigned gpu_id_ = 0;
    std::weak_ptr<GpuReleaser> owner_;
};

using TextureRef = std::shared_ptr<Texture>;

// Loads a PNG or JPG; nullptr when the file is missing or unreadable.
TextureRef load_texture(const std::filesystem::path& path);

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
Color sample_stops(const std::vector<GradientStop>& stops, float t);

}  // namespace zatra::gfx
