#include "engine/gfx3d/mesh.hpp"

namespace zatra::gfx3d {

namespace {

// A square face with normal n spanned by u and v (cross(u, v) == n), corners in
// counter-clockwise order seen from the front.
void face(MeshData& m, Vec3 n, Vec3 u, Vec3 v, Vec3 centre) {
    const auto base = static_cast<std::uint16_t>(m.vertices.size());
    const float s[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, t[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (int k = 0; k < 4; ++k) m.vertices.push_back({centre + u * s[k] + v * t[k], n, Vec2(s[k] + 0.5f, 0.5f - t[k])});
    for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) m.indices.push_back(static_cast<std::uint16_t>(base + i));
}

}  // namespace

MeshData make_mesh(MeshKind kind) {
    MeshData m;
    switch (kind) {
        case MeshKind::BOX: {
            const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
            face(m, x, -z, y, x * 0.5f);
            face(m, -x, z, y, -x * 0.5f);
            face(m, y, x, -z, y * 0.5f);
            face(m, -y, x, z, -y * 0.5f);
            face(m, z, x, y, z * 0.5f);
            face(m, -z, -x, y, -z * 0.5f);
            break;
        }
        case MeshKind::QUAD: face(m, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}); break;
        case MeshKind::PLANE: face(m, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 0}); break;
    }
    return m;
}

}  // namespace zatra::gfx3d
