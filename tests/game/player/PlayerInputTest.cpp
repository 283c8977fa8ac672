// PlayerInputTest.cpp -- the input manager's sampling step, touch mode, on-screen buttons and sensitivity.
#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiSystem.h"
#include "game/player/ButtonChange.h"
#include "game/player/ChangeMouseSensivety.h"
#include "game/player/FixedButton.h"
#include "game/player/FixedTouchField.h"
#include "game/player/InputMobile.h"
#include "game/player/PlayerInputManager.h"
#include "game/match/PlayerSettings.h"
#include "game/player/PlayerMovementController.h"

namespace ft {
namespace {

// Fixture with a scripted input source, a canvas and one input manager. The context is a member
// and the rest are plain pointers to things it holds, so they are good for one test only. Tests
// feed `bot`, call `Frame`, and then read the manager's fields.
class PlayerInputTest : public ::testing::Test {
protected:
    PlayerInputTest() : ctx("input-test") {
        // Calls such as `ui::CreateCanvas` are given no context, so this one has to be current
        // before they run.
        ctx.MakeCurrent();
        input = &ctx.AddSubsystem<Input>();
        bot = &input->UseSource<BotInput>();
        ui = &ctx.AddSubsystem<UiSystem>();
        // Screen and canvas have the same size, so canvas units match pixels and touch positions
        // can be worked out from anchored positions.
        ui->SetScreenSize(1280, 720);
        canvas = ui::CreateCanvas("HUD", {1280, 720});
        manager = ctx.CreateObject("PlayerInputManager")->AddComponent<PlayerInputManager>();
    }

    // Builds the on-screen control set; the buttons are real FixedButtons on the canvas.
    InputMobile* AddTouchControls() {
        GameObject* go = ctx.CreateObject("InputMobile", canvas->transform());
        InputMobile* m = go->AddComponent<InputMobile>();
        auto button = [&](const char* name) {
            Button* b = ui::CreateButton(canvas->transform(), name, name, {100, 100});
            return Ref<FixedButton>(b->gameObject()->AddComponent<FixedButton>());
        };
        m->fire = button("Fire");
        m->aim = button("Aim");
        m->reload = button("Reload");
        m->pause = button("Pause");
        m->jump = button("Jump");
        m->down = button("Crouch");
        m->changeWeapon = button("Weapon");
        // Makes the fire button measure drags as well, so a finger that is firing can also turn
        // the view. This is a flag on the button and not the `FixedTouchField` component used for
        // the look area below.
        m->fire->FixedTouchField = true;
        Joystick* stick = ui::CreateJoystick(canvas->transform(), "Joystick", 200);
        RectTransform* rt = ui::RectOf(stick);
        // With both anchors in one corner and the pivot in the middle, the anchored position is
        // the stick's centre. At 200 wide it reaches from x = 100 to x = 300, which the joystick
        // test relies on.
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0.5f, 0.5f});
        rt->SetAnchoredPosition({200, 200});  // centre at (200, 200) pixels
        m->joystick = stick;
        m->rotate = ctx.CreateObject("Look", canvas->transform())->AddComponent<FixedTouchField>();
        return m;
    }

    // One frame: devices, widgets and button steps; then the sampling step with the given state.
    void Frame(bool matchActive = true, bool inVehicle = false, bool paused = false) {
        ctx.Step(1.0f / 60.0f);
        manager->Sample(matchActive, inVehicle, paused);
    }

    Context ctx;
    Input* input = nullptr;
    BotInput* bot = nullptr;
    UiSystem* ui = nullptr;
    Canvas* canvas = nullptr;
    PlayerInputManager* manager = nullptr;
};

// Builds an event for calling a widget's handlers directly. Tests pass the finger number (0 or 1)
// for a touch that is down, and -1 when there is none.
PointerEventData PointerAt(int id, Vector2 p) {
    PointerEventData e;
    e.pointerId = id;
    e.position = p;
    return e;
}

TEST_F(PlayerInputTest, OneManagerPerContext) {
    EXPECT_EQ(PlayerInputManager::instance(), manager);
    // The second manager takes its own object down while being added, before any frame runs, and
    // the first one stays the instance.
    GameObject* second = ctx.CreateObject("Second");
    second->AddComponent<PlayerInputManager>();
    EXPECT_FALSE(second->alive());
    EXPECT_EQ(PlayerInputManager::instance(), manager);
}

// Escape and Tab in each state of the sampling step, with a walking key held alongside.
TEST_F(PlayerInputTest, EscapeTabAndWalkingKeysInEachState) {
    // The first four flags are the state to set up, the last five the values expected after the
    // keys. "seated and paused" shows the precedence: the seat keys go dead as soon as the pause
    // menu is open, while Escape and Tab still count. "taking a seat" is the moment when the
    // player is in the vehicle but the controls are not frozen yet, and none of the five is set.
    struct Row {
        const char* name;
        bool matchActive, frozen, inVehicle, paused;
        bool pause, scoreboard, sprint, firstSeat, changeCamera;
    } rows[] = {
        // name                matchAct frozen  vehicle paused | Pause  Tab    Sprint F1     V
        {"match not active",   false,   false,  false,  false,   false, false, false, false, false},
        {"on foot",            true,    false,  false,  false,   true,  true,  true,  false, false},
        {"frozen on foot",     true,    true,   false,  false,   true,  true,  false, false, false},
        {"paused on foot",     true,    true,   false,  true,    true,  true,  false, false, false},
        {"seated",             true,    true,   true,   false,   true,  true,  false, true,  true},
        {"seated and paused",  true,    true,   true,   true,    true,  true,  false, false, false},
        {"taking a seat",      true,    false,  true,   false,   false, false, false, false, false},
        {"taking a seat, paused", true, false,  true,   true,    true,  true,  false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Some states leave fields as they were, so values from the row before would leak into
        // this one. The old manager has to go first, because a second one beside it removes
        // itself.
        ctx.Destroy(manager->gameObject());  // a fresh manager for every row
        manager = ctx.CreateObject("PlayerInputManager")->AddComponent<PlayerInputManager>();
        manager->FreezePlayerControls = r.frozen;
        // Tab and LeftShift are still held from the row before. Letting go and running a frame
        // makes the next press a new one, and puts the manager in the row's state before any key
        // arrives.
        bot->ReleaseAllKeys();
        Frame(r.matchActive, r.inVehicle, r.paused);
        bot->Press("Tab");
        bot->Press("LeftShift");
        bot->Tap("Escape");
        bot->Tap("F1");
        bot->Tap("V");
        Frame(r.matchActive, r.inVehicle, r.paused);
        EXPECT_EQ(manager->Pause, r.pause);
        EXPECT_EQ(manager->Scoreboard, r.scoreboard);
        EXPECT_EQ(manager->Sprint, r.sprint);
        EXPECT_EQ(manager->FirstSeat, r.firstSeat);
        EXPECT_EQ(manager->ChangeCamera, r.changeCamera);
    }
}

// Runs in the state of an open pause menu. The second frame has no new tap, so a `Pause` that
// stayed true would close and reopen the menu on its own.
TEST_F(PlayerInputTest, EscapeSetsPauseForOneFrameOnly) {
    manager->FreezePlayerControls = true;
    bot->Tap("Escape");
    Frame(true, false, true);
    EXPECT_TRUE(manager->Pause);
    Frame(true, false, true);
    EXPECT_FALSE(manager->Pause);
}

TEST_F(PlayerInputTest, MatchNotActiveKeepsEveryField) {
    // A value that no key would give, with the axis pulling the other way, so any sampling at all
    // would show in `InputX`.
    manager->InputX = 0.5f;
    manager->Jump = true;
    bot->SetAxis("Horizontal", -1);
    bot->Press("Space");
    Frame(false);
    EXPECT_FLOAT_EQ(manager->InputX, 0.5f);
    EXPECT_TRUE(manager->Jump);
}

// One walking frame raises the flags, then the controls are frozen and the same keys stay down.
// Whoever reads `Jump`, `Aim`, `Suicide` or `NextWeapon` while the controls are frozen gets an old
// value and has to check the freeze flag as well.
TEST_F(PlayerInputTest, ClearedStateZeroesWalkingButKeepsItsUntouchedFlags) {
    bot->SetAxis("Horizontal", 1);
    bot->MoveMouse({3, 0});
    bot->Tap("Space");
    bot->Press("Mouse1");
    bot->Tap("P");
    bot->Tap("Alpha1");
    bot->Press("Q");
    bot->Press("C");
    bot->Press("Mouse0");
    Frame();
    // The flags must be true here first, otherwise the false values expected after freezing would
    // prove nothing.
    ASSERT_TRUE(manager->Jump && manager->Aim && manager->Suicide && manager->NextWeapon);
    ASSERT_TRUE(manager->LeanLeft && manager->Crouch && manager->Attack);
    EXPECT_FLOAT_EQ(manager->InputX, 1.0f);
    EXPECT_GT(manager->MouseX, 0.0f);

    // Frozen without a vehicle or an open menu, as in the "frozen on foot" row above.
    manager->FreezePlayerControls = true;
    Frame();
    EXPECT_FALSE(manager->Attack);
    EXPECT_FALSE(manager->LeanLeft);
    EXPECT_FALSE(manager->Crouch);
    EXPECT_EQ(manager->InputX, 0.0f);
    EXPECT_EQ(manager->MouseX, 0.0f);
    // Not touched by the cleared state: they keep what the last walking frame sampled.
    EXPECT_TRUE(manager->Jump);
    EXPECT_TRUE(manager->Aim);
    EXPECT_TRUE(manager->Suicide);
    EXPECT_TRUE(manager->NextWeapon);
}

// Holding the button for three frames gives true, true, true for an automatic weapon and true,
// false, false for a single-shot one.
TEST_F(PlayerInputTest, AutoFireHoldsAttackSemiFireOnlyOnThePress) {
    for (bool isAuto : {false, true}) {
        SCOPED_TRACE(isAuto ? "automatic" : "single");
        manager->IsAuto = isAuto;
        // Pressed before the first frame, so the first sample sees the press itself and the next
        // two see a button held down.
        bot->Press("Mouse0");
        std::vector<bool> seen;
        for (int i = 0; i < 3; ++i) {
            Frame();
            seen.push_back(manager->Attack);
        }
        bot->Release("Mouse0");
        // Besides checking that firing stops, this frame lets the release register, so the next
        // round starts with a real press.
        Frame();
        EXPECT_EQ(seen, (std::vector<bool>{true, isAuto, isAuto}));
        EXPECT_FALSE(manager->Attack);
    }
}

TEST_F(PlayerInputTest, LookAxesScaleWithAimAndSensitivity) {
    manager->Sensevity = 2;
    manager->AimSpeedModifier = 0.5f;
    bot->MoveMouse({4, -1});
    Frame();
    // Read after the frame and before the next step, so these are the same axis values the manager
    // has just sampled.
    const float axisX = input->AxisValue("Mouse X"), axisY = input->AxisValue("Mouse Y");
    ASSERT_GT(axisX, 0.0f);
    ASSERT_LT(axisY, 0.0f);
    const float k = PlayerInputManager::kMouseLookFactor;
    EXPECT_FLOAT_EQ(manager->MouseX, axisX * 0.5f * k * 2);
    EXPECT_FLOAT_EQ(manager->MouseY, axisY * 0.5f * k * 2);
}

TEST_F(PlayerInputTest, OnFootSeatFlagsAreAlwaysFalseAndEscapePausesOnlyWithAKeyboard) {
    AddTouchControls();
    Frame();  // InputMobile registers in Start
    // F1 and F2 choose seats only when seated, so on foot they must leave both flags false.
    bot->Tap("F1");
    bot->Tap("F2");
    bot->Tap("Escape");
    Frame();
    EXPECT_FALSE(manager->FirstSeat);
    EXPECT_FALSE(manager->SecondSeat);
    // The on-screen buttons are hidden on a desktop, so Escape takes the pause button's place.
    EXPECT_TRUE(manager->Pause);
    Frame();
    EXPECT_FALSE(manager->Pause);
    // Switches to touch mode, where the on-screen controls are the ones read.
    manager->testMobileUI = true;
    bot->Tap("Escape");
    Frame();
    EXPECT_FALSE(manager->Pause) << "touch mode pauses with its button only";
    PointerEventData e = PointerAt(-1, {0, 0});
    manager->inputMobile->pause->OnPointerDown(e);
    Frame();
    EXPECT_TRUE(manager->Pause);
}

// Reload has two sources with a keyboard, the R key and the on-screen button, and only the button
// in touch mode.
TEST_F(PlayerInputTest, ReloadFromTheButtonInBothModesAndFromRWithAKeyboard) {
    InputMobile* m = AddTouchControls();
    Frame();
    bot->Tap("R");
    Frame();
    EXPECT_TRUE(manager->Reload);
    Frame();
    EXPECT_FALSE(manager->Reload);
    PointerEventData e = PointerAt(-1, {0, 0});
    m->reload->OnPointerDown(e);
    Frame();
    EXPECT_TRUE(manager->Reload);
    // Let go before the mode changes, because a button still held would set `Reload` by itself and
    // hide what R does.
    m->reload->OnPointerUp(e);
    manager->testMobileUI = true;
    bot->Tap("R");
    Frame();
    EXPECT_FALSE(manager->Reload);
}

// The finger lands on the stick's centre and moves 100 pixels to its edge, which is full
// deflection. That gives 2.0, twice the 1.0 that a full keyboard axis gives, so code that uses
// `InputX` must not assume a range of -1 to 1.
TEST_F(PlayerInputTest, TouchJoystickFullyRightGivesInputXTwo) {
    manager->testMobileUI = true;
    InputMobile* m = AddTouchControls();
    Frame();
    ASSERT_EQ(manager->inputMobile.get(), m);
    bot->TouchDown(0, {200, 200});
    Frame();
    bot->TouchMove(0, {300, 200});  // the background's right edge
    Frame();
    EXPECT_FLOAT_EQ(manager->InputX, 2.0f);
    EXPECT_FLOAT_EQ(manager->InputY, 0.0f);
    bot->TouchUp(0);
    // The lifted finger is given two frames to work its way through the stick to the sampled
    // value.
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(manager->InputX, 0.0f);
}

// LeftShift is held throughout to show that touch mode ignores it. The three buttons are pressed
// once and never released, so they have to keep reporting in later frames.
TEST_F(PlayerInputTest, TouchModeNeverSprintsAndReadsTheButtons) {
    manager->testMobileUI = true;
    InputMobile* m = AddTouchControls();
    Frame();
    bot->Press("LeftShift");
    PointerEventData e = PointerAt(-1, {0, 0});
    m->jump->OnPointerDown(e);
    m->down->OnPointerDown(e);
    m->aim->OnPointerDown(e);
    Frame();
    EXPECT_FALSE(manager->Sprint);
    EXPECT_TRUE(manager->Jump);  // held button: every frame
    EXPECT_TRUE(manager->Crouch);
    EXPECT_TRUE(manager->Aim);
    Frame();
    EXPECT_TRUE(manager->Jump);
}

TEST_F(PlayerInputTest, FireButtonDragWinsOverTheLookField) {
    manager->testMobileUI = true;
    InputMobile* m = AddTouchControls();
    Frame();
    // Finger 0 on the fire button, finger 1 on the look area (touch list index = finger order).
    bot->TouchDown(0, {1000, 200});
    bot->TouchDown(1, {700, 400});
    // This frame makes both fingers known to the input before the widgets are told which finger
    // pressed them.
    Frame();
    PointerEventData fireDown = PointerAt(0, {1000, 200});
    PointerEventData lookDown = PointerAt(1, {700, 400});
    m->fire->OnPointerDown(fireDown);
    m->rotate->OnPointerDown(lookDown);
    // Finger 0 moves by (10, 3) and finger 1 by (-50, -20) in the same frame. The expected look is
    // 10 and 3 times the factor, so the fire finger's drag is used alone and the two are not added
    // up.
    bot->TouchMove(0, {1010, 203});
    bot->TouchMove(1, {650, 380});
    Frame();
    const float k = PlayerInputManager::kTouchLookFactor;
    EXPECT_TRUE(manager->Attack);
    EXPECT_FLOAT_EQ(manager->MouseX, 10.0f * k);
    EXPECT_FLOAT_EQ(manager->MouseY, 3.0f * k);

    // Fire held still: the look area drives the view.
    bot->TouchMove(1, {640, 390});
    // Finger 0 has not moved since the last frame, so its drag is zero and the look area's step
    // counts: 640 - 650 = -10 and 390 - 380 = 10.
    Frame();
    EXPECT_FLOAT_EQ(manager->MouseX, -10.0f * k);
    EXPECT_FLOAT_EQ(manager->MouseY, 10.0f * k);
}

// With `OnlyUp` set, the first press turns the button on, the release is ignored, and the second
// press turns it off: true, true, false, false. Without it, `Pressed` follows the finger. The
// handlers change it at once, so no frame is run.
TEST(FixedButtonTest, ToggleFlipsOnPressAndIgnoresRelease) {
    Context ctx("button-test");
    ctx.MakeCurrent();
    struct Row {
        bool onlyUp;
        std::vector<bool> afterEachEvent;  // down, up, down, up
    } rows[] = {{true, {true, true, false, false}}, {false, {true, false, true, false}}};
    for (const Row& r : rows) {
        // A new button for each row, since `Pressed` would otherwise carry over from the row
        // before.
        FixedButton* b = ctx.CreateObject("Button")->AddComponent<FixedButton>();
        b->OnlyUp = r.onlyUp;
        PointerEventData e;
        std::vector<bool> seen;
        for (int i = 0; i < 4; ++i) {
            if (i % 2 == 0) b->OnPointerDown(e);
            else b->OnPointerUp(e);
            seen.push_back(b->Pressed);
        }
        EXPECT_EQ(seen, r.afterEachEvent) << (r.onlyUp ? "toggle" : "plain");
    }
}

// With no finger down the button measures the mouse: from (10, 10) to (15, 7) is a drag of 5 and
// -3. The value covers one frame only, so a still mouse brings it back to zero, and after the
// release movement no longer counts.
TEST_F(PlayerInputTest, DragDistanceFollowsTheMouseWithoutTouches) {
    FixedButton* b = ctx.CreateObject("Drag")->AddComponent<FixedButton>();
    b->FixedTouchField = true;
    bot->SetMousePosition({10, 10});
    // Lets the input take in the starting position, so the drag is measured from (10, 10).
    Frame();
    PointerEventData e = PointerAt(-1, {10, 10});
    b->OnPointerDown(e);
    bot->SetMousePosition({15, 7});
    Frame();
    EXPECT_FLOAT_EQ(b->TouchDist.x, 5.0f);
    EXPECT_FLOAT_EQ(b->TouchDist.y, -3.0f);
    Frame();
    EXPECT_FLOAT_EQ(b->TouchDist.x, 0.0f);
    b->OnPointerUp(e);
    bot->SetMousePosition({40, 40});
    Frame();
    EXPECT_FLOAT_EQ(b->TouchDist.x, 0.0f);
}

TEST_F(PlayerInputTest, Fingers3MovesTheFiveButtonsToTheAlternativeLayout) {
    ButtonChange* change = ctx.CreateObject("Settings")->AddComponent<ButtonChange>();
    // Pointers to the component's own fields, so the loop below fills in the component itself.
    // Both lists have the same order, and the index pairs a button with its target.
    std::vector<Ref<RectTransform>*> buttons = {&change->Firef, &change->Reloadf, &change->Upf, &change->Downf,
                                                &change->Weaponf};
    std::vector<Ref<RectTransform>*> anchors = {&change->FireChange, &change->ReloadChange, &change->UpChange,
                                                &change->DownChange, &change->WeaponChange};
    for (size_t i = 0; i < buttons.size(); ++i) {
        *buttons[i] = ui::CreateRect(canvas->transform(), "b", {80, 80});
        *anchors[i] = ui::CreateRect(canvas->transform(), "a", {10, 10});
        (*anchors[i])->SetAnchoredPosition({100.0f * float(i), -50.0f});
    }
    // The buttons move within the call, and no frame is needed before their positions are read.
    // The targets stand 100 units apart, so a button sent to the wrong one misses by far more than
    // the tolerance.
    change->Fingers3();
    for (size_t i = 0; i < buttons.size(); ++i) {
        Vector2 b = (*buttons[i])->screenPosition(), a = (*anchors[i])->screenPosition();
        EXPECT_NEAR(b.x, a.x, 1e-3) << i;
        EXPECT_NEAR(b.y, a.y, 1e-3) << i;
    }
}

// Adds a temporary preferences directory to the input fixture. The base fixture's constructor, and
// with it the context, comes first, and the override is set after that.
class SensitivityTest : public PlayerInputTest {
protected:
    SensitivityTest() {
        // The test name keeps tests apart, and the process number keeps apart two runs of the same
        // test at the same time.
        dir = std::filesystem::temp_directory_path() /
              (std::string("ft-sensitivity-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               "-" + std::to_string(::getpid()));
        // The first-start test needs a directory with nothing stored in it.
        std::filesystem::remove_all(dir);
        Paths::SetRootOverride(dir.string());
    }
    ~SensitivityTest() override {
        Paths::SetRootOverride("");
        std::filesystem::remove_all(dir);
    }

    // The slider works on a base-ten logarithm: -1 stands for 0.1, 0 for 1 and 1 for 10. It begins
    // at 0.5, which is not where the default belongs, so a test can tell that the component has
    // moved it. The component applies the stored value when it starts, in the next frame.
    ChangeMouseSensivety* AddSlider() {
        slider = ui::CreateSlider(canvas->transform(), "Sensitivity", {300, 30}, -1.0f, 1.0f, 0.5f);
        ChangeMouseSensivety* c = slider->gameObject()->AddComponent<ChangeMouseSensivety>();
        c->slider = slider;
        return c;
    }

    std::filesystem::path dir;
    Slider* slider = nullptr;
};

TEST_F(SensitivityTest, FirstStartStoresOneAndShowsIt) {
    ASSERT_FALSE(Preferences::Current().HasKey("sensevity"));
    // Neither the default nor a stored value, so reading 1 afterwards shows that the component
    // wrote it.
    manager->Sensevity = 7;
    AddSlider();
    Frame();
    EXPECT_FLOAT_EQ(manager->Sensevity, 1.0f);
    EXPECT_FLOAT_EQ(slider->value(), 0.0f) << "the default sits in the slider's middle";
    ASSERT_TRUE(Preferences::Current().HasKey("sensevity"));
    EXPECT_FLOAT_EQ(Preferences::Current().GetFloat("sensevity"), 1.0f);
}

TEST_F(SensitivityTest, StoredValueAppliesAndSliderChangesAreStored) {
    Preferences::Current().SetFloat("sensevity", 2.5f);
    // Marks the stored number as already being in the new units. Without the mark 2.5 would be
    // taken for an old value and converted, which ends at the upper limit of 10.
    Preferences::Current().SetInt("sensevityUnits", 2);
    AddSlider();
    EXPECT_FLOAT_EQ(manager->Sensevity, 1.0f);  // until the slider component starts
    Frame();
    EXPECT_FLOAT_EQ(manager->Sensevity, 2.5f);
    EXPECT_NEAR(slider->value(), std::log10(2.5f), 1e-5f);

    // A change takes effect and is stored within this call, as no frame runs before the checks.
    slider->SetValue(std::log10(4.0f));
    EXPECT_NEAR(manager->Sensevity, 4.0f, 1e-4f);
    // Written to the file, so the next run starts with it.
    Preferences reread(Preferences::Current().path());
    // A second `Preferences` object on the same path sees what is in the file and not what the
    // current one holds in memory.
    EXPECT_NEAR(reread.GetFloat("sensevity"), 4.0f, 1e-4f);
    // The slider's ends are a tenth and ten times the default.
    slider->SetValue(-1.0f);
    EXPECT_NEAR(manager->Sensevity, 0.1f, 1e-5f);
    slider->SetValue(1.0f);
    EXPECT_NEAR(manager->Sensevity, 10.0f, 1e-4f);
}

// A value stored when 1 meant a degree per pixel is converted once: the untouched old default
// (the game stored 1 at its first start) becomes the new default; a chosen value keeps its speed
// as far as the range allows.
TEST_F(SensitivityTest, AnOldStoredValueIsConvertedOnce) {
    // An old value was in degrees per pixel, so it is divided by the new default of 0.07: 0.14
    // becomes 2 and 0.035 becomes 0.5. The result is kept between 0.1 and 10: 0.001 gives about
    // 0.014 and ends at 0.1, and 2.5 gives about 35.7 and ends at 10. Exactly 1 stays 1 as the
    // untouched default, and the unusable -3 falls back to 1.
    struct Case {
        float old;
        float now;
    } cases[] = {{1.0f, 1.0f}, {0.14f, 2.0f}, {0.035f, 0.5f}, {0.001f, 0.1f}, {2.5f, 10.0f}, {-3.0f, 1.0f}};
    for (const Case& c : cases) {
        Preferences& prefs = Preferences::Current();
        // Also removes the units mark left by the case before, without which the next value would
        // not count as an old one.
        prefs.DeleteAll();
        prefs.SetFloat("sensevity", c.old);
        EXPECT_NEAR(PlayerSettings::StoredSensitivity(prefs), c.now, 1e-4f) << c.old;
        // Read again: already in the new units, so not converted a second time.
        EXPECT_NEAR(PlayerSettings::StoredSensitivity(prefs), c.now, 1e-4f) << c.old << ", read again";
        Preferences reread(prefs.path());
        EXPECT_NEAR(reread.GetFloat("sensevity"), c.now, 1e-4f) << c.old << " is stored converted";
    }
}

// What a pixel of mouse motion turns the view by, end to end through the input manager and the
// view's turning: PlayerSettings::kLookDegreesPerPixel at the default, a tenth and ten times it at
// the slider's ends, and the same on a touch drag.
TEST_F(SensitivityTest, DegreesPerPixelOfMouseAndTouch) {
    const float xSensitivity = MouseLook().XSensitivity;  // the view's own degrees per look unit
    for (float sensitivity : {0.1f, 1.0f, 10.0f}) {
        manager->Sensevity = sensitivity;
        manager->testMobileUI = false;
        // 100 pixels in one frame, with the resulting turn divided by 100 again. At the default
        // that is 7 degrees in all, or 0.07 per pixel, and at sensitivity 10 it is 0.7 per pixel.
        bot->MoveMouse({100, 0});
        Frame();
        EXPECT_NEAR(manager->MouseX * xSensitivity / 100.0f, PlayerSettings::kLookDegreesPerPixel * sensitivity, 1e-5f)
            << "mouse at " << sensitivity;
    }
    // The loop only compares against the constant, so the constant itself is pinned here.
    EXPECT_NEAR(PlayerSettings::kLookDegreesPerPixel, 0.07f, 1e-6f) << "the default the notes state";
    manager->Sensevity = 1.0f;
    manager->testMobileUI = true;
    InputMobile* m = AddTouchControls();
    Frame();
    bot->TouchDown(0, {700, 400});
    Frame();
    PointerEventData down = PointerAt(0, {700, 400});
    m->rotate->OnPointerDown(down);
    // The same 100 pixels as with the mouse, from x = 700 to 800, so both ways of looking can be
    // held to the same number.
    bot->TouchMove(0, {800, 400});
    Frame();
    EXPECT_NEAR(manager->MouseX * xSensitivity / 100.0f, PlayerSettings::kLookDegreesPerPixel, 1e-5f) << "touch drag";
}

TEST_F(SensitivityTest, UnusableStoredValueFallsBackToOne) {
    Preferences::Current().SetFloat("sensevity", -3.0f);
    AddSlider();
    // The capture has to begin before the frame, since the stored value is read, and the complaint
    // logged, when the component starts.
    LogCapture log;
    Frame();
    EXPECT_FLOAT_EQ(manager->Sensevity, 1.0f);
    EXPECT_TRUE(log.Contains("sensitivity"));
}

}  // namespace
}  // namespace ft
