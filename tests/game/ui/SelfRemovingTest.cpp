// SelfRemovingTest.cpp -- self-destruct timers, the billboard, the raycast filter and the poser.
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/core/Context.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiSystem.h"
#include "game/ui/CameraFacingBillboard.h"
#include "game/ui/DestroyAfterSomeTime.h"
#include "game/ui/DestroyElementAfterTime.h"
#include "game/ui/IgnoreUiRaycastWhenInactive.h"
#include "game/ui/KeepNewestChildren.h"
#include "game/ui/Poser.h"

namespace ft {
namespace {

// Tests small components that act on their own object during a frame: timers that destroy it, a
// feed that drops old lines, a billboard, a pointer filter and a poser. A test creates objects in
// ctx, attaches the component and steps the clock. Components do their work inside Step, so
// settings are made before the step that should use them. Removal is observed through Ref, which
// turns false once its object is gone, so no raw pointer is read after that.
class SelfRemovingTest : public ::testing::Test {
protected:
    SelfRemovingTest() : ctx("self-removing") { ctx.MakeCurrent(); }
    // Steps 0.1 s frames until `t` seconds have passed since the start of the test.
    void RunTo(double t) {
        while (ctx.time().time() + 1e-9 < t) ctx.Step(0.1f);
    }
    Context ctx;
};

TEST_F(SelfRemovingTest, TimersRemoveTheirObjectWithItsChildren) {
    struct Row {
        const char* name;
        bool element;
        float setting;  // < 0: the default
        double gone;
    } rows[] = {{"world object, default", false, -1, 5.0}, {"world object, 1.5 s", false, 1.5f, 1.5},
                {"interface line, default", true, -1, 2.0}, {"interface line, 0.3 s", true, 0.3f, 0.3}};
    // The negative settings leave the component untouched, so those rows also fix its defaults at
    // 5 s and 2 s.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ctx.Step(0.1f);
        const double start = ctx.time().time();
        GameObject* g = ctx.CreateObject(r.name);
        GameObject* child = ctx.CreateObject("child", g->transform());
        if (r.element) {
            auto* d = g->AddComponent<DestroyElementAfterTime>();
            if (r.setting >= 0) d->UIElementDestroyTimer = r.setting;
        } else {
            auto* d = g->AddComponent<DestroyAfterSomeTime>();
            if (r.setting >= 0) d->TimeBeforeDestroy = r.setting;
        }
        Ref<GameObject> ref(g), childRef(child);
        ctx.Step(0.1f);  // Start runs here
        const double started = ctx.time().time();
        // The timer is measured from the frame in which Start ran. With 1.5 s the object must
        // still exist 1.25 s later and be gone by 1.65 s. The margins are wider than a 0.1 s
        // frame, because RunTo can overshoot by almost that much.
        RunTo(started + r.gone - 0.25);
        EXPECT_TRUE(ref) << "at " << ctx.time().time() - start;
        RunTo(started + r.gone + 0.15);
        EXPECT_FALSE(ref);
        EXPECT_FALSE(childRef);
    }
}

TEST_F(SelfRemovingTest, ElementTimerCountsTheValueAtStart) {
    GameObject* g = ctx.CreateObject("line");
    auto* d = g->AddComponent<DestroyElementAfterTime>();
    d->UIElementDestroyTimer = 1.0f;
    ctx.Step(0.1f);
    // The delay was read in Start during the step above, so raising it now does not keep the
    // object alive.
    d->UIElementDestroyTimer = 10.0f;  // too late to matter
    Ref<GameObject> ref(g);
    RunTo(1.5);
    EXPECT_FALSE(ref);
}

TEST_F(SelfRemovingTest, FeedPanelKeepsItsNewestLines) {
    GameObject* panel = ctx.CreateObject("Feed");
    panel->AddComponent<KeepNewestChildren>()->maxChildren = 3;
    std::vector<Ref<GameObject>> lines;
    for (int i = 0; i < 5; ++i) lines.emplace_back(ctx.CreateObject("line" + std::to_string(i), panel->transform()));
    ctx.Step(0.1f);
    // Five lines with a limit of three: line0 and line1, the oldest, are removed and the others
    // stay.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bool(lines[size_t(i)]), i >= 2) << i;
    // A fourth line makes line2 the oldest, so it is the one to go.
    lines.emplace_back(ctx.CreateObject("line5", panel->transform()));
    ctx.Step(0.1f);
    EXPECT_FALSE(lines[2]);
    EXPECT_TRUE(lines[3] && lines[4] && lines[5]);
}

TEST_F(SelfRemovingTest, BillboardTakesTheMainCameraOrientation) {
    GameObject* camObject = ctx.CreateObject("Main Camera");
    camObject->SetTag("MainCamera");
    camObject->AddComponent<Camera>();
    camObject->transform()->SetPositionAndRotation({3, 2, -5}, Quaternion::Euler({20, 135, 10}));
    GameObject* tag = ctx.CreateObject("NameTag");
    tag->transform()->SetPosition({0, 2, 4});
    tag->AddComponent<CameraFacingBillboard>();
    ctx.Step(0.02f);
    const Quaternion cam = camObject->transform()->rotation();
    const Quaternion own = tag->transform()->rotation();
    // Compares the rotated axes instead of the quaternions, because q and -q describe the same
    // rotation and would differ number by number. The tag copies the camera's orientation; it does
    // not turn towards the camera's position.
    for (Vector3 axis : {Vector3::forward(), Vector3::up(), Vector3::right()}) {
        Vector3 a = cam * axis, b = own * axis;
        EXPECT_NEAR(a.x, b.x, 1e-4);
        EXPECT_NEAR(a.y, b.y, 1e-4);
        EXPECT_NEAR(a.z, b.z, 1e-4);
    }
}

TEST_F(SelfRemovingTest, HiddenPartsTakeNoPointerHits) {
    ctx.AddSubsystem<Input>();
    UiSystem& ui = ctx.AddSubsystem<UiSystem>();
    ui.SetScreenSize(800, 600);
    Canvas* canvas = ui::CreateCanvas("Canvas", {800, 600});
    Image* back = ui::CreateImage(canvas->transform(), "Back", {200, 200});
    GameObject* holder = ctx.CreateObject("Holder", canvas->transform());
    holder->AddComponent<RectTransform>()->SetSizeDelta({200, 200});
    Image* front = ui::CreateImage(holder->transform(), "Front", {200, 200});
    auto* filter = front->gameObject()->AddComponent<IgnoreUiRaycastWhenInactive>();
    const Vector2 centre{400, 300};
    EXPECT_EQ(ui.Raycast(centre), front->gameObject());
    EXPECT_TRUE(filter->IsRaycastLocationValid(centre, nullptr));
    // Only the parent is switched off, while the filter sits on the child. The filter must
    // therefore take inactive parents into account, and the hit then falls through to the image
    // behind.
    holder->SetActive(false);
    EXPECT_FALSE(filter->IsRaycastLocationValid(centre, nullptr));
    EXPECT_EQ(ui.Raycast(centre), back->gameObject());
}

TEST_F(SelfRemovingTest, PoserSamplesOncePerFrameInWhichItWasAsked) {
    GameObject* model = ctx.CreateObject("Model");
    GameObject* arm = ctx.CreateObject("Arm", model->transform());
    Animation* anim = model->AddComponent<Animation>();
    // Keeps the idle clip from starting by itself, which would move the arm and fail the isPlaying
    // check below.
    anim->playAutomatically = false;
    auto idle = MakeClip("Idle", 1.0f);
    idle->AddPositionKey("Arm", 0, {0, 5, 0});
    anim->clip = idle;
    anim->AddClip(idle);
    auto wave = MakeClip("Wave", 2.0f);
    int samples = 0;
    float lastTime = -1;
    // Counts the samples and writes the time into the arm's x, so the position shows which time
    // was used. The sampler refers to locals of this test while ctx belongs to the fixture and
    // outlives them, so it may run only inside the test body.
    wave->sampler = [&](float t, ClipPose& pose) {
        ++samples;
        lastTime = t;
        pose.SetPosition("Arm", {t, 0, 0});
    };
    anim->AddClip(wave);
    Poser* poser = model->AddComponent<Poser>();
    poser->animationComponent = anim;
    poser->clip = wave;
    poser->poseTime = 0.75f;

    // The clip and time are set but pose is still false, so this frame must not sample anything.
    ctx.Step(0.02f);
    EXPECT_EQ(samples, 0);
    poser->pose = true;
    ctx.Step(0.02f);
    // The request is used up by the frame that serves it; a caller who wants another sample has to
    // set pose again.
    EXPECT_FALSE(poser->pose);
    EXPECT_EQ(samples, 1);
    EXPECT_FLOAT_EQ(lastTime, 0.75f);
    EXPECT_NEAR(arm->transform()->localPosition().x, 0.75f, 1e-5);
    EXPECT_EQ(anim->clip, idle);  // default clip restored
    EXPECT_FALSE(anim->isPlaying());

    ctx.Step(0.02f);
    ctx.Step(0.02f);
    EXPECT_EQ(samples, 1);  // not asked: the pose stays as sampled
    EXPECT_NEAR(arm->transform()->localPosition().x, 0.75f, 1e-5);
    // Three frames with a new request each, at 0, 0.25 and 0.5 s. Together with the first sample
    // that makes four, and the arm ends at the last time, 0.5.
    for (int frame = 0; frame < 3; ++frame) {
        poser->poseTime = 0.25f * float(frame);
        poser->pose = true;
        ctx.Step(0.02f);
    }
    EXPECT_EQ(samples, 4);
    EXPECT_NEAR(arm->transform()->localPosition().x, 0.5f, 1e-5);
}

}  // namespace
}  // namespace ft
