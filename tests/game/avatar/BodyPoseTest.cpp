// The body's poses at fixed times, as the animator drives the jointed figure: running bends the
// knees and swings the thighs, crouching lowers the hips on bent knees, aiming lifts the arm with
// the look, and a dead body falls and lies on the ground instead of vanishing.
#include <gtest/gtest.h>

#include <cmath>

#include "content/Content.h"
#include "content/model/ModelKit.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/PlayerThirdPersonController.h"

namespace ft {
namespace {

// A joint's turn about X in degrees, -180..180.
float Pitch(const Transform* t) {
    float x = t->localEulerAngles().x;
    return x > 180 ? x - 360 : x;
}

class BodyPose : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllContent(); }
    void SetUp() override {
        ctx.MakeCurrent();
        ctx.AddSubsystem<AnimationSystem>();
        ctx.AddSubsystem<PhysicsWorld>();
        ctx.CreateObject("Ground")->AddComponent<BoxCollider>(Vector3{20, 0.2f, 20}, Vector3{0, -0.1f, 0});
        avatar = ctx.Instantiate(Template("BlueTeamPlayer"), {0, 0.9f, 0}, Quaternion::identity());
        ASSERT_TRUE(avatar);
        tp = avatar->GetComponent<PlayerThirdPersonController>();
        animator = tp->PlayerThirdPersonAnimator.get();
        ASSERT_TRUE(animator);
        animator->SetBool("Grounded", true);
    }
    Transform* Bone(const char* path) { return avatar->transform()->Find(path); }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) ctx.Step(1.0f / 60);
    }
    Context ctx{"pose"};
    GameObject* avatar = nullptr;
    PlayerThirdPersonController* tp = nullptr;
    Animator* animator = nullptr;
};

TEST_F(BodyPose, RunningBendsTheKneesAndSwingsTheThighsInTurn) {
    animator->SetFloat("Vertical", 2);
    Run(0.5f);
    float kneeMax = 0, thighLo = 0, thighHi = 0, opposite = 0;
    for (int i = 0; i < 40; ++i) {  // a cycle and more, sampled every frame
        Run(1.0f / 60);
        const float left = Pitch(Bone("Body/Hips/LeftUpperLeg")), right = Pitch(Bone("Body/Hips/RightUpperLeg"));
        kneeMax = std::max(kneeMax, Pitch(Bone("Body/Hips/LeftUpperLeg/LeftLowerLeg")));
        thighLo = std::min(thighLo, left), thighHi = std::max(thighHi, left);
        opposite = std::min(opposite, left * right);
    }
    EXPECT_GT(kneeMax, 20) << "the knee stays straight";
    EXPECT_LT(thighLo, -25);
    EXPECT_GT(thighHi, 25);
    EXPECT_LT(opposite, -300) << "the legs swing together, not in turn";
}

TEST_F(BodyPose, CrouchingLowersTheHipsOnBentKnees) {
    const float standing = Bone("Body/Hips")->localPosition().y;
    animator->SetBool("Crouched", true);
    Run(0.6f);
    EXPECT_LT(Bone("Body/Hips")->localPosition().y, standing - 0.35f);
    EXPECT_GT(Pitch(Bone("Body/Hips/LeftUpperLeg/LeftLowerLeg")), 60);
    EXPECT_LT(Pitch(Bone("Body/Hips/LeftUpperLeg")), -50);
}

TEST_F(BodyPose, AimingLiftsTheArmWithTheLook) {
    // Where the upper arm points (it hangs along its bone's -Y), as a height per metre.
    auto rise = [&] { return -Bone("Body/Hips/Spine/Chest/RightUpperArm")->up().y; };
    // A remote copy's aim eases towards the owner's synchronised one.
    tp->SyncedAimangle = -0.9f;
    Run(2.0f);
    const float down = rise();
    tp->SyncedAimangle = 0;
    Run(2.0f);
    const float level = rise();
    tp->SyncedAimangle = 0.9f;
    Run(2.0f);
    const float up = rise();
    EXPECT_LT(down, level - 0.3f) << "aiming down, the arm does not lower";
    EXPECT_NEAR(level, 0, 0.35f) << "aiming level, the arm points ahead";
    EXPECT_GT(up, level + 0.3f) << "aiming up, the arm does not rise";
}

TEST_F(BodyPose, ADeadBodyFallsAndLiesOnTheGround) {
    Run(0.2f);
    tp->OnThirdPersonDeath();
    const float standing = Bone("Body/Hips")->position().y;
    Run(0.3f);
    const float falling = Bone("Body/Hips")->position().y;
    EXPECT_LT(falling, standing - 0.15f) << "the knees give first";
    EXPECT_GT(falling, 0.3f) << "not down at once";
    Run(1.5f);
    EXPECT_LT(Bone("Body/Hips")->position().y, 0.35f) << "the body is not on the ground";
    EXPECT_LT(Pitch(Bone("Body/Hips")), -70) << "the body does not lie down";
    // Still there to be seen.
    int shown = 0;
    for (MeshRenderer* r : avatar->GetComponentsInChildren<MeshRenderer>())
        shown += r->enabled() && r->gameObject()->activeInHierarchy() && !r->hidden;
    EXPECT_GT(shown, 10);
}

}  // namespace
}  // namespace ft

namespace ft {
namespace {

// Twenty people share a frame of at most 150k triangles with the level and their weapons.
TEST_F(BodyPose, TheBodyStaysInItsTriangleBudgetAndEveryPartIsClosed) {
    size_t triangles = 0;
    for (const Ref<MeshRenderer>& r : tp->ThirdPersonRenderers) {
        ASSERT_TRUE(r.get());
        triangles += r->mesh->triangleCount();
        EXPECT_EQ(modelkit::CheckClosed(*r->mesh, 3000), "") << r->gameObject()->name();
    }
    EXPECT_LE(triangles, 3000u);
}

}  // namespace
}  // namespace ft
