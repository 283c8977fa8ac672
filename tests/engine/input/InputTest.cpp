// InputTest.cpp -- key names, key edges, axis smoothing, mouse axes, touches and the sources.
#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/DeviceInput.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"

namespace ft {
namespace {

// Feeds hand-made input into Input and checks what game code would read back, at frame times each
// test picks itself. Changes go to a source (DeviceInput fed with events, BotInput set directly,
// or ScriptedInput driven by frame numbers), and Sample(dt) then turns them into key edges, axis
// values, touches and text for one frame. The order is therefore change, Sample, read: a change
// made after Sample shows up only in the next one. The last tests reach Input through a Context
// instead, by way of the static accessors, including the case where the context has no Input at
// all.
TEST(KeyNames, NamesMapToKeys) {
    struct Row {
        const char* name;
        KeyCode key;
    } rows[] = {
        {"Space", KeyCode::Space},   {"LeftShift", KeyCode::LeftShift}, {"Mouse1", KeyCode::Mouse1},
        {"Alpha1", KeyCode::Alpha1}, {"Alpha3", KeyCode::Alpha3},       {"Q", KeyCode::Q},
        {"e", KeyCode::E},           {"Tab", KeyCode::Tab},             {"Escape", KeyCode::Escape},
        {"F1", KeyCode::F1},         {"F2", KeyCode::F2},               {"1", KeyCode::Alpha1},
        {"left shift", KeyCode::LeftShift}, {"SPACE", KeyCode::Space},  {"Z", KeyCode::Z},
        {"Alpha0", KeyCode::Alpha0}, {"", KeyCode::None},               {"Spacebar", KeyCode::None},
        {"F13", KeyCode::None},
    };
    // The lookup ignores case and the space in "left shift", and takes the bare digit "1" for
    // Alpha1. Names that only come close, such as "Spacebar" or "F13", give None and not the
    // nearest key.
    for (const Row& r : rows) EXPECT_EQ(KeyCodeFromName(r.name), r.key) << r.name;
    // Round trip over the key values from 1 up: a key whose name the lookup does not find, or two
    // keys sharing one name, fails here.
    for (int i = 1; i < kKeyCodeCount; ++i) {
        KeyCode k = KeyCode(i);
        EXPECT_EQ(KeyCodeFromName(KeyCodeName(k)), k) << KeyCodeName(k);
    }
}

TEST(InputKeys, HeldDownAndUpAcrossFrames) {
    Input input;
    auto& bot = input.UseSource<BotInput>();
    // frame: action before sampling, then expected held/down/up of Space
    struct Row {
        int action;  // 1 press, -1 release, 0 nothing
        bool held, down, up;
    } rows[] = {{0, false, false, false}, {1, true, true, false},   {0, true, false, false},
                {0, true, false, false},  {-1, false, false, true}, {0, false, false, false}};
    int frame = 0;
    // Traced: the press before frame 1 gives held and down, frames 2 and 3 are held only, and the
    // release before frame 4 gives up without held. By frame 5 nothing is left, so each edge lasts
    // exactly one sample.
    for (const Row& r : rows) {
        if (r.action == 1) bot.Press("Space");
        if (r.action == -1) bot.Release("Space");
        input.Sample(0.016f);
        EXPECT_EQ(input.IsHeld(KeyCode::Space), r.held) << "frame " << frame;
        EXPECT_EQ(input.WentDown(KeyCode::Space), r.down) << "frame " << frame;
        EXPECT_EQ(input.WentUp(KeyCode::Space), r.up) << "frame " << frame;
        ++frame;
    }
}

TEST(InputKeys, TapBetweenFramesStillGoesDown) {
    Input input;
    DeviceInput* dev = input.devices();
    // A new Input has a device source without any UseSource call. The assert ends the test before
    // a null pointer could be used.
    ASSERT_NE(dev, nullptr);
    InputEvent e;
    e.type = InputEventType::KeyDown;
    e.key = KeyCode::F;
    dev->Feed(e);
    e.type = InputEventType::KeyUp;
    // Press and release both arrive before the one Sample. Comparing the key's state at the two
    // frame ends would show no change, so the edges have to come from the events themselves.
    dev->Feed(e);
    input.Sample(0.016f);
    EXPECT_TRUE(input.WentDown(KeyCode::F));
    EXPECT_TRUE(input.WentUp(KeyCode::F));
    EXPECT_FALSE(input.IsHeld(KeyCode::F));
    input.Sample(0.016f);
    EXPECT_FALSE(input.WentDown(KeyCode::F));
}

TEST(InputKeys, RepeatIsNotANewPressAndFocusLossReleases) {
    Input input;
    DeviceInput* dev = input.devices();
    InputEvent down;
    down.type = InputEventType::KeyDown;
    down.key = KeyCode::W;
    dev->Feed(down);
    input.Sample(0.016f);
    EXPECT_TRUE(input.WentDown(KeyCode::W));
    // The operating system's auto-repeat sends further KeyDown events while the key is held; the
    // flag keeps them from counting as a new press.
    down.repeat = true;
    dev->Feed(down);
    input.Sample(0.016f);
    EXPECT_FALSE(input.WentDown(KeyCode::W));
    EXPECT_TRUE(input.IsHeld(KeyCode::W));
    // The event names no key and no KeyUp follows, so the loss of focus itself must release W. It
    // also has to produce the up edge, so that code waiting for the release sees it.
    InputEvent lost;
    lost.type = InputEventType::FocusLost;
    dev->Feed(lost);
    input.Sample(0.016f);
    EXPECT_FALSE(input.IsHeld(KeyCode::W));
    EXPECT_TRUE(input.WentUp(KeyCode::W));
}

TEST(InputKeys, BotTapLastsOneFrame) {
    Input input;
    auto& bot = input.UseSource<BotInput>();
    // Tap needs no matching Release: the key is held for one sample and comes up by itself in the
    // next.
    bot.Tap("Alpha1");
    input.Sample(0.016f);
    EXPECT_TRUE(input.WentDown(KeyCode::Alpha1));
    EXPECT_TRUE(input.IsHeld(KeyCode::Alpha1));
    input.Sample(0.016f);
    EXPECT_FALSE(input.IsHeld(KeyCode::Alpha1));
    EXPECT_TRUE(input.WentUp(KeyCode::Alpha1));
}

// Keys held per frame at dt = 0.1 s, with the expected smoothed and raw "Horizontal".
TEST(InputAxes, HorizontalSmoothsSnapsAndFalls) {
    Input input;
    auto& bot = input.UseSource<BotInput>();
    // At 0.1 s a frame moves the value by 0.3. The fourth "D" frame would reach 1.2 and is capped
    // at 1. When "A" follows 0.4, the value first drops to 0 and then moves to -0.3; without the
    // snap it would still be at 0.1. With both keys held the raw value is 0, so -0.6 falls back to
    // -0.3.
    struct Row {
        const char* held;  // "D", "A", "AD" or ""
        float value, raw;
    } rows[] = {
        {"D", 0.3f, 1},  {"D", 0.6f, 1},  {"D", 0.9f, 1},  {"D", 1.0f, 1},   // rises at 3/s, caps at 1
        {"", 0.7f, 0},   {"", 0.4f, 0},                                        // falls at 3/s
        {"A", -0.3f, -1},                                                      // snaps through 0
        {"A", -0.6f, -1}, {"AD", -0.3f, 0}, {"", 0.0f, 0}, {"", 0.0f, 0},       // both keys cancel
    };
    int frame = 0;
    for (const Row& r : rows) {
        std::string held = r.held;
        // Both keys are set in every frame, so a key missing from the row is let go.
        bot.SetKey(KeyCode::A, held.find('A') != std::string::npos);
        bot.SetKey(KeyCode::D, held.find('D') != std::string::npos);
        input.Sample(0.1f);
        EXPECT_NEAR(input.AxisValue("Horizontal"), r.value, 1e-5f) << "frame " << frame;
        EXPECT_EQ(input.AxisRawValue("Horizontal"), r.raw) << "frame " << frame;
        ++frame;
    }
}

TEST(InputAxes, VerticalUsesWSAndArrows) {
    Input input;
    auto& bot = input.UseSource<BotInput>();
    bot.SetKey(KeyCode::UpArrow, true);
    // Half a second at 3 per second would give 1.5, which the cap turns into 1.
    input.Sample(0.5f);
    EXPECT_NEAR(input.AxisValue("Vertical"), 1.0f, 1e-6f);
    bot.SetKey(KeyCode::UpArrow, false);
    bot.SetKey(KeyCode::S, true);
    // From 1.0 the opposite key starts again at 0 and reaches -0.3 in this frame; without the snap
    // the value would be 0.7.
    input.Sample(0.1f);
    EXPECT_NEAR(input.AxisValue("Vertical"), -0.3f, 1e-5f);
    EXPECT_EQ(input.AxisRawValue("Vertical"), -1.0f);
}

TEST(InputAxes, MouseAxesAreScaledMotionWithYUp) {
    Input input;
    DeviceInput* dev = input.devices();
    dev->SetWindowSize(800, 600);
    InputEvent m;
    m.type = InputEventType::MouseMotion;
    m.position = {110, 290};
    m.delta = {10, -10};  // window y grows downward: this moved up
    dev->Feed(m);
    m.position = {115, 290};
    m.delta = {5, 0};
    dev->Feed(m);
    // Motion adds up between samples and is scaled by 0.1: x is 10 + 5 = 15, giving 1.5, and y is
    // -10, flipped to give 1.0.
    input.Sample(0.016f);
    EXPECT_NEAR(input.AxisValue("Mouse X"), 1.5f, 1e-6f);
    EXPECT_NEAR(input.AxisValue("Mouse Y"), 1.0f, 1e-6f);
    EXPECT_EQ(input.AxisRawValue("Mouse X"), input.AxisValue("Mouse X"));
    // Screen positions count from the bottom of the window, so y becomes 600 - 290 = 310. This is
    // why the window size has to be set first.
    EXPECT_EQ(input.mousePos(), (Vector2{115, 310}));
    // The previous sample used up the motion; with no new event the axis returns to 0 at once
    // instead of falling gradually.
    input.Sample(0.016f);
    EXPECT_EQ(input.AxisValue("Mouse X"), 0.0f);
}

TEST(InputAxes, LockedCursorSitsInTheMiddleAndStillMoves) {
    Input input;
    DeviceInput* dev = input.devices();
    dev->SetWindowSize(1280, 720);
    input.SetCursorLockState(CursorLockMode::Locked);
    InputEvent m;
    m.type = InputEventType::MouseMotion;
    m.position = {5, 5};
    m.delta = {20, 0};
    // Taking the pointer warps it to the middle: the jump there in the first samples turns nothing.
    for (int i = 0; i < 2; ++i) {
        dev->Feed(m);
        input.Sample(0.016f);
        EXPECT_EQ(input.AxisValue("Mouse X"), 0.0f) << "sample " << i;
    }
    // From the third sample on motion counts again, 20 * 0.1 = 2.0, while the position stays at
    // half of 1280 x 720 whatever the event says.
    dev->Feed(m);
    input.Sample(0.016f);
    EXPECT_EQ(input.mousePos(), (Vector2{640, 360}));
    EXPECT_NEAR(input.AxisValue("Mouse X"), 2.0f, 1e-6f);
}

TEST(InputAxes, BotOverrideIsUnsmoothedAndClamped) {
    Input input;
    auto& bot = input.UseSource<BotInput>();
    // Smoothing would allow only 3 * 0.016 = 0.048 in this frame, so reading 0.5 shows that the
    // override bypasses it. The 3.0 below is cut to the axis limit of 1.
    bot.SetAxis("Horizontal", 0.5f);
    bot.SetAxis("Vertical", 3.0f);
    input.Sample(0.016f);
    EXPECT_EQ(input.AxisValue("Horizontal"), 0.5f);
    EXPECT_EQ(input.AxisValue("Vertical"), 1.0f);
    // With the override gone and no key held, the normal fall resumes: 0.5 - 0.3 = 0.2.
    bot.ClearAxis("Horizontal");
    input.Sample(0.1f);
    EXPECT_NEAR(input.AxisValue("Horizontal"), 0.2f, 1e-5f);  // falls from where the bot left it
}

TEST(InputAxes, UnknownAxisReadsZero) {
    Input input;
    input.Sample(0.016f);
    EXPECT_EQ(input.AxisValue("Jump Axis"), 0.0f);
}

TEST(InputTouches, PhasesIdsAndDeltas) {
    Input input;
    DeviceInput* dev = input.devices();
    dev->SetWindowSize(800, 600);
    // Positions are given in window coordinates, with y growing downward, and are flipped by the
    // time they are read from touches().
    auto touch = [&](InputEventType t, int id, float x, float y) {
        InputEvent e;
        e.type = t;
        e.touchId = id;
        e.position = {x, y};
        dev->Feed(e);
    };
    // The device's id 9001 becomes finger 0, and y 500 becomes 600 - 500 = 100.
    touch(InputEventType::TouchDown, 9001, 100, 500);
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].fingerId, 0);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(input.touches()[0].position, (Vector2{100, 100}));

    touch(InputEventType::TouchDown, 42, 700, 300);
    // The finger goes from y 500 to 490, which is up on the screen, so the delta is (10, 10) and
    // not (10, -10).
    touch(InputEventType::TouchMove, 9001, 110, 490);
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 2u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(input.touches()[0].deltaPosition, (Vector2{10, 10}));
    EXPECT_EQ(input.touches()[1].fingerId, 1);
    EXPECT_EQ(input.touches()[1].phase, TouchPhase::Began);

    // A lifted finger stays in the list for one more sample as Ended, so that readers can see it
    // go. The other finger had no event and turns Stationary.
    touch(InputEventType::TouchUp, 9001, 110, 490);
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 2u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Ended);
    EXPECT_EQ(input.touches()[1].phase, TouchPhase::Stationary);

    // The remaining finger keeps id 1 although it now sits at index 0, so a touch must be followed
    // by fingerId and not by its index.
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].fingerId, 1);
    // A new finger takes the lowest free id again.
    touch(InputEventType::TouchDown, 7, 10, 10);
    // The new finger gets id 0 and comes ahead of the older one, which moves back to index 1.
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 2u);
    EXPECT_EQ(input.touches()[0].fingerId, 0);
}

TEST(InputTouches, QuickTapIsReportedDownThenUp) {
    Input input;
    DeviceInput* dev = input.devices();
    InputEvent e;
    e.type = InputEventType::TouchDown;
    e.touchId = 3;
    dev->Feed(e);
    e.type = InputEventType::TouchUp;
    dev->Feed(e);
    // A touch has a single phase per sample, so unlike a key it cannot show both edges at once:
    // the lift is held back until the next sample.
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Began);
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Ended);
    input.Sample(0.016f);
    EXPECT_TRUE(input.touches().empty());
}

TEST(InputTouches, MouseEmulatesOneTouchWhenEnabled) {
    Input input;
    auto& bot = input.UseSource<BotInput>();
    bot.SetMousePosition({50, 60});
    bot.Press("Mouse0");
    input.Sample(0.016f);
    EXPECT_TRUE(input.touches().empty());

    // Mouse0 has been down since the sample before, yet the touch still starts with Began: its
    // phases follow the touch's own life, not the button's edge.
    input.mouseEmulatesTouch = true;
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Began);
    EXPECT_TRUE(input.touches()[0].simulated);
    // Bot positions are already screen coordinates, so nothing is flipped and 50 + 5 gives (55,
    // 60).
    bot.MoveMouse({5, 0});
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(input.touches()[0].position, (Vector2{55, 60}));
    bot.Release("Mouse0");
    input.Sample(0.016f);
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Ended);
    input.Sample(0.016f);
    EXPECT_TRUE(input.touches().empty());
}

TEST(InputText, TypedTextAndEditingKeysArriveInOrder) {
    Input input;
    DeviceInput* dev = input.devices();
    InputEvent t;
    t.type = InputEventType::TextInput;
    t.text = "Пр";
    dev->Feed(t);
    InputEvent k;
    k.type = InputEventType::KeyDown;
    k.key = KeyCode::Backspace;
    dev->Feed(k);
    k.repeat = true;
    dev->Feed(k);  // auto-repeat deletes again
    input.Sample(0.016f);
    // The text and both Backspace events are kept apart in the order they came, so a text field
    // can replay them. Repeats count here, although they are no new press for WentDown.
    ASSERT_EQ(input.textEvents().size(), 3u);
    EXPECT_EQ(input.textEvents()[0].text, "Пр");
    EXPECT_EQ(input.textEvents()[1].key, KeyCode::Backspace);
    EXPECT_EQ(input.textEvents()[2].key, KeyCode::Backspace);
    // typedText joins the text only; the Backspace events are not applied to it.
    EXPECT_EQ(input.typedText(), "Пр");
    input.Sample(0.016f);
    EXPECT_TRUE(input.textEvents().empty());
}

// Game code reads the static accessors inside its Update, after Input sampled in EarlyUpdate.
class KeyReader : public Component {
public:
    void Update() override {
        if (Input::GetKeyDown("Space")) ++jumps;
        if (Input::GetKey("LeftShift")) ++sprintFrames;
        horizontal = Input::GetAxis("Horizontal");
    }
    // The first counts press edges and the second counts frames held, so together they tell a
    // single press from a key that stays down.
    int jumps = 0, sprintFrames = 0;
    float horizontal = 0;
};

TEST(InputContext, StaticAccessorsReadTheCurrentContextScript) {
    Context ctx("input-test");
    ctx.MakeCurrent();
    auto& script = ctx.AddSubsystem<Input>().UseSource<ScriptedInput>();
    // The end frame of Hold is exclusive: LeftShift from 1 to 4 is held in frames 1, 2 and 3,
    // hence three sprint frames.
    script.Tap("Space", 2).Hold("LeftShift", 1, 4).Hold("D", 0, 10);
    auto* reader = ctx.CreateObject("reader")->AddComponent<KeyReader>();
    // Six frames cover the whole tap and shift hold, and let "D" climb through 0.3, 0.6 and 0.9 to
    // the cap of 1.
    ctx.RunFrames(6, 0.1f);
    EXPECT_EQ(reader->jumps, 1);
    EXPECT_EQ(reader->sprintFrames, 3);
    EXPECT_NEAR(reader->horizontal, 1.0f, 1e-6f);
    EXPECT_FALSE(script.finished());  // "D" is still scripted up to frame 10
}

TEST(InputContext, WithoutSubsystemNothingIsPressed) {
    Context ctx("no-input");
    // The context is current but has no Input, so the accessors must answer with their neutral
    // values.
    ContextScope scope(ctx);
    EXPECT_FALSE(Input::GetKey("Space"));
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(Input::touchCount(), 0);
    Cursor::SetLockState(CursorLockMode::Locked);  // no-op, must not crash
    EXPECT_EQ(Cursor::lockState(), CursorLockMode::None);
}

TEST(InputContext, CursorAndPlatform) {
    Context ctx("cursor");
    ContextScope scope(ctx);
    auto& input = ctx.AddSubsystem<Input>();
    // The static Cursor calls and the reference above must reach the same Input, found through the
    // current context.
    Cursor::SetLockState(CursorLockMode::Locked);
    Cursor::SetVisible(false);
    EXPECT_EQ(input.cursorLockState(), CursorLockMode::Locked);
    EXPECT_FALSE(input.cursorVisible());
    EXPECT_EQ(Input::platform(), RuntimePlatform::LinuxPlayer);
    input.SetRunningPlatform(RuntimePlatform::Android);
    EXPECT_TRUE(Input::isMobilePlatform());
}

}  // namespace
}  // namespace ft
