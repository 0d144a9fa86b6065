#pragma once
// The three meshes every node draws, of unit size centred on the origin: a box, an upright
// quad facing +z (pictures, texts, cards standing up) and a flat plane facing +y (tiles'
// highlights, shadows). Texture coordinates run from the top-left corner as seen from the
// front (for the plane: seen from above, top towards -z). Front faces wind
// counter-clockwise. Plain data, shared by the GL backend and the tests.
#include "engine/gfx3d/node.hpp"

#include <cstdint>
#include <vector>

namespace zatra::gfx3d {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;  // triangles
};

MeshData make_mesh(MeshKind kind);

}  // namespace zatra::gfx3d
