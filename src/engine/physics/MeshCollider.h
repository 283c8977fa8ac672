// MeshCollider.h -- a static triangle mesh collider (map geometry, ramps, terrain).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/Collider.h"

namespace ft {

class MeshCollider final : public Collider {
public:
    MeshCollider() : Collider(Shape::Mesh) {}
    // Vertices in local space; three indices per triangle. A malformed mesh (index out of range,
    // a count not divisible by three) is rejected with a log line and leaves the collider empty.
    MeshCollider(std::vector<Vector3> vertices, std::vector<uint32_t> triangles);
    bool SetMesh(std::vector<Vector3> vertices, std::vector<uint32_t> triangles);
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& triangles() const { return triangles_; }

private:
    std::vector<Vector3> vertices_;
    std::vector<uint32_t> triangles_;
};

}  // namespace ft
