// Lifecycle order, activation cascade, deferred destruction and handles.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/Probe.h"

using namespace ft;
using test::Probe;
using Journal = std::vector<std::string>;

namespace {

struct LifecycleCase {
    const char* name;
    bool objectActive;
    bool componentEnabled;
    bool enableLater;      // enable the component after two frames
    bool activateLater;    // activate the object after two frames
    // Hook names in call order, with a run of repeated updates written once.
    Journal expected;
};
void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

class LifecycleOrder : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleOrder, CallsHooksInOrder) {
    const auto& c = GetParam();
    Journal j;  // outlives the context, whose teardown still reports OnDestroy
    Context ctx;
    // Built as a template, the way scenes and prefabs set fields before anything wakes.
    TemplateRegistry::Register("LifecycleCase", [&](GameObject& root) {
        root.SetActive(c.objectActive);
        auto* p = root.AddComponent<Probe>(&j, "p");
        p->SetEnabled(c.componentEnabled);
    });
    // The template's lambda holds j and c by reference, so it is used here while both are alive.
    GameObject* g = ctx.Instantiate("LifecycleCase");
    auto* p = g->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    // Two frames pass before anything is switched on, so a hook that runs too early shows up in
    // the journal.
    ctx.RunFrames(2, 0.02f);
    if (c.enableLater) p->SetEnabled(true);
    if (c.activateLater) g->SetActive(true);
    // Start and Update need a frame to run in; enabling or activating alone does not produce them.
    ctx.RunFrames(1, 0.02f);
    Journal got;
    // Folds neighbouring updates into one entry, so the expected lists do not depend on the frame
    // count: three updates in the active case become one. Updates with another hook between them
    // stay separate.
    for (auto& s : j)
        if (s != "p.Update" || got.empty() || got.back() != "p.Update") got.push_back(s);
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LifecycleOrder,
    ::testing::Values(
        LifecycleCase{"active_enabled", true, true, false, false, {"p.Awake", "p.OnEnable", "p.Start", "p.Update"}},
        // Awake runs for a disabled component, nothing else until it is enabled.
        LifecycleCase{"active_disabled", true, false, false, false, {"p.Awake"}},
        LifecycleCase{"enabled_later", true, false, true, false, {"p.Awake", "p.OnEnable", "p.Start", "p.Update"}},
        // Nothing at all on an inactive object, Awake on first activation.
        LifecycleCase{"inactive", false, true, false, false, {}},
        LifecycleCase{"activated_later", false, true, false, true, {"p.Awake", "p.OnEnable", "p.Start", "p.Update"}},
        LifecycleCase{"inactive_disabled_activated", false, false, false, true, {"p.Awake"}}));

TEST(Lifecycle, DeactivatingParentCascadesAndReactivatingDoesNotRestart) {
    Journal j;  // outlives the context, whose teardown still reports OnDestroy
    Context ctx;
    GameObject* parent = ctx.CreateObject("parent");
    GameObject* child = ctx.CreateObject("child", parent->transform());
    auto* p = child->AddComponent<Probe>(&j, "c");
    ctx.RunFrames(1, 0.02f);
    // Drops the first frame's Awake, OnEnable and Start, so a second one would stand out in the
    // final comparison.
    j.clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    ctx.RunFrames(2, 0.02f);
    // Read before the parent is reactivated. The 1 comes from the first frame; the two inactive
    // frames must add nothing.
    int updatesWhileInactive = p->updates;
    parent->SetActive(true);
    ctx.RunFrames(1, 0.02f);
    EXPECT_EQ(j, (Journal{"c.OnDisable", "c.OnEnable", "c.Update"}));
    EXPECT_EQ(updatesWhileInactive, 1);
}

TEST(Lifecycle, ChildKeepsOwnInactiveFlagWhenParentReactivates) {
    Context ctx;
    GameObject* parent = ctx.CreateObject("parent");
    GameObject* child = ctx.CreateObject("child", parent->transform());
    // Sets the child's own flag first, so that the parent's cascade has something it could wrongly
    // overwrite.
    child->SetActive(false);
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_FALSE(child->activeInHierarchy());
}

TEST(Destroy, ObjectIsAbsentAtOnceAndGoneAtEndOfFrame) {
    Journal j;  // outlives the context, whose teardown still reports OnDestroy
    Context ctx;
    GameObject* g = ctx.CreateObject("g");
    GameObject* child = ctx.CreateObject("child", g->transform());
    auto* p = g->AddComponent<Probe>(&j, "p");
    child->AddComponent<Probe>(&j, "c");
    // Handles taken before the destruction: one to the object, one to its component and one to its
    // child. All three must read null as soon as Destroy returns.
    Ref<GameObject> ref(g);
    Ref<Probe> pref(p);
    Ref<GameObject> childRef(child);
    ctx.RunFrames(1, 0.02f);
    j.clear();
    ctx.Destroy(g);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(pref.get(), nullptr);
    EXPECT_EQ(childRef.get(), nullptr);
    EXPECT_EQ(ctx.FindObject("g"), nullptr);
    EXPECT_TRUE(j.empty()) << "callbacks are deferred to the end of the frame";
    ctx.RunFrames(1, 0.02f);
    // The whole hierarchy is disabled before anything in it is destroyed, and the parent comes
    // before the child in both passes.
    EXPECT_EQ(j, (Journal{"p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
    EXPECT_EQ(ctx.objectCount(), 0u);
}

TEST(Destroy, ComponentAloneLeavesObject) {
    Journal j;  // outlives the context, whose teardown still reports OnDestroy
    Context ctx;
    GameObject* g = ctx.CreateObject("g");
    auto* p = g->AddComponent<Probe>(&j, "p");
    ctx.RunFrames(1, 0.02f);
    ctx.Destroy(p);
    // The lookup skips the component at once, although its removal waits for the end of the frame.
    EXPECT_EQ(g->GetComponent<Probe>(), nullptr);
    ctx.RunFrames(1, 0.02f);
    EXPECT_TRUE(g->alive());
    EXPECT_EQ(g->components().size(), 1u);  // the Transform
}

// Destroys itself and its neighbour from Update: both must be safe mid-iteration.
class SelfDestroyer : public Component {
public:
    // A handle rather than a raw pointer, so it turns null once the neighbour has been destroyed
    // and the test below it is enough.
    Ref<GameObject> other;
    void Update() override {
        ++updates;
        // The next line still reads a member of this component, which works only because Destroy
        // marks the object and leaves its memory in place until the frame ends.
        Destroy(gameObject());
        if (other) Destroy(other.get());
    }
    int updates = 0;
};

TEST(Destroy, FromOwnCallbackDuringIterationIsSafe) {
    Context ctx;
    // Created before b so that its Update comes first; in the other order b would already have
    // been updated when it is destroyed.
    GameObject* a = ctx.CreateObject("a");
    GameObject* b = ctx.CreateObject("b");
    auto* sa = a->AddComponent<SelfDestroyer>();
    // Declared after the context, unlike in the other tests: b is gone by the end of the first
    // frame, so teardown has nothing left to report.
    Journal j;
    b->AddComponent<Probe>(&j, "b");
    sa->other = b;
    ctx.RunFrames(1, 0.02f);
    EXPECT_EQ(std::count(j.begin(), j.end(), "b.Update"), 0) << "b was destroyed before its turn this frame";
    EXPECT_EQ(std::count(j.begin(), j.end(), "b.OnDestroy"), 1);
    ctx.RunFrames(2, 0.02f);
    EXPECT_EQ(ctx.objectCount(), 0u);
}

TEST(Destroy, DelayedDestroyWaits) {
    Context ctx;
    GameObject* g = ctx.CreateObject("g");
    Ref<GameObject> ref(g);
    ctx.Destroy(g, 0.5f);
    ctx.RunFrames(24, 0.02f);  // 0.48 s
    EXPECT_NE(ref.get(), nullptr);
    // 26 frames make 0.52 s, just past the delay. The frame at 0.50 itself is not checked, as
    // rounding could put it on either side.
    ctx.RunFrames(2, 0.02f);
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(Ref, SlotReuseDoesNotResurrectOldHandles) {
    Context ctx;
    GameObject* g = ctx.CreateObject("old");
    Ref<GameObject> ref(g);
    ctx.Destroy(g);
    ctx.RunFrames(1, 0.02f);
    // The new object may take the slot that was just freed; the old handle has to stay null even
    // so.
    GameObject* fresh = ctx.CreateObject("new");
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_NE(Ref<GameObject>(fresh).get(), nullptr);
}

TEST(Components, GetComponentInChildrenSkipsInactiveUnlessAsked) {
    Context ctx;
    GameObject* root = ctx.CreateObject("root");
    GameObject* hidden = ctx.CreateObject("hidden", root->transform());
    hidden->AddComponent<Probe>();
    hidden->SetActive(false);
    // The only Probe sits on an inactive child, so the default search finds nothing; passing true
    // includes it.
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_NE(root->GetComponentInChildren<Probe>(true), nullptr);
    GameObject* shown = ctx.CreateObject("shown", root->transform());
    shown->AddComponent<Probe>();
    EXPECT_EQ(root->GetComponentsInChildren<Probe>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Probe>(true).size(), 2u);
    // The search starts at the object itself, so it returns the child's own Transform and not the
    // root's.
    EXPECT_EQ(shown->GetComponentInParent<Transform>(), shown->transform());
}

TEST(Components, ObjectsWithoutUpdateNeverEnterTheUpdateList) {
    // Settled at compile time from the component's type, so a wrong mask stops the build instead
    // of failing a run.
    static_assert(ComponentHooksOf<Transform>() == 0);
    static_assert(ComponentHooksOf<Probe>() == (HookUpdate | HookLateUpdate | HookFixedUpdate));
}

TEST(FixedStep, RunsFiftyTimesPerSecondWhateverTheFrameRate) {
    Context ctx;
    auto* p = ctx.CreateObject("g")->AddComponent<Probe>();
    ctx.RunFrames(144, 1.0f / 144.0f);
    // 144 frames of 1/144 s are one second, or 50 steps of 0.02 s. The tolerance of 1 covers
    // rounding that leaves the last step just short; the per-frame counts below must be exact.
    EXPECT_NEAR(p->fixedUpdates, 50, 1);
    EXPECT_EQ(p->updates, 144);
    EXPECT_EQ(p->lateUpdates, 144);
}

}  // namespace
