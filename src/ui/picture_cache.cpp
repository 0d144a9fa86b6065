/*
 * Looks a picture up by key and reads it only on a miss, storing even a null result so that a
 * failed path is not tried again. All the readers share load() and one map, so get() after
 * preload() returns the texture that preload() stored.
 */
#include "ui/picture_cache.hpp"

#include "engine/storage.hpp"

#include <cstdio>

namespace zatra {

gfx::TextureRef PictureCache::load(const std::string& relative, bool log, How how, int max_w, int max_h) {
    // Either limit makes a separate key: "a.png" with 64 and 0 is kept as "a.png@64x0".
    const std::string key =
        max_w > 0 || max_h > 0 ? relative + "@" + std::to_string(max_w) + "x" + std::to_string(max_h) : relative;
    auto it = pictures_.find(key);
    if (it != pictures_.end()) return it->second;
    ++reads_;
    gfx::TextureRef tex;
    if (!relative.empty())
        tex = how == How::PACKED ? gfx::load_texture_packed(resource_path(relative), max_w, max_h)
                                 : gfx::load_texture(resource_path(relative), max_w, max_h);
    if (!tex && log)
        std::fprintf(stderr, "zatra: picture '%s' cannot be read; drawing a placeholder\n", relative.c_str());
    pictures_.emplace(key, tex);
    return tex;
}

gfx::TextureRef PictureCache::get(const std::string& relative) { return load(relative, true); }

gfx::TextureRef PictureCache::get_sized(const std::string& relative, int max_w, int max_h) {
    return load(relative, true, How::DECODED, max_w, max_h);
}

gfx::TextureRef PictureCache::preload(const std::string& relative) { return load(relative, true, How::PACKED); }

bool PictureCache::readable(const std::string& relative) { return load(relative, false) != nullptr; }

}  // namespace zatra
