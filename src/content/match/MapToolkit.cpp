// MapToolkit.cpp -- brushes and props into merged, world-mapped meshes and colliders; the material
// catalogue; ambient occlusion baked by rays against the level's own triangles.
#include "content/match/MapToolkit.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/core/TriangleGrid.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SurfacePattern.h"
#include "engine/render/Texture.h"

namespace ft {

using nlohmann::json;

namespace {

// Turns map and material JSON into checked values, and brushes into drawable meshes, colliders and
// a triangle grid. The parsers fill a local value and assign the caller's only at the end, so a
// reported error leaves it as it was. BuildBrushes splits a brush into convex world-space pieces
// twice, once as drawn and once as collided, since stairs differ between the two. Drawn faces are
// merged by material and tint; collision triangles feed the grid against which occlusion is then
// baked. The catalogue and the pattern textures live in static storage and are reused by later
// builds.
bool Finite(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Demands exactly three finite numbers and writes nothing until all have passed. Callers hand in a
// null value for a missing key, which fails the array test, so missing and malformed read the
// same.
bool ReadVec3(const json& j, Vector3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (const json& v : j)
        if (!Finite(v)) return false;
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

// Both ends of the range are allowed. Alpha is not read from the file but set to 1; see-through
// materials get theirs from the catalogue's opacity.
bool ReadColor(const json& j, Color& out) {
    Vector3 c;
    if (!ReadVec3(j, c) || c.x < 0 || c.y < 0 || c.z < 0 || c.x > 1 || c.y > 1 || c.z > 1) return false;
    out = Color{c.x, c.y, c.z, 1};
    return true;
}

// Three factors from 0 to 2 (a grade's gain may lift a channel above its lit value).
bool ReadGain(const json& j, Color& out) {
    Vector3 c;
    if (!ReadVec3(j, c) || c.x < 0 || c.y < 0 || c.z < 0 || c.x > 2 || c.y > 2 || c.z > 2) return false;
    out = Color{c.x, c.y, c.z, 1};
    return true;
}

// An absent key counts as success and leaves the value alone, so whatever the caller put there
// beforehand is the default. Only a key that is present but not a finite number, or outside lo to
// hi (both included), fails.
bool ReadNumber(const json& j, const char* key, float& out, float lo, float hi) {
    if (!j.contains(key)) return true;
    if (!Finite(j[key])) return false;
    const float v = j[key].get<float>();
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// A planar face of a convex piece: a triangle or a parallelogram (corners in order).
struct Poly {
    // With four corners they must go round the edge, because EmitPoly takes 0 to 1 and 0 to 3 as
    // the two sides. With three the last slot is filler and is not read.
    Vector3 p[4];
    int n = 4;
};
// One convex part of a brush. Convexity matters because the outward side of a face is found by
// comparing it with a single inner point.
struct Piece {
    std::vector<Poly> polys;
    // Must lie off the plane of each face, on the inner side; OutwardNormal has nothing to decide
    // by otherwise.
    Vector3 centre;
    bool box = false;           // an (optionally turned) box: collides as a box
    Vector3 boxCentre, boxSize; // local to the brush, before its turn
};

// Corners are written as signs from -1 to 1 and scaled by the half size. The faces need no common
// winding here, since both triangle writers orient them afterwards from the outward normal.
void AddBox(std::vector<Piece>& out, const Vector3& c, const Vector3& s) {
    const Vector3 h = s * 0.5f;
    auto P = [&](float x, float y, float z) { return Vector3{c.x + x * h.x, c.y + y * h.y, c.z + z * h.z}; };
    Piece piece;
    piece.centre = c;
    piece.box = true;
    piece.boxCentre = c;
    piece.boxSize = s;
    piece.polys = {
        {{P(-1, 1, -1), P(1, 1, -1), P(1, 1, 1), P(-1, 1, 1)}, 4},      // top
        {{P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1)}, 4},  // bottom
        {{P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)}, 4},      // +z
        {{P(-1, -1, -1), P(1, -1, -1), P(1, 1, -1), P(-1, 1, -1)}, 4},  // -z
        {{P(1, -1, -1), P(1, -1, 1), P(1, 1, 1), P(1, 1, -1)}, 4},      // +x
        {{P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1)}, 4},  // -x
    };
    out.push_back(std::move(piece));
}

// A wedge rising from the bottom edge at -z to the full height at +z. It is not marked as a box,
// so it collides through its triangles.
void AddRamp(std::vector<Piece>& out, const Vector3& c, const Vector3& s) {
    const Vector3 h = s * 0.5f;
    auto P = [&](float x, float y, float z) { return Vector3{c.x + x * h.x, c.y + y * h.y, c.z + z * h.z}; };
    Piece piece;
    // The middle of the bounding box lies on the slope itself, and would give that face no outward
    // side. Moving the point down and towards the tall back puts it inside the wedge.
    piece.centre = {c.x, c.y - h.y * 0.33f, c.z + h.z * 0.33f};
    piece.polys = {
        {{P(-1, -1, -1), P(1, -1, -1), P(1, 1, 1), P(-1, 1, 1)}, 4},    // slope
        {{P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1)}, 4},  // bottom
        {{P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)}, 4},      // back
        {{P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), {}}, 3},
        {{P(1, -1, -1), P(1, -1, 1), P(1, 1, 1), {}}, 3},
    };
    out.push_back(std::move(piece));
}

// An upright 16-sided prism whose x and z sizes are separate diameters, so unequal ones make an
// ellipse. Each segment adds a wall quad and a triangle in each cap.
void AddCylinder(std::vector<Piece>& out, const Vector3& c, const Vector3& s) {
    constexpr int kSegments = 16;
    const Vector3 h = s * 0.5f;
    Piece piece;
    piece.centre = c;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 6.2831853f * float(i) / kSegments, a1 = 6.2831853f * float(i + 1) / kSegments;
        const Vector3 r0{std::cos(a0) * h.x, 0, std::sin(a0) * h.z}, r1{std::cos(a1) * h.x, 0, std::sin(a1) * h.z};
        const Vector3 lo{c.x, c.y - h.y, c.z}, hi{c.x, c.y + h.y, c.z};
        piece.polys.push_back({{lo + r0, lo + r1, hi + r1, hi + r0}, 4});
        piece.polys.push_back({{hi, hi + r0, hi + r1, {}}, 3});
        piece.polys.push_back({{lo, lo + r0, lo + r1, {}}, 3});
    }
    out.push_back(std::move(piece));
}

// Local pieces of a brush (centred on the origin, before its turn).
std::vector<Piece> LocalPieces(const MapBrush& b, bool forCollision) {
    std::vector<Piece> pieces;
    const Vector3 s = b.size;
    switch (b.shape) {
    case BrushShape::Box: AddBox(pieces, {}, s); break;
    case BrushShape::Ramp: AddRamp(pieces, {}, s); break;
    case BrushShape::Cylinder: AddCylinder(pieces, {}, s); break;
    case BrushShape::Stairs:
        // Stairs collide as one smooth ramp over the same bounds instead of as a row of step
        // edges.
        if (forCollision) {
            AddRamp(pieces, {}, s);
            break;
        }
        for (int i = 0; i < b.steps; ++i) {
            // Each step is a full block from the bottom of the brush, not a thin tread. For a
            // height of 1.2 m, a depth of 2 m and 4 steps, the first is 0.3 m high and centred at
            // y -0.45, z -0.75; the last is the full 1.2 m.
            const float depth = s.z / float(b.steps), top = s.y * float(i + 1) / float(b.steps);
            AddBox(pieces, {0, -s.y * 0.5f + top * 0.5f, -s.z * 0.5f + depth * (float(i) + 0.5f)}, {s.x, top, depth});
        }
        break;
    case BrushShape::Arch: {
        // The opening is centred in x and starts at the brush's bottom. A 4 by 3 m arch with a 2
        // by 2.2 m opening gets posts 1 m wide at x -1.5 and 1.5, and a 0.8 m lintel centred at y
        // 1.1. ParseBrush keeps the opening smaller than the brush on both axes, so neither
        // thickness reaches zero.
        const float side = (s.x - b.opening.x) * 0.5f, lintel = s.y - b.opening.y;
        AddBox(pieces, {-(b.opening.x + side) * 0.5f, 0, 0}, {side, s.y, s.z});
        AddBox(pieces, {(b.opening.x + side) * 0.5f, 0, 0}, {side, s.y, s.z});
        AddBox(pieces, {0, s.y * 0.5f - lintel * 0.5f, 0}, {b.opening.x, lintel, s.z});
        break;
    }
    }
    return pieces;
}

// World-space pieces: turned about the vertical axis, then moved to `at`.
std::vector<Piece> WorldPieces(const MapBrush& b, bool forCollision) {
    // Polygons and centre are moved together, because OutwardNormal compares them. The box centre
    // and box size stay local on purpose: BuildBrushes applies the turn through the collider
    // object's own transform.
    std::vector<Piece> pieces = LocalPieces(b, forCollision);
    const Quaternion q = Quaternion::Euler(0, b.yawDegrees, 0);
    for (Piece& piece : pieces) {
        for (Poly& poly : piece.polys)
            for (int i = 0; i < poly.n; ++i) poly.p[i] = q * poly.p[i] + b.at;
        piece.centre = q * piece.centre + b.at;
    }
    return pieces;
}

// The face's normal pointing away from its piece's centre.
Vector3 OutwardNormal(const Poly& poly, const Vector3& centre) {
    // The first three corners give the plane, but the sign depends on their order. It is settled
    // by checking whether the normal points from the piece's centre towards the middle of the
    // face, and flipping it if not.
    Vector3 n = Vector3::Cross(poly.p[1] - poly.p[0], poly.p[2] - poly.p[0]).normalized();
    Vector3 mid;
    for (int i = 0; i < poly.n; ++i) mid = mid + poly.p[i];
    mid = mid * (1.0f / float(poly.n));
    if (Vector3::Dot(n, mid - centre) < 0) n = n * -1.0f;
    return n;
}

// World position onto the plane the normal faces most, in pattern repeats.
Vector2 WorldUv(const Vector3& p, const Vector3& n, float tile) {
    // Coordinates come from world position rather than from the brush, so a pattern runs on
    // unbroken across neighbouring brushes. A floor point at x 6, z 3 with a 2 m tile maps to 3,
    // 1.5. On a tie the horizontal plane wins, then the one facing x.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    Vector2 uv;
    if (ay >= ax && ay >= az) uv = {p.x, p.z};
    else if (ax >= az) uv = {p.z, -p.y};
    else uv = {p.x, -p.y};
    return uv * (1.0f / tile);
}

// Triangles wound to face outwards, so a ray can tell entering a solid from leaving it.
void PieceTriangles(const Piece& piece, std::vector<Vector3>& out) {
    // These triangles have their cross product along the outward normal, the reverse of what
    // AddTri produces for drawn meshes. The two lists are not interchangeable without turning the
    // winding round.
    for (const Poly& poly : piece.polys) {
        const Vector3 n = OutwardNormal(poly, piece.centre);
        auto tri = [&](const Vector3& a, const Vector3& b, const Vector3& c) {
            if (Vector3::Dot(Vector3::Cross(b - a, c - a), n) >= 0) out.insert(out.end(), {a, b, c});
            else out.insert(out.end(), {a, c, b});
        };
        tri(poly.p[0], poly.p[1], poly.p[2]);
        if (poly.n == 4) tri(poly.p[0], poly.p[2], poly.p[3]);
    }
}

// Faces are cut into cells this size so baked occlusion has vertices to live on; finer costs the
// software renderer's single vertex thread.
constexpr float kOcclusionCell = 3.0f;

// Geometry collected for one mesh: plain triangles, three indices each. Faces do not share
// vertices, since each vertex carries its own face's normal and texture coordinates.
struct MeshParts {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// Only the order of the indices changes, so callers may pass corners in either direction as long
// as the normal is the outward one.
void AddTri(MeshParts& m, uint32_t a, uint32_t b, uint32_t c, const Vector3& n) {
    const Vector3 face = Vector3::Cross(m.vertices[b].position - m.vertices[a].position, m.vertices[c].position - m.vertices[a].position);
    // Left-handed space: a front face's cross product points away from its normal.
    if (Vector3::Dot(face, n) > 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// A face, cut into cells of at most `cell` metres so baked occlusion has vertices to live on.
void EmitPoly(MeshParts& m, const Poly& poly, const Vector3& n, float tile, float cell) {
    auto vertex = [&](const Vector3& p) {
        m.vertices.push_back(MeshVertex{p, n, WorldUv(p, n, tile)});
        return uint32_t(m.vertices.size() - 1);
    };
    if (poly.n == 3) {
        // Triangles are not divided, whatever the cell size. C++ does not fix the order in which
        // the three vertices are added, but each index still belongs to its own corner.
        AddTri(m, vertex(poly.p[0]), vertex(poly.p[1]), vertex(poly.p[2]), n);
        return;
    }
    const Vector3 eu = poly.p[1] - poly.p[0], ev = poly.p[3] - poly.p[0];
    // Rounds up so cells do not exceed the wanted size: a 7 m side with 3 m cells gets 3 cells of
    // about 2.33 m. The lower bound keeps a short side at one cell; the upper bound of 64 limits
    // the vertex count, so with 3 m cells a side beyond 192 m gets larger ones.
    const int nu = std::clamp(int(std::ceil(eu.magnitude() / cell)), 1, 64);
    const int nv = std::clamp(int(std::ceil(ev.magnitude() / cell)), 1, 64);
    // Taken before the grid's vertices are added, because the mesh usually holds earlier faces
    // already and the indices below count from here.
    const uint32_t first = uint32_t(m.vertices.size());
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) vertex(poly.p[0] + eu * (float(i) / float(nu)) + ev * (float(j) / float(nv)));
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // Rows are nu + 1 vertices long. With nu = 2, the first cell of the second row has a =
            // first + 3, b = first + 4, c = first + 7 and d = first + 6, going round the cell.
            const uint32_t a = first + uint32_t(j * (nu + 1) + i), b = a + 1, c = a + uint32_t(nu + 1) + 1, d = a + uint32_t(nu + 1);
            AddTri(m, a, b, c, n);
            AddTri(m, a, c, d, n);
        }
}

// Directions spread over the hemisphere around +Y, denser towards the pole (cosine weighted).
const std::vector<Vector3>& HemisphereRays() {
    // Built on first use and then shared by every bake. The directions are fixed rather than
    // random, so the same geometry gives the same shading each time.
    static const std::vector<Vector3> rays = [] {
        std::vector<Vector3> r;
        constexpr int kCount = 16;
        for (int i = 0; i < kCount; ++i) {
            // The half step keeps u strictly between 0 and 1, so no ray runs straight along the
            // normal or flat in the surface. The first has u = 0.03125 and a height of about 0.98,
            // the last u = 0.96875 and about 0.18.
            const float u = (float(i) + 0.5f) / kCount;
            const float phi = float(i) * 2.39996323f;  // golden angle
            const float sinT = std::sqrt(u), cosT = std::sqrt(1 - u);
            r.push_back({std::cos(phi) * sinT, cosT, std::sin(phi) * sinT});
        }
        return r;
    }();
    return rays;
}

// Writes into the existing vertices, so it has to run while the parts still own them, before
// BuildBrushes moves them into a mesh.
void BakeOcclusion(MeshParts& m, const TriangleGrid& grid) {
    constexpr float kReach = 2.5f;
    const auto& rays = HemisphereRays();
    for (MeshVertex& v : m.vertices) {
        const Vector3 n = v.normal;
        // The helper axis must not run along the normal, or the cross product would vanish. Up
        // serves for walls and slopes, right for faces that look nearly straight up or down.
        const Vector3 t = (std::fabs(n.y) < 0.9f ? Vector3::Cross(n, Vector3::up()) : Vector3::Cross(n, Vector3::right())).normalized();
        const Vector3 b = Vector3::Cross(n, t);
        // Lifted 3 cm off the face so the rays do not hit the very surface they start from.
        const Vector3 origin = v.position + n * 0.03f;
        float blocked = 0;
        for (const Vector3& r : rays) {
            TriangleGrid::Hit hit;
            // Near hits darken more: one at the start counts 1, one at 1.25 m counts 0.5, and
            // beyond 2.5 m nothing counts.
            if (grid.Raycast(origin, t * r.x + n * r.y + b * r.z, kReach, &hit)) blocked += 1.0f - hit.distance / kReach;
        }
        // If all 16 rays hit at 1.25 m, blocked is 8 and the result is 1 - 1.1 * 0.5 = 0.45. The
        // floor of 0.3 keeps tight corners from going black, and the factor 1.1 would otherwise
        // take a fully blocked vertex below zero.
        v.occlusion = std::clamp(1.0f - 1.1f * blocked / float(rays.size()), 0.3f, 1.0f);
    }
}

std::shared_ptr<Texture> PatternTexture(const SurfaceMaterial& m) {
    static std::map<std::string, std::shared_ptr<Texture>> cache;
    // Both names are in the key because both shape the result: the pattern chooses what is baked
    // and the material's name supplies the hash passed along with it.
    const std::string key = m.pattern + "#" + m.name;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto pattern = SurfacePatternNamed(m.pattern);
    std::shared_ptr<Texture> tex = pattern ? BakeSurface(*pattern, 256, uint32_t(std::hash<std::string>{}(m.name))) : nullptr;
    if (tex) tex->name = "surface/" + m.name;
    // A null result is stored too, so a pattern that gave no texture is not tried again. The cache
    // holds a reference of its own, which keeps textures alive between scenes.
    cache.emplace(key, tex);
    return tex;
}

Color TintOf(const SurfaceMaterial& m, const std::string& tintOverride, const MapLook& look) {
    // The brush's tint replaces the material's instead of adding to it. If the palette lacks the
    // chosen name the catalogue colour is used at once, without trying the material's own tint
    // after a failed override.
    const std::string& key = tintOverride.empty() ? m.tint : tintOverride;
    auto it = look.palette.find(key);
    return it != look.palette.end() ? it->second : m.color;
}

}  // namespace

const std::vector<std::string>& PropKinds() {
    static const std::vector<std::string> kinds = {"crate",   "crateSmall", "barrel",   "sandbags", "fence",
                                                   "container", "lampPost", "wreck",    "barrier",  "pallets"};
    return kinds;
}

// Offsets are measured from the prop's foot, so a part standing on the ground has its centre at
// half its height: the 2.6 m container sits at 1.3. A name that matches no branch returns an empty
// list; ParseProp has already refused names outside PropKinds, so a new kind has to be added in
// both places.
std::vector<MapBrush> ExpandProp(const MapProp& prop) {
    std::vector<MapBrush> parts;
    auto add = [&](BrushShape shape, Vector3 offset, Vector3 size, const char* material, const char* tint = "") {
        MapBrush b;
        b.shape = shape;
        b.at = offset;
        b.size = size;
        b.material = material;
        b.tint = tint;
        parts.push_back(b);
    };
    const std::string& k = prop.name;
    if (k == "crate") add(BrushShape::Box, {0, 0.6f, 0}, {1.2f, 1.2f, 1.2f}, "wood");
    else if (k == "crateSmall") add(BrushShape::Box, {0, 0.4f, 0}, {0.8f, 0.8f, 0.8f}, "wood");
    else if (k == "barrel") add(BrushShape::Cylinder, {0, 0.45f, 0}, {0.6f, 0.9f, 0.6f}, "paintedMetal", "accent");
    else if (k == "sandbags") {
        // The lower row fills 0 to 0.6 m and the upper, slightly smaller one 0.6 to 1.0 m, so they
        // meet without a gap.
        add(BrushShape::Box, {0, 0.3f, 0}, {2.4f, 0.6f, 0.7f}, "sandbag");
        add(BrushShape::Box, {0, 0.8f, 0}, {2.2f, 0.4f, 0.6f}, "sandbag");
    } else if (k == "fence") {
        add(BrushShape::Box, {0, 1.0f, 0}, {4.0f, 2.0f, 0.06f}, "metal");
        // The posts stand at the very ends of the 4 m panel, so fences set 4 m apart in a line
        // share the post position.
        add(BrushShape::Box, {-2.0f, 1.05f, 0}, {0.12f, 2.1f, 0.12f}, "metal");
        add(BrushShape::Box, {2.0f, 1.05f, 0}, {0.12f, 2.1f, 0.12f}, "metal");
    } else if (k == "container") {
        add(BrushShape::Box, {0, 1.3f, 0}, {6.0f, 2.6f, 2.4f}, "corrugated", "container");
    } else if (k == "lampPost") {
        add(BrushShape::Cylinder, {0, 2.5f, 0}, {0.2f, 5.0f, 0.2f}, "paintedMetal", "metal");
        // The arm reaches from the pole at x 0 out to 1.2, and the lamp hangs under its far end.
        // The prop's yaw therefore decides which way the light head points.
        add(BrushShape::Box, {0.6f, 4.9f, 0}, {1.2f, 0.12f, 0.15f}, "paintedMetal", "metal");
        add(BrushShape::Box, {1.1f, 4.75f, 0}, {0.4f, 0.2f, 0.3f}, "paintedMetal", "metal");
    } else if (k == "wreck") {
        add(BrushShape::Box, {0, 0.55f, 0}, {4.2f, 0.7f, 1.8f}, "rust");
        add(BrushShape::Box, {-0.2f, 1.2f, 0}, {2.2f, 0.6f, 1.6f}, "rust");
        for (float x : {-1.4f, 1.4f})
            for (float z : {-0.85f, 0.85f}) add(BrushShape::Cylinder, {x, 0.3f, z}, {0.6f, 0.25f, 0.6f}, "rubber");
    } else if (k == "barrier") {
        add(BrushShape::Box, {0, 0.2f, 0}, {3.0f, 0.4f, 0.7f}, "concrete");
        add(BrushShape::Box, {0, 0.65f, 0}, {3.0f, 0.5f, 0.35f}, "concrete");
    } else if (k == "pallets") {
        add(BrushShape::Box, {0, 0.35f, 0}, {1.2f, 0.7f, 1.0f}, "wood");
    }
    const Quaternion q = Quaternion::Euler(0, prop.yawDegrees, 0);
    for (MapBrush& b : parts) {
        // The offset is turned before the prop's position is added, and each part gets the same
        // yaw, so the prop turns as one body about its foot. With a yaw of 90 degrees the lamp
        // post's arm moves from x 0.6 to z -0.6.
        b.at = q * b.at + prop.at;
        b.yawDegrees = prop.yawDegrees;
    }
    return parts;
}

// One bad material rejects the whole catalogue. The entries are gathered in a separate map, so
// those read before the failure do not reach the caller.
bool ParseMaterialCatalogue(const std::string& text, std::map<std::string, SurfaceMaterial>& out, std::string& error) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        return (error = fmt::format("not valid JSON: {}", e.what()), false);
    }
    if (!j.is_object() || !j.contains("materials") || !j["materials"].is_object())
        return (error = "expected {\"materials\": {name: {...}}}", false);
    std::map<std::string, SurfaceMaterial> result;
    for (const auto& [name, m] : j["materials"].items()) {
        SurfaceMaterial s;
        s.name = name;
        if (!m.is_object() || !m.contains("pattern") || !m["pattern"].is_string() ||
            !SurfacePatternNamed(m["pattern"].get<std::string>()))
            return (error = fmt::format("materials.{}: \"pattern\" must name a known pattern", name), false);
        s.pattern = m["pattern"].get<std::string>();
        if (!m.contains("color") || !ReadColor(m["color"], s.color))
            return (error = fmt::format("materials.{}: \"color\" must be three numbers from 0 to 1", name), false);
        if (m.contains("tint") && !m["tint"].is_string()) return (error = fmt::format("materials.{}: \"tint\" must be a text", name), false);
        // Without a "tint" the material's own name is used as the palette key, so a map can
        // recolour a material just by giving its palette an entry of that name.
        s.tint = m.value("tint", name);
        if (!ReadNumber(m, "tile", s.tile, 0.05f, 100) || !ReadNumber(m, "bump", s.bump, 0, 8) ||
            !ReadNumber(m, "opacity", s.opacity, 0.05f, 1))
            return (error = fmt::format("materials.{}: \"tile\", \"bump\" or \"opacity\" is out of range", name), false);
        static const char* surfaces[] = {"Concrete", "Metal", "Sand", "Wood", "Water"};
        // This name becomes the tag of the colliders built from the material, and "Water" also
        // decides whether a see-through box gets a trigger. The list above is therefore the full
        // set of tags a material can bring.
        s.surface = m.value("surface", std::string("Concrete"));
        if (std::find(std::begin(surfaces), std::end(surfaces), s.surface) == std::end(surfaces))
            return (error = fmt::format("materials.{}: unknown surface \"{}\"", name, s.surface), false);
        result[name] = s;
    }
    out = std::move(result);
    return true;
}

// Returns null when the file could not be read or parsed, so callers must check. The map is not
// changed after loading, which lets BuildBrushes hold pointers to its entries.
const std::map<std::string, SurfaceMaterial>* MaterialCatalogue() {
    static std::map<std::string, SurfaceMaterial> catalogue;
    static bool tried = false, ok = false;
    if (tried) return ok ? &catalogue : nullptr;
    // Set before the attempt, so a failure is remembered as well: the error is logged once and the
    // file is not opened again on later calls.
    tried = true;
    auto text = Files::ReadText(Paths::Asset("materials.json"));
    std::string error;
    if (!text) Log::Error("Materials: cannot read {}", Paths::Asset("materials.json"));
    else if (!ParseMaterialCatalogue(*text, catalogue, error)) Log::Error("Materials (materials.json): {}", error);
    else ok = true;
    return ok ? &catalogue : nullptr;
}

// The catalogue is passed in so that a misspelt material fails here with a message, since
// BuildBrushes skips an unknown one silently.
bool ParseBrush(const json& j, const std::map<std::string, SurfaceMaterial>& materials, MapBrush& out, std::string& error) {
    if (!j.is_object()) return (error = "must be an object", false);
    MapBrush b;
    const std::string shape = j.value("shape", std::string("box"));
    static const std::pair<const char*, BrushShape> shapes[] = {{"box", BrushShape::Box},       {"ramp", BrushShape::Ramp},
                                                                {"stairs", BrushShape::Stairs}, {"cylinder", BrushShape::Cylinder},
                                                                {"arch", BrushShape::Arch}};
    bool known = false;
    for (const auto& [n, s] : shapes)
        if (shape == n) b.shape = s, known = true;
    if (!known) return (error = fmt::format("unknown shape \"{}\"", shape), false);
    if (!ReadVec3(j.value("at", json()), b.at) || !ReadVec3(j.value("size", json()), b.size))
        return (error = "needs \"at\" and \"size\", three numbers each", false);
    // Thinner than a centimetre or larger than a town is a typing mistake, and would make
    // triangles of no area.
    if (b.size.x < 0.01f || b.size.y < 0.01f || b.size.z < 0.01f || b.size.x > 1000 || b.size.y > 1000 || b.size.z > 1000)
        return (error = "\"size\" must be from 0.01 to 1000 m on every axis", false);
    if (j.contains("yaw") && !Finite(j["yaw"])) return (error = "\"yaw\" must be a number", false);
    b.yawDegrees = j.value("yaw", 0.0f);
    if (b.shape == BrushShape::Stairs) {
        // At least two steps are required, and the upper limit bounds the number of boxes
        // LocalPieces makes. For other shapes "steps" is not looked at.
        if (!j.contains("steps") || !j["steps"].is_number_integer() || j["steps"].get<int>() < 2 || j["steps"].get<int>() > 64)
            return (error = "stairs need \"steps\", a whole number from 2 to 64", false);
        b.steps = j["steps"].get<int>();
    }
    if (b.shape == BrushShape::Arch) {
        const json& o = j.value("opening", json());
        if (!o.is_array() || o.size() != 2 || !Finite(o[0]) || !Finite(o[1]))
            return (error = "an arch needs \"opening\": [width, height]", false);
        b.opening = {o[0].get<float>(), o[1].get<float>()};
        // Compared with the brush's own size, so this check needs the size to have been read and
        // accepted first. It keeps the posts and the lintel that LocalPieces computes from
        // becoming empty or negative.
        if (b.opening.x < 0.1f || b.opening.y < 0.1f || b.opening.x > b.size.x - 0.1f || b.opening.y > b.size.y - 0.1f)
            return (error = "an arch's opening must leave at least 0.1 m of wall on each side and above", false);
    }
    if (!j.contains("material") || !j["material"].is_string()) return (error = "needs a \"material\"", false);
    b.material = j["material"].get<std::string>();
    if (!materials.count(b.material)) return (error = fmt::format("unknown material \"{}\"", b.material), false);
    if (j.contains("tint")) {
        if (!j["tint"].is_string()) return (error = "\"tint\" must name a palette colour", false);
        b.tint = j["tint"].get<std::string>();
    }
    out = b;
    return true;
}

bool ParseProp(const json& j, MapProp& out, std::string& error) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) return (error = "needs a \"name\"", false);
    MapProp p;
    p.name = j["name"].get<std::string>();
    const auto& kinds = PropKinds();
    if (std::find(kinds.begin(), kinds.end(), p.name) == kinds.end()) return (error = fmt::format("unknown prop \"{}\"", p.name), false);
    if (!ReadVec3(j.value("at", json()), p.at)) return (error = "needs \"at\", three numbers", false);
    if (j.contains("yaw") && !Finite(j["yaw"])) return (error = "\"yaw\" must be a number", false);
    p.yawDegrees = j.value("yaw", 0.0f);
    out = p;
    return true;
}

// The size must be above zero on each axis, but unlike a brush's it has no other limit.
bool ParseZone(const json& j, MapZone& out, std::string& error) {
    static const char* kinds[] = {"radio", "fence", "mine", "water"};
    if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string() ||
        std::find(std::begin(kinds), std::end(kinds), j["kind"].get<std::string>()) == std::end(kinds))
        return (error = "\"kind\" must be radio, fence, mine or water", false);
    MapZone z;
    z.kind = j["kind"].get<std::string>();
    if (!ReadVec3(j.value("at", json()), z.at) || !ReadVec3(j.value("size", json()), z.size) || z.size.x <= 0 || z.size.y <= 0 ||
        z.size.z <= 0)
        return (error = "needs \"at\" and a positive \"size\", three numbers each", false);
    out = z;
    return true;
}

bool ParseLook(const json& j, MapLook& out, std::string& error) {
    // Starts from the look passed in, so a map only has to name what it changes. Palette entries
    // are merged the same way: a given name replaces the old colour and the others stay.
    MapLook look = out;
    if (j.contains("palette")) {
        if (!j["palette"].is_object()) return (error = "\"palette\" must map names to colours", false);
        for (const auto& [k, v] : j["palette"].items()) {
            Color c;
            if (!ReadColor(v, c)) return (error = fmt::format("palette.{} must be three numbers from 0 to 1", k), false);
            look.palette[k] = c;
        }
    }
    if (j.contains("sky")) {
        const json& s = j["sky"];
        if (!s.is_object() || (s.contains("top") && !ReadColor(s["top"], look.skyTop)) ||
            (s.contains("horizon") && !ReadColor(s["horizon"], look.skyHorizon)) || !ReadNumber(s, "clouds", look.clouds, 0, 1))
            return (error = "\"sky\" takes \"top\" and \"horizon\" colours and \"clouds\" from 0 to 1", false);
    }
    if (j.contains("fog")) {
        const json& f = j["fog"];
        if (!f.is_object() || (f.contains("color") && !ReadColor(f["color"], look.fogColor)) ||
            !ReadNumber(f, "start", look.fogStart, 0, 10000) || !ReadNumber(f, "end", look.fogEnd, 0, 10000) ||
            look.fogEnd <= look.fogStart)
            return (error = "\"fog\" takes a \"color\" and \"start\" < \"end\" in metres", false);
        // Having a valid "fog" object is what switches fog on, even an empty one if the existing
        // distances pass.
        look.fog = true;
    }
    if (j.contains("sun")) {
        const json& s = j["sun"];
        if (!s.is_object() || !ReadNumber(s, "pitch", look.sunPitch, 5, 90) || !ReadNumber(s, "yaw", look.sunYaw, -360, 360) ||
            !ReadNumber(s, "intensity", look.sunIntensity, 0, 4) || (s.contains("color") && !ReadColor(s["color"], look.sunColor)))
            return (error = "\"sun\" takes \"pitch\" (5-90), \"yaw\", \"intensity\" (0-4) and a \"color\"", false);
    }
    if (j.contains("ambient") && !ReadColor(j["ambient"], look.ambient)) return (error = "\"ambient\" must be a colour", false);
    if (j.contains("ground") && !ReadColor(j["ground"], look.groundAmbient)) return (error = "\"ground\" must be a colour", false);
    if (j.contains("grade")) {
        const json& g = j["grade"];
        if (!g.is_object() || !ReadNumber(g, "exposure", look.exposure, 0.1f, 4) || !ReadNumber(g, "saturation", look.saturation, 0, 2) ||
            (g.contains("lift") && !ReadColor(g["lift"], look.lift)) || (g.contains("gain") && !ReadGain(g["gain"], look.gain)))
            return (error = "\"grade\" takes \"exposure\" (0.1-4), \"saturation\" (0-2), a \"lift\" colour and a \"gain\" (three numbers, 0-2)", false);
    }
    out = look;
    return true;
}

// Appends three positions per triangle without clearing the list, so calls for several brushes can
// gather into one. They are in world space and wound outwards, and with forCollision set stairs
// come out as a ramp.
void BrushTriangles(const MapBrush& brush, bool forCollision, std::vector<Vector3>& positions) {
    for (const Piece& piece : WorldPieces(brush, forCollision)) PieceTriangles(piece, positions);
}

// The colliders and renderers are added to the context directly, while the returned list describes
// only the drawn meshes. An empty result may mean no catalogue, in which case solidOut is left
// untouched.
std::vector<BuiltGeometry> BuildBrushes(Context& ctx, const std::vector<MapBrush>& brushes, const MapLook& look, bool occlusion,
                                        std::shared_ptr<TriangleGrid>* solidOut) {
    std::vector<BuiltGeometry> built;
    const auto* catalogue = MaterialCatalogue();
    if (!catalogue) return built;
    const bool physics = ctx.TryGet<PhysicsWorld>() != nullptr;
    Renderer* renderer = ctx.TryGet<Renderer>();
    // Without a drawing renderer no pattern is baked and plain colours are used, but the meshes,
    // colliders and objects are still made.
    const bool textures = renderer && !renderer->isHeadless();

    // Per material and tint: one mesh of the faces along the axes and one of the slopes and curves
    // (only those pay for High's three-way mapping); per material: one collider for the shapes that
    // are not boxes.
    struct Group {
        // Points into the static catalogue, which outlives the build. It is set right after the
        // group is looked up, so no group reaches the mesh loop without one.
        const SurfaceMaterial* material;
        std::string tint;
        MeshParts parts, blended;
    };
    std::map<std::string, Group> groups;
    std::map<std::string, std::vector<Vector3>> meshColliders;
    std::vector<Vector3> solidTriangles;
    int boxes = 0;
    for (const MapBrush& b : brushes) {
        auto mit = catalogue->find(b.material);
        if (mit == catalogue->end()) continue;  // refused at parse; props name only shipped materials
        const SurfaceMaterial& m = mit->second;
        // Anything even slightly see-through counts as not solid: it is drawn, but takes no part
        // in collision, in the grid or in blocking occlusion rays.
        const bool solid = m.opacity >= 1.0f;
        // The tint is part of the key because it ends up in the material's colour, which a whole
        // mesh shares. An untinted brick brush gives "brick/".
        Group& g = groups[b.material + "/" + b.tint];
        g.material = &m;
        g.tint = b.tint;
        for (const Piece& piece : WorldPieces(b, false))
            for (const Poly& poly : piece.polys) {
                const Vector3 n = OutwardNormal(poly, piece.centre);
                float top = poly.p[0].y;
                for (int i = 1; i < poly.n; ++i) top = std::max(top, poly.p[i].y);
                // A crate standing at height 0 loses its bottom face here, while a container
                // stacked at 2.6 m keeps its own. Only the drawn mesh is thinned; the collision
                // pieces below stay closed.
                if (n.y < -0.9f && top <= 0.02f) continue;  // on or under the ground: never seen
                EmitPoly(BlendsProjections(n) ? g.blended : g.parts, poly, n, m.tile, occlusion ? kOcclusionCell : 1e6f);  // cells only carry baked occlusion
            }
        if (!solid) {
            // A water surface: a thin trigger people wade through and bullets splash on.
            if (physics && m.surface == "Water" && b.shape == BrushShape::Box) {
                GameObject* w = ctx.CreateObject("WaterSurface");
                w->SetTag("Water");
                // Places the 0.1 m thick trigger so its top is level with the water. A brush
                // centred at -2.2 with a height of 0.4 has its surface at -2.0, so the trigger is
                // centred at -2.05.
                w->transform()->SetPosition(b.at + Vector3{0, b.size.y * 0.5f - 0.05f, 0});
                w->transform()->SetEulerAngles({0, b.yawDegrees, 0});
                w->AddComponent<BoxCollider>(Vector3{b.size.x, 0.1f, b.size.z})->SetTrigger(true);
            }
            continue;
        }
        // Asks for the pieces again in their collision form, so stairs enter the grid and the
        // colliders as a ramp although steps were drawn.
        for (const Piece& piece : WorldPieces(b, true)) {
            std::vector<Vector3> tris;
            PieceTriangles(piece, tris);
            // Comes before the physics test because the grid for occlusion and navigation needs
            // these triangles even in a context without physics.
            solidTriangles.insert(solidTriangles.end(), tris.begin(), tris.end());
            if (!physics) continue;
            if (piece.box) {
                GameObject* c = ctx.CreateObject(fmt::format("Solid{}", boxes++));
                c->SetTag(m.surface);
                // The piece's centre is local to the brush, so it has to be turned before the
                // brush's position is added. An arch's posts would otherwise stay on the x axis
                // while the arch itself turns.
                c->transform()->SetPosition(b.at + Quaternion::Euler(0, b.yawDegrees, 0) * piece.boxCentre);
                c->transform()->SetEulerAngles({0, b.yawDegrees, 0});
                c->AddComponent<BoxCollider>(piece.boxSize);
            } else {
                // Keyed by material alone, without the tint that splits the drawn groups: colour
                // makes no difference to a collider, and the surface tag comes from the material.
                auto& list = meshColliders[m.name];
                list.insert(list.end(), tris.begin(), tris.end());
            }
        }
    }
    for (auto& [name, tris] : meshColliders) {
        std::vector<uint32_t> idx(tris.size());
        // The triangles were stored corner by corner with nothing shared, so the indices just
        // count up. Being in world space already, they need no transform on the object.
        for (uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
        GameObject* c = ctx.CreateObject("Shapes_" + name);
        c->SetTag(catalogue->at(name).surface);
        c->AddComponent<MeshCollider>(tris, idx);
    }

    std::shared_ptr<TriangleGrid> grid;
    if (occlusion || solidOut) grid = std::make_shared<TriangleGrid>(solidTriangles, 2.0f);
    // Handed out before the local pointer is cleared below, so a caller can have the grid for
    // navigation without paying for baking. After that a non-null grid simply means that occlusion
    // is wanted.
    if (solidOut) *solidOut = grid;
    if (!occlusion) grid = nullptr;
    for (auto& [key, g] : groups) {
        for (bool blended : {false, true}) {
            MeshParts& parts = blended ? g.blended : g.parts;
            if (parts.indices.empty()) continue;
            // Must come before the next statement, which moves the vertices out of the group. It
            // also has to wait until after the brush loop, so that brushes later in the list cast
            // their shade on earlier ones.
            if (grid) BakeOcclusion(parts, *grid);
            auto mesh = Mesh::FromIndexed(std::move(parts.vertices), std::move(parts.indices));
            if (!mesh) continue;
            const std::string name = blended ? key + "/slopes" : key;
            mesh->name = "level/" + name;
            const SurfaceMaterial& m = *g.material;
            const Color tint = TintOf(m, g.tint, look);
            std::shared_ptr<Material> mat;
            if (textures) {
                // The pattern's brightness is stored halved; doubling the colour restores it.
                mat = Material::Create(Color{tint.r * 2, tint.g * 2, tint.b * 2, m.opacity}, PatternTexture(m));
                mat->bumpStrength = m.bump;
                // The same tile size that WorldUv divided by, so the pattern keeps its scale
                // between the flat faces and the slopes of one material.
                if (blended) mat->worldTile = m.tile;
            } else {
                // No pattern is multiplied in here, so the tint goes in as it is, without the
                // doubling.
                mat = Material::Create(Color{tint.r, tint.g, tint.b, m.opacity});
            }
            mat->name = m.name;
            if (m.opacity < 1.0f) mat->blend = BlendMode::Transparent;
            GameObject* o = ctx.CreateObject("Level_" + name);
            // The vertices are in world space, so the object keeps its default transform; moving
            // it would part the drawing from its colliders.
            o->AddComponent<MeshRenderer>(mesh, mat);
            // The last field repeats the solid test used for collision. One material and tint can
            // appear twice in the list, once for its flat faces and once for its slopes.
            built.push_back({m.name, mesh, m.opacity >= 1.0f});
        }
    }
    return built;
}

}  // namespace ft
