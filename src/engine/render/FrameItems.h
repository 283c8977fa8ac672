// FrameItems.h -- what the renderer's passes share of one frame: the mesh renderers as this frame
// sees them, and culling against a box. Render module only.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/core/Math.h"

namespace ft {

class Material;
class Mesh;
class MeshRenderer;

// One mesh renderer as this frame sees it.
struct RenderItem {
    const MeshRenderer* renderer;
    const Mesh* mesh;
    const Material* material;
    Vector3 centre;
    float radius;
    int layer;
    uint32_t instance;  // index into the frame's instances
    bool settled = false;  // unmoved long enough for its shadow to be kept
    float distance = 0;  // squared, from the camera being drawn
};

struct Plane {
    float a, b, c, d;
    float Distance(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

// The six clip planes of a view-projection matrix, normalised, pointing inwards.
inline std::array<Plane, 6> FrustumPlanes(const Matrix4x4& m) {
    auto row = [&](int r) { return std::array<float, 4>{m.m[0][r], m.m[1][r], m.m[2][r], m.m[3][r]}; };
    const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    std::array<Plane, 6> out;
    const std::array<float, 4>* rows[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i)
        for (int s = 0; s < 2; ++s) {
            const float sign = s == 0 ? 1.0f : -1.0f;
            const auto& r = *rows[i];
            Plane p{r3[0] + sign * r[0], r3[1] + sign * r[1], r3[2] + sign * r[2], r3[3] + sign * r[3]};
            const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
            if (len > 0) p = {p.a / len, p.b / len, p.c / len, p.d / len};
            out[size_t(i * 2 + s)] = p;
        }
    return out;
}

inline bool SphereVisible(const std::array<Plane, 6>& planes, const Vector3& c, float r) {
    for (const Plane& p : planes)
        if (p.Distance(c) < -r) return false;
    return true;
}

}  // namespace ft
