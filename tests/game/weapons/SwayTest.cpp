// Sway of the first-person rig and the movement animation value.
#include "engine/physics/CharacterController.h"
#include "game/player/PlayerMovementController.h"
#include "game/weapons/PlayerWeaponSway.h"
#include "game/weapons/WeaponFixture.h"

namespace ft::test {
namespace {

// Covers the clamped sway offset as a plain calculation, then the rig on real physics. The first
// test calls OffsetTarget directly; the fixture below adds a floor, a character controller and a
// sway object to the shooter, and its tests set player state by hand, step frames and read back
// the animator's Movement value or the sway transform. Grounding is part of that state: a test
// that needs the player on the floor presses the capsule down again before each frame, and one
// that needs a jump stops doing so.
TEST(WeaponSway, TheMouseOffsetIsClampedPerAxisAndDampedWhileAiming) {
    struct Case {
        float mx, my;
        bool aim;
        Vector3 want;
    };
    // With a gain of 0.01 and a limit of 0.02, a mouse value of 10 gives 0.1 and is cut to 0.02,
    // while 1 gives 0.01 and passes. Aiming multiplies by 0.1 before the clamp: 10 becomes 0.01,
    // where clamping first would give 0.002.
    for (Case c : {Case{10, 0, false, {0.02f, 0, 0}}, Case{1, -1, false, {0.01f, -0.01f, 0}}, Case{-10, 10, false, {-0.02f, 0.02f, 0}},
                   Case{10, 0, true, {0.01f, 0, 0}}, Case{1, 0, true, {0.001f, 0, 0}}}) {
        Vector3 got = PlayerWeaponSway::OffsetTarget(c.mx, c.my, c.aim, 0.01f, 0.02f, 0.1f);
        EXPECT_NEAR(got.x, c.want.x, 1e-6f) << c.mx << " " << c.aim;
        EXPECT_NEAR(got.y, c.want.y, 1e-6f) << c.my << " " << c.aim;
    }
}

class MovementAnimationTest : public WeaponFixture {
protected:
    // The base SetUp has to run first, since it creates the shooter's context and avatar that
    // everything here hangs on.
    void SetUp() override {
        WeaponFixture::SetUp();
        Shooter([&] {
            GameObject* floor = shooter->CreateObject("Floor");
            floor->transform()->SetPosition({0, -1.5f, 0});
            floor->AddComponent<BoxCollider>(Vector3{20, 1, 20});
            // The avatar is inactive while components are added, so they become active with their
            // sizes and references already filled in.
            shooterRoot->SetActive(false);
            cc = shooterRoot->AddComponent<CharacterController>();
            cc->height = 1.8f;
            cc->radius = 0.3f;
            move = shooterRoot->AddComponent<PlayerMovementController>();
            move->controller = cc;
            move->SetEnabled(false);  // its fields are set by hand here
            GameObject* swayObject = shooter->CreateObject("Sway", shooterRoot->transform());
            swayObject->transform()->SetLocalPosition({0.1f, -0.1f, 0.2f});
            sway = swayObject->AddComponent<PlayerWeaponSway>();
            shooterRoot->SetActive(true);
            return 0;
        });
        weapon = Arm(0);
        Ground();
    }
    void Ground() {
        // Transforms are synced first so that physics knows where the floor and avatar are. The
        // downward move then presses the capsule on the floor, which is what makes isGrounded
        // true.
        Shooter([&] { Physics::SyncTransforms(); cc->Move({0, -1.0f, 0}); return 0; });
    }
    float Movement() { return Shooter([&] { return movementAnimator->GetFloat("Movement"); }); }

    CharacterController* cc = nullptr;
    PlayerMovementController* move = nullptr;
    PlayerWeaponSway* sway = nullptr;
    PlayerWeapon* weapon = nullptr;
};

TEST_F(MovementAnimationTest, WalkingRunningAndAStopInProgress) {
    ASSERT_TRUE(cc->isGrounded());
    Shooter([&] { move->PlayerMovementVelocity = 5; move->PlayerWalkingState = WalkingState::Walking; return 0; });
    // 60 frames of 20 ms give the value 1.2 s to settle at the walking level.
    for (int i = 0; i < 60; ++i) Ground(), Frames(1);
    EXPECT_NEAR(Movement(), 0.5f, 0.02f);
    EXPECT_TRUE(move->WasStanding);
    // Idle while still moving (a stop under way): the value is left where it is.
    Shooter([&] { move->PlayerWalkingState = WalkingState::Idle; movementAnimator->SetFloat("Movement", 0.7f); return 0; });
    for (int i = 0; i < 10; ++i) Ground(), Frames(1);
    // Exact equality, because even a slight easing over the ten frames would count as a change.
    EXPECT_FLOAT_EQ(Movement(), 0.7f);
    Shooter([&] { move->PlayerWalkingState = WalkingState::Running; return 0; });
    for (int i = 0; i < 60; ++i) Ground(), Frames(1);
    EXPECT_NEAR(Movement(), 1.0f, 0.02f);
}

TEST_F(MovementAnimationTest, AJumpWhileRunningHeadsBackToZeroAndClearsWasStanding) {
    Shooter([&] { move->PlayerMovementVelocity = 9; move->PlayerWalkingState = WalkingState::Running; return 0; });
    for (int i = 0; i < 60; ++i) Ground(), Frames(1);
    ASSERT_NEAR(Movement(), 1.0f, 0.02f);
    Shooter([&] { cc->Move({0, 2.0f, 0}); return 0; });  // airborne
    const float before = Movement();
    // Without Ground the capsule stays in the air. State and velocity still say running, so only
    // the lost ground contact can bring the value down.
    Frames(5);
    EXPECT_LT(Movement(), before);
    EXPECT_FALSE(move->WasStanding);
    Frames(60);
    EXPECT_NEAR(Movement(), 0.0f, 0.02f);
}

TEST_F(MovementAnimationTest, TheSwayLeavesTheRigAloneWhileDeadOrSeated) {
    Shooter([&] { input->MouseX = 10; input->InputX = 1; return 0; });
    for (bool seated : {false, true}) {
        Shooter([&] {
            // The first pass is dead and on foot, the second alive and in a vehicle, so each
            // condition has to stop the sway by itself.
            hub->IsAlive = seated;
            hub->InVehicle = seated;
            return 0;
        });
        const Vector3 p = sway->transform()->localPosition();
        const Quaternion r = sway->transform()->localRotation();
        Frames(10);
        EXPECT_EQ(sway->transform()->localPosition(), p) << seated;
        EXPECT_EQ(sway->transform()->localRotation(), r) << seated;
    }
    Shooter([&] { hub->IsAlive = true; hub->InVehicle = false; return 0; });
    Frames(10);
    // The mouse input set at the top is still held, so the offset must appear as soon as both
    // conditions clear, yet stay within the 0.02 limit.
    EXPECT_GT(sway->transform()->localPosition().x, sway->restPosition().x) << "alive and on foot it sways";
    EXPECT_LE(sway->transform()->localPosition().x, sway->restPosition().x + 0.02f + 1e-5f);
}

}  // namespace
}  // namespace ft::test
