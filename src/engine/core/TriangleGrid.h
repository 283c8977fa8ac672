// TriangleGrid.h -- rays against a fixed set of world-space triangles (a map's static geometry),
// bucketed in columns of a ground-plane grid. Used where the physics world is not wanted or not
// there: baking ambient occlusion, finding the walkable surfaces of a level.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

class TriangleGrid {
public:
    // Three positions per triangle (a partial triangle at the end is ignored); `cell` metres per
    // column side.
    explicit TriangleGrid(std::vector<Vector3> triangles, float cell = 2.0f);

    struct Hit {
        float distance = 0;
        Vector3 point, normal;  // normal: the face's, turned against the ray
        bool frontFace = true;  // the ray met the side the winding faces
    };
    // Nearest triangle along `direction` (need not be normalised) within `maxDistance`; both
    // faces count.
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, Hit* hit = nullptr) const;

    size_t triangleCount() const { return tris_.size() / 3; }
    const Bounds& bounds() const { return bounds_; }

private:
    bool TestCell(int cx, int cz, const Vector3& o, const Vector3& d, float maxT, float& bestT, int& best) const;

    std::vector<Vector3> tris_;
    std::vector<std::vector<uint32_t>> cells_;
    Bounds bounds_;
    float cell_;
    int nx_ = 0, nz_ = 0;
    float x0_ = 0, z0_ = 0;
    mutable std::vector<uint32_t> stamp_;
    mutable uint32_t ray_ = 0;
};

}  // namespace ft
