// Key rebinding and the other player settings: conflicts refused, stored values checked on load,
// and a rebound key driving its action after a restart.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "game/match/PlayerSettings.h"
#include "game/player/PlayerInputManager.h"

namespace ft {
namespace {

// Fixture that gives each test its own preferences directory, named after the running test, and a
// client context that can be replaced halfway through. Calling `Start` a second time acts as a
// restart: only what reached the preferences file is still there afterwards.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("ft-settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed before `TearDown` leaves its files behind, and they would be read
        // as stored settings, so the directory is emptied first.
        std::filesystem::remove_all(dir);
        // Set before `Start`, so paths looked up while the context is being built already point
        // into the temporary directory.
        Paths::SetRootOverride(dir.string());
        Start();
    }
    void TearDown() override {
        // The context goes first, while the root override still holds, so anything its destruction
        // does with paths stays inside the temporary directory.
        ctx.reset();
        Paths::SetRootOverride("");
        std::filesystem::remove_all(dir);
    }
    // A fresh client process: a new context reads the preferences file again.
    void Start() {
        // Assigning the new context directly would construct it while the old one is still alive.
        // The reset makes sure the two never overlap.
        ctx.reset();
        ctx = std::make_unique<Context>("settings");
        ctx->MakeCurrent();
        // `bot` and `manager` point into the new context. Copies taken before a restart dangle,
        // which is why both fields are set again here.
        bot = &ctx->AddSubsystem<Input>().UseSource<BotInput>();
        manager = ctx->CreateObject("PlayerInputManager")->AddComponent<PlayerInputManager>();
    }
    // The step updates the devices before the manager samples them. The fixed arguments mean match
    // active, on foot and not paused, the state in which walking keys count.
    void Frame() {
        ctx->Step(1.0f / 60.0f);
        manager->Sample(true, false, false);
    }
    void WritePrefs(const std::string& json) {
        // `fopen` creates no directories, and `SetUp` has removed the whole tree, so the parent
        // has to be made first.
        std::filesystem::create_directories(std::filesystem::path(Preferences::DefaultPath()).parent_path());
        FILE* f = std::fopen(Preferences::DefaultPath().c_str(), "w");
        std::fputs(json.c_str(), f);
        std::fclose(f);
    }

    std::filesystem::path dir;
    std::unique_ptr<Context> ctx;
    BotInput* bot = nullptr;
    PlayerInputManager* manager = nullptr;
};

}  // namespace

// The binds build on one another, so their order matters: Jump must move to J before Use can take
// Space.
TEST(KeyBindings, ConflictsAreRefusedAndNameTheHolder) {
    KeyBindings keys;
    // Starts as a value that is not an action, so the later check proves that `Bind` filled it in.
    InputAction holder = InputAction::Count;
    EXPECT_EQ(keys.Bind(InputAction::Jump, KeyCode::W, &holder), KeyBindings::Result::Conflict);
    EXPECT_EQ(holder, InputAction::MoveForward);
    EXPECT_EQ(keys.Key(InputAction::Jump), KeyCode::Space) << "a refused bind changes nothing";
    EXPECT_EQ(keys.Bind(InputAction::Jump, KeyCode::Escape), KeyBindings::Result::Invalid);
    EXPECT_EQ(keys.Bind(InputAction::Jump, KeyCode::None), KeyBindings::Result::Invalid);
    EXPECT_EQ(keys.Bind(InputAction::Jump, KeyCode::Space), KeyBindings::Result::Bound) << "its own key again";
    EXPECT_EQ(keys.Bind(InputAction::Jump, KeyCode::J), KeyBindings::Result::Bound);
    EXPECT_EQ(keys.Bind(InputAction::Use, KeyCode::Space), KeyBindings::Result::Bound) << "Space is free now";
    // No two actions ever share a key.
    for (size_t a = 0; a < kInputActionCount; ++a)
        for (size_t b = a + 1; b < kInputActionCount; ++b)
            EXPECT_NE(keys.Key(InputAction(a)), keys.Key(InputAction(b))) << a << " " << b;
}

TEST_F(SettingsTest, AReboundKeyDrivesTheActionAndSurvivesARestart) {
    PlayerSettings& s = PlayerSettings::Current();
    ASSERT_EQ(s.keys.Bind(InputAction::Jump, KeyCode::J), KeyBindings::Result::Bound);
    ASSERT_EQ(s.keys.Bind(InputAction::MoveForward, KeyCode::I), KeyBindings::Result::Bound);
    s.invertY = true;
    s.fieldOfView = 100;
    s.killCam = false;
    ASSERT_TRUE(s.Save());

    // `s` was obtained under the context that ends here, so the settings are fetched again instead
    // of being read through it.
    Start();
    const PlayerSettings& again = PlayerSettings::Current();
    EXPECT_EQ(again.keys.Key(InputAction::Jump), KeyCode::J);
    EXPECT_TRUE(again.invertY);
    EXPECT_FLOAT_EQ(again.fieldOfView, 100);
    EXPECT_FALSE(again.killCam);

    bot->Tap("Space");
    Frame();
    EXPECT_FALSE(manager->Jump) << "the old key does nothing";
    bot->Tap("J");
    Frame();
    EXPECT_TRUE(manager->Jump);
    bot->Press("I");
    // 30 frames at 1/60 s are half a second of holding the key. The check asks for more than 0.5
    // and not for the full value.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_GT(manager->InputY, 0.5f) << "walking follows the rebound key";
    bot->Release("I");
    bot->Press("W");
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_FLOAT_EQ(manager->InputY, 0.0f) << "W no longer walks";
    bot->Release("W");
    bot->MoveMouse({0, 10});
    Frame();
    EXPECT_LT(manager->MouseY, 0.0f) << "invert-Y turns mouse up into looking down";
}

TEST_F(SettingsTest, BadStoredValuesFallBackToTheirDefaults) {
    // Each bad entry fails differently: a number out of range (300, 99, -1), text in place of a
    // number, a flag that is neither 0 nor 1, an unknown key name, and Escape, which `Bind`
    // refuses too.
    WritePrefs(R"({"FieldOfView": 300, "sensevity": "fast", "InvertY": 7, "CrosshairStyle": -1,
                   "CrosshairColor": 99, "ShowFps": 1, "KillCam": 3, "Key.Jump": "NoSuchKey", "Key.Fire": "Escape",
                   "Key.Reload": "W", "Key.Use": "G"})");
    // The context made in `SetUp` started before this file existed, so only a restart reads it.
    Start();
    const PlayerSettings& s = PlayerSettings::Current();
    const PlayerSettings defaults;
    EXPECT_FLOAT_EQ(s.fieldOfView, defaults.fieldOfView);
    EXPECT_FLOAT_EQ(s.sensitivity, defaults.sensitivity);
    EXPECT_EQ(s.invertY, defaults.invertY);
    EXPECT_EQ(s.crosshairStyle, defaults.crosshairStyle);
    EXPECT_EQ(s.crosshairColor, defaults.crosshairColor);
    EXPECT_TRUE(s.showFps) << "a good value next to bad ones is kept";
    EXPECT_EQ(s.killCam, defaults.killCam);
    EXPECT_EQ(s.keys.Key(InputAction::Jump), KeyCode::Space);
    EXPECT_EQ(s.keys.Key(InputAction::Fire), KeyCode::Mouse0);
    EXPECT_EQ(s.keys.Key(InputAction::Use), KeyCode::G);
    // A stored key wins over a default: Reload keeps W, so walking forward loses it rather than
    // two actions sharing one key.
    EXPECT_EQ(s.keys.Key(InputAction::Reload), KeyCode::W);
    EXPECT_EQ(s.keys.Key(InputAction::MoveForward), KeyCode::None);
}

}  // namespace ft
