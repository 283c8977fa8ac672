// MapToolkit.h -- what a map file builds: brushes of a few shapes, each with a material from the
// catalogue (assets/materials.json), props placed by name (expanded into brushes), the palette,
// sky, fog and sun. The same triangles make the picture and the colliders.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"

namespace ft {

class Context;
class Material;
class Mesh;
class TriangleGrid;

enum class BrushShape : uint8_t { Box, Ramp, Stairs, Cylinder, Arch };

// A solid in the map. `at` is the centre of its bounding box, `size` its extent before the turn
// about the vertical axis by `yawDegrees`. A ramp rises from local -Z (floor) to +Z (full height);
// stairs too, in `steps` treads (they collide as their ramp so walking them is smooth); an arch is
// a wall of `size` with an opening of `opening` (width, height) at the bottom of its middle.
struct MapBrush {
    BrushShape shape = BrushShape::Box;
    Vector3 at, size;
    float yawDegrees = 0;
    int steps = 0;
    Vector2 opening;
    std::string material;  // a catalogue name
    std::string tint;      // a palette key overriding the material's own; empty: the material's
};

struct MapProp {
    std::string name;  // a kind from PropKinds()
    Vector3 at;        // on the ground: the prop's base
    float yawDegrees = 0;
};

// An interactive volume: "radio", "fence", "mine" or "water".
struct MapZone {
    std::string kind;
    Vector3 at, size;
};

struct MapLook {
    std::map<std::string, Color> palette;
    Color skyTop{0.42f, 0.60f, 0.86f, 1}, skyHorizon{0.74f, 0.82f, 0.90f, 1};
    float clouds = 0.3f;
    bool fog = false;
    Color fogColor{0.7f, 0.75f, 0.8f, 1};
    float fogStart = 40, fogEnd = 220;
    float sunPitch = 50, sunYaw = -35, sunIntensity = 1.0f;
    Color sunColor{1.0f, 0.96f, 0.88f, 1};
    Color ambient{0.36f, 0.38f, 0.44f, 1};
    Color groundAmbient{0.26f, 0.23f, 0.19f, 1};  // the ground's bounce on faces turned down
    // The picture's grade: exposure into the tone curve, saturation, a lift of the shadows, a gain.
    float exposure = 0.85f, saturation = 1.0f;
    Color lift{0, 0, 0, 1}, gain{1, 1, 1, 1};
};

// A material of the catalogue: a baked pattern tinted by a palette colour.
struct SurfaceMaterial {
    std::string name, pattern;
    std::string tint;   // the palette key it takes its colour from
    Color color;        // when the map's palette lacks `tint`
    float tile = 4;     // metres per repeat of the pattern
    float bump = 0.5f;  // relief strength
    std::string surface = "Concrete";  // collider tag: which impact a bullet makes
    float opacity = 1;  // below 1: blended, and no collider
};

// The catalogue from assets/materials.json; null (after a log line) when missing or malformed.
const std::map<std::string, SurfaceMaterial>* MaterialCatalogue();
bool ParseMaterialCatalogue(const std::string& json, std::map<std::string, SurfaceMaterial>& out, std::string& error);

// The prop kinds a map may place.
const std::vector<std::string>& PropKinds();
// A prop as brushes in world space.
std::vector<MapBrush> ExpandProp(const MapProp& prop);

// Reads one brush (false with the reason in `error`): a known shape, finite numbers, a positive
// size, an opening smaller than its wall, a material of `materials`.
bool ParseBrush(const nlohmann::json& j, const std::map<std::string, SurfaceMaterial>& materials, MapBrush& out,
                std::string& error);
bool ParseProp(const nlohmann::json& j, MapProp& out, std::string& error);
bool ParseZone(const nlohmann::json& j, MapZone& out, std::string& error);
bool ParseLook(const nlohmann::json& j, MapLook& out, std::string& error);

// Triangles of one brush in world space (outward normals), appended to `positions` / `normals`,
// three entries per triangle. `forCollision` gives stairs as their ramp.
void BrushTriangles(const MapBrush& brush, bool forCollision, std::vector<Vector3>& positions);

struct BuiltGeometry {
    std::string material;
    std::shared_ptr<Mesh> mesh;
    bool solid = true;
};

// Every brush merged per material into world-space meshes, mapped by world position so nothing
// stretches; with physics, box colliders for the boxes and one static mesh collider per material for
// the other shapes, tagged with the surface kind. When `occlusion` is set, ambient occlusion is
// baked into the vertices by rays
// against the solid triangles, which `solid` (when given) receives for walking and other queries.
std::vector<BuiltGeometry> BuildBrushes(Context& ctx, const std::vector<MapBrush>& brushes, const MapLook& look,
                                        bool occlusion, std::shared_ptr<TriangleGrid>* solid = nullptr);

}  // namespace ft
