// RigidbodyTest.cpp -- force modes, gravity, kinematic bodies, teleports, impulses from ray hits
// and collision-enter contacts.
#include "PhysicsScene.h"

namespace ft::test {

namespace {

// The case table and several expectations below write the step out as 0.02f, so a different step
// length has to be changed there as well.
constexpr float kStep = 0.02f;

struct ForceCase {
    const char* name;
    ForceMode mode;
    float expectedVelocity;  // after one step, for (10, 0, 0) on a 2 kg body
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }
class ForceModeTest : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceModeTest, VelocityGainedInOneStep) {
    PhysicsScene s;
    GameObject* g = s.Object("Ball", {0, 10, 0});
    g->AddComponent<SphereCollider>(0.5f);
    auto* rb = g->AddComponent<Rigidbody>();
    rb->SetMass(2.0f);
    rb->SetUseGravity(false);
    rb->AddForce({10, 0, 0}, GetParam().mode);
    s.Steps(1);
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedVelocity, 1e-4f);
    // Continuous modes act for one step only.
    s.Steps(1);
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedVelocity, 1e-4f);
    // Velocity is updated before position, so the first step already moves at full speed. For the
    // impulse case that is 2 * 0.02 * 5 = 0.2 m; updating position first would give only 0.1 m.
    EXPECT_NEAR(g->transform()->position().x, 2 * kStep * GetParam().expectedVelocity, 1e-3f);
}

// Force is scaled by the step and divided by mass (0.1), Acceleration only scaled by the step
// (0.2), Impulse only divided by mass (5), and VelocityChange taken as it is (10). The names
// become test name suffixes, hence underscores rather than spaces.
INSTANTIATE_TEST_SUITE_P(Physics, ForceModeTest,
                         ::testing::Values(ForceCase{"force", ForceMode::Force, 10 * 0.02f / 2},
                                           ForceCase{"acceleration", ForceMode::Acceleration, 10 * 0.02f},
                                           ForceCase{"impulse", ForceMode::Impulse, 10 / 2.0f},
                                           ForceCase{"velocity_change", ForceMode::VelocityChange, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rigidbody, ForcesAskedForBeforeTheBodyExistsApplyOnItsFirstStep) {
    PhysicsScene s;
    GameObject* g = s.Object("Shell", {0, 0, 0});
    // Deactivated before any component is added, so both forces are requested while the object is
    // still inactive and must be kept until it is switched on.
    g->SetActive(false);
    g->AddComponent<SphereCollider>(0.1f);
    auto* rb = g->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->AddForce({0, 0, 2500}, ForceMode::Force);
    rb->AddForce({1, 0, 0}, ForceMode::VelocityChange);
    g->SetActive(true);
    s.Steps(1);
    EXPECT_NEAR(rb->velocity().z, 50.0f, 1e-3f);  // 2500 N for one 0.02 s step on 1 kg
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
    // A queued force must be used up by the first step; applied again, it would bring z to 100.
    s.Steps(1);
    EXPECT_NEAR(rb->velocity().z, 50.0f, 1e-3f);
}

TEST(Rigidbody, FallsUnderGravityOnlyWhenAskedAndRestsOnTheGround) {
    PhysicsScene s;
    s.Ground();
    GameObject* a = s.Object("Falling", {0, 5, 0});
    a->AddComponent<BoxCollider>();
    a->AddComponent<Rigidbody>();
    GameObject* b = s.Object("Floating", {5, 5, 0});
    b->AddComponent<BoxCollider>();
    b->AddComponent<Rigidbody>()->SetUseGravity(false);
    // Ten semi-implicit steps fall 9.81 * 0.02^2 * 55 = 0.216 m against 0.196 m from the closed
    // formula, so the 0.03 tolerance below has to cover a gap of about 0.02.
    s.Steps(10);
    // 0.2 s of free fall: 0.5 * 9.81 * 0.2^2 (semi-implicit Euler falls a step's worth further).
    EXPECT_NEAR(a->transform()->position().y, 5.0f - 0.5f * 9.81f * 0.2f * 0.2f, 0.03f);
    EXPECT_FLOAT_EQ(b->transform()->position().y, 5.0f);
    // Another 3 s is ample for a drop of 4.5 m, which takes about 0.96 s. The default box then
    // rests with its centre half a unit above the ground.
    s.Steps(150);
    EXPECT_NEAR(a->transform()->position().y, 0.5f, 0.05f);
    EXPECT_NEAR(a->GetComponent<Rigidbody>()->velocity().magnitude(), 0.0f, 0.05f);
}

TEST(Rigidbody, DragSlowsAndMassIsKept) {
    PhysicsScene s;
    GameObject* g = s.Object("Puck", {0, 0, 0});
    g->AddComponent<SphereCollider>();
    auto* rb = g->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetDrag(1.0f);
    rb->SetVelocity({10, 0, 0});
    s.Steps(50);
    // Drag multiplies the velocity by 1 - 1.0 * 0.02 = 0.98 in each step, giving about 3.642 after
    // 50. Exact exponential decay would give 3.679, which this tolerance rejects.
    EXPECT_NEAR(rb->velocity().x, 10.0f * std::pow(1.0f - 0.02f, 50.0f), 1e-3f);
}

TEST(Rigidbody, ImpulseAtARayHitPushesALooseBody) {
    PhysicsScene s;
    s.Ground();
    GameObject* crate = s.Object("Crate", {0, 0.5f, 5});
    crate->AddComponent<Rigidbody>()->SetMass(5.0f);
    // The collider sits on a child while the body is on the parent. The hit must therefore name
    // the panel as the collider's object, but the crate as its transform and rigidbody.
    GameObject* panel = s.ctx.CreateObject("Panel", crate->transform());
    panel->SetTag("Metal");
    panel->AddComponent<BoxCollider>(Vector3{1, 1, 1});
    s.Steps(5);

    RaycastHit hit;
    const Vector3 dir{0, 0, 1};
    ASSERT_TRUE(Physics::Raycast({0, 0.5f, 0}, dir, hit, 100.0f));
    EXPECT_EQ(hit.collider->gameObject(), panel);
    EXPECT_TRUE(hit.collider->CompareTag("Metal"));
    ASSERT_EQ(hit.transform, crate->transform());
    ASSERT_NE(hit.rigidbody, nullptr);
    hit.rigidbody->AddForceAtPosition(dir * 20.0f, hit.point, ForceMode::Impulse);
    // 20 / 5 kg = 4 m/s, read before any further step: on a body already in the world an impulse
    // changes the velocity at once.
    EXPECT_NEAR(hit.rigidbody->velocity().z, 4.0f, 1e-3f);
    s.Steps(10);
    // Without friction the crate would travel 4 * 0.2 = 0.8 m from z = 5; asking for 0.3 m leaves
    // room for the ground to slow it.
    EXPECT_GT(crate->transform()->position().z, 5.3f);
}

TEST(Rigidbody, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
    PhysicsScene s;
    s.Ground();
    GameObject* pusher = s.Object("Pusher", {-2, 0.5f, 0});
    pusher->AddComponent<BoxCollider>();
    auto* krb = pusher->AddComponent<Rigidbody>();
    krb->SetIsKinematic(true);
    GameObject* box = s.Object("Box", {0, 0.5f, 0});
    box->AddComponent<BoxCollider>();
    box->AddComponent<Rigidbody>();
    s.Steps(5);
    for (int i = 0; i < 50; ++i) {
        // Moves 0.05 m per 0.02 s step, or 2.5 m/s, ending at x = 0.5. The pusher's front face is
        // then at 1.0, so a box that was pushed and not passed through has its centre near 1.5.
        pusher->transform()->SetPosition({-2.0f + 0.05f * float(i + 1), 0.5f, 0});
        s.Steps(1);
    }
    EXPECT_NEAR(pusher->transform()->position().x, 0.5f, 1e-5f);  // never moved by physics
    EXPECT_GT(box->transform()->position().x, 1.3f);
}

TEST(Rigidbody, TeleportThroughTheTransformKeepsVelocity) {
    PhysicsScene s;
    GameObject* g = s.Object("Ball", {0, 0, 0});
    g->AddComponent<SphereCollider>();
    auto* rb = g->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({1, 0, 0});
    s.Steps(5);
    g->transform()->SetPosition({100, 0, 0});
    s.Steps(1);
    // One step at 1 m/s from the new place gives 100.02. The 0.1 m travelled before the teleport
    // must not be added to it.
    EXPECT_NEAR(g->transform()->position().x, 100.02f, 1e-3f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
}

TEST(Rigidbody, CollisionEnterOnceWithContactsFacingEachSide) {
    PhysicsScene s;
    std::vector<std::string> journal;
    BoxCollider* ground = s.Ground();
    auto* groundProbe = ground->gameObject()->AddComponent<PhysicsProbe>(&journal, "ground");
    GameObject* ball = s.Object("Ball", {0, 2, 0});
    ball->AddComponent<SphereCollider>(0.5f);
    ball->AddComponent<Rigidbody>();
    auto* ballProbe = ball->AddComponent<PhysicsProbe>(&journal, "ball");
    s.Steps(100);  // falls, lands and rests
    // One line per side shows that resting contact over many steps does not report another enter.
    // The comparison also fixes the order, with the ball told before the ground.
    EXPECT_EQ(journal, (std::vector<std::string>{"ball:Collision:Ground", "ground:Collision:Ball"}));
    ASSERT_EQ(ballProbe->collisions.size(), 1u);
    const Collision& c = ballProbe->collisions[0];
    EXPECT_EQ(c.collider, ground);
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_GE(c.contactCount(), 1);
    EXPECT_NEAR(c.GetContact(0).normal.y, 1.0f, 1e-3f);  // from the ground towards the ball
    EXPECT_NEAR(c.GetContact(0).point.y, 0.0f, 0.02f);
    // Falling 1.5 m gives the ball about 5.4 m/s downwards. The value is the other side's velocity
    // minus the receiver's own, so it is positive here.
    EXPECT_GT(c.relativeVelocity.y, 2.0f);  // the ground "comes up" at the falling ball
    const Collision& g = groundProbe->collisions.at(0);
    EXPECT_EQ(g.transform, ball->transform());
    EXPECT_NEAR(g.GetContact(0).normal.y, -1.0f, 1e-3f);
}

TEST(Rigidbody, SleepingBodyWakesWhenItsSupportGoesAway) {
    PhysicsScene s;
    s.Ground();
    BoxCollider* shelf = s.Box("Shelf", {0, 2, 0}, {3, 0.2f, 3});
    // The shelf's top is at 2 + 0.1 = 2.1, so a unit crate centred at 2.6 starts exactly at rest
    // on it.
    GameObject* crate = s.Object("Crate", {0, 2.6f, 0});
    crate->AddComponent<BoxCollider>();
    auto* rb = crate->AddComponent<Rigidbody>();
    s.Steps(200);
    // A crate still awake here would fall anyway and the test would show nothing about waking, so
    // it stops at this point.
    ASSERT_TRUE(rb->IsSleeping());
    Destroy(shelf->gameObject());
    s.Steps(100);
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.05f);
}

TEST(Rigidbody, DisablingTheBodyLeavesItsCollidersStatic) {
    PhysicsScene s;
    GameObject* g = s.Object("Thing", {0, 5, 0});
    auto* col = g->AddComponent<BoxCollider>();
    auto* rb = g->AddComponent<Rigidbody>();
    EXPECT_EQ(col->attachedRigidbody(), rb);
    s.Steps(5);
    const float y = g->transform()->position().y;
    EXPECT_LT(y, 5.0f);
    rb->SetEnabled(false);
    // The link is cleared by the call itself, with no step in between.
    EXPECT_EQ(col->attachedRigidbody(), nullptr);
    s.Steps(5);
    EXPECT_EQ(g->transform()->position().y, y);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, col);
    EXPECT_EQ(hit.rigidbody, nullptr);
    // The ray still hits the collider, yet no body is counted: static colliders are not part of
    // this figure.
    EXPECT_EQ(s.world.bodyCount(), 0u);
}

TEST(Rigidbody, FastProjectileDoesNotTunnelThroughAThinWall) {
    // Speeds that land the shell inside, just short of and past the wall's middle in one step.
    struct Case { float speed, thickness; };
    // The shell covers speed * 0.02 m per step. At 300 m/s that is 6 m, from z = 6 straight to 12,
    // so checking only the end positions would miss a wall reaching from 9.75 to 10.25.
    for (Case c : {Case{50, 0.2f}, Case{47, 0.2f}, Case{75, 0.05f}, Case{120, 0.2f}, Case{300, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s into " << c.thickness << " m");
        PhysicsScene s;
        s.Box("Wall", {0, 0, 10}, {6, 6, c.thickness});
        GameObject* shell = s.Object("Shell", {0, 0, 0});
        shell->AddComponent<SphereCollider>(0.1f);
        auto* rb = shell->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        std::vector<std::string> journal;
        shell->AddComponent<PhysicsProbe>(&journal, "shell");
        // Inverts v = F * dt / m; for 50 m/s and a mass of 1 the force is 2500.
        rb->AddForce({0, 0, c.speed * rb->mass() / 0.02f}, ForceMode::Force);  // that speed after one step
        s.Steps(30);
        EXPECT_LT(shell->transform()->position().z, 10.0f);
        EXPECT_EQ(journal, (std::vector<std::string>{"shell:Collision:Wall"}));
    }
}

}  // namespace
}  // namespace ft::test
