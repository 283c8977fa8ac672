// The body's poses at fixed times, as the animator drives the jointed figure: running bends the
// knees and swings the thighs, crouching lowers the hips on bent knees, aiming lifts the arm with
// the look, and a dead body falls and lies on the ground instead of vanishing.
#include <gtest/gtest.h>

#include <algorithm>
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

// The sprint is a clip of its own, not the run played faster: the body leans well into it, the
// knees come higher in front and the heels kick further up behind.
TEST_F(BodyPose, SprintingLeansFurtherAndDrivesTheLegsHarderThanRunning) {
    struct Stride {
        float lean = 0, thighForward = 0, kneeBend = 0;
    };
    auto stride = [&](bool sprinting) {
        animator->SetFloat("Vertical", 2);
        animator->SetBool("Sprinting", sprinting);
        Run(0.6f);
        Stride s;
        for (int i = 0; i < 45; ++i) {  // more than a cycle of either, sampled every frame
            Run(1.0f / 60);
            s.lean = std::max(s.lean, Pitch(Bone("Body/Hips/Spine")));
            s.thighForward = std::max(s.thighForward, -Pitch(Bone("Body/Hips/LeftUpperLeg")));
            s.kneeBend = std::max(s.kneeBend, Pitch(Bone("Body/Hips/LeftUpperLeg/LeftLowerLeg")));
        }
        return s;
    };
    const Stride run = stride(false), sprint = stride(true);
    EXPECT_GT(sprint.lean, run.lean + 8) << "no lean into the sprint";
    EXPECT_GT(sprint.thighForward, run.thighForward + 10) << "the knees do not come up";
    EXPECT_GT(sprint.kneeBend, run.kneeBend + 25) << "the heels do not kick up";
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

// The lowest point of every part drawn under `under` (or only those on the bone itself), in world
// space.
float LowestDrawn(Transform* under, bool ownOnly = false) {
    float low = 1e9f;
    for (MeshRenderer* r : under->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
        if (!r->mesh || r->hidden || !r->gameObject()->activeInHierarchy()) continue;
        if (ownOnly && r->transform()->parent() != under) continue;
        const Matrix4x4& m = r->transform()->localToWorldMatrix();
        for (const MeshVertex& v : r->mesh->vertices()) low = std::min(low, m.MultiplyPoint(v.position).y);
    }
    return low;
}

// However it faces when it falls, the dead body comes to rest flat on the floor it stands on: its
// frame upright (the clip lays the bones down; the physics only carries it), its lowest part
// touching the floor, neither floating over it nor sunk into it. Its own hit boxes, posed by the
// clip, must not prop it up or tip it.
TEST_F(BodyPose, ACorpseRestsFlatOnTheFloor) {
    struct Case {
        float floor, yaw;
    };
    for (const Case c : {Case{0, 0}, Case{0, 90}, Case{0, 200}, Case{2.5f, 45}}) {
        SCOPED_TRACE(testing::Message() << "floor " << c.floor << " yaw " << c.yaw);
        // Clear of the standing avatar the fixture keeps at the origin.
        if (c.floor > 0) ctx.CreateObject("Deck")->AddComponent<BoxCollider>(Vector3{6, 0.2f, 6}, Vector3{6, c.floor - 0.1f, 0});
        GameObject* body = ctx.Instantiate(Template("BlueTeamPlayer"), {6, c.floor + 0.9f, 0}, Quaternion::Euler(0, c.yaw, 0));
        ASSERT_TRUE(body);
        auto* third = body->GetComponent<PlayerThirdPersonController>();
        third->PlayerThirdPersonAnimator->SetBool("Grounded", true);
        Run(0.2f);
        third->OnThirdPersonDeath();
        Run(3.0f);
        Transform* frame = body->transform()->Find("Body");
        const float tilt = std::acos(std::clamp(frame->up().y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
        EXPECT_LT(tilt, 3.0f) << "the body lies tipped";
        EXPECT_NEAR(frame->position().y, c.floor, 0.03f) << "the body's frame is off the floor";
        const float lowest = LowestDrawn(frame);
        EXPECT_GT(lowest, c.floor - 0.025f) << "the body sinks into the floor";
        EXPECT_LT(lowest, c.floor + 0.03f) << "the body floats over the floor";
        // Lying on it, not propped up on an arm or a knee: the back, the seat and the helmet each
        // rest near the floor.
        for (const char* part : {"Body/Hips", "Body/Hips/Spine/Chest", "Body/Hips/Spine/Chest/Neck/Head"}) {
            Transform* bone = body->transform()->Find(part);
            ASSERT_TRUE(bone) << part;
            EXPECT_LT(LowestDrawn(bone, true), c.floor + 0.07f) << part << " is off the floor";
        }
        ctx.Destroy(body);
        Run(0.1f);
    }
}

}  // namespace
}  // namespace ft

namespace ft {
namespace {

// Twenty people share a frame of at most 150k triangles with the level and their weapons.
TEST_F(BodyPose, TheBodyStaysInItsTriangleBudgetAndEveryPartIsClosed) {
    size_t triangles = 0, far = 0, farParts = 0;
    for (const Ref<MeshRenderer>& r : tp->ThirdPersonRenderers) {
        ASSERT_TRUE(r.get());
        triangles += r->mesh->triangleCount();
        EXPECT_EQ(modelkit::CheckClosed(*r->mesh, 3000), "") << r->gameObject()->name();
        // Seen from afar, a coarser copy of the part, or nothing where it would be a pixel or two.
        EXPECT_GT(r->lodDistance, 0) << r->gameObject()->name() << " has no distant form";
        if (!r->lodMesh) continue;
        ++farParts;
        far += r->lodMesh->triangleCount();
        EXPECT_EQ(modelkit::CheckClosed(*r->lodMesh, 3000), "") << r->gameObject()->name() << " (distant)";
    }
    EXPECT_LE(triangles, 3000u);
    EXPECT_GE(farParts, 20u) << "every bone's uniform, the boots, carrier and helmet stay in sight";
    EXPECT_LE(far * 5, triangles * 2) << "the distant body saves too little";
}

}  // namespace
}  // namespace ft
