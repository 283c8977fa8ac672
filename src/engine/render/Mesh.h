// Mesh.h -- triangle meshes on the CPU: procedural shapes and loaded triangle lists.
//
// Front faces wind counter-clockwise as seen on screen (the builders and FromTriangles take care
// of it). Texture coordinates have v = 0 at the top of a face's picture. The renderer uploads a
// mesh on first use and again after `MarkChanged`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    float occlusion = 1.0f;  // ambient light that reaches the vertex (baked for static geometry)
    // Multiplies the material's colour (a merged model keeps each part's own); alpha scales the
    // material's highlight (a worn edge shines more than the paint beside it).
    Color color = Color::white();
};

class Mesh {
public:
    Mesh();

    // Centred on the origin.
    static std::shared_ptr<Mesh> Box(const Vector3& size = Vector3::one());
    // Upright along Y, centred on the origin; `height` is the full height.
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    // Upright along Y; `height` includes both half-sphere ends (as a character's capsule).
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16, int rings = 8);
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    // In the XZ plane facing +Y, centred on the origin; `cells` squares per side.
    static std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f, int cells = 1);
    // A quad in the XY plane facing -Z (towards a camera that looks along +Z).
    static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);
    // Three positions per triangle, in the order a loader gives them. Normals are per face, in
    // the direction the winding implies; `uvs` (optional) has one entry per position. Returns
    // null (and logs) when the count is not a multiple of three or the uv count does not match.
    static std::shared_ptr<Mesh> FromTriangles(const std::vector<Vector3>& positions,
                                               const std::vector<Vector2>& uvs = {});

    // Indexed vertices as a model loader gives them (normals included; zero normals are filled
    // from the faces). Null (and a log line) when the index count is not a multiple of three or
    // an index points past the vertices.
    static std::shared_ptr<Mesh> FromIndexed(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices);

    std::vector<MeshVertex>& vertices() { return vertices_; }
    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    std::vector<uint32_t>& indices() { return indices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    size_t triangleCount() const { return indices_.size() / 3; }
    const Bounds& bounds() const { return bounds_; }
    void RecalculateBounds();

    // After editing vertices or indices: recomputes bounds and makes the renderer upload again.
    void MarkChanged();
    uint64_t version() const { return version_; }
    uint64_t id() const { return id_; }

    // Appends a triangle, fixing its winding so that it faces along `normal`.
    void AddTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c);

    std::string name;

private:
    std::vector<MeshVertex> vertices_;
    std::vector<uint32_t> indices_;
    Bounds bounds_;
    uint64_t version_ = 1;
    uint64_t id_;
};

}  // namespace ft
