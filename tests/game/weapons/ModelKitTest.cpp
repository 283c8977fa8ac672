// The modelling kit: every shape it builds is closed and wound outwards, with no triangle of no area;
// normals are smooth across shallow turns and hard across sharp ones; bevels wear. And every weapon
// kind and both hands, as built for the game, pass the same check within their triangle budgets.
#include <gtest/gtest.h>

#include <cmath>

#include "content/Content.h"
#include "content/model/ModelKit.h"
#include "content/weapons/WeaponContent.h"
#include "content/weapons/WeaponShapes.h"
#include "engine/core/Context.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace ft {
namespace {

using namespace modelkit;

// Builds one shape as a single metal part and hands back its first piece's mesh. A build that
// yields no pieces gives null, so callers assert the result before reading it. `smooth` is the
// largest angle in degrees between faces that still share a normal.
std::shared_ptr<Mesh> Merged(const Shape& s, float smooth = 35) {
    ModelBuilder b;
    b.Add(s, Finish::Metal, {0.5f, 0.4f, 0.3f, 1}, smooth);
    auto pieces = b.Build("test");
    return pieces.empty() ? nullptr : pieces.front().mesh;
}

TEST(ModelKit, EveryShapeIsClosedWoundOutwardsAndHasNoFlatTriangles) {
    const struct {
        const char* name;
        Shape shape;
    } cases[] = {
        {"convex outline, bevelled", Extrude({{0, 0}, {0.3f, 0}, {0.3f, 0.1f}, {0, 0.1f}}, 0.05f, 0.006f)},
        {"concave outline (an L), clockwise", Extrude({{0, 0}, {0, 0.2f}, {0.05f, 0.2f}, {0.05f, 0.05f}, {0.2f, 0.05f}, {0.2f, 0}}, 0.04f, 0.005f)},
        {"square edges", Extrude({{0, 0}, {0.1f, 0}, {0.05f, 0.08f}}, 0.02f, 0)},
        {"lathe closed at both poles", Lathe({{0, 0}, {0.02f, 0.01f}, {0.02f, 0.2f}, {0, 0.21f}}, 12)},
        {"lathe with capped ends", Lathe({{0.03f, 0}, {0.03f, 0.1f}, {0.05f, 0.12f}}, 10)},
        {"lathe of a ring section (a tube)", Lathe({{0.04f, 0}, {0.05f, 0}, {0.05f, 0.3f}, {0.04f, 0.3f}, {0.04f, 0}}, 16)},
        {"sweep round a bend", Sweep({{0, 0, 0}, {0.05f, 0.02f, 0}, {0.08f, 0.08f, 0.01f}, {0.08f, 0.15f, 0.03f}}, 0.008f, 6)},
        {"rounded box", RoundedBox({0.2f, 0.1f, 0.05f}, 0.02f, 3, 0.004f)},
        {"mirrored by a transform", Transformed(RoundedBox({0.1f, 0.1f, 0.1f}, 0.01f, 2, 0.002f), Place({}, {10, 20, 0}, {-1, 1, 1}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = Merged(c.shape);
        ASSERT_TRUE(mesh);
        // CheckClosed returns an empty string for a sound mesh and a description of the fault
        // otherwise, so a failure prints what is wrong under the case's name.
        EXPECT_EQ(CheckClosed(*mesh, 5000), "");
    }
}

// The check itself finds each fault it is there for.
TEST(ModelKit, TheCheckFindsAHoleAFlatTriangleAnInsideOutShapeAndTooManyTriangles) {
    // The untouched box must pass first; each later failure then comes from the single change made
    // to a fresh copy.
    auto box = Mesh::Box({1, 1, 1});
    ASSERT_EQ(CheckClosed(*box, 100), "");
    auto holed = Mesh::Box({1, 1, 1});
    // Three indices are one triangle, so dropping the last three leaves a gap in one face.
    holed->indices().resize(holed->indices().size() - 3);
    EXPECT_NE(CheckClosed(*holed, 100).find("open"), std::string::npos);
    auto flat = Mesh::Box({1, 1, 1});
    // A triangle that names vertex 0 twice has no area. Only a non-empty answer is asked for, not
    // a particular message.
    flat->indices().insert(flat->indices().end(), {0, 0, 1});
    EXPECT_FALSE(CheckClosed(*flat, 100).empty());
    auto inverted = Mesh::Box({1, 1, 1});
    // Swapping two corners of every triangle reverses its winding but keeps the surface closed, so
    // direction is all that is left to fail.
    for (size_t i = 0; i < inverted->indices().size(); i += 3) std::swap(inverted->indices()[i + 1], inverted->indices()[i + 2]);
    EXPECT_EQ(CheckClosed(*inverted, 100), "turned inside out");
    // A box has two triangles on each of six sides, 12 in all, so a limit of 11 is just too low.
    EXPECT_NE(CheckClosed(*box, 11).find("over"), std::string::npos);
}

// A lathed cylinder: its side is smooth round the axis (12 steps of 30 degrees), but the 90-degree
// rims stay hard, so its ends are flat; with a limit below 30 degrees the side is faceted.
TEST(ModelKit, NormalsAreSmoothBelowTheAngleAndHardAboveIt) {
    // The outline starts and ends at radius 0, which gives the cylinder a flat cap at each end,
    // each with a centre vertex.
    const Shape cyl = Lathe({{0, 0}, {0.1f, 0}, {0.1f, 0.2f}, {0, 0.2f}}, 12);
    auto smooth = Merged(cyl, 35), faceted = Merged(cyl, 20);
    ASSERT_TRUE(smooth && faceted);
    int sideSmooth = 0, capsFlat = 0;
    for (const MeshVertex& v : smooth->vertices()) {
        // Cap rims and side vertices lie at the same radius, so position alone can't tell them
        // apart; the normal's y does that below.
        const bool onRim = std::fabs(std::hypot(v.position.x, v.position.z) - 0.1f) < 1e-4f;
        if (std::fabs(v.normal.y) > 0.999f) ++capsFlat;
        else if (onRim && std::fabs(v.normal.y) < 1e-3f &&
                 std::fabs(Vector3::Dot(v.normal, Vector3{v.position.x, 0, v.position.z}.normalized()) - 1) < 1e-3f)
            ++sideSmooth;
    }
    // 12 steps on two rings make 24 side vertices.
    EXPECT_EQ(sideSmooth, 24) << "each side vertex points straight out from the axis, shared by its two faces";
    // Each cap has 12 rim vertices and one centre, so two caps make 26.
    EXPECT_EQ(capsFlat, 26) << "the caps keep their own flat normals (rim and centre)";
    // 24 + 26 = 50, so the side has no extra vertices where the turn closes on itself.
    EXPECT_EQ(smooth->vertices().size(), 50u);
    // With the limit at 20 degrees nothing on the side is shared: 26 + 12 x 4 = 74.
    EXPECT_EQ(faceted->vertices().size(), 26u + 12u * 4u) << "faceted: each side face has its own four corners";
}

// Bevels are the worn edges: lighter than the part's colour and shinier; the faces keep the colour.
TEST(ModelKit, BevelsWearLighterThanTheFacesBetweenThem) {
    auto mesh = Merged(Extrude({{0, 0}, {0.3f, 0}, {0.3f, 0.1f}, {0, 0.1f}}, 0.05f, 0.006f));
    ASSERT_TRUE(mesh);
    int worn = 0, plain = 0;
    for (const MeshVertex& v : mesh->vertices()) {
        // The outline is 0.05 thick and centred on z = 0, so its faces lie at z = +/-0.025. The
        // bevel's inner edge lies there too, which is why the normal must also point straight
        // along z.
        const bool onCap = std::fabs(std::fabs(v.position.z) - 0.025f) < 1e-5f && std::fabs(std::fabs(v.normal.z) - 1) < 1e-4f;
        if (onCap) {
            ++plain;
            EXPECT_NEAR(v.color.r, 0.5f, 1e-4f);
            // The builder was given an alpha of 1, yet the faces come out below 0.6: the mesh's
            // alpha carries shine, not the colour's own alpha.
            EXPECT_LT(v.color.a, 0.6f);
        } else if (std::fabs(v.normal.z) > 0.3f) {
            ++worn;
            EXPECT_GT(v.color.r, 0.52f);
            EXPECT_GT(v.color.a, 0.99f);
        }
    }
    // Both counts must be above zero, or the checks inside the loop could pass by matching no
    // vertex.
    EXPECT_GT(worn, 0);
    EXPECT_GT(plain, 0);
}

TEST(ModelKit, EveryWeaponKindAndTheHandsAreClosedAndInTheirBudget) {
    RegisterAllContent();
    for (const char* kind : {"rifle", "sniper", "lmg", "shotgun", "launcher", "smg", "pistol", "knife"}) {
        SCOPED_TRACE(kind);
        const weaponcontent::ShapedWeapon& w = weaponcontent::ShapeOf(kind);
        EXPECT_LE(w.triangles, weaponcontent::kWeaponTriangleBudget);
        EXPECT_FALSE(w.body.empty());
        // Pieces are checked one by one, so each must be closed by itself. The budget here bounds
        // a single piece; the total was compared above.
        auto check = [&](const std::vector<ModelBuilder::Piece>& pieces) {
            for (const auto& p : pieces) EXPECT_EQ(CheckClosed(*p.mesh, weaponcontent::kWeaponTriangleBudget), "") << p.mesh->name;
        };
        check(w.body);
        check(w.skinned);
        for (const auto& m : w.moving) check(m.pieces);
        const weaponcontent::ShapedWeapon& far = weaponcontent::ShapeOf(kind, true);
        EXPECT_LE(far.triangles, weaponcontent::kDistantWeaponTriangleBudget) << "the copy twenty people carry";
        EXPECT_LT(far.triangles, w.triangles);
        check(far.body);
        for (const auto& m : far.moving) check(m.pieces);
        // A fresh context for each kind keeps one weapon's hands out of the next one's count.
        Context ctx("hands");
        ContextScope scope(ctx);
        GameObject* root = ctx.CreateObject("Weapon");
        weaponcontent::BuildHands(root->transform(), kind, {0.3f, 0.3f, 0.3f, 1});
        size_t handTriangles = 0;
        for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>(true)) {
            EXPECT_EQ(CheckClosed(*r->mesh, 2000), "") << r->gameObject()->name();
            handTriangles += r->mesh->triangleCount();
        }
        // Each hand mesh may have up to 2000 triangles, but all of them together must stay within
        // 2500.
        EXPECT_LE(handTriangles, 2500u);
    }
}

}  // namespace
}  // namespace ft
