// RegistrationTest.cpp -- colliders joining and leaving the world: templates, activation, layers,
// triggers riding on bodies, and scene loads.
#include "PhysicsScene.h"

#include <algorithm>

namespace ft::test {

namespace {

// Follows colliders as they join, change and leave the physics world, and checks that queries and
// trigger events agree with the object tree. Objects come from templates, scene loads or direct
// creation; they are then activated, moved between layers, rescaled or carried over a load, with
// frames run where a change needs one. Rays confirm what can be hit, and the world's counts
// confirm what is registered. Queries go to the current context, so the last test switches
// contexts to show that two worlds stay apart.
TEST(PhysicsRegistration, TemplateWithColliderBeforeBodyBuildsOneBodyAndARidingTrigger) {
    PhysicsScene s;
    s.Ground();
    TemplateRegistry::Register("PhysicsTestCrate", [](GameObject& root) {
        root.AddComponent<BoxCollider>(Vector3{1, 1, 1});  // before the body on purpose
        root.AddComponent<Rigidbody>()->SetMass(10);
        GameObject* use = GameObject::Create("Use", root.transform());
        use->SetTag("UseTrigger");
        use->AddComponent<BoxCollider>(Vector3{3, 1, 3})->SetTrigger(true);
    });
    GameObject* crate = Instantiate("PhysicsTestCrate", {0, 5, 0});
    ASSERT_NE(crate, nullptr);
    auto* body = crate->GetComponent<Rigidbody>();
    auto* solid = crate->GetComponent<BoxCollider>();
    // The trigger sits on a child, so it has to find its body by way of the parent.
    auto* trigger = crate->transform()->Find("Use")->gameObject()->GetComponent<BoxCollider>();
    EXPECT_EQ(solid->attachedRigidbody(), body);
    EXPECT_EQ(trigger->attachedRigidbody(), body);
    // Two colliders on two objects must share one body, not get one each.
    EXPECT_EQ(s.world.bodyCount(), 1u);

    s.Steps(120);
    // A 1 m cube at rest on the floor has its centre at 0.5.
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.05f);
    // The trigger fell with the crate, and a ray at it names the crate as the hit transform.
    RaycastHit hit;
    // At x = 1.2 the ray is outside the solid box, which ends at 0.5, but inside the trigger,
    // which ends at 1.5. The trigger's top is at 0.5 + 0.5 = 1.0.
    ASSERT_TRUE(Physics::Raycast({1.2f, 3, 0}, {0, -1, 0}, hit, 10.0f, Physics::AllLayers,
                                 QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider, trigger);
    EXPECT_EQ(hit.transform, crate->transform());
    EXPECT_NEAR(hit.point.y, 1.0f, 0.06f);
}

TEST(PhysicsRegistration, ControllerEntersATriggerRidingOnAParkedBody) {
    PhysicsScene s;
    std::vector<std::string> journal;
    s.Ground();
    GameObject* car = s.Object("Car", {4, 0.5f, 0});
    car->AddComponent<BoxCollider>(Vector3{2, 1, 4});
    car->AddComponent<Rigidbody>()->SetMass(1000);
    GameObject* zone = s.ctx.CreateObject("EnterZone", car->transform());
    // Puts the zone at x = 1.5 to 3.5 and y = 0 to 2, overlapping the near side of the car and
    // reaching 1.5 m out in front of it.
    zone->transform()->SetLocalPosition({-1.5f, 0.5f, 0});
    zone->AddComponent<BoxCollider>(Vector3{2, 2, 4})->SetTrigger(true);
    // The probe is on the car, not on the zone, so the test relies on trigger events reaching the
    // object that holds the body.
    car->AddComponent<PhysicsProbe>(&journal, "car");
    CharacterController* cc = s.Controller({0, 0, 0});
    s.Steps(100);  // the car settles and falls asleep
    for (int i = 0; i < 15; ++i) {
        // The player starts outside and walks 1.5 m into the zone. A physics step after each move
        // lets the overlap be noticed on the way.
        cc->Move({0.1f, -0.1f, 0});
        s.Steps(1);
    }
    // The zone also reports the ground it rests on, as any trigger on a body does; never the car itself.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "car:Enter:Player"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "car:Enter:Car"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "car:Enter:EnterZone"), 0);
}

TEST(PhysicsRegistration, DeactivatingAnObjectTreeRemovesItsCollidersUntilReactivated) {
    PhysicsScene s;
    GameObject* root = s.Object("Root", {0, 0, 5});
    GameObject* child = s.ctx.CreateObject("Child", root->transform());
    child->AddComponent<SphereCollider>(1.0f);
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The collider is on the child, so switching off the parent has to reach down the tree.
    root->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The count shows that the collider left the world and was not merely skipped by the ray.
    EXPECT_EQ(s.world.colliderCount(), 0u);
    root->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
}

TEST(PhysicsRegistration, LayerAndScaleChangesAreSeenOnTheNextFrame) {
    PhysicsScene s;
    BoxCollider* box = s.Box("Box", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, Physics::LayerBit(0)));
    box->gameObject()->SetLayer(9);
    box->transform()->SetLocalScale({1, 1, 4});
    // A frame has to run before the new layer and scale count in queries.
    s.ctx.Step(0.01f);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, Physics::LayerBit(0)));
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, Physics::LayerBit(9)));
    // Scaled by 4 the box is 2 m deep on either side of z = 5, so its face moves from 4.5 to 3.
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);  // 4 m deep now
}

TEST(PhysicsRegistration, SceneLoadKeepsPersistentCollidersOnly) {
    PhysicsScene s;
    SceneRegistry::Register("PhysicsTestArena", [](Context& ctx) {
        GameObject* g = ctx.CreateObject("ArenaWall");
        g->transform()->SetPosition({0, 0, 8});
        g->AddComponent<BoxCollider>(Vector3{4, 4, 1});
    });
    // Stands in front of the place where the new wall will be, so if it survived the load the
    // first ray would hit it instead.
    s.Box("OldWall", {0, 0, 3}, {4, 4, 1});
    // Raised to y = 5 so that it can be tested with a ray of its own.
    BoxCollider* keep = s.Box("Keeper", {0, 5, 3}, {1, 1, 1});
    DontDestroyOnLoad(keep->gameObject());
    s.ctx.LoadScene("PhysicsTestArena");
    // Queries wait for one frame after the load call, so that the change of scene is complete.
    s.Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "ArenaWall");
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, keep);
    // The new wall and the kept box; the old wall must no longer be counted.
    EXPECT_EQ(s.world.colliderCount(), 2u);
}

TEST(PhysicsRegistration, ContextsKeepSeparateWorlds) {
    PhysicsScene a;
    a.Box("OnlyInA", {0, 0, 5}, {2, 2, 1});
    Context other("other");
    other.AddSubsystem<PhysicsWorld>();
    RaycastHit hit;
    {
        // Makes the other context current for this block only; when it ends, the first scene's
        // context is current again.
        ContextScope scope(other);
        EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    }
    // The same ray hits now, so the miss above was due to the empty world and not to the ray.
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
}

}  // namespace
}  // namespace ft::test
