// ModelKit.h -- shapes beyond boxes for the procedural weapons, hands and people: a side profile
// extruded with bevelled edges, a lathe, a tube swept along a path, rounded boxes; normals smooth
// below an angle and hard above it; parts in a few finishes (metal, polymer, wood, rubber, cloth)
// whose bevels are worn lighter. A model is assembled from parts, then merged into one mesh per
// finish, once, when its content first needs it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace ft {
class Material;
class Mesh;
class Transform;
class GameObject;
}  // namespace ft

namespace ft::modelkit {

// A closed triangle mesh in its own space, before it is placed. Every vertex carries its wear: 1 on
// a bevel (the edge that rubs), 0 on the faces between.
struct Shape {
    std::vector<Vector3> positions;  // three per triangle
    std::vector<float> wear;         // one per position
};

// A simple polygon in the XY plane (x forward, y up: a part's side view), counter-clockwise or
// clockwise, extruded across Z to `depth`; each edge of the outline is chamfered by `bevel` on both
// faces (0: square edges).
Shape Extrude(const std::vector<Vector2>& outline, float depth, float bevel);
// A profile of (radius, y) points turned about Y in `segments` steps. Ends with a radius above 0
// are closed by a cap; the profile's points where it turns sharply count as worn edges.
Shape Lathe(const std::vector<Vector2>& profile, int segments);
// A tube of `radius` in `sides` along the polyline `path`, capped at both ends.
Shape Sweep(const std::vector<Vector3>& path, float radius, int sides);
// A box of `size` centred on the origin whose edges along Z are rounded by `radius` in `steps`
// and whose faces are chamfered by `bevel`.
Shape RoundedBox(const Vector3& size, float radius, int steps, float bevel);
// A rounded rectangle outline (for Extrude), centred on the origin.
std::vector<Vector2> RoundedRect(float width, float height, float radius, int steps);

// The shape moved by `m` (positions only; normals are found when it is merged).
Shape Transformed(const Shape& s, const Matrix4x4& m);
// Convenience: placed at `at`, turned by Euler angles (degrees), scaled.
Matrix4x4 Place(const Vector3& at, const Vector3& eulerDegrees = {}, const Vector3& scale = Vector3::one());

enum class Finish : uint8_t { Metal, Polymer, Wood, Rubber, Cloth, Skin };
inline constexpr int kFinishCount = 6;
const char* FinishName(Finish f);

// The lit look of a finish: the highlight's strength and tightness; a worn edge's lightening.
struct FinishLook {
    float specular, glossiness, wearLift;
};
const FinishLook& LookOf(Finish f);

// A model in progress: parts with their finish and colour, merged on Build.
class ModelBuilder {
public:
    // Normals are averaged across edges whose faces meet at less than `smoothDegrees`.
    void Add(const Shape& shape, Finish finish, Color colour, float smoothDegrees = 35.0f);
    bool empty() const;
    // A copy with every part's shape passed through `f` (moved, or mirrored into another space).
    ModelBuilder Mapped(Shape (*f)(Shape)) const;

    struct Piece {
        Finish finish;
        std::shared_ptr<Mesh> mesh;
    };
    // One mesh per finish used, with vertex colours (the part's colour, lighter where worn) and
    // the finish's highlight weight in their alpha.
    std::vector<Piece> Build(const std::string& name) const;
    // Every finish in one mesh, for parts too small to be worth a draw of their own each: the
    // highlight's weight in the vertex alpha carries each finish's share of `GearMaterial`'s.
    std::shared_ptr<Mesh> BuildOne(const std::string& name) const;

private:
    struct Part {
        Shape shape;
        Finish finish;
        Color colour;
        float smoothDegrees;
    };
    std::vector<Part> parts_;
};

// The shared material of a finish (white, so vertex colours show; its highlight set).
std::shared_ptr<Material> MaterialOf(Finish f);
// The material of a mesh from BuildOne.
std::shared_ptr<Material> GearMaterial();
// Adds one renderer per piece under `parent`: each its own child named `name` (one piece) or
// `name` + finish (several). Returns the children.
std::vector<GameObject*> AddPieces(Transform* parent, const std::string& name, const std::vector<ModelBuilder::Piece>& pieces);

// Checks a merged mesh: every edge shared by exactly two triangles running opposite ways (closed,
// consistently wound), no triangle of zero area, and at most `maxTriangles`. Empty when sound,
// else what is wrong.
std::string CheckClosed(const Mesh& mesh, size_t maxTriangles);

}  // namespace ft::modelkit
