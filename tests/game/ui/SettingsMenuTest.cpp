// The settings screen's controller: rebinding through the keyboard, conflicts named, Escape
// cancelling a rebind without quitting the menu, and every change stored at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/UiBuilder.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"
#include "game/ui/MainMenuUI.h"
#include "game/ui/SettingsMenu.h"

namespace ft {
namespace {

// Drives a real SettingsMenu with scripted key presses and checks the labels, the settings in
// memory and the stored preferences. The fixture builds a context whose Input reads from a
// BotInput and puts a quit component beside the menu, so that the tests can tell who acts on
// Escape. A test queues a key on the bot, steps a frame and then reads the result, since input
// takes effect only when the context steps.
class SettingsMenuTest : public ::testing::Test {
protected:
    SettingsMenuTest() : ctx("settings-menu") {
        // ctest runs each case in its own process, at the same time as others.
        dir = std::filesystem::temp_directory_path() / ("ft-settings-menu-" + std::to_string(::getpid()));
        // Process ids get reused, so a folder left by an earlier run would hand its stored
        // settings to this one.
        std::filesystem::remove_all(dir);
        Paths::SetRootOverride(dir.string());
        ctx.MakeCurrent();
        bot = &ctx.AddSubsystem<Input>().UseSource<BotInput>();
        GameObject* g = ctx.CreateObject("Settings");
        menu = g->AddComponent<SettingsMenu>();
        menu->statusText = ui::CreateText(g->transform(), "Status", "");
        // KeyText indexes this list by the action's enum value, so the labels must be added in
        // that order, one for each action.
        for (size_t i = 0; i < kInputActionCount; ++i)
            menu->keyTexts.push_back(ui::CreateText(g->transform(), "Key" + std::to_string(i), ""));
        quit = ctx.CreateObject("Quit")->AddComponent<QuitOnEscapeOrBack>();
        SetLanguage("en");
        // Runs after the labels are wired: the rebind test reads "Space" from the Jump label
        // before it steps any frame itself.
        ctx.Step(1.0f / 60.0f);
    }
    ~SettingsMenuTest() override {
        Paths::SetRootOverride("");
        std::filesystem::remove_all(dir);
    }
    void Frame() { ctx.Step(1.0f / 60.0f); }
    std::string KeyText(InputAction a) { return menu->keyTexts[size_t(a)]->text; }

    std::filesystem::path dir;
    Context ctx;
    BotInput* bot = nullptr;
    SettingsMenu* menu = nullptr;
    QuitOnEscapeOrBack* quit = nullptr;
};

}  // namespace

TEST_F(SettingsMenuTest, APressedKeyRebindsAConflictIsNamedAndEscapeCancelsWithoutQuitting) {
    EXPECT_EQ(KeyText(InputAction::Jump), "Space");
    menu->BeginRebind(InputAction::Jump);
    EXPECT_EQ(KeyText(InputAction::Jump), "…");
    bot->Tap("W");
    Frame();
    EXPECT_TRUE(menu->rebinding()) << "a taken key is refused; the rebind goes on";
    EXPECT_EQ(menu->statusText->text, "W is already used by Move forward");
    bot->Tap("J");
    Frame();
    EXPECT_FALSE(menu->rebinding());
    EXPECT_EQ(KeyText(InputAction::Jump), "J");
    // A newly built Preferences reads the file, so this fails if the new key was only held in
    // memory.
    EXPECT_EQ(Preferences(Preferences::DefaultPath()).GetString("Key.Jump"), "J") << "stored at once";

    menu->BeginRebind(InputAction::Fire);
    Frame();
    bot->Tap("Escape");
    Frame();
    EXPECT_FALSE(menu->rebinding());
    EXPECT_FALSE(ctx.quitRequested()) << "Escape cancelled the rebind; it did not quit the game";
    EXPECT_EQ(PlayerSettings::Current().keys.Key(InputAction::Fire), KeyCode::Mouse0);
    bot->Tap("Escape");
    Frame();
    EXPECT_TRUE(ctx.quitRequested()) << "with nothing to cancel, Escape quits the menu as before";
}

TEST_F(SettingsMenuTest, EveryChangeIsClampedAndStored) {
    menu->SetFieldOfView(140);
    menu->ToggleInvertY();
    // One step back from the first style, index 0, must land on the last, Count - 1, and not on
    // -1.
    menu->NextCrosshairStyle(-1);
    menu->NextCrosshairColor(1);
    menu->ToggleShowFps();
    Preferences stored(Preferences::DefaultPath());
    EXPECT_FLOAT_EQ(stored.GetFloat("FieldOfView"), PlayerSettings::kMaxFov);
    EXPECT_EQ(stored.GetInt("InvertY"), 1);
    EXPECT_EQ(stored.GetInt("CrosshairStyle"), int(CrosshairStyle::Count) - 1) << "wraps backwards";
    EXPECT_EQ(stored.GetInt("CrosshairColor"), 1);
    EXPECT_EQ(stored.GetInt("ShowFps"), 1);
    // Two steps go from "en" to "ru" and back to "en", which shows that the list wraps and leaves
    // the language as the constructor set it.
    menu->NextLanguage(1);
    EXPECT_EQ(CurrentLanguage(), "ru");
    menu->NextLanguage(1);
    EXPECT_EQ(CurrentLanguage(), "en");
}

}  // namespace ft
