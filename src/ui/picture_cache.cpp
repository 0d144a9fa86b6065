#include "ui/picture_cache.hpp"

#include "engine/storage.hpp"

#include <cstdio>

namespace zatra {

gfx::TextureRef PictureCache::load(const std::string& relative, bool log) {
    auto it = pictures_.find(relative);
    if (it != pictures_.end()) return it->second;
    ++reads_;
    gfx::TextureRef tex = relative.empty() ? nullptr : gfx::load_texture(resource_path(relative));
    if (!tex && log)
        std::fprintf(stderr, "zatra: picture '%s' cannot be read; drawing a placeholder\n", relative.c_str());
    pictures_.emplace(relative, tex);
    return tex;
}

gfx::TextureRef PictureCache::get(const std::string& relative) { return load(relative, true); }

bool PictureCache::readable(const std::string& relative) { return load(relative, false) != nullptr; }

}  // namespace zatra
