/*
 * Checks shader names against a strict whitelist before they become part of a file path, so
 * separators, dots and capitals are refused.
 */
#include "engine/gfx3d/material.hpp"

namespace zatra::gfx3d {

bool valid_shader_name(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace zatra::gfx3d
