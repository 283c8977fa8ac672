// ModelKit.cpp -- the shape builders, the merge per finish and the mesh check.
#include "content/model/ModelKit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace ft::modelkit {
namespace {

// Shoelace sum: positive when the points run counter-clockwise, negative when clockwise. The
// square (0,0), (1,0), (1,1), (0,1) sums to 2 and returns 1; listed backwards it returns -1.
// Extrude needs just the sign.
float SignedArea(const std::vector<Vector2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2 &u = p[i], &v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

// Twice the signed area of o, a, b: positive when b lies to the left of the line from o to a, zero
// when the three are in line.
float Cross2(const Vector2& o, const Vector2& a, const Vector2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Holds for a counter-clockwise triangle. Points on its border count as inside, so an outline
// vertex that merely touches a candidate ear still blocks it.
bool InTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
    return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon: index triples, counter-clockwise.
std::vector<std::array<int, 3>> Triangulate(const std::vector<Vector2>& poly) {
    std::vector<int> left(poly.size());
    for (size_t i = 0; i < poly.size(); ++i) left[i] = int(i);
    std::vector<std::array<int, 3>> out;
    // A pass either clips one vertex or leaves the loop, so this bound is a backstop and not the
    // usual way out.
    size_t guard = poly.size() * poly.size() + 8;
    while (left.size() > 3 && guard-- > 0) {
        bool clipped = false;
        for (size_t i = 0; i < left.size(); ++i) {
            const int a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            if (Cross2(poly[a], poly[b], poly[c]) <= 1e-9f) continue;  // reflex or flat
            bool inside = false;
            for (int o : left)
                if (o != a && o != b && o != c && InTriangle(poly[o], poly[a], poly[b], poly[c])) {
                    inside = true;
                    break;
                }
            if (inside) continue;
            out.push_back({a, b, c});
            // The neighbours of the clipped vertex now have new corners, so the scan starts again
            // from the first vertex. A flat or reflex vertex skipped earlier may have become an
            // ear.
            left.erase(left.begin() + long(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // not simple: what is left is dropped (the mesh check reports it)
    }
    if (left.size() == 3) out.push_back({left[0], left[1], left[2]});
    return out;
}

// The outline moved inwards by `d` along each corner's mitre (a counter-clockwise outline).
std::vector<Vector2> Inset(const std::vector<Vector2>& p, float d) {
    std::vector<Vector2> out(p.size());
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2 &prev = p[(i + n - 1) % n], &cur = p[i], &next = p[(i + 1) % n];
        Vector2 e1 = (cur - prev).normalized(), e2 = (next - cur).normalized();
        Vector2 n1{-e1.y, e1.x}, n2{-e2.y, e2.x};  // inwards (left of the way round)
        Vector2 m = (n1 + n2);
        const float len = m.magnitude();
        // When the outline doubles back on itself the two edge normals cancel and there is no
        // mitre direction, so the first edge's normal stands in.
        m = len > 1e-6f ? m * (1.0f / len) : n1;
        // Cosine of half the turn; dividing by it moves the edges, not just the corner, by d. At a
        // right angle it is 0.707, so the corner moves 1.414 d. The floor of 0.35 caps the move at
        // about 2.86 d, where a needle-sharp corner would otherwise shoot far across the outline.
        const float c = std::max(Vector2::Dot(m, n1), 0.35f);
        out[i] = cur + m * (d / c);
    }
    return out;
}

// Adds three positions and three wear values together, which keeps the two arrays in step. Slivers
// are dropped here, so callers may pass quads with two corners in one place, as Lathe does where
// its profile meets the axis.
void Tri(Shape& s, const Vector3& a, const Vector3& b, const Vector3& c, float wa, float wb, float wc) {
    if (Vector3::Cross(b - a, c - a).sqrMagnitude() < 1e-14f) return;
    s.positions.insert(s.positions.end(), {a, b, c});
    s.wear.insert(s.wear.end(), {wa, wb, wc});
}
// The corners must go round the quad in order; it is split along a to c, and both halves keep that
// winding.
void Quad(Shape& s, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float w) {
    Tri(s, a, b, c, w, w, w);
    Tri(s, a, c, d, w, w, w);
}

// Turns every triangle outwards (the kit's own winding: the right-hand normal points out) by the
// sign of the enclosed volume.
void Orient(Shape& s) {
    // The sum is six times the signed volume, and just its sign is used. The shape is flipped as a
    // whole or left alone, so the builders must already wind their triangles consistently with
    // each other.
    float vol = 0;
    for (size_t i = 0; i < s.positions.size(); i += 3)
        vol += Vector3::Dot(s.positions[i], Vector3::Cross(s.positions[i + 1], s.positions[i + 2]));
    if (vol >= 0) return;
    for (size_t i = 0; i < s.positions.size(); i += 3) {
        std::swap(s.positions[i + 1], s.positions[i + 2]);
        // Wear belongs to the corner, so it has to trade places along with the position.
        std::swap(s.wear[i + 1], s.wear[i + 2]);
    }
}

// A position rounded to a grid, so that corners computed by different routes can be matched by
// plain equality.
struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
};
// Different keys may share a hash; that costs time but not correctness, since the map still
// compares with ==.
struct KeyHash {
    size_t operator()(const Key& k) const {
        return size_t(k.x * 73856093) ^ size_t(k.y * 19349663) ^ size_t(k.z * 83492791);
    }
};
Key KeyOf(const Vector3& p) {
    // For example 0.123456 becomes 12346, and so does 0.123464. CheckClosed divides by the same
    // 1e5 to print positions, so change both together.
    constexpr float q = 1e5f;  // a hundredth of a millimetre
    return {int64_t(std::llround(p.x * q)), int64_t(std::llround(p.y * q)), int64_t(std::llround(p.z * q))};
}

}  // namespace

// Builds a solid centred on z = 0 by joining rings of outline points with bands of quads, then
// closing both ends. An outline of fewer than three points gives an empty shape, which
// ModelBuilder::Add ignores.
Shape Extrude(const std::vector<Vector2>& outlineIn, float depth, float bevel) {
    Shape s;
    if (outlineIn.size() < 3) return s;
    std::vector<Vector2> outline = outlineIn;
    // Inset and Triangulate both rely on a counter-clockwise outline, so this must come before
    // either of them.
    if (SignedArea(outline) < 0) std::reverse(outline.begin(), outline.end());
    const size_t n = outline.size();
    const float h = depth * 0.5f;
    // Stopping at 90% of the half depth keeps the two bevels from meeting. With depth 0.1 and
    // bevel 0.08 the bevel becomes 0.045, leaving a straight side from -0.005 to 0.005.
    bevel = std::clamp(bevel, 0.0f, h * 0.9f);
    const std::vector<Vector2> inner = bevel > 0 ? Inset(outline, bevel) : outline;
    auto at = [](const Vector2& p, float z) { return Vector3{p.x, p.y, z}; };
    struct Ring {
        const std::vector<Vector2>* pts;
        float z;
    };
    std::vector<Ring> rings;
    // Back to front: with a bevel, bands 0 and 2 are the chamfers and band 1 is the straight side.
    // The rings point at the local vectors instead of copying them.
    if (bevel > 0) rings = {{&inner, -h}, {&outline, -h + bevel}, {&outline, h - bevel}, {&inner, h}};
    else rings = {{&outline, -h}, {&outline, h}};
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        // Chamfers get full wear. Without a bevel the single band is number 0, so the bevel test
        // is what keeps it unworn.
        const bool worn = bevel > 0 && r != 1;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            Quad(s, at((*rings[r].pts)[i], rings[r].z), at((*rings[r].pts)[j], rings[r].z), at((*rings[r + 1].pts)[j], rings[r + 1].z),
                 at((*rings[r + 1].pts)[i], rings[r + 1].z), worn ? 1.0f : 0.0f);
        }
    }
    // The first and last rings use the same points, so one triangulation serves both ends; the
    // copy at -h swaps two corners to face the other way.
    const std::vector<Vector2>& cap = *rings.front().pts;
    for (const auto& t : Triangulate(cap)) {
        Tri(s, at(cap[t[0]], h), at(cap[t[1]], h), at(cap[t[2]], h), 0, 0, 0);
        Tri(s, at(cap[t[0]], -h), at(cap[t[2]], -h), at(cap[t[1]], -h), 0, 0, 0);
    }
    Orient(s);
    return s;
}

// Turns a profile around the y axis: x is the radius and y the height. Fewer than two points or
// three segments gives an empty shape.
Shape Lathe(const std::vector<Vector2>& profile, int segments) {
    Shape s;
    if (profile.size() < 2 || segments < 3) return s;
    float maxR = 0;
    for (const Vector2& p : profile) maxR = std::max(maxR, p.x);
    auto ring = [&](const Vector2& p, int i) {
        // The modulo brings the last column back to angle 0 exactly. Using the sine and cosine of
        // a full turn instead could leave a hairline seam from rounding.
        const float a = 2.0f * Mathf::PI * float(i % segments) / float(segments);
        return Vector3{p.x * std::cos(a), p.y, p.x * std::sin(a)};
    };
    for (size_t j = 0; j + 1 < profile.size(); ++j) {
        const Vector2 d = profile[j + 1] - profile[j];
        // With a largest radius of 0.02 the length limit is 0.0051. A step of (0.002, 0.002) is
        // 0.0028 long and counts as worn; a step of (0, 0.002) does not, having no slope.
        const float len = d.magnitude();
        // A short diagonal step of the profile is a chamfer: the edge that wears.
        const bool worn = len > 0 && len <= 0.25f * maxR + 1e-4f && std::fabs(d.x) > 0.3f * len && std::fabs(d.y) > 0.3f * len;
        for (int i = 0; i < segments; ++i)
            Quad(s, ring(profile[j], i), ring(profile[j + 1], i), ring(profile[j + 1], i + 1), ring(profile[j], i + 1),
                 worn ? 1.0f : 0.0f);
    }
    const bool loop = profile.front() == profile.back();  // a ring in section: no ends to close
    // Each cap runs round its rim the other way from the band beside it.
    for (const bool first : {true, false}) {
        const Vector2& end = first ? profile.front() : profile.back();
        // An end on the axis is already closed by the band beside it, whose quads shrink to
        // triangles there.
        if (end.x <= 1e-6f || loop) continue;
        const Vector3 c{0, end.y, 0};
        for (int i = 0; i < segments; ++i) {
            if (first) Tri(s, c, ring(end, i), ring(end, i + 1), 0, 0, 0);
            else Tri(s, c, ring(end, i + 1), ring(end, i), 0, 0, 0);
        }
    }
    Orient(s);
    return s;
}

Shape Sweep(const std::vector<Vector3>& path, float radius, int sides) {
    Shape s;
    if (path.size() < 2 || sides < 3) return s;
    // Frames carried along the path (parallel transport), so the tube does not twist.
    std::vector<Vector3> tangents(path.size());
    // An inner point takes its direction from the neighbour before to the neighbour after, so its
    // ring leans into the bend; the two end points use their single neighbour.
    for (size_t i = 0; i < path.size(); ++i) {
        const Vector3 a = path[i == 0 ? 0 : i - 1], b = path[std::min(i + 1, path.size() - 1)];
        tangents[i] = (b - a).normalized();
    }
    // The cross product fades to nothing as the two vectors line up, so a path that starts nearly
    // vertical is crossed with right instead of up.
    Vector3 normal = std::fabs(tangents[0].y) < 0.9f ? Vector3::Cross(tangents[0], Vector3::up()).normalized()
                                                     : Vector3::Cross(tangents[0], Vector3::right()).normalized();
    std::vector<std::vector<Vector3>> rings;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            // Takes out the part of the previous normal that lies along the new tangent, then
            // restores its length. Starting from the previous normal is what lines up side k of
            // one ring with side k of the next.
            normal = normal - tangents[i] * Vector3::Dot(normal, tangents[i]);
            normal = normal.normalized();
        }
        const Vector3 bi = Vector3::Cross(tangents[i], normal);
        std::vector<Vector3> r;
        for (int k = 0; k < sides; ++k) {
            const float a = 2.0f * Mathf::PI * float(k) / float(sides);
            r.push_back(path[i] + (normal * std::cos(a) + bi * std::sin(a)) * radius);
        }
        rings.push_back(std::move(r));
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int k = 0; k < sides; ++k) {
            const int l = (k + 1) % sides;
            Quad(s, rings[i][k], rings[i + 1][k], rings[i + 1][l], rings[i][l], 0);
        }
    // The two end fans run opposite ways round, each against its neighbouring band, which gives
    // Orient a consistent shape to judge.
    const size_t last = rings.size() - 1;
    for (int k = 0; k < sides; ++k) {
        Tri(s, path[0], rings[0][k], rings[0][(k + 1) % sides], 0, 0, 0);
        Tri(s, path[last], rings[last][(k + 1) % sides], rings[last][k], 0, 0, 0);
    }
    Orient(s);
    return s;
}

std::vector<Vector2> RoundedRect(float w, float h, float r, int steps) {
    // Kept just under half the shorter side, so neighbouring arcs do not end on the same point.
    // For 0.1 by 0.04 a radius of 0.05 becomes 0.0199, leaving 0.0002 of straight edge.
    r = std::clamp(r, 0.0f, std::min(w, h) * 0.5f - 1e-4f);
    std::vector<Vector2> out;
    const Vector2 centres[4] = {{w * 0.5f - r, -h * 0.5f + r}, {w * 0.5f - r, h * 0.5f - r}, {-w * 0.5f + r, h * 0.5f - r}, {-w * 0.5f + r, -h * 0.5f + r}};
    for (int c = 0; c < 4; ++c) {
        if (r <= 1e-5f || steps <= 0) {
            out.push_back(centres[c]);
            continue;
        }
        for (int i = 0; i <= steps; ++i) {
            // Corner 0, at the lower right, sweeps from -90 to 0 degrees, and the others follow
            // counter-clockwise. With three steps it yields -90, -60, -30 and 0.
            const float a = (float(c) - 1.0f + float(i) / float(steps)) * Mathf::PI * 0.5f;
            out.push_back(centres[c] + Vector2{std::cos(a), std::sin(a)} * r);
        }
    }
    return out;
}

// The radius rounds the four edges that run along z, while the bevel cuts the rims of the front
// and back faces.
Shape RoundedBox(const Vector3& size, float radius, int steps, float bevel) {
    return Extrude(RoundedRect(size.x, size.y, radius, steps), size.z, bevel);
}

Shape Transformed(const Shape& s, const Matrix4x4& m) {
    Shape out = s;
    for (Vector3& p : out.positions) p = m.MultiplyPoint(p);
    // The images of the three axes give the determinant. A scale of (-1, 1, 1) makes it -1, so the
    // triangles must be flipped back to face outwards.
    const Vector3 x = m.MultiplyVector({1, 0, 0}), y = m.MultiplyVector({0, 1, 0}), z = m.MultiplyVector({0, 0, 1});
    if (Vector3::Dot(x, Vector3::Cross(y, z)) < 0)  // a mirror turns the winding inside out
        for (size_t i = 0; i < out.positions.size(); i += 3) {
            std::swap(out.positions[i + 1], out.positions[i + 2]);
            std::swap(out.wear[i + 1], out.wear[i + 2]);
        }
    return out;
}

Matrix4x4 Place(const Vector3& at, const Vector3& euler, const Vector3& scale) {
    return Matrix4x4::TRS(at, Quaternion::Euler(euler.x, euler.y, euler.z), scale);
}

// Indexed by the enum's value, as is the table in LookOf, so a new finish needs an entry at the
// same place in both.
const char* FinishName(Finish f) {
    static const char* names[] = {"Metal", "Polymer", "Wood", "Rubber", "Cloth", "Skin"};
    return names[int(f)];
}

const FinishLook& LookOf(Finish f) {
    // Metal shines tightly and its worn edges go bright; polymer has a broad sheen; wood, rubber,
    // cloth and skin barely catch the sun.
    static const FinishLook looks[] = {{0.55f, 40.0f, 0.55f}, {0.18f, 14.0f, 0.18f}, {0.08f, 8.0f, 0.22f},
                                       {0.05f, 6.0f, 0.08f},  {0.0f, 4.0f, 0.1f},    {0.06f, 10.0f, 0.0f}};
    return looks[int(f)];
}

void ModelBuilder::Add(const Shape& shape, Finish finish, Color colour, float smoothDegrees) {
    if (!shape.positions.empty()) parts_.push_back({shape, finish, colour, smoothDegrees});
}

bool ModelBuilder::empty() const { return parts_.empty(); }

// Works on a copy, so this builder keeps its own shapes. The function must return matching
// positions and wear, three entries to a triangle, because Build indexes them together.
ModelBuilder ModelBuilder::Mapped(Shape (*f)(Shape)) const {
    ModelBuilder out = *this;
    for (Part& p : out.parts_) p.shape = f(std::move(p.shape));
    return out;
}

// Makes one mesh per finish in use. Normals are worked out within a part, so parts that touch keep
// a crisp seam between them.
std::vector<ModelBuilder::Piece> ModelBuilder::Build(const std::string& name) const {
    std::vector<Piece> out;
    for (int f = 0; f < kFinishCount; ++f) {
        const Finish finish = Finish(f);
        const FinishLook& look = LookOf(finish);
        std::vector<MeshVertex> verts;
        std::vector<uint32_t> indices;
        // Position on the KeyOf grid, normal in thousandths, then wear and part in one number.
        // Wear up to 1 fills 0 to 100, so part 2 fully worn gives 2100 and cannot be mistaken for
        // another part, whose colour may differ.
        std::map<std::tuple<int64_t, int64_t, int64_t, int, int, int, int>, uint32_t> welded;
        for (size_t pi = 0; pi < parts_.size(); ++pi) {
            const Part& part = parts_[pi];
            if (part.finish != finish) continue;
            const auto& pos = part.shape.positions;
            const size_t tris = pos.size() / 3;
            std::vector<Vector3> faceN(tris);
            std::vector<float> cornerAngle(pos.size());
            std::unordered_map<Key, std::vector<uint32_t>, KeyHash> around;  // corners at a point
            for (size_t t = 0; t < tris; ++t) {
                faceN[t] = Vector3::Cross(pos[t * 3 + 1] - pos[t * 3], pos[t * 3 + 2] - pos[t * 3]).normalized();
                for (int k = 0; k < 3; ++k) {
                    const Vector3 e1 = (pos[t * 3 + (k + 1) % 3] - pos[t * 3 + k]).normalized();
                    const Vector3 e2 = (pos[t * 3 + (k + 2) % 3] - pos[t * 3 + k]).normalized();
                    // Rounding can push the product of two unit vectors slightly past 1, where
                    // acos would return NaN and spoil the normals around the point.
                    cornerAngle[t * 3 + k] = std::acos(std::clamp(Vector3::Dot(e1, e2), -1.0f, 1.0f));
                    around[KeyOf(pos[t * 3 + k])].push_back(uint32_t(t * 3 + k));
                }
            }
            // A larger cosine means a smaller angle: 30 degrees gives 0.866, so faces of a cube,
            // whose product is 0, stay hard-edged against each other.
            const float cosLimit = std::cos(part.smoothDegrees * Mathf::Deg2Rad);
            const Color wornTo = finish == Finish::Metal ? Color{0.66f, 0.66f, 0.63f, 1} : Color::white();
            for (size_t t = 0; t < tris; ++t) {
                const Vector3 own = faceN[t];
                uint32_t tri[3];
                for (int k = 0; k < 3; ++k) {
                    const Vector3& p = pos[t * 3 + k];
                    // Faces weighed by their angle at the point, so how a quad was split does not lean it.
                    Vector3 n;
                    for (uint32_t corner : around[KeyOf(p)])
                        if (Vector3::Dot(faceN[corner / 3], own) >= cosLimit) n = n + faceN[corner / 3] * cornerAngle[corner];
                    // At a limit of 0 degrees rounding may leave even the face itself just under
                    // the cosine, and nothing is summed; its own normal is then used.
                    n = n.sqrMagnitude() > 0 ? n.normalized() : own;
                    const float w = part.shape.wear[t * 3 + k];
                    Color c = Color::Lerp(part.colour, wornTo, w * look.wearLift);
                    // Replaces the part's own alpha with a share of shine, from 0.55 unworn to 1
                    // fully worn, which BuildOne later scales by finish.
                    c.a = 0.55f + 0.45f * w;
                    const Key kp = KeyOf(p);
                    const auto key = std::make_tuple(kp.x, kp.y, kp.z, int(std::lround(n.x * 1000)), int(std::lround(n.y * 1000)),
                                                     int(std::lround(n.z * 1000)), int(std::lround(w * 100)) + int(pi) * 1000);
                    auto it = welded.find(key);
                    if (it == welded.end()) {
                        MeshVertex v;
                        v.position = p;
                        v.normal = n;
                        // Side-on mapping for skins: the axis plane the face turns to least.
                        const Vector3 a{std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
                        v.uv = a.x >= a.y && a.x >= a.z ? Vector2{p.z, -p.y} * 6.0f
                                                         : a.y >= a.z ? Vector2{p.z, p.x} * 6.0f : Vector2{p.x, -p.y} * 6.0f;
                        v.color = c;
                        // The index is the slot the next push_back fills, so it must be read
                        // before the vertex is added.
                        it = welded.emplace(key, uint32_t(verts.size())).first;
                        verts.push_back(v);
                    }
                    tri[k] = it->second;
                }
                // Flipped to the engine's winding: its outward normal is the left-hand cross.
                indices.insert(indices.end(), {tri[0], tri[2], tri[1]});
            }
        }
        // A finish without triangles yields no piece, so a position in the result is not a finish
        // number; read the piece's finish instead.
        if (indices.empty()) continue;
        auto mesh = Mesh::FromIndexed(std::move(verts), std::move(indices));
        if (!mesh) continue;
        mesh->name = name + "_" + FinishName(finish);
        out.push_back({finish, mesh});
    }
    return out;
}

namespace {
// BuildOne divides by this value and GearMaterial shines with it, so the two cancel out only while
// they share the constant.
constexpr float kGearSpecular = 0.3f;
}

// Joins the pieces of Build into a single mesh for GearMaterial, moving the difference in shine
// between finishes into vertex alpha. Returns null when there is nothing to draw.
std::shared_ptr<Mesh> ModelBuilder::BuildOne(const std::string& name) const {
    std::vector<MeshVertex> verts;
    std::vector<uint32_t> indices;
    for (const Piece& p : Build(name)) {
        const uint32_t base = uint32_t(verts.size());
        // A finish with specular 0.15 scales alpha by 0.5; at 0.3 or above it stays unscaled, so
        // stronger finishes are levelled to the gear's shine.
        const float share = std::min(1.0f, LookOf(p.finish).specular / kGearSpecular);
        for (MeshVertex v : p.mesh->vertices()) {
            v.color.a *= share;
            verts.push_back(v);
        }
        // Indices count from the start of their own piece: with 120 vertices already merged, index
        // 5 becomes 125.
        for (uint32_t i : p.mesh->indices()) indices.push_back(base + i);
    }
    if (indices.empty()) return nullptr;
    auto mesh = Mesh::FromIndexed(std::move(verts), std::move(indices));
    if (mesh) mesh->name = name;
    return mesh;
}

std::shared_ptr<Material> GearMaterial() {
    static std::shared_ptr<Material> m = [] {
        auto g = Material::Create(Color::white());
        g->name = "Gear";
        g->specular = kGearSpecular;
        g->glossiness = 16;
        return g;
    }();
    return m;
}

// Created on first use and then shared, so changing the returned material changes it for
// everything with that finish. It is white because the colours come from the vertices.
std::shared_ptr<Material> MaterialOf(Finish f) {
    static std::shared_ptr<Material> mats[kFinishCount];
    auto& m = mats[int(f)];
    if (!m) {
        m = Material::Create(Color::white());
        m->name = FinishName(f);
        m->specular = LookOf(f).specular;
        m->glossiness = LookOf(f).glossiness;
    }
    return m;
}

std::vector<GameObject*> AddPieces(Transform* parent, const std::string& name, const std::vector<ModelBuilder::Piece>& pieces) {
    std::vector<GameObject*> out;
    for (const auto& p : pieces) {
        // A lone piece takes the name as given; with several, "Body" becomes "BodyMetal",
        // "BodyWood" and so on.
        GameObject* g = GameObject::Create(pieces.size() == 1 ? name : name + FinishName(p.finish), parent);
        g->AddComponent<MeshRenderer>(p.mesh, MaterialOf(p.finish));
        out.push_back(g);
    }
    return out;
}

// Returns an empty string for a sound mesh, otherwise the first problem found. In a closed,
// consistently wound surface each directed edge is matched by one running back, so the edges are
// counted by direction and compared.
std::string CheckClosed(const Mesh& mesh, size_t maxTriangles) {
    const auto& v = mesh.vertices();
    const auto& idx = mesh.indices();
    if (idx.empty()) return "no triangles";
    if (mesh.triangleCount() > maxTriangles)
        return "triangles: " + std::to_string(mesh.triangleCount()) + " over " + std::to_string(maxTriangles);
    std::map<std::pair<std::tuple<int64_t, int64_t, int64_t>, std::tuple<int64_t, int64_t, int64_t>>, int> edges;
    // Edges are matched by position, not index, because Build splits vertices along hard edges and
    // those would otherwise look open.
    auto key = [&](uint32_t i) {
        const Key k = KeyOf(v[i].position);
        return std::make_tuple(k.x, k.y, k.z);
    };
    float volume = 0;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const Vector3 &a = v[idx[t]].position, &b = v[idx[t + 1]].position, &c = v[idx[t + 2]].position;
        if (Vector3::Cross(b - a, c - a).magnitude() * 0.5f < 1e-9f)
            return "a triangle of no area at " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(a.z);
        // The engine's winding: outward is the left-hand cross.
        volume -= Vector3::Dot(a, Vector3::Cross(b, c));
        for (int k = 0; k < 3; ++k) {
            auto from = key(idx[t + k]), to = key(idx[t + (k + 1) % 3]);
            // Catches corners that differ as floats but round to the same grid point.
            if (from == to) return "an edge of no length";
            ++edges[{from, to}];
        }
    }
    for (const auto& [e, count] : edges) {
        auto back = edges.find({e.second, e.first});
        const int other = back == edges.end() ? 0 : back->second;
        // Counts are compared, not mere presence: where two solids touch along an edge it may run
        // twice each way and still pass, while 2 against 1 fails.
        if (other != count)
            return "an open or inconsistently wound edge at " + std::to_string(std::get<0>(e.first) / 1e5) + " " +
                   std::to_string(std::get<1>(e.first) / 1e5) + " " + std::to_string(std::get<2>(e.first) / 1e5);
    }
    // Judged last, since the sign of the volume means little until the surface is known to be
    // closed. Zero fails too, as with two faces lying back to back.
    if (volume <= 0) return "turned inside out";
    return {};
}

}  // namespace ft::modelkit
