// Mesh.cpp -- procedural shapes and triangle lists.
#include "engine/render/Mesh.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "engine/core/Log.h"

namespace ft {

namespace {
// Builds meshes in memory from shape parameters or from triangle data supplied by the caller.
// Round walls are laid as rows of vertices and then joined by index arithmetic, while flat faces
// and caps go in triangle by triangle with vertices of their own. Generated triangles are wound by
// a test against their normals; supplied lists keep their order, and normals are derived from it
// where needed. Each factory ends by refreshing bounds and version, a step that code editing the
// vertex or index lists directly must take itself.
std::atomic<uint64_t> nextMeshId{1};

// The screen-space winding is counter-clockwise for a front face exactly when the cross product
// of its edges points away from the viewer, i.e. against the outward normal (left-handed axes).
bool FacesAlong(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal) {
    // Only the sign counts, so callers may pass an unnormalised sum of normals. Zero passes too: a
    // triangle without area, or whose normals cancel out, keeps the order it came in.
    return Vector3::Dot(Vector3::Cross(b - a, c - a), normal) <= 0.0f;
}

// One flat face: centre, outward normal, the face's up direction and half sizes.
void AddFace(Mesh& m, const Vector3& centre, const Vector3& n, const Vector3& up, float halfW, float halfH) {
    // With the normal along -Z and up along +Y this gives +X, so the corners below run upper left,
    // upper right, lower right, lower left as seen from outside, with UVs from (0,0) at the upper
    // left to (1,1) at the lower right.
    const Vector3 right = Vector3::Cross(n, up);
    MeshVertex v[4];
    const float xs[4] = {-1, 1, 1, -1}, ys[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        v[i].position = centre + right * (xs[i] * halfW) + up * (ys[i] * halfH);
        v[i].normal = n;
        v[i].uv = {(xs[i] + 1) * 0.5f, (1 - ys[i]) * 0.5f};
    }
    m.AddTriangle(v[0], v[1], v[2]);
    m.AddTriangle(v[0], v[2], v[3]);
}

// A grid of `rows` x (segments + 1) vertices already in the mesh, starting at `base`, joined
// into quads; triangles of no area (at a pole) are left out.
void JoinGrid(Mesh& m, uint32_t base, int rows, int segments) {
    auto& verts = m.vertices();
    auto& idx = m.indices();
    const uint32_t stride = uint32_t(segments + 1);
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        const Vector3 &pa = verts[a].position, &pb = verts[b].position, &pc = verts[c].position;
        // The cross product's length is twice the area, so the limit is a length of 1e-6, which
        // edges of 0.001 by 0.001 at a right angle just reach. A tolerance is needed because the
        // sine of a rounded pi leaves the last ring of a sphere slightly off zero radius.
        if (Vector3::Cross(pb - pa, pc - pa).sqrMagnitude() < 1e-12f) return;
        Vector3 n = verts[a].normal + verts[b].normal + verts[c].normal;
        if (FacesAlong(pa, pb, pc, n)) idx.insert(idx.end(), {a, b, c});
        else idx.insert(idx.end(), {a, c, b});
    };
    for (int r = 0; r + 1 < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            // With 4 segments the stride is 5, so the first quad joins vertices 0 and 1 of one row
            // to 5 and 6 of the next. The rows must therefore be contiguous and all of the same
            // length.
            uint32_t i0 = base + uint32_t(r) * stride + uint32_t(s), i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
            tri(i0, i1, i3);
            tri(i0, i3, i2);
        }
}

// A ring of vertices around Y at height y with radius `radius` and the given normal slope.
void AddRing(Mesh& m, int segments, float radius, float y, float normalY, float normalR, float v) {
    // The last vertex repeats the position of the first but has u = 1 instead of 0; sharing one
    // vertex would squeeze the whole texture backwards into the last segment.
    for (int s = 0; s <= segments; ++s) {
        float t = float(s) / float(segments);
        float a = t * 2.0f * Mathf::PI;
        float c = std::cos(a), sn = std::sin(a);
        MeshVertex mv;
        mv.position = {c * radius, y, sn * radius};
        mv.normal = Vector3{c * normalR, normalY, sn * normalR}.normalized();
        mv.uv = {t, v};
        m.vertices().push_back(mv);
    }
}

void AddCap(Mesh& m, int segments, float radius, float y, bool top) {
    const Vector3 n = top ? Vector3::up() : Vector3::down();
    MeshVertex centre{{0, y, 0}, n, {0.5f, 0.5f}};
    for (int s = 0; s < segments; ++s) {
        float a0 = float(s) / float(segments) * 2.0f * Mathf::PI, a1 = float(s + 1) / float(segments) * 2.0f * Mathf::PI;
        MeshVertex p0{{std::cos(a0) * radius, y, std::sin(a0) * radius}, n, {0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)}};
        MeshVertex p1{{std::cos(a1) * radius, y, std::sin(a1) * radius}, n, {0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)}};
        // The same corner order serves top and bottom, since AddTriangle turns it to suit the
        // normal.
        m.AddTriangle(centre, p0, p1);
    }
}
}  // namespace

Mesh::Mesh() : id_(nextMeshId++) {}

// Appends three vertices of its own, sharing none, so neighbouring faces can differ in normal and
// UV. A wrong winding is mended by swapping the second and third vertices, which lets the indices
// simply count up. Bounds and version stay stale until MarkChanged.
void Mesh::AddTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
    const uint32_t base = uint32_t(vertices_.size());
    vertices_.push_back(a);
    const Vector3 n = a.normal + b.normal + c.normal;
    if (FacesAlong(a.position, b.position, c.position, n)) {
        vertices_.push_back(b);
        vertices_.push_back(c);
    } else {
        vertices_.push_back(c);
        vertices_.push_back(b);
    }
    indices_.insert(indices_.end(), {base, base + 1, base + 2});
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from a real vertex rather than zero keeps the origin out of the box: x from 1 to 5
    // gives centre 3 and extent 2.
    Vector3 lo = vertices_[0].position, hi = lo;
    for (const auto& v : vertices_) {
        lo = Vector3::Min(lo, v.position);
        hi = Vector3::Max(hi, v.position);
    }
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
}

void Mesh::MarkChanged() {
    RecalculateBounds();
    ++version_;
}

std::shared_ptr<Mesh> Mesh::Box(const Vector3& size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Box";
    const Vector3 h = size * 0.5f;
    AddFace(*m, {0, 0, -h.z}, Vector3::back(), Vector3::up(), h.x, h.y);
    AddFace(*m, {0, 0, h.z}, Vector3::forward(), Vector3::up(), h.x, h.y);
    AddFace(*m, {-h.x, 0, 0}, Vector3::left(), Vector3::up(), h.z, h.y);
    AddFace(*m, {h.x, 0, 0}, Vector3::right(), Vector3::up(), h.z, h.y);
    AddFace(*m, {0, h.y, 0}, Vector3::up(), Vector3::forward(), h.x, h.z);
    AddFace(*m, {0, -h.y, 0}, Vector3::down(), Vector3::back(), h.x, h.z);
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    auto m = std::make_shared<Mesh>();
    m->name = "Cylinder";
    const float hh = height * 0.5f;
    // The rings carry purely radial normals and the caps add vertices with vertical ones, so the
    // rim stays a hard edge. The rings must go in first because JoinGrid is told they start at
    // vertex 0.
    AddRing(*m, segments, radius, hh, 0, 1, 0);
    AddRing(*m, segments, radius, -hh, 0, 1, 1);
    JoinGrid(*m, 0, 2, segments);
    AddCap(*m, segments, radius, hh, true);
    AddCap(*m, segments, radius, -hh, false);
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    // Both ends are included, so 2 rings mean three rows: pole, equator, pole. On a unit sphere
    // the position equals the normal, hence the same sine and cosine serve both.
    for (int r = 0; r <= rings; ++r) {
        float phi = float(r) / float(rings) * Mathf::PI;
        AddRing(*m, segments, radius * std::sin(phi), radius * std::cos(phi), std::cos(phi), std::sin(phi),
                float(r) / float(rings));
    }
    JoinGrid(*m, 0, rings + 1, segments);
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(1, rings);
    auto m = std::make_shared<Mesh>();
    m->name = "Capsule";
    // Half the length of the straight part. A height below twice the radius clamps it to 0, which
    // leaves a sphere of the full radius, taller than asked.
    const float offset = std::max(0.0f, height * 0.5f - radius);
    const float total = 2 * offset + 2 * radius;
    auto addRing = [&](float phi, float yOffset) {
        // v follows the height, not the distance along the surface: radius 0.5 and height 2 give
        // offset 0.5 and total 2, so v is 0 at the top, 0.25 and 0.75 at the two equators and 1 at
        // the bottom.
        float y = radius * std::cos(phi) + yOffset;
        AddRing(*m, segments, radius * std::sin(phi), y, std::cos(phi), std::sin(phi), (offset + radius - y) / total);
    };
    for (int r = 0; r <= rings; ++r) addRing(float(r) / float(rings) * Mathf::PI * 0.5f, offset);
    // The equator is laid a second time, lower down, and joining the two equator rows forms the
    // straight wall. With offset 0 they coincide and JoinGrid drops the triangles between them.
    for (int r = 0; r <= rings; ++r) addRing(Mathf::PI * 0.5f + float(r) / float(rings) * Mathf::PI * 0.5f, -offset);
    JoinGrid(*m, 0, 2 * (rings + 1), segments);
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth, int cells) {
    // The upper limit keeps the grid to 1025 x 1025 vertices, about a million.
    cells = std::clamp(cells, 1, 1024);
    auto m = std::make_shared<Mesh>();
    m->name = "Plane";
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            float u = float(x) / float(cells), v = float(z) / float(cells);
            MeshVertex mv{{(u - 0.5f) * width, 0, (0.5f - v) * depth}, Vector3::up(), {u, v}};
            m->vertices().push_back(mv);
        }
    auto& idx = m->indices();
    const uint32_t stride = uint32_t(cells + 1);
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            uint32_t i0 = uint32_t(z) * stride + uint32_t(x), i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
            for (auto [a, b, c] : {std::array<uint32_t, 3>{i0, i1, i3}, std::array<uint32_t, 3>{i0, i3, i2}}) {
                const auto& vs = m->vertices();
                // With one cell and positive sizes the test fails for both triangles, giving 0, 3,
                // 1 and 0, 2, 3.
                if (FacesAlong(vs[a].position, vs[b].position, vs[c].position, Vector3::up()))
                    idx.insert(idx.end(), {a, b, c});
                else
                    idx.insert(idx.end(), {a, c, b});
            }
        }
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    // One-sided: it faces -Z, so it shows from behind only when drawn double-sided.
    AddFace(*m, Vector3::zero(), Vector3::back(), Vector3::up(), width * 0.5f, height * 0.5f);
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::FromTriangles(const std::vector<Vector3>& positions, const std::vector<Vector2>& uvs) {
    if (positions.size() % 3 != 0) {
        Log::Error("Mesh: a triangle list needs three positions per triangle, got {}", positions.size());
        return nullptr;
    }
    if (!uvs.empty() && uvs.size() != positions.size()) {
        Log::Error("Mesh: {} texture coordinates for {} positions; give one per position or none", uvs.size(),
                   positions.size());
        return nullptr;
    }
    auto m = std::make_shared<Mesh>();
    m->name = "Triangles";
    for (size_t i = 0; i < positions.size(); i += 3) {
        const Vector3 &a = positions[i], &b = positions[i + 1], &c = positions[i + 2];
        // The caller's order decides the front. Negating the cross product matches the rule in
        // FacesAlong: (0,0,0), (0,1,0), (1,0,0) yields the normal +Z.
        const Vector3 n = (-Vector3::Cross(b - a, c - a)).normalized();
        for (size_t k = 0; k < 3; ++k)
            m->vertices().push_back({positions[i + k], n, uvs.empty() ? Vector2{} : uvs[i + k]});
        const uint32_t base = uint32_t(i);
        m->indices().insert(m->indices().end(), {base, base + 1, base + 2});
    }
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::FromIndexed(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices) {
    if (indices.size() % 3 != 0) {
        Log::Error("Mesh: {} indices do not make whole triangles", indices.size());
        return nullptr;
    }
    // Checked before anything is looked up, because the normal pass below indexes the vertices
    // without a bounds test.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size()) {
            Log::Error("Mesh: index {} at position {} points past the {} vertices", indices[i], i, vertices.size());
            return nullptr;
        }
    // Vertices without a normal take the sum of their faces' normals (smooth shading).
    std::vector<Vector3> sums(vertices.size());
    bool missing = false;
    for (const auto& v : vertices) missing |= v.normal.sqrMagnitude() < 1e-12f;
    if (missing) {
        for (size_t t = 0; t < indices.size(); t += 3) {
            const Vector3 &a = vertices[indices[t]].position, &b = vertices[indices[t + 1]].position,
                          &c = vertices[indices[t + 2]].position;
            // Left unnormalised on purpose of weighting: a face with twice the area pulls the
            // shared normal twice as hard.
            const Vector3 n = -Vector3::Cross(b - a, c - a);
            for (size_t k = 0; k < 3; ++k) sums[indices[t + k]] += n;
        }
        // Normals that were supplied stay untouched, even when a neighbour in the same triangle
        // gets a computed one.
        for (size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i].normal.sqrMagnitude() < 1e-12f) vertices[i].normal = sums[i].normalized();
    }
    auto m = std::make_shared<Mesh>();
    m->name = "Indexed";
    m->vertices_ = std::move(vertices);
    m->indices_ = std::move(indices);
    m->MarkChanged();
    return m;
}

}  // namespace ft
