#pragma once
// Pictures by resource path, read once per run: every card face of a grid shares one
// texture per picture, and a rebuild after a language change reads no file. A path that
// cannot be read is remembered too, and said once in the log.
#include "engine/gfx/texture.hpp"

#include <map>
#include <set>
#include <string>

namespace zatra {

class PictureCache {
public:
    // The picture at `relative` under the resource root; null (logged the first time) when
    // the file is missing or unreadable.
    gfx::TextureRef get(const std::string& relative);
    // The picture scaled down on load to fit `max_w` x `max_h`, for one only ever shown that
    // small (kept apart from the full-size one).
    gfx::TextureRef get_sized(const std::string& relative, int max_w, int max_h);
    // Reads a picture for later: checked now, decoded when first drawn (a loading screen
    // reading ahead of the screens that show it). Null (logged) when it cannot be read.
    gfx::TextureRef preload(const std::string& relative);
    // Whether the file could be read, without logging.
    bool readable(const std::string& relative);
    std::size_t size() const { return pictures_.size(); }
    int file_reads() const { return reads_; }
    // A picture read elsewhere (a loading screen in the background) handed over; null
    // marks the path as unreadable.
    void put(const std::string& relative, gfx::TextureRef texture) { pictures_[relative] = std::move(texture); }

    // True the first time a key is asked for: what the log says once per run (an unknown
    // skin on every card of a grid is one line).
    bool first_time(const std::string& key) { return said_.insert(key).second; }

private:
    enum class How { DECODED, PACKED };
    gfx::TextureRef load(const std::string& relative, bool log, How how = How::DECODED, int max_w = 0, int max_h = 0);
    std::map<std::string, gfx::TextureRef> pictures_;
    std::set<std::string> said_;
    int reads_ = 0;
};

}  // namespace zatra
