// The state-machine animator: damping, transitions and triggers, hooks, layers, blends, sync.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"

using namespace ft;

namespace {

// Drives animators built in code and checks their parameters, transitions, layers and blends. A
// controller describes parameters, layers and states; an Animator receives it, is fed parameters,
// and advances when the context steps with the AnimationSystem present. Clips hold the child "Arm"
// at a fixed x, so the arm's position shows the weights being mixed. State hooks write to a shared
// journal, which reveals the order of entries and exits. The damping and refusal tests never step
// the context, since setting a parameter takes effect at once.
AnimationClipPtr Hold(const char* name, float length, float x, WrapMode wrap = WrapMode::Loop) {
    auto c = MakeClip(name, length, wrap);
    c->AddPositionKey("Arm", 0.0f, {x, 0, 0});
    return c;
}

struct DampCase {
    const char* name;
    float dt;
    float dampTime;
    float seconds;
};
void PrintTo(const DampCase& c, std::ostream* os) { *os << c.name; }

class Damping : public ::testing::TestWithParam<DampCase> {};

// The damped set covers 1 - e^(-T/damp) of the gap after T seconds, whatever the frame rate.
TEST_P(Damping, ConvergesIndependentOfFrameRate) {
    // The context is not stepped: the damping depends on the dt passed with every call, not on the
    // game clock.
    const auto& c = GetParam();
    Context ctx;
    auto ctrl = std::make_shared<AnimatorController>("c");
    ctrl->AddFloat("Movement");
    ctrl->AddLayer("Base");
    ctrl->AddState(0, "Idle");
    auto* a = ctx.CreateObject("Weapon")->AddComponent<Animator>();
    a->SetController(ctrl);
    // Rounding to whole frames can change the total time. At 144 Hz, 0.2 s is 28.8 frames and
    // becomes 29, so the expected value below is computed from frames * dt and not from c.seconds.
    int frames = int(std::lround(c.seconds / c.dt));
    for (int i = 0; i < frames; ++i) a->SetFloat("Movement", 1.0f, c.dampTime, c.dt);
    float expected = 1.0f - std::exp(-float(frames) * c.dt / c.dampTime);
    EXPECT_NEAR(a->GetFloat("Movement"), expected, 1e-4f);
    // And from there back down to 0.5 the same way.
    for (int i = 0; i < frames; ++i) a->SetFloat("Movement", 0.5f, c.dampTime, c.dt);
    // The same law applied to the remaining gap. After one damp time the value is about 0.632, and
    // another moves it towards 0.5 by the same factor: 0.5 + 0.132 * 0.368, about 0.549.
    EXPECT_NEAR(a->GetFloat("Movement"), 0.5f + (expected - 0.5f) * std::exp(-float(frames) * c.dt / c.dampTime), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Table, Damping,
                         ::testing::Values(DampCase{"one_damp_time_60hz", 1.0f / 60, 0.2f, 0.2f},
                                           DampCase{"one_damp_time_144hz", 1.0f / 144, 0.2f, 0.2f},
                                           DampCase{"settled_30hz", 1.0f / 30, 0.1f, 1.0f},
                                           DampCase{"long_damp", 0.02f, 1.0f, 0.5f}));

TEST(Animator, ZeroDampSetsAtOnceAndZeroFrameKeepsValue) {
    Context ctx;
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->AddFloat("Vertical");
    ctrl->AddLayer("Base");
    auto* a = ctx.CreateObject("Body")->AddComponent<Animator>();
    a->SetController(ctrl);
    // A damp time of 0 means no smoothing, and it must not reach a division by the damp time.
    a->SetFloat("Vertical", 0.7f, 0.0f, 0.016f);
    EXPECT_FLOAT_EQ(a->GetFloat("Vertical"), 0.7f);
    // A frame of zero length covers none of the gap, so the value stays at 0.7 even though the
    // target is 0.
    a->SetFloat("Vertical", 0.0f, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(a->GetFloat("Vertical"), 0.7f);
}

TEST(Animator, NonFiniteValuesAreRefusedSoTheyCannotStick) {
    LogCapture log;
    Context ctx;
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->AddFloat("Aim");
    ctrl->AddLayer("Base");
    ctrl->AddLayer("Upper", 0.5f);
    auto* a = ctx.CreateObject("Body")->AddComponent<Animator>();
    a->SetController(ctrl);
    a->SetFloat("Aim", 0.3f);
    // Damping starts from the stored value, so a NaN that got in would make every later damped
    // result NaN too. The value, the frame time and infinity are each tried.
    a->SetFloat("Aim", std::nanf(""));
    a->SetFloat("Aim", 1.0f, 0.1f, std::nanf(""));
    a->SetFloat("Aim", INFINITY);
    EXPECT_FLOAT_EQ(a->GetFloat("Aim"), 0.3f);
    // A refused weight leaves the 0.5 given to AddLayer in place; it does not fall back to 0 or 1.
    a->SetLayerWeight(1, std::nanf(""));
    EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 0.5f);
    a->SetIKPositionWeight(AvatarIKGoal::LeftHand, std::nanf(""));
    EXPECT_FLOAT_EQ(a->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);
    EXPECT_GE(log.Count(LogLevel::Warning, "not a finite number"), 1);
}

TEST(Animator, UnknownOrMistypedParametersWarnOnceAndChangeNothing) {
    LogCapture log;
    Context ctx;
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->AddInt("WeaponType");
    ctrl->AddLayer("Base");
    auto* a = ctx.CreateObject("Body")->AddComponent<Animator>();
    a->SetController(ctrl);
    // Three failing calls, yet one warning is expected below, so a misspelt name used every frame
    // does not flood the log.
    for (int i = 0; i < 3; ++i) a->SetFloat("Nope", 1.0f);
    // A bool is not converted into the int parameter: the call is refused and the integer stays 0.
    a->SetBool("WeaponType", true);
    EXPECT_EQ(a->GetInteger("WeaponType"), 0);
    EXPECT_FLOAT_EQ(a->GetFloat("Nope"), 0.0f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Nope' does not exist"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'WeaponType' has another type"), 1);
}

// Journal of state hook calls.
struct HookLog : AnimatorStateHook {
    // Keeps only the pointer, so the journal has to outlive the controller's states.
    explicit HookLog(std::vector<std::string>* j) : journal(j) {}
    void OnStateEnter(Animator&, const AnimatorStateInfo& s, int) override { journal->push_back("enter " + s.name); }
    void OnStateExit(Animator&, const AnimatorStateInfo& s, int) override { journal->push_back("exit " + s.name); }
    std::vector<std::string>* journal;
};

struct Body {
    explicit Body(Context& ctx) {
        root = ctx.CreateObject("Body");
        arm = ctx.CreateObject("Arm", root->transform())->transform();
        animator = root->AddComponent<Animator>();
    }
    GameObject* root;
    Transform* arm;
    Animator* animator;
};

// Builds one layer with Idle at x = 0, Sprint at 10 and Fire at 20. Sprinting moves between the
// first two, Shoot jumps to Fire from whichever state is current, and Fire goes back to Idle when
// its clip has played through.
class AnimatorMachine : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.AddSubsystem<AnimationSystem>();
        auto c = std::make_shared<AnimatorController>("body");
        c->AddBool("Sprinting");
        c->AddTrigger("Shoot");
        c->AddLayer("Base");
        c->AddState(0, "Idle", Hold("idle", 1.0f, 0)).AddHook<HookLog>(&journal);
        c->AddState(0, "Sprint", Hold("sprint", 0.5f, 10)).AddHook<HookLog>(&journal);
        c->AddState(0, "Fire", Hold("fire", 0.2f, 20, WrapMode::Once)).AddHook<HookLog>(&journal);
        c->AddTransition(0, "Idle", "Sprint", 0.2f).If("Sprinting");
        c->AddTransition(0, "Sprint", "Idle", 0.2f).IfNot("Sprinting");
        // With a duration of 0 there is no blend, so Fire becomes the current state in the same
        // step that consumes the trigger.
        c->AddAnyStateTransition(0, "Fire", 0.0f).If("Shoot");
        // Exit time is counted in clip lengths: 1.0 is the end of the 0.2 s clip. The way back to
        // Idle needs no parameter.
        c->AddTransition(0, "Fire", "Idle", 0.1f).ExitTime(1.0f);
        body.animator->SetController(c);
    }
    // Declared first and so destroyed last, because the hooks point to it. The context likewise
    // has to precede the body, whose initialiser uses it.
    std::vector<std::string> journal;
    Context ctx;
    Body body{ctx};
};

TEST_F(AnimatorMachine, BoolTransitionBlendsOverItsDuration) {
    ctx.Step(0.05f);
    EXPECT_EQ(body.animator->GetCurrentStateInfo(0).name, "Idle");
    body.animator->SetBool("Sprinting", true);
    ctx.Step(0.05f);  // transition starts in this frame's animation step
    EXPECT_TRUE(body.animator->IsInTransition(0));
    EXPECT_EQ(body.animator->GetNextStateInfo(0).name, "Sprint");
    ctx.Step(0.1f);  // 0.1 of 0.2 s
    // The step that starts the transition adds no progress of its own, so this one brings it to
    // 0.1 of 0.2 s, halfway between 0 and 10.
    EXPECT_NEAR(body.arm->localPosition().x, 5.0f, 1e-3f);
    ctx.Step(0.1f);
    EXPECT_FALSE(body.animator->IsInTransition(0));
    EXPECT_EQ(body.animator->GetCurrentStateInfo(0).name, "Sprint");
    EXPECT_NEAR(body.arm->localPosition().x, 10.0f, 1e-4f);
    // The new state is entered when the blend starts and the old one is left when it ends, so for
    // 0.2 s both are active and a hook must not expect the exit first.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Idle", "enter Sprint", "exit Idle"}));
}

TEST_F(AnimatorMachine, TriggerFiresOnceAndExitTimeReturns) {
    ctx.Step(0.05f);
    body.animator->SetTrigger("Shoot");
    ctx.Step(0.05f);
    EXPECT_EQ(body.animator->GetCurrentStateInfo(0).name, "Fire");
    EXPECT_FALSE(body.animator->GetTrigger("Shoot")) << "consumed by the transition";
    ctx.RunFrames(5, 0.05f);  // past 0.2 s in Fire: exit time 1 reached
    EXPECT_TRUE(body.animator->IsInTransition(0));
    // Three steps of 0.05 s are more than enough for the 0.1 s blend back to Idle.
    ctx.RunFrames(3, 0.05f);
    EXPECT_EQ(body.animator->GetCurrentStateInfo(0).name, "Idle");
    // Even without a blend, Fire is entered before Idle is left.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Idle", "enter Fire", "exit Idle", "enter Idle", "exit Fire"}));
}

TEST_F(AnimatorMachine, NormalizedTimeGrowsAcrossLoops) {
    ctx.RunFrames(25, 0.1f);  // 2.5 s of a 1 s loop; the first frame advances too
    // The whole part counts finished loops and the fraction is the place in the current one, so
    // the value is 2.5 and not 0.5.
    EXPECT_NEAR(body.animator->GetCurrentStateInfo(0).normalizedTime, 2.5f, 1e-4f);
    EXPECT_FLOAT_EQ(body.animator->GetCurrentStateInfo(0).length, 1.0f);
}

TEST_F(AnimatorMachine, ParametersTravelByIndex) {
    Body other(ctx);
    // Both animators use the same controller, so an index means the same parameter on each. That
    // is what lets values be copied by index without names.
    other.animator->SetController(body.animator->controller());
    body.animator->SetBool("Sprinting", true);
    for (int i = 0; i < body.animator->parameterCount(); ++i)
        EXPECT_TRUE(other.animator->SetParameterValue(i, body.animator->GetParameterValue(i)));
    EXPECT_TRUE(other.animator->GetBool("Sprinting"));
    // Index 0 is Sprinting, the first parameter added. The stored type decides, and a mismatch is
    // reported through the return value.
    EXPECT_FALSE(other.animator->SetParameterValue(0, Value(3.0f))) << "a float for a bool is refused";
}

TEST(AnimatorLayers, UpperLayerOverridesByWeight) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Body body(ctx);
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base");
    c->AddState(0, "Walk", Hold("walk", 1.0f, 0));
    int upper = c->AddLayer("Upper", 0.3f);
    c->AddState(upper, "Aim", Hold("aim", 1.0f, 10));
    body.animator->SetController(c);
    ctx.Step(0.02f);
    // The upper layer replaces the base in proportion to its weight: 0.7 * 0 + 0.3 * 10 = 3.
    EXPECT_NEAR(body.arm->localPosition().x, 3.0f, 1e-4f);
    body.animator->SetLayerWeight(upper, 0.0f);  // death switches upper layers off
    ctx.Step(0.02f);
    EXPECT_NEAR(body.arm->localPosition().x, 0.0f, 1e-4f);
    body.animator->SetLayerWeight(upper, 7.0f);
    // Weights are clamped to the range 0 to 1, so 7 becomes 1.
    EXPECT_FLOAT_EQ(body.animator->GetLayerWeight(upper), 1.0f);
    // The base layer was added without a weight and reads as full.
    EXPECT_FLOAT_EQ(body.animator->GetLayerWeight(0), 1.0f);
}

TEST(AnimatorBlend, OneDimensionalBlendByParameter) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Body body(ctx);
    auto c = std::make_shared<AnimatorController>();
    c->AddFloat("Movement");
    c->AddLayer("Base");
    AnimatorState& s = c->AddState(0, "Move");
    s.blendParameter = "Movement";
    // Points are added out of order on purpose; blending has to pick the neighbours by threshold,
    // not by order of insertion.
    s.AddBlendPoint(1.0f, Hold("run", 1.0f, 10)).AddBlendPoint(0.0f, Hold("idle", 1.0f, 0)).AddBlendPoint(0.5f, Hold("walk", 1.0f, 4));
    body.animator->SetController(c);
    struct Row {
        // Parameter and expected x. 0.25 lies midway between idle at 0 and walk at 4, giving 2;
        // 0.75 lies midway between walk and run at 10, giving 7. Values below 0 or above 1 hold
        // the end clip.
        float p, x;
    } rows[] = {{-1, 0}, {0, 0}, {0.25f, 2}, {0.5f, 4}, {0.75f, 7}, {1, 10}, {3, 10}};
    for (const Row& r : rows) {
        body.animator->SetFloat("Movement", r.p);
        ctx.Step(0.02f);
        EXPECT_NEAR(body.arm->localPosition().x, r.x, 1e-4f) << "Movement " << r.p;
    }
}

TEST(AnimatorController, TransitionToMissingStateIsLoggedNotFatal) {
    LogCapture log;
    AnimatorController c("broken");
    c.AddLayer("Base");
    c.AddState(0, "A");
    // The failed call must still return something the conditions can be chained on, since building
    // code does not check for failure in between.
    c.AddTransition(0, "A", "Nowhere").If("x").Greater("y", 1);
    // The broken transition is not stored on state A, so the machine never meets a target that
    // does not exist.
    EXPECT_TRUE(c.layers[0].states[0].transitions.empty());
    EXPECT_EQ(log.Count(LogLevel::Error, "Nowhere"), 1);
}

}  // namespace
