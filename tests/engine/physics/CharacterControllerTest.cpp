// CharacterControllerTest.cpp -- ground contact, slopes, steps, walls, falls and disabling.
#include "PhysicsScene.h"

#include <limits>

#include "engine/core/Log.h"

namespace ft::test {

namespace {

// Walks a CharacterController through small scenes and checks where it ends and what it reports.
// Each test builds a PhysicsScene, adds boxes or a ramp, places a controller with its feet near
// the floor and calls Move in a loop, one call standing for one frame. Contact is read from the
// flags Move returns, from isGrounded or from the hits a PhysicsProbe collects. Move takes a
// distance, not a speed, so motions are scaled by this frame time: 5 m/s gives 0.1 m a call, and
// 50 calls ask for 5 m.
constexpr float kDt = 0.02f;
// What a walking player asks for each frame: 5 m/s ahead plus a steady downward push.
Vector3 WalkMotion(const Vector3& dir) { return dir * (5.0f * kDt) + Vector3{0, -0.1f, 0}; }

// Leaves out cc->center, so the result is the true foot height only while the centre offset is
// zero.
float Feet(const CharacterController* cc) { return cc->transform()->position().y - cc->height * 0.5f; }

// The floor must be found on each call and must not be mistaken for a wall, which a capsule
// pressed 0.1 m down per frame could easily report.
TEST(CharacterController, FlatGroundIsGroundedEveryFrameAndKeepsItsHeight) {
    PhysicsScene s;
    s.Ground();
    CharacterController* cc = s.Controller({0, 0, 0});
    const float y0 = cc->transform()->position().y;
    for (int i = 0; i < 50; ++i) {
        CollisionFlags f = cc->Move(WalkMotion(Vector3::forward()));
        EXPECT_TRUE(Any(f & CollisionFlags::Below)) << "frame " << i;
        EXPECT_FALSE(Any(f & CollisionFlags::Sides)) << "frame " << i;
        EXPECT_TRUE(cc->isGrounded());
    }
    EXPECT_NEAR(cc->transform()->position().z, 5.0f, 1e-3f);
    // The controller starts 0.08 above the floor and may settle through that gap, hence 0.081.
    EXPECT_NEAR(cc->transform()->position().y, y0, 0.081f);
    EXPECT_GE(Feet(cc), -1e-3f);
    // velocity is the distance moved over the frame time (no frame ran: the context's delta is 0).
    s.ctx.Step(kDt);
    cc->Move(WalkMotion(Vector3::forward()));
    EXPECT_NEAR(cc->velocity().z, 5.0f, 1e-3f);
    // The motion asked for 0.1 m down, but the floor stopped it: velocity follows the distance
    // really covered, not the request.
    EXPECT_NEAR(cc->velocity().y, 0.0f, 1e-3f);
}

// One ramp angle and the outcome expected of it; `climbs` picks the branch of checks in the test.
struct SlopeCase {
    const char* name;
    float degrees;
    bool climbs;
};
// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.name; }
class SlopeTest : public ::testing::TestWithParam<SlopeCase> {};

// The same walk meets a ramp on either side of the 45 degree limit: 30 degrees has to carry the
// player up, 60 has to act like a wall.
TEST_P(SlopeTest, ClimbsOnlySlopesWithinTheLimit) {
    const SlopeCase& c = GetParam();
    PhysicsScene s;
    s.Ground();
    s.Ramp(c.degrees, 1.0f);
    CharacterController* cc = s.Controller({0, 0, 0});  // slopeLimit 45
    const float y0 = Feet(cc);
    int grounded = 0;
    for (int i = 0; i < 60; ++i) {  // 6 m of walking towards the ramp
        cc->Move(WalkMotion(Vector3::right()));
        grounded += cc->isGrounded();
    }
    const Vector3 p = cc->transform()->position();
    if (c.climbs) {
        // Contact may not drop out for a single frame, not even at the bend where floor turns into
        // ramp.
        EXPECT_EQ(grounded, 60);
        EXPECT_GT(p.x, 4.5f);
        // Standing on the ramp: feet at the ramp's height below the capsule's centre line.
        const float rampY = (p.x - 1.0f) * std::tan(c.degrees * Mathf::Deg2Rad);
        EXPECT_GT(Feet(cc), y0 + 1.0f);
        // At x = 4.5 a 30 degree ramp is 3.5 * 0.577 = 2.02 m high. The tolerance is wide because
        // a round capsule bottom touches the slope beside its centre line, which leaves the lowest
        // point a little above the ramp there.
        EXPECT_NEAR(Feet(cc), rampY, 0.5f);
    } else {
        // The centre never gets past the foot of the ramp at x = 1, and the feet gain no height
        // from pushing against it.
        EXPECT_LT(p.x, 1.0f);
        EXPECT_NEAR(Feet(cc), y0, 0.05f);
    }
}

// The last argument turns the case name into the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Physics, SlopeTest,
                         ::testing::Values(SlopeCase{"gentle_30", 30.0f, true}, SlopeCase{"steep_60", 60.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One step height and whether the controller should get onto it; 0.25 and 0.5 lie on either side
// of the 0.3 step offset.
struct StepCase {
    const char* name;
    float height;
    bool climbs;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
class StepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTest, ClimbsStepsUpToTheStepOffset) {
    const StepCase& c = GetParam();
    PhysicsScene s;
    s.Ground();
    // Centring the box at half its height stands it on the floor; 4 m of width around x = 3 gives
    // a top from x = 1 to x = 5, long enough for the 3 m walk.
    s.Box("Step", {3, c.height * 0.5f, 0}, {4, c.height, 10});  // front face at x = 1
    CharacterController* cc = s.Controller({0, 0, 0});  // stepOffset 0.3
    const float y0 = Feet(cc);
    for (int i = 0; i < 30; ++i) cc->Move(WalkMotion(Vector3::right()));
    const Vector3 p = cc->transform()->position();
    if (c.climbs) {
        EXPECT_GT(p.x, 2.5f);
        // The feet rise by the step height and keep their starting gap: for the low step 0.25 +
        // 0.08 = 0.33, give or take 0.09 for how close the capsule settles.
        EXPECT_NEAR(Feet(cc), c.height + (y0 - 0.0f), 0.09f);
        EXPECT_TRUE(cc->isGrounded());
    } else {
        // The front of the capsule stops at the face at x = 1, so its centre stays a radius behind
        // it.
        EXPECT_LT(p.x, 1.0f - cc->radius + 0.01f);
        EXPECT_NEAR(Feet(cc), y0, 0.05f);
        // These are the flags of the last Move, taken while still pushing against the step.
        EXPECT_TRUE(Any(cc->collisionFlags() & CollisionFlags::Sides));
    }
}

INSTANTIATE_TEST_SUITE_P(Physics, StepTest,
                         ::testing::Values(StepCase{"low_step", 0.25f, true}, StepCase{"high_step", 0.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharacterController, WalksUpAndDownStairsStayingGrounded) {
    PhysicsScene s;
    s.Ground();
    // Five 0.2 m steps, 0.5 m deep, from x = 1 up to a landing at 1 m.
    for (int i = 0; i < 5; ++i) {
        // The boxes overlap and all stand on the floor, each 0.5 m further on and 0.2 m higher.
        // The first spans x = 1 to 5 with its top at 0.2, the fifth x = 3 to 7 with its top at
        // 1.0. Each rise stays under the 0.3 step offset.
        const float top = 0.2f * float(i + 1);
        s.Box("Stair", {1.0f + 0.5f * float(i) + 2.0f, top * 0.5f, 0}, {4.0f, top, 6});
    }
    CharacterController* cc = s.Controller({0, 0, 0});
    int airborne = 0;
    // Adds one for each frame whose flags lack Below; 5 m of walking ends on the landing, which
    // starts at x = 3.
    for (int i = 0; i < 50; ++i) airborne += !Any(cc->Move(WalkMotion(Vector3::right())) & CollisionFlags::Below);
    EXPECT_NEAR(Feet(cc), 1.0f + 0.08f, 0.09f);
    EXPECT_EQ(airborne, 0);
    // The same distance back: 5 m to the left returns the player to about x = 0, off the stairs
    // and on the floor.
    for (int i = 0; i < 50; ++i) cc->Move(WalkMotion(Vector3::left()));
    EXPECT_NEAR(Feet(cc), 0.08f, 0.09f);
    EXPECT_LT(cc->transform()->position().x, 0.5f);
}

TEST(CharacterController, LandingOnASteepSlopeSlidesDownIt) {
    PhysicsScene s;
    s.Ground();
    // At x = 2 this ramp is 2 * 1.73 = 3.46 m high, so feet released at y = 5 meet it after a fall
    // of about 1.5 m.
    s.Ramp(60.0f, 0.0f, 4.0f);
    CharacterController* cc = s.Controller({2.0f, 5.0f, 0});
    float vy = 0;
    for (int i = 0; i < 100; ++i) {
        // Speed grows by 0.4 m/s a frame and is capped at 10 m/s, so one call moves at most 0.2 m.
        // It is not reset on contact, which keeps the push against the slope going.
        vy = std::max(vy - 20.0f * kDt, -10.0f);
        // The motion has no sideways part, so any travel in x has to come from the slope turning
        // the fall aside.
        cc->Move({0, vy * kDt, 0});
    }
    // It ends at the foot of the ramp, not perched on it.
    EXPECT_LT(cc->transform()->position().x, 0.5f);
    EXPECT_NEAR(Feet(cc), 0.08f, 0.1f);
}

TEST(CharacterController, SlidesAlongAWallAndReportsTheHit) {
    PhysicsScene s;
    s.Ground();
    s.Box("Wall", {2.5f, 1.5f, 0}, {1, 3, 40});  // face at x = 2
    CharacterController* cc = s.Controller({0, 0, 0});
    std::vector<std::string> journal;
    // The probe sits on the controller's own object, since that is where the hit callbacks arrive.
    auto* probe = cc->gameObject()->AddComponent<PhysicsProbe>(&journal, "player");
    const Vector3 diagonal = Vector3{1, 0, 1}.normalized();
    bool sides = false;
    // `|=` does not short-circuit, so Move still runs on every pass once a side contact has been
    // seen.
    for (int i = 0; i < 50; ++i) sides |= Any(cc->Move(WalkMotion(diagonal)) & CollisionFlags::Sides);
    const Vector3 p = cc->transform()->position();
    EXPECT_TRUE(sides);
    EXPECT_LE(p.x, 2.0f - cc->radius + 1e-3f);
    // The lower bound allows the skin width plus 2 cm between capsule and wall, so stopping too
    // early fails as well.
    EXPECT_GT(p.x, 2.0f - cc->radius - cc->skinWidth - 0.02f);
    // The wall takes the x part only; the z part keeps going.
    EXPECT_NEAR(p.z, 50 * 5.0f * kDt * diagonal.z, 0.05f);
    EXPECT_TRUE(cc->isGrounded());
    // Hits on the floor can be in the list too, so the wall is looked up by name.
    auto wallHit = std::find_if(probe->hits.begin(), probe->hits.end(),
                                [](const ControllerColliderHit& h) { return h.gameObject->name() == "Wall"; });
    ASSERT_NE(wallHit, probe->hits.end());
    EXPECT_NEAR(wallHit->point.x, 2.0f, 0.01f);
    EXPECT_NEAR(wallHit->normal.x, -1.0f, 0.01f);
    EXPECT_EQ(wallHit->controller, cc);
}

TEST(CharacterController, FallReportsAirborneUntilTheLandingFrame) {
    PhysicsScene s;
    s.Ground();
    CharacterController* cc = s.Controller({0, 3.0f, 0});
    float vy = 0;
    std::vector<bool> grounded;
    for (int i = 0; i < 60; ++i) {
        // Speed is updated before the move, so n calls fall 0.004 * n * (n + 1) metres: 3.02 after
        // 27 and 3.25 after 28. The 3.08 m drop is therefore used up on the 28th call, index 27,
        // inside the window checked below.
        vy -= 20.0f * kDt;
        cc->Move({0, vy * kDt, 0});
        grounded.push_back(cc->isGrounded());
        // After landing each frame restarts from zero and pushes down a mere 8 mm. That small push
        // has to be enough to stay grounded for the rest of the run.
        if (cc->isGrounded()) vy = 0;
    }
    // Free fall from 3 m at 20 m/s^2 lands after ~0.55 s: airborne, then grounded for good.
    auto first = std::find(grounded.begin(), grounded.end(), true);
    ASSERT_NE(first, grounded.end());
    const int landing = int(first - grounded.begin());
    EXPECT_GE(landing, 25);
    EXPECT_LE(landing, 28);
    // A single airborne frame after the landing, such as a bounce, fails here.
    EXPECT_TRUE(std::all_of(first, grounded.end(), [](bool g) { return g; }));
    EXPECT_NEAR(Feet(cc), 0.0f, 0.09f);
    EXPECT_GE(Feet(cc), 0.0f);
}

TEST(CharacterController, WalkingOffALedgeLeavesTheGround) {
    PhysicsScene s;
    s.Box("Ledge", {0, -0.5f, 0}, {4, 1, 4});  // ends at x = 2, nothing below
    CharacterController* cc = s.Controller({0, 0, 0});
    std::vector<bool> grounded;
    // 4 m of walking leaves the ledge about halfway; from then on the steady push alone lowers the
    // player by 0.1 m a frame.
    for (int i = 0; i < 40; ++i) grounded.push_back(Any(cc->Move(WalkMotion(Vector3::right())) & CollisionFlags::Below));
    EXPECT_TRUE(grounded.front());
    EXPECT_FALSE(grounded.back());
    EXPECT_LT(Feet(cc), -0.5f);
}

TEST(CharacterController, HeadHitsCeilingAndReportsAbove) {
    PhysicsScene s;
    s.Ground();
    s.Box("Ceiling", {0, 2.75f, 0}, {10, 0.5f, 10});  // underside at 2.5
    CharacterController* cc = s.Controller({0, 0, 0});
    // The head starts at 2.08, so only about 0.42 of the 1 m asked for is free below the ceiling.
    CollisionFlags f = cc->Move({0, 1.0f, 0});
    EXPECT_TRUE(Any(f & CollisionFlags::Above));
    // 1.0 is half the capsule height, which makes the left side the top of the head.
    EXPECT_LE(cc->transform()->position().y + 1.0f, 2.5f + 1e-3f);
}

TEST(CharacterController, DisabledNeitherMovesNorCollides) {
    PhysicsScene s;
    s.Ground();
    CharacterController* blocker = s.Controller({2, 0, 0}, "Blocker");
    CharacterController* cc = s.Controller({0, 0, 0});
    // Enabled, the other capsule stops this one.
    for (int i = 0; i < 20; ++i) cc->Move(WalkMotion(Vector3::right()));
    // 2 m were asked for, but the capsules meet with their centres about 1 m apart.
    EXPECT_LT(cc->transform()->position().x, 1.01f);

    blocker->SetEnabled(false);
    const Vector3 before = blocker->transform()->position();
    EXPECT_EQ(blocker->Move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(blocker->transform()->position(), before);
    EXPECT_FALSE(blocker->isGrounded());
    RaycastHit hit;
    // The ray runs through the middle of the blocker at its starting height, so a miss means its
    // shape is gone from queries too.
    EXPECT_FALSE(Physics::Raycast({2, 1.08f, -5}, {0, 0, 1}, hit));
    for (int i = 0; i < 20; ++i) cc->Move(WalkMotion(Vector3::right()));
    // Another 2 m from about x = 1 leads straight through the place where the disabled blocker
    // stands.
    EXPECT_GT(cc->transform()->position().x, 2.5f);
}

TEST(CharacterController, NonFiniteMotionIsRefusedWithAWarning) {
    PhysicsScene s;
    s.Ground();
    CharacterController* cc = s.Controller({0, 0, 0});
    const Vector3 before = cc->transform()->position();
    // The capture has to exist before the Move whose warning it counts.
    LogCapture capture;
    EXPECT_EQ(cc->Move({std::numeric_limits<float>::quiet_NaN(), 0, 0}), CollisionFlags::None);
    EXPECT_EQ(cc->transform()->position(), before);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "non-finite"), 1);
    // A normal move afterwards shows that the refused NaN left nothing behind in the controller's
    // state.
    cc->Move(WalkMotion(Vector3::forward()));
    EXPECT_TRUE(cc->isGrounded());
}

TEST(CharacterController, IgnoresCollidersOnItsOwnObjectTree) {
    PhysicsScene s;
    s.Ground();
    CharacterController* cc = s.Controller({0, 0, 0});
    // The avatar's own hit boxes sit inside and around its capsule.
    GameObject* chest = s.ctx.CreateObject("Chest", cc->transform());
    chest->transform()->SetLocalPosition({0, 0.3f, 0.2f});
    chest->AddComponent<BoxCollider>(Vector3{0.8f, 0.6f, 0.8f});
    for (int i = 0; i < 20; ++i) cc->Move(WalkMotion(Vector3::forward()));
    // All 20 moves of 0.1 m count in full; any contact with the chest box, which overlaps the
    // capsule, would shorten the path.
    EXPECT_NEAR(cc->transform()->position().z, 2.0f, 1e-3f);
    EXPECT_TRUE(cc->isGrounded());
    // Someone else's hit box still blocks.
    s.Box("OtherChest", {0, 1.3f, 4}, {0.8f, 0.6f, 0.8f});
    for (int i = 0; i < 30; ++i) cc->Move(WalkMotion(Vector3::forward()));
    // The near face of the box is at 4 - 0.4 = 3.6, and the capsule's centre stays a radius before
    // it. Unhindered, the 3 m walk would reach z = 5.
    EXPECT_LT(cc->transform()->position().z, 4.0f - 0.4f - cc->radius + 1e-3f);
}

TEST(CharacterController, SameMotionsGiveTheSamePath) {
    // Each call builds and tears down its own scene, so the two runs share no controller or world.
    auto run = [] {
        PhysicsScene s;
        s.Ground();
        s.Ramp(25.0f, 2.0f);
        s.Box("Wall", {1.5f, 1, 3}, {1, 2, 1});
        CharacterController* cc = s.Controller({0, 0, 0});
        std::vector<Vector3> path;
        for (int i = 0; i < 80; ++i) {
            // The heading turns 2 degrees per move, up to 158, which leads the path past floor,
            // ramp and wall instead of along one line.
            cc->Move(WalkMotion(Quaternion::Euler(0, float(i) * 2.0f, 0) * Vector3::forward()));
            path.push_back(cc->transform()->position());
        }
        return path;
    };
    EXPECT_EQ(run(), run());
}

TEST(CharacterController, ChangingHeightAndCentreTakesEffectOnTheNextMove) {
    PhysicsScene s;
    s.Ground();
    s.Box("Bar", {3, 1.75f, 0}, {1, 1.5f, 10});  // a bar from y = 1 to 2.5 between x = 2.5 and 3.5
    CharacterController* cc = s.Controller({0, 0, 0});
    for (int i = 0; i < 40; ++i) cc->Move(WalkMotion(Vector3::right()));
    EXPECT_LT(cc->transform()->position().x, 2.5f);  // blocked standing
    // Crouched: 0.8 high with its centre lowered so the feet stay put.
    cc->height = 0.8f;
    // Kept under half the new height, 0.4, so the shape remains a proper capsule.
    cc->radius = 0.35f;
    cc->center = {0, -0.6f, 0};
    for (int i = 0; i < 60; ++i) cc->Move(WalkMotion(Vector3::right()));
    // Beyond x = 3.5 the bar is behind the player, so it passed under rather than stopping
    // beneath.
    EXPECT_GT(cc->transform()->position().x, 4.0f);
}

}  // namespace
}  // namespace ft::test
