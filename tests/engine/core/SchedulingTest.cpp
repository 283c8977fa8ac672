// Routines, scheduled calls, named methods, scenes, templates and contexts.
#include <gtest/gtest.h>

#include "support/Probe.h"

using namespace ft;
using test::Probe;

namespace {

// Drives routines, delayed calls, messages, scene loads and templates through a Context, one fixed
// time step after another. Ticker supplies the work: it exposes two methods by name and offers
// coroutines that write to a counter or log owned by the test. Hub plays the single instance that
// outlives scene loads. Nothing runs between steps except what a call does at once, so the
// expected counts follow from the number of frames and the step length, usually 0.02 s. LogCapture
// is used where a refusal is expected to leave a message.
class Ticker : public Component {
public:
    Ticker() {
        // Invoke and SendMessage look methods up by these strings, so renaming one here breaks the
        // calls that name it.
        Expose("Tick", &Ticker::Tick);
        Expose("Add", &Ticker::Add);
    }
    // Stores the game time of each call, so a test can check both how often and when it ran.
    void Tick() { ticks.push_back(Time::time()); }
    void Add(int32_t a, std::string label) {
        sum += a;
        last = label;
    }
    // Counts before it waits, so starting it already adds 1. The loop has no exit: it ends only
    // when it is stopped or its owner goes away, and the counter has to outlive it.
    Routine Count(int* counter, double every) {
        for (;;) {
            ++*counter;
            co_await Seconds(every);
        }
    }
    Routine Steps(std::vector<std::string>* log) {
        log->push_back("start");
        co_await NextFrame();
        log->push_back("next");
        // Steps stays suspended until Child has finished, including the 0.1 s wait inside it.
        co_await Child(log);
        log->push_back("after-child");
        co_await EndOfFrame();
        log->push_back("end-of-frame");
    }
    Routine Child(std::vector<std::string>* log) {
        log->push_back("child");
        co_await Seconds(0.1);
        log->push_back("child-done");
    }
    std::vector<float> ticks;
    int sum = 0;
    std::string last;
};

TEST(Routine, RunsToFirstAwaitAtOnceAndNestsChildren) {
    Context ctx;
    auto* t = ctx.CreateObject("t")->AddComponent<Ticker>();
    std::vector<std::string> log;
    t->StartRoutine(t->Steps(&log));
    // No frame has run yet, so this entry was written inside StartRoutine itself.
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    ctx.Step(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "next", "child"}));
    // The child began its wait at 0.02, so it is due at 0.12, and six frames reach 0.14.
    ctx.RunFrames(6, 0.02f);  // 0.12 s: child wakes, parent continues to EndOfFrame in the same frame
    EXPECT_EQ(log.back(), "end-of-frame");
    EXPECT_EQ(ctx.routineCount(), 0u);
}

TEST(Routine, DisablingKeepsItRunningDeactivatingStopsIt) {
    Context ctx;
    GameObject* g = ctx.CreateObject("t");
    auto* t = g->AddComponent<Ticker>();
    int counter = 0;
    t->StartRoutine(t->Count(&counter, 0.1));
    ctx.RunFrames(10, 0.02f);
    EXPECT_EQ(counter, 3);  // at 0, 0.1, 0.2
    t->SetEnabled(false);
    ctx.RunFrames(10, 0.02f);
    // The frames from 0.2 to 0.4 add the wakes at 0.3 and 0.4 to the three before.
    EXPECT_EQ(counter, 5) << "a disabled component keeps its routines";
    g->SetActive(false);
    ctx.RunFrames(10, 0.02f);
    // Activating again does not resume the routine, so ten more frames add nothing.
    g->SetActive(true);
    ctx.RunFrames(10, 0.02f);
    EXPECT_EQ(counter, 5) << "deactivation stopped the routine for good";
    EXPECT_EQ(ctx.routineCount(), 0u);
}

TEST(Routine, StartOnInactiveObjectIsRefusedAndDestroyStops) {
    Context ctx;
    GameObject* g = ctx.CreateObject("t");
    auto* t = g->AddComponent<Ticker>();
    int counter = 0;
    g->SetActive(false);
    {
        LogCapture cap;
        EXPECT_FALSE(t->StartRoutine(t->Count(&counter, 0.1)));
        // A refused start gives an empty handle and one warning. The body does not run either, or
        // the count of 1 further down would be 2.
        EXPECT_EQ(cap.Count(LogLevel::Warning, "inactive"), 1);
    }
    g->SetActive(true);
    RoutineHandle h = t->StartRoutine(t->Count(&counter, 0.1));
    EXPECT_TRUE(h);
    t->StopRoutine(h);
    ctx.RunFrames(10, 0.02f);
    // The 1 comes from the start itself; the stop came before the first 0.1 s had passed.
    EXPECT_EQ(counter, 1);
    t->StartRoutine(t->Count(&counter, 0.1));
    ctx.Destroy(g);
    ctx.RunFrames(10, 0.02f);
    // The second start added its one count at once, and Destroy ended it before it could wake.
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(ctx.routineCount(), 0u);
}

TEST(Routine, DestroyedOwnersRecordIsNotReadByLaterDeactivations) {
    // The record of a stopped routine stays until the next routine pass; deactivating another
    // object in between must not look at the freed owner (found by AddressSanitizer).
    Context ctx;
    GameObject* doomed = ctx.CreateObject("doomed");
    auto* t = doomed->AddComponent<Ticker>();
    int counter = 0;
    t->StartRoutine(t->Count(&counter, 0.1));
    GameObject* other = ctx.CreateObject("other");
    ctx.Destroy(doomed);
    ctx.Step(0.02f);  // freed at the end of this frame
    other->SetActive(false);
    other->SetActive(true);
    ctx.Step(0.02f);
    // Only the start has counted, as the owner was destroyed before the first wake.
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(ctx.routineCount(), 0u);
}

TEST(Invoke, RunsOnTheFirstFrameAtOrAfterItsTime) {
    Context ctx;
    auto* t = ctx.CreateObject("t")->AddComponent<Ticker>();
    // Moves the clock off zero first, which shows that the delay counts from the call: 0.02 + 0.1
    // is due at 0.12.
    ctx.Step(0.02f);  // t = 0.02
    t->Invoke("Tick", 0.1f);
    EXPECT_TRUE(t->IsInvoking("Tick"));
    ctx.RunFrames(4, 0.02f);  // 0.10
    EXPECT_TRUE(t->ticks.empty());
    ctx.Step(0.02f);  // 0.12
    ASSERT_EQ(t->ticks.size(), 1u);
    EXPECT_NEAR(t->ticks[0], 0.12f, 1e-5f);
    EXPECT_FALSE(t->IsInvoking("Tick"));
}

TEST(Invoke, SurvivesDisableAndDeactivationButNotCancelOrDestroy) {
    Context ctx;
    GameObject* g = ctx.CreateObject("t");
    auto* t = g->AddComponent<Ticker>();
    t->Invoke("Tick", 0.05f);
    t->SetEnabled(false);
    g->SetActive(false);
    ctx.RunFrames(5, 0.02f);
    // Due at 0.05, the call runs on the frame at 0.06, although the component is disabled and its
    // object inactive.
    EXPECT_EQ(t->ticks.size(), 1u);
    t->InvokeRepeating("Tick", 0.0f, 0.1f);
    // The object is still inactive here, so repeating calls ignore that state as well. Eleven
    // frames cover 0.12 to 0.32, enough for three calls and too short for a fourth.
    ctx.RunFrames(11, 0.02f);
    EXPECT_EQ(t->ticks.size(), 4u);  // 0, 0.1, 0.2 after the first
    t->CancelInvoke("Tick");
    ctx.RunFrames(10, 0.02f);
    EXPECT_EQ(t->ticks.size(), 4u);
    LogCapture cap;
    t->Invoke("NoSuch", 0.0f);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "NoSuch"), 1);
}

TEST(NamedMethods, SendMessageChecksCountAndTypes) {
    Context ctx;
    GameObject* g = ctx.CreateObject("t");
    auto* t = g->AddComponent<Ticker>();
    // The argument types must match the method's, and a bare literal would be a const char*
    // instead of a std::string.
    g->SendMessage("Add", int32_t(5), std::string("x"));
    EXPECT_EQ(t->sum, 5);
    EXPECT_EQ(t->last, "x");
    LogCapture cap;
    g->SendMessage("Add", 5.0f, std::string("y"));  // float where int is expected
    g->SendMessage("Add", int32_t(1));              // too few
    // Neither bad call reached Add: the float was not converted and the missing label was not
    // filled in.
    EXPECT_EQ(t->sum, 5);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "takes (int, string)"), 2);
    g->SendMessage("Missing");
    EXPECT_EQ(cap.Count(LogLevel::Error, "no receiver"), 1);
    g->SendMessageOptional("Missing");
    // The count is still 1, so the optional form stays silent when nobody listens.
    EXPECT_EQ(cap.Count(LogLevel::Error, "no receiver"), 1);
}

// A single instance that keeps itself across loads and lets a second copy destroy itself.
class Hub : public Component {
public:
    // Static, hence shared by all contexts and tests in the process; a test that counts awakes has
    // to reset it first.
    static inline int awakes = 0;
    void Awake() override {
        ++awakes;
        // A second copy leaves before SetInstance, so the first one stays registered. The instance
        // is looked up per context, which lets two contexts each keep their own Hub.
        if (auto* existing = context().Instance<Hub>(); existing && existing != this) {
            Destroy(gameObject());
            return;
        }
        context().SetInstance(this);
        DontDestroyOnLoad(gameObject());
    }
};

TEST(Scenes, PersistentObjectSurvivesAndSecondCopyDestroysItself) {
    SceneRegistry::Register("TestMenu", [](Context& ctx) {
        ctx.CreateObject("Hub")->AddComponent<Hub>();
        (void)ctx.CreateObject("MenuThing");
    });
    SceneRegistry::Register("TestMap", [](Context& ctx) { (void)ctx.CreateObject("MapThing"); });
    Hub::awakes = 0;
    Context ctx;
    std::vector<std::string> loaded;
    ctx.AddSceneLoadedListener([&](const std::string& n) { loaded.push_back(n); });
    ctx.LoadScene("TestMenu");
    // LoadScene only requests the change; the scene is built during the next Step, so objects may
    // be looked up only after that.
    EXPECT_TRUE(ctx.isLoadingScene());
    ctx.Step(0.02f);
    Hub* first = ctx.Instance<Hub>();
    ASSERT_NE(first, nullptr);
    ctx.LoadScene("TestMap");
    ctx.Step(0.02f);
    EXPECT_EQ(ctx.activeSceneName(), "TestMap");
    // MenuThing went with its scene, while Hub stayed because its Awake asked for that.
    EXPECT_EQ(ctx.FindObject("MenuThing"), nullptr);
    EXPECT_NE(ctx.FindObject("MapThing"), nullptr);
    EXPECT_EQ(ctx.Instance<Hub>(), first);
    ctx.LoadScene("TestMenu");
    ctx.Step(0.02f);
    // The reloaded menu builds a second Hub whose Awake does run, hence 2. It has destroyed itself
    // by the end of the step, so one Hub is left below.
    EXPECT_EQ(Hub::awakes, 2);
    EXPECT_EQ(ctx.Instance<Hub>(), first);
    EXPECT_EQ(ctx.FindObjectsOfType<Hub>().size(), 1u);
    EXPECT_EQ(loaded, (std::vector<std::string>{"TestMenu", "TestMap", "TestMenu"}));
    LogCapture cap;
    ctx.LoadScene("Nowhere");
    EXPECT_EQ(cap.Count(LogLevel::Error, "Nowhere"), 1);
    // An unknown name logs an error and leaves no load pending.
    EXPECT_FALSE(ctx.isLoadingScene());
}

TEST(Templates, InstantiateWakesTheWholeTreeAfterTheBuilder) {
    std::vector<std::string> j;
    TemplateRegistry::Register("TestCrate", [&j](GameObject& root) {
        root.AddComponent<Probe>(&j, "root");
        GameObject* lid = GameObject::Create("Lid", root.transform());
        lid->AddComponent<Probe>(&j, "lid");
        // Written last in the builder, yet first in the expected journal: components added in here
        // are not woken until the builder returns.
        j.push_back("built");
    });
    Context ctx;
    GameObject* parent = ctx.CreateObject("parent");
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* crate = ctx.Instantiate("TestCrate", {1, 2, 3}, Quaternion::Euler(0, 90, 0), parent->transform());
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(j, (std::vector<std::string>{"built", "root.Awake", "root.OnEnable", "lid.Awake", "lid.OnEnable"}));
    // The position given to Instantiate is in world space. Read as local to the parent at
    // (10,0,0), it would have put the crate at (11,2,3).
    EXPECT_NEAR((crate->transform()->position() - Vector3{1, 2, 3}).magnitude(), 0.0f, 1e-5f);
    EXPECT_NE(crate->transform()->Find("Lid"), nullptr);
    LogCapture cap;
    EXPECT_EQ(ctx.Instantiate("NoTemplate"), nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "NoTemplate"), 1);
}

TEST(Contexts, TwoContextsDoNotSeeEachOthersInstancesOrObjects) {
    Context a("a"), b("b");
    a.MakeCurrent();
    GameObject* ha = a.CreateObject("Hub");
    ha->AddComponent<Hub>();
    b.MakeCurrent();
    EXPECT_EQ(b.Instance<Hub>(), nullptr);
    // The static Find searches the current context, which is now b, so the Hub in a stays hidden.
    EXPECT_EQ(GameObject::Find("Hub"), nullptr);
    GameObject* hb = b.CreateObject("Hub");
    hb->AddComponent<Hub>();
    EXPECT_NE(b.Instance<Hub>(), a.Instance<Hub>());
    a.Step(0.02f);
    // b was current before, so Step itself switched to a. The frame count of b below is still 0,
    // as stepping one context does not advance the other.
    EXPECT_EQ(&Context::current(), &a);
    EXPECT_EQ(GameObject::Find("Hub"), ha);
    EXPECT_EQ(b.time().frame(), 0);
}

}  // namespace
