// Two-bone IK on an arm: reaching, clamping beyond reach, weights, and the animator's IK pass.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/TwoBoneIK.h"
#include "engine/core/Context.h"

using namespace ft;

namespace {

// Solves a three-joint arm towards goals and checks the pose that results, first by calling the
// solver directly and then through an animator. The direct tests compare joint positions before
// and after, covering targets in and out of reach, partial weights, NaN goals and a bone of no
// length. In the animator test a listener sets the hand goal during the IK pass, and the solver
// then moves the bound bones. Bones and controller must be in place before the context is stepped.
void ExpectNear(const Vector3& a, const Vector3& b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Shoulder at (0, 1.5, 0); a slightly bent arm of 0.30 + 0.25 along +X.
struct Arm {
    explicit Arm(Context& ctx) {
        body = ctx.CreateObject("Body");
        upper = ctx.CreateObject("UpperArm", body->transform())->transform();
        upper->SetLocalPosition({0, 1.5f, 0});
        lower = ctx.CreateObject("Forearm", upper)->transform();
        lower->SetLocalPosition({0.30f, 0, 0});
        hand = ctx.CreateObject("Hand", lower)->transform();
        // The sideways 0.07 puts the slight bend in the arm while keeping the forearm at 0.25: the
        // square root of 0.0576 + 0.0049. Full reach is therefore 0.55.
        hand->SetLocalPosition({0.24f, 0, 0.07f});
        // Measured from the built pose, before any solving, so later checks can show that the
        // bones only rotated and did not stretch.
        l1 = Vector3::Distance(upper->position(), lower->position());
        l2 = Vector3::Distance(lower->position(), hand->position());
    }
    GameObject* body;
    Transform *upper, *lower, *hand;
    float l1, l2;
};

struct ReachCase {
    const char* name;
    Vector3 target;
    bool reachable;
};
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class TwoBone : public ::testing::TestWithParam<ReachCase> {};

TEST_P(TwoBone, ReachesOrClampsKeepingBoneLengths) {
    const auto& c = GetParam();
    Context ctx;
    Arm arm(ctx);
    Vector3 shoulder = arm.upper->position();
    // Full position weight and no rotation weight, so the identity rotation passed here is not a
    // goal.
    TwoBoneIKResult r = SolveTwoBoneIK(*arm.upper, *arm.lower, *arm.hand, c.target, 1.0f, Quaternion::identity(), 0.0f);
    ASSERT_TRUE(r.solved);
    // Out of reach is not a failure: solved is true in both cases, and reached tells them apart.
    EXPECT_EQ(r.reached, c.reachable);
    ExpectNear(arm.upper->position(), shoulder, 1e-5f);
    EXPECT_NEAR(Vector3::Distance(arm.upper->position(), arm.lower->position()), arm.l1, 1e-4f);
    EXPECT_NEAR(Vector3::Distance(arm.lower->position(), arm.hand->position()), arm.l2, 1e-4f);
    if (c.reachable) {
        ExpectNear(arm.hand->position(), c.target, 1e-3f);
    } else {
        // Straight arm pointing at the target.
        Vector3 dir = (c.target - shoulder).normalized();
        ExpectNear(arm.hand->position(), shoulder + dir * (arm.l1 + arm.l2), 2e-3f);
    }
}

// Distances from the shoulder decide the flag. The nearly straight target is 0.54 away, just
// inside the 0.55 reach, while the one beyond reach is about 2.29 away.
INSTANTIATE_TEST_SUITE_P(Table, TwoBone,
                         ::testing::Values(ReachCase{"in_front", {0.1f, 1.4f, 0.35f}, true},
                                           ReachCase{"across_body", {-0.2f, 1.3f, 0.2f}, true},
                                           ReachCase{"nearly_straight", {0.0f, 1.5f, 0.54f}, true},
                                           ReachCase{"beyond_reach", {2.0f, 1.0f, 1.0f}, false},
                                           ReachCase{"far_behind", {-3.0f, 1.5f, -1.0f}, false}));

TEST(TwoBoneIK, WeightsBlendPositionAndRotation) {
    Context ctx;
    Arm arm(ctx);
    Vector3 start = arm.hand->position();
    Vector3 target{0.1f, 1.3f, 0.3f};
    SolveTwoBoneIK(*arm.upper, *arm.lower, *arm.hand, target, 0.5f, Quaternion::identity(), 0.0f);
    // At half weight the hand lands midway on the straight line from its start to the target, so
    // the weight acts on the hand's position and not separately on the joint angles.
    ExpectNear(arm.hand->position(), Vector3::Lerp(start, target, 0.5f), 1e-3f);

    Quaternion goal = Quaternion::Euler(10, 70, -20);
    // Starts from the pose the half-weight solve left behind, so reaching the target also shows
    // that the solver does not depend on a rest pose.
    SolveTwoBoneIK(*arm.upper, *arm.lower, *arm.hand, target, 1.0f, goal, 1.0f);
    EXPECT_LT(Quaternion::Angle(arm.hand->rotation(), goal), 0.05f);
    // Turning the hand to its goal pivots about its own joint, so the position already reached
    // must hold.
    ExpectNear(arm.hand->position(), target, 1e-3f);
}

TEST(TwoBoneIK, NonFiniteGoalLeavesTheArmAlone) {
    Context ctx;
    Arm arm(ctx);
    Vector3 before = arm.hand->position();
    // Both goals contain NaN at full weight, so neither can be passed over because its weight is
    // 0.
    SolveTwoBoneIK(*arm.upper, *arm.lower, *arm.hand, {NAN, 0, 0}, 1.0f, Quaternion(NAN, 0, 0, 1), 1.0f);
    ExpectNear(arm.hand->position(), before, 1e-6f);
    // A NaN in the shoulder's rotation would carry down to the forearm and hand, whose world poses
    // derive from it.
    EXPECT_TRUE(std::isfinite(arm.upper->rotation().w));
}

TEST(TwoBoneIK, ZeroLengthBoneIsNotSolved) {
    Context ctx;
    Arm arm(ctx);
    arm.lower->SetLocalPosition({0, 0, 0});
    // With the forearm joint on the shoulder, the upper bone has no direction to rotate, so this
    // reports not solved, unlike a target that is merely too far.
    EXPECT_FALSE(SolveTwoBoneIK(*arm.upper, *arm.lower, *arm.hand, {1, 1, 1}, 1, {}, 0).solved);
}

// Sets the left-hand goal in the IK pass while `on`, like a weapon's hand anchor would.
class HandOnWeapon : public Component, public AnimatorIKListener {
public:
    void OnAnimatorIK(Animator& a, int) override {
        // Counted before the early return, so the count shows that the pass ran even when no goal
        // is set.
        ++calls;
        if (!on) return;
        a.SetIKPositionWeight(AvatarIKGoal::LeftHand, 1);
        a.SetIKRotationWeight(AvatarIKGoal::LeftHand, 1);
        a.SetIKPosition(AvatarIKGoal::LeftHand, target);
        a.SetIKRotation(AvatarIKGoal::LeftHand, Quaternion::Euler(0, 90, 0));
    }
    bool on = true;
    int calls = 0;
    Vector3 target{0.15f, 1.35f, 0.3f};
};

TEST(AnimatorIK, PassRunsListenersAndSolvesTheLeftArm) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Arm arm(ctx);
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base");
    // The state has no clip, so nothing but the IK moves the arm in this test.
    c->AddState(0, "Idle");
    auto* animator = arm.body->AddComponent<Animator>();
    animator->SetController(c);
    animator->SetBoneTransform(HumanBone::LeftUpperArm, arm.upper);
    arm.lower->gameObject()->SetName("LeftLowerArm");
    arm.hand->gameObject()->SetName("LeftHand");
    // The count of 3 includes the upper arm bound by hand above. That joint is still called
    // "UpperArm", so the explicit binding is what supplies it.
    EXPECT_EQ(animator->BindBonesByName(), 3) << "the rest found by name below the animator";
    EXPECT_EQ(animator->GetBoneTransform(HumanBone::LeftHand), arm.hand);
    auto* listener = arm.body->AddComponent<HandOnWeapon>();
    ctx.Step(0.02f);
    EXPECT_EQ(listener->calls, 1);
    ExpectNear(arm.hand->position(), listener->target, 1e-3f);

    // Weights fall back to 0 each pass: a listener that stops setting them stops the IK.
    listener->on = false;
    // No clip restores the pose, so the solved rotations are cleared by hand to give the next step
    // a different starting position to preserve.
    arm.upper->SetLocalRotation(Quaternion::identity());
    arm.lower->SetLocalRotation(Quaternion::identity());
    Vector3 rest = arm.hand->position();
    ctx.Step(0.02f);
    ExpectNear(arm.hand->position(), rest, 1e-6f);
    EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);

    listener->SetEnabled(false);
    ctx.Step(0.02f);
    // The second step still called the listener although it set nothing; the third did not, so the
    // count stops at 2.
    EXPECT_EQ(listener->calls, 2) << "disabled listeners are skipped";
}

}  // namespace
