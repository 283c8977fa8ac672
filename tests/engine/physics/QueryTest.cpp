// QueryTest.cpp -- ray casts (masks, hit transforms, triggers, meshes) and sphere overlaps.
#include "PhysicsScene.h"

#include <algorithm>
#include <limits>

#include "engine/core/Log.h"

namespace ft::test {

namespace {

// Checks what ray casts and sphere overlaps find in small scenes, and what they refuse. Colliders
// are placed at known distances, a static Physics query is run, and the reported collider,
// transform, distance or normal is compared with values worked out from the box sizes. The queries
// take no world argument: they use the current context, which PhysicsScene sets up. Tables of
// cases drive the mask and overlap tests; the rest cover odd arguments, starts inside a shape,
// changes to colliders between queries, a context without a world and broken mesh data.
struct RayCase {
    const char* name;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    const char* expectCollider;   // nullptr: no hit
    const char* expectTransform;
    float expectDistance;
};
// Lets GoogleTest name the case in its failure output.
void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

// Along +Z from the origin: a trigger at z=2 (layer 3), a child hitbox of a rigid body at z=5
// (layer 8, the body on layer 0), a wall at z=10 (layer 0).
class RayMaskTest : public ::testing::TestWithParam<RayCase> {};

// One scene serves all cases; the mask and the trigger setting alone decide which of the three
// objects in line is the first hit.
TEST_P(RayMaskTest, FirstHitHonoursMaskTriggersAndReportsTheBodyTransform) {
    const RayCase& c = GetParam();
    PhysicsScene s;
    BoxCollider* trigger = s.Box("Zone", {0, 0, 2}, {2, 2, 1}, {}, 3);
    trigger->SetTrigger(true);
    GameObject* body = s.Object("Body", {0, 0, 5});
    // Without gravity the body would stay at z = 5 even if frames were run.
    body->AddComponent<Rigidbody>()->SetUseGravity(false);
    GameObject* hitbox = s.ctx.CreateObject("Hitbox", body->transform());
    hitbox->transform()->SetLocalPosition({0, 0, 0});
    // The child's own layer is what the mask is held against; the body stays on layer 0.
    hitbox->SetLayer(8);
    hitbox->AddComponent<BoxCollider>(Vector3{1, 1, 1});
    s.Box("Wall", {0, 0, 10}, {4, 4, 1});

    RaycastHit hit;
    bool found = Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, c.mask, hit, c.triggers);
    // Leaves early because the expected names are null in this case, and building a std::string
    // from null further down would be undefined.
    if (!c.expectCollider) {
        EXPECT_FALSE(found);
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.collider->gameObject()->name(), c.expectCollider);
    // Collider and transform differ on purpose for the hitbox: the collider names the part that
    // was struck, the transform the rigid body that owns it.
    EXPECT_EQ(hit.transform->gameObject()->name(), c.expectTransform);
    EXPECT_NEAR(hit.distance, c.expectDistance, 1e-3f);
    EXPECT_NEAR(hit.point.z, c.expectDistance, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    // Only the body has a rigid body, so the pointer must be set in exactly the cases that expect
    // "Body".
    EXPECT_EQ(hit.rigidbody != nullptr, std::string(c.expectTransform) == "Body");
}

// Distances are the centre minus half the 1 m depth: 2 gives 1.5, 5 gives 4.5, 10 gives 9.5. In
// the layer 0 case the ray passes the hitbox although its body is on layer 0, because the hitbox
// itself is on layer 8.
INSTANTIATE_TEST_SUITE_P(
    Physics, RayMaskTest,
    ::testing::Values(
        RayCase{"all_layers_triggers_hit", Physics::AllLayers, QueryTriggerInteraction::Collide, "Zone", "Zone", 1.5f},
        RayCase{"triggers_ignored", Physics::AllLayers, QueryTriggerInteraction::Ignore, "Hitbox", "Body", 4.5f},
        RayCase{"global_default_hits_triggers", Physics::AllLayers, QueryTriggerInteraction::UseGlobal, "Zone",
                "Zone", 1.5f},
        RayCase{"hitbox_layer_only", Physics::LayerBit(8), QueryTriggerInteraction::Collide, "Hitbox", "Body", 4.5f},
        RayCase{"default_layer_skips_child_layer", Physics::LayerBit(0), QueryTriggerInteraction::Collide, "Wall",
                "Wall", 9.5f},
        RayCase{"no_matching_layer", Physics::LayerBit(20), QueryTriggerInteraction::Collide, nullptr, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsQuery, MaxDistanceStopsShortAndUnlimitedReachesFarGeometry) {
    PhysicsScene s;
    s.Box("Far", {0, 0, 900}, {10, 10, 1});
    RaycastHit hit;
    // The near face is at 900 - 0.5 = 899.5, so a reach of 899 ends half a metre short.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 899.0f));
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 899.5f, 1e-2f);
    // A direction that is not unit length still measures distance in world units.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 7}, hit));
    EXPECT_NEAR(hit.distance, 899.5f, 1e-2f);
    // A zero direction, a negative reach and NaN input all count as no hit. The box still stands
    // in the ray's path, so it is the arguments that make these fail.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, -1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, {0, 0, 1}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, nan, 1}, hit));
    EXPECT_TRUE(Physics::OverlapSphere({0, nan, 0}, 5.0f).empty());
}

TEST(PhysicsQuery, RayStartingInsideAShapePassesThroughIt) {
    // The movement's ground probe starts at the avatar's position, inside its own capsule.
    PhysicsScene s;
    s.Ground();
    CharacterController* cc = s.Controller({0, 0, 0});
    s.Box("Crate", {5, 1, 0}, {2, 2, 2});
    // The two starts are the middle of the controller's capsule and the middle of the crate.
    for (const Vector3& from : {cc->transform()->position(), Vector3{5, 1, 0}}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(from, {0, -1, 0}, hit, 5.0f));
        EXPECT_EQ(hit.collider->gameObject()->name(), "Ground");
        // The crate's underside is at y = 0, level with the floor. An upward normal shows that the
        // floor was hit and not the crate from within.
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    }
}

TEST(PhysicsQuery, MeshAndRotatedShapesReportTheirSurfaceNormal) {
    PhysicsScene s;
    s.Ramp(30.0f, 0.0f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({2, 10, 0}, {0, -1, 0}, hit));
    // At x = 2 the ramp is 2 * 0.577 = 1.155 m high.
    EXPECT_NEAR(hit.point.y, 2.0f * std::tan(30.0f * Mathf::Deg2Rad), 1e-3f);
    EXPECT_NEAR(Vector3::Angle(hit.normal, Vector3::up()), 30.0f, 0.1f);
    EXPECT_EQ(hit.transform->gameObject()->name(), "Ramp");
    // A box turned 90 degrees about Y, hit on what was its local side.
    s.Box("Turned", {0, 0, 20}, {4, 1, 1}, Quaternion::Euler(0, 90, 0));
    ASSERT_TRUE(Physics::Raycast({0, 0, 10}, {0, 0, 1}, hit));
    // The turn lays the 4 m side along Z, so the face is at 20 - 2 = 18. An unturned box would be
    // hit at 19.5.
    EXPECT_NEAR(hit.point.z, 18.0f, 1e-3f);
}

TEST(PhysicsQuery, DestroyedDisabledAndMovedCollidersAreSeenAtOnce) {
    PhysicsScene s;
    BoxCollider* near = s.Box("Near", {0, 0, 3}, {2, 2, 1});
    s.Box("Far", {0, 0, 8}, {2, 2, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, near);

    near->SetEnabled(false);
    // No frame runs between disabling and this query, so the change has to take effect
    // immediately.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Far");
    near->SetEnabled(true);

    // Moved by hand: the next frame's queries see it without a physics step.
    near->transform()->SetPosition({0, 0, 1});
    s.ctx.Step(0.005f);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Centre 1 minus half the depth gives 0.5; the old place would have given 2.5.
    EXPECT_NEAR(hit.distance, 0.5f, 1e-3f);

    // Destroyed: absent at once, although it leaves the world only at the end of the frame.
    Destroy(near->gameObject());
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Far");
    // Running a frame lets the destroyed collider really leave, after which only "Far" is counted.
    s.Steps(1);
    EXPECT_EQ(s.world.colliderCount(), 1u);
}

// A 20 m cube centred at x = 12 (its face at x = 2, centre far outside the sphere) and a small
// sphere collider at x = -3 (radius 0.5, surface at x = -2.5).
struct OverlapCase {
    // `expect` is in alphabetical order because the test sorts the names it found before
    // comparing.
    const char* name;
    float radius;
    std::vector<std::string> expect;
};
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }
class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapTest, ReportsShapesThatReachIntoTheSphere) {
    PhysicsScene s;
    s.Box("Big", {12, 0, 0}, {20, 20, 20});
    s.Object("Ball", {-3, 0, 0})->AddComponent<SphereCollider>(0.5f);
    std::vector<Collider*> found = Physics::OverlapSphere({0, 0, 0}, GetParam().radius);
    std::vector<std::string> names;
    for (Collider* c : found) names.push_back(c->gameObject()->name());
    // Sorting makes the check independent of the order in which the query lists its results.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().expect);
}

// Radii come in pairs 1 cm either side of a surface: the cube's face at 2.0 and the ball's at 2.5.
// A query that tested centres would miss the cube, whose centre is 12 m away.
INSTANTIATE_TEST_SUITE_P(Physics, OverlapTest,
                         ::testing::Values(OverlapCase{"short_of_both", 1.99f, {}},
                                           OverlapCase{"reaches_big_face", 2.01f, {"Big"}},
                                           OverlapCase{"short_of_ball", 2.49f, {"Big"}},
                                           OverlapCase{"reaches_ball", 2.51f, {"Ball", "Big"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsQuery, OverlapFiltersLayersAndTriggersAndListsEachColliderOnce) {
    PhysicsScene s;
    s.Box("Solid", {1, 0, 0}, {1, 1, 1}, {}, 4);
    s.Box("Zone", {-1, 0, 0}, {1, 1, 1}, {}, 5)->SetTrigger(true);
    s.Ramp(10.0f, -4.0f);  // a mesh touching the sphere with several triangles
    // Duplicates are kept, so a collider listed twice would show up as an extra name.
    auto names = [](const std::vector<Collider*>& v) {
        std::vector<std::string> out;
        for (Collider* c : v) out.push_back(c->gameObject()->name());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.0f)), (std::vector<std::string>{"Ramp", "Solid", "Zone"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.0f, Physics::AllLayers, QueryTriggerInteraction::Ignore)),
              (std::vector<std::string>{"Ramp", "Solid"}));
    // No trigger setting is passed here, and the zone is found all the same: by default triggers
    // are included.
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.0f, Physics::LayerBit(5))), (std::vector<std::string>{"Zone"}));
    // A negative radius gives an empty list even though the ramp and both boxes are close by.
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, -1.0f).empty());
}

TEST(PhysicsQuery, WithoutAWorldQueriesFindNothingAndCollidersStayInert) {
    // Built by hand rather than with PhysicsScene, which would add the world this test must do
    // without.
    Context ctx("no-physics");
    ContextScope scope(ctx);
    LogCapture capture;
    GameObject* g = ctx.CreateObject("Box");
    auto* box = g->AddComponent<BoxCollider>();
    EXPECT_FALSE(box->isRegistered());
    RaycastHit hit;
    // The ray points straight at the box, so it misses only because there is no world to hold it.
    EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 3.0f).empty());
    // Frames must also run through with a collider that never registered.
    ctx.RunFrames(2, 0.02f);
}

TEST(PhysicsQuery, MalformedMeshIsRejectedWithALogLine) {
    PhysicsScene s;
    LogCapture capture;
    GameObject* g = s.Object("Bad", {});
    auto* mesh = g->AddComponent<MeshCollider>();
    // Index 2 points past the two vertices given, so the mesh is turned down and false returned.
    EXPECT_FALSE(mesh->SetMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}));
    EXPECT_EQ(capture.Count(LogLevel::Error, "MeshCollider"), 1);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0.2f, 1, 0.1f}, {0, -1, 0}, hit));
    // The same indices become valid with a third vertex, and the earlier refusal does not stop the
    // component from taking a new mesh.
    EXPECT_TRUE(mesh->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}));
    // The point (0.2, 0.1) lies inside the triangle, and the new shape is found without a frame in
    // between.
    EXPECT_TRUE(Physics::Raycast({0.2f, 1, 0.1f}, {0, -1, 0}, hit));
}

}  // namespace
}  // namespace ft::test
