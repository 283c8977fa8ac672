// MapSurround.cpp -- the surround's buildings, rock and backdrop as brushes, and the hill ring.
#include "content/match/MapSurround.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Random.h"
#include "engine/render/Mesh.h"

namespace ft {
namespace {

using json = nlohmann::json;

// How far inside the floor's edge the surround's faces stand, so they cover the boundary wall
// (whose inner face is at most this far in) rather than meeting it face to face.
constexpr float kCover = 0.5f;

MapBrush Box(const Vector3& at, const Vector3& size, const char* material, const char* tint = "", float yaw = 0) {
    MapBrush b;
    b.shape = BrushShape::Box;
    b.at = at;
    b.size = size;
    b.material = material;
    b.tint = tint;
    b.yawDegrees = yaw;
    return b;
}

MapBrush Cylinder(const Vector3& at, const Vector3& size, const char* material, const char* tint = "") {
    MapBrush b = Box(at, size, material, tint);
    b.shape = BrushShape::Cylinder;
    return b;
}

// Along one side: `u` runs along it, `out` points away from the play space; both unit axes in XZ.
struct Side {
    Vector3 inner;  // the side's middle, on its inner face
    Vector3 u, out;
    float length;
    float yaw;  // turns a brush's local x onto u
};

std::vector<Side> Sides(const Vector2& floor) {
    const float hx = floor.x * 0.5f - kCover, hz = floor.y * 0.5f - kCover;
    // Each side runs past the corners by the deepest building, so the corners close.
    return {{{0, 0, -hz}, {1, 0, 0}, {0, 0, -1}, floor.x + 30, 0},
            {{0, 0, hz}, {-1, 0, 0}, {0, 0, 1}, floor.x + 30, 180},
            {{-hx, 0, 0}, {0, 0, -1}, {-1, 0, 0}, floor.y + 30, 90},
            {{hx, 0, 0}, {0, 0, 1}, {1, 0, 0}, floor.y + 30, 270}};
}

// A building standing over the boundary: its inner face at the side's inner face, windows in bands
// on that face, a parapet, and now and then a tank or a plant box on the roof.
void Building(std::vector<MapBrush>& out, Random& rng, const Side& s, float along, float width, float height, float depth,
              const char* material, const char* tint) {
    const Vector3 base = s.inner + s.u * along;
    const Vector3 centre = base + s.out * (depth * 0.5f) + Vector3{0, height * 0.5f, 0};
    out.push_back(Box(centre, {width, height, depth}, material, tint, s.yaw));
    // Window bands, a storey apart, proud of the face by a few centimetres.
    for (float y = 3.2f; y + 1.0f < height; y += 3.1f)
        out.push_back(Box(base + s.out * -0.04f + Vector3{0, y + 0.6f, 0}, {width * 0.8f, 1.2f, 0.1f}, "metal", "window", s.yaw));
    out.push_back(Box(centre + Vector3{0, height * 0.5f + 0.4f, 0} + s.out * (-depth * 0.5f + 0.2f), {width, 0.8f, 0.4f}, "concrete", "", s.yaw));
    if (rng.value() < 0.35f)
        out.push_back(Cylinder(centre + Vector3{0, height * 0.5f + 1.6f, 0} + s.u * (width * 0.2f), {2.4f, 3.2f, 2.4f}, "rust"));
    else if (rng.value() < 0.5f)
        out.push_back(Box(centre + Vector3{0, height * 0.5f + 0.8f, 0} - s.u * (width * 0.2f), {3, 1.6f, 2.5f}, "metal", "", s.yaw));
}

// A crane: a lattice tower (a slim box), a jib out over the yard and a counter-jib with its weight.
void Crane(std::vector<MapBrush>& out, const Vector3& at, float height, float yaw) {
    const float r = yaw * Mathf::Deg2Rad;
    const Vector3 dir{std::sin(r), 0, std::cos(r)};
    out.push_back(Box(at + Vector3{0, height * 0.5f, 0}, {2.2f, height, 2.2f}, "paintedMetal", "crane"));
    out.push_back(Box(at + Vector3{0, height + 1.2f, 0} + dir * 14, {1.6f, 1.6f, 40}, "paintedMetal", "crane", yaw));
    out.push_back(Box(at + Vector3{0, height + 1.0f, 0} - dir * 10, {1.8f, 3, 5}, "concrete", "", yaw));
    out.push_back(Box(at + Vector3{0, height + 3.5f, 0}, {1.4f, 5, 1.4f}, "paintedMetal", "crane"));
}

void Backdrop(std::vector<MapBrush>& out, Random& rng, const MapSurround& s, const Vector2& floor) {
    const float half = std::max(floor.x, floor.y) * 0.5f;
    const bool harbor = s.style == "harbor", cliffs = s.style == "cliffs";
    // Distant blocks and chimneys round the horizon (behind the surround, inside the fog's reach).
    const int blocks = cliffs ? 10 : 26;
    for (int i = 0; i < blocks; ++i) {
        const float a = (float(i) + rng.Range(0.0f, 0.7f)) / float(blocks) * 2 * Mathf::PI;
        const Vector3 dir{std::sin(a), 0, std::cos(a)};
        if (harbor && dir.z > 0.35f) continue;  // open sea to +z
        const float r = half + rng.Range(28.0f, 70.0f);
        const float h = cliffs ? rng.Range(6.0f, 12.0f) : rng.Range(12.0f, 38.0f);
        const float w = rng.Range(10.0f, 22.0f);
        out.push_back(Box(dir * r + Vector3{0, h * 0.5f, 0}, {w, h, rng.Range(10.0f, 18.0f)}, rng.value() < 0.5f ? "concrete" : "brick", "far",
                          -a * Mathf::Rad2Deg));
        if (!cliffs && rng.value() < 0.2f)
            out.push_back(Cylinder(dir * (r + 8) + Vector3{0, h + 6, 0}, {2.2f, h + 12, 2.2f}, "brick", "far"));
    }
    if (!cliffs) {
        const int cranes = harbor ? 4 : 2;
        for (int i = 0; i < cranes; ++i) {
            const float a = (harbor ? 0.35f + 0.3f * float(i) : 1.2f + 2.6f * float(i)) * Mathf::PI / (harbor ? 1.0f : 1.0f);
            const Vector3 at = harbor ? Vector3{-45.0f + 30.0f * float(i), 0, half + 14} : Vector3{std::sin(a), 0, std::cos(a)} * (half + 32);
            Crane(out, at, rng.Range(26.0f, 38.0f), harbor ? 180.0f : rng.Range(0.0f, 360.0f));
        }
    }
    if (harbor) {
        // The sea beyond the quay, and ships at anchor.
        out.push_back(Box({0, -2.2f, half + 147}, {900, 0.4f, 306}, "water"));
        for (int i = 0; i < 3; ++i) {
            const Vector3 at{-70.0f + 65.0f * float(i) + rng.Range(-10.0f, 10.0f), 0, half + 70 + rng.Range(0.0f, 50.0f)};
            const float len = rng.Range(50.0f, 90.0f);
            out.push_back(Box(at + Vector3{0, 2, 0}, {len, 8, 12}, "paintedMetal", "hull"));
            out.push_back(Box(at + Vector3{len * 0.35f, 9, 0}, {10, 7, 10}, "concrete", ""));
            for (int c = 0; c < 4; ++c)
                out.push_back(Box(at + Vector3{-len * 0.3f + c * 6.5f, 7.3f, 0}, {6, 2.6f, 10}, "corrugated", c % 2 ? "container" : "rust"));
        }
    }
}

}  // namespace

const std::vector<std::string>& SurroundStyles() {
    static const std::vector<std::string> styles{"town", "yard", "cliffs", "harbor"};
    return styles;
}

bool ParseSurround(const json& j, MapSurround& out, std::string& error) {
    if (!j.is_object() || !j.contains("style") || !j["style"].is_string())
        return (error = "\"surround\" needs a \"style\": town, yard, cliffs or harbor", false);
    MapSurround s;
    s.style = j["style"].get<std::string>();
    const auto& styles = SurroundStyles();
    if (std::find(styles.begin(), styles.end(), s.style) == styles.end())
        return (error = "\"surround\" style \"" + s.style + "\" is not town, yard, cliffs or harbor", false);
    if (j.contains("seed")) {
        if (!j["seed"].is_number_unsigned()) return (error = "\"surround\" seed must be a whole number", false);
        s.seed = j["seed"].get<uint32_t>();
    }
    if (j.contains("hills")) {
        if (!j["hills"].is_number() || j["hills"].get<float>() < 0 || j["hills"].get<float>() > 200)
            return (error = "\"surround\" hills must be a height from 0 to 200 m", false);
        s.hillHeight = j["hills"].get<float>();
    }
    if (j.contains("hillTint")) {
        if (!j["hillTint"].is_string()) return (error = "\"surround\" hillTint must name a palette colour", false);
        s.hillTint = j["hillTint"].get<std::string>();
    }
    out = s;
    return true;
}

std::vector<MapBrush> SurroundBrushes(const MapSurround& s, const Vector2& floor, MapLook& look) {
    // Colours the surround needs, where the map's palette does not give its own.
    look.palette.emplace("window", Color{0.16f, 0.18f, 0.21f, 1});
    look.palette.emplace("crane", Color{0.78f, 0.56f, 0.16f, 1});
    look.palette.emplace("hull", Color{0.22f, 0.26f, 0.32f, 1});
    look.palette.emplace("far", Color::Lerp(look.fogColor, Color{0.42f, 0.44f, 0.46f, 1}, 0.5f));
    look.palette.emplace("rock", Color{0.56f, 0.5f, 0.42f, 1});
    std::vector<MapBrush> out;
    Random rng(s.seed);
    const bool cliffs = s.style == "cliffs", yard = s.style == "yard", harbor = s.style == "harbor";
    for (const Side& side : Sides(floor)) {
        if (harbor && side.out.z > 0.5f) continue;  // the quay's side stays open to the sea
        float along = -side.length * 0.5f;
        while (along < side.length * 0.5f) {
            const float w = cliffs ? rng.Range(6.0f, 12.0f) : rng.Range(7.0f, 15.0f);
            const float mid = along + w * 0.5f;
            if (cliffs) {
                // Rock faces in steps: a front face over the wall, taller ones behind, turned a little.
                const float h0 = rng.Range(11.0f, 16.0f);
                out.push_back(Box(side.inner + side.u * mid + side.out * 3.0f + Vector3{0, h0 * 0.5f - 1, 0}, {w + 0.6f, h0, 6}, "concrete", "rock",
                                  side.yaw));
                const float h1 = rng.Range(16.0f, 28.0f);
                out.push_back(Box(side.inner + side.u * (mid + rng.Range(-2.0f, 2.0f)) + side.out * rng.Range(8.0f, 12.0f) + Vector3{0, h1 * 0.5f - 1, 0},
                                  {w * 1.2f, h1, 8}, "concrete", "rock", side.yaw + rng.Range(-12.0f, 12.0f)));
                if (rng.value() < 0.4f)
                    out.push_back(Box(side.inner + side.u * mid + side.out * 1.2f + Vector3{0, h0 - 0.6f, 0}, {w * 0.7f, 1.5f, 3}, "grass", "",
                                      side.yaw));
            } else {
                const char* materials[] = {"brick", "concrete", yard || harbor ? "corrugated" : "brick", "metal"};
                const char* material = materials[rng.Range(0, 3)];
                const float h = yard || harbor ? rng.Range(7.0f, 12.0f) : rng.Range(6.5f, 17.0f);
                Building(out, rng, side, mid, w + 0.02f, h, rng.Range(8.0f, 13.0f), material, "");
            }
            along += w;
        }
        if (yard && std::fabs(side.out.x) > 0.5f) {
            // Silos behind the sheds on the long sides.
            for (int i = 0; i < 3; ++i)
                out.push_back(Cylinder(side.inner + side.u * (-14.0f + 14.0f * float(i)) + side.out * 20 + Vector3{0, 9, 0}, {9, 18, 9}, "metal"));
        }
    }
    Backdrop(out, rng, s, floor);
    return out;
}

std::shared_ptr<Mesh> HillRing(const MapSurround& s, const Vector2& floor) {
    const float half = std::max(floor.x, floor.y) * 0.5f;
    constexpr int segments = 48, rings = 5;
    const float r0 = half * 1.15f, r1 = half * 2.7f;
    Random rng(s.seed * 7919u + 3);
    std::vector<float> phase(4);
    for (float& p : phase) p = rng.Range(0.0f, 6.2831853f);
    auto height = [&](float a, float t) {
        // Ridges from a few waves round the ring, rising with the distance.
        // The troughs keep nearly half the height, so no look from a rooftop slips over them.
        const float wave = 0.72f + 0.15f * std::sin(3 * a + phase[0]) + 0.08f * std::sin(7 * a + phase[1]) + 0.05f * std::sin(13 * a + phase[2]);
        return s.hillHeight * wave * std::pow(t, 0.8f) - 2.0f * (1 - t);
    };
    std::vector<MeshVertex> verts;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r)
        for (int i = 0; i <= segments; ++i) {
            const float t = float(r) / rings, a = 2 * Mathf::PI * float(i) / segments;
            const float rad = r0 + (r1 - r0) * t;
            MeshVertex v;
            v.position = {std::sin(a) * rad, height(a, t), std::cos(a) * rad};
            v.uv = {float(i), float(r)};
            verts.push_back(v);
        }
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < segments; ++i) {
            const uint32_t a = uint32_t(r * (segments + 1) + i), b = a + 1, c = a + uint32_t(segments + 1), d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    // Faces turned up (towards the play space's sky); normals filled from the faces.
    for (size_t t = 0; t < idx.size(); t += 3) {
        const Vector3 n = Vector3::Cross(verts[idx[t + 1]].position - verts[idx[t]].position, verts[idx[t + 2]].position - verts[idx[t]].position);
        if (n.y > 0) std::swap(idx[t + 1], idx[t + 2]);  // the engine's outward normal is the left-hand cross
    }
    auto mesh = Mesh::FromIndexed(std::move(verts), std::move(idx));
    if (mesh) mesh->name = "level/hills";
    return mesh;
}

}  // namespace ft
