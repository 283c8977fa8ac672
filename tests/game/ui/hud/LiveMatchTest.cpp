// LiveMatchTest.cpp -- the HUD in a real deathmatch on the embedded service: the spawn menu, the
// spawn button, the playing HUD, the pause menu and the captured pointer, driven by clicks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "LiveSessionFixture.h"
#include "host/GameSession.h"
#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "app/fireteam/CommandLine.h"
#include "host/GameOptions.h"
#include "game/player/FixedButton.h"
#include "game/player/InputMobile.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/InGameUI.h"

namespace ft {
namespace {

class LiveMatchTest : public test::LiveSessionFixture {
protected:
    LiveMatchTest() : LiveSessionFixture("live-hud", 7, 1280, 720) {}
    bool Start() { return LiveSessionFixture::Start("Anna", "HudRoom"); }
};

TEST_F(LiveMatchTest, SpawnPlayPauseAndResumeThroughTheHud) {
    ASSERT_TRUE(Start());
    InGameUI* ui = nullptr;
    ASSERT_TRUE(Until([&] {
        ui = InGameUI::instance();
        return ui && Shown(ui->DMSpawnMenu) && GameManager::instance() && GameManager::instance()->CanSpawn;
    })) << "the deathmatch spawn menu never showed";
    EXPECT_TRUE(Shown(ui->ServerInfoPanel));
    EXPECT_EQ(ui->ServerNameText->text, "HudRoom");
    EXPECT_EQ(input->cursorLockState(), CursorLockMode::None);  // a menu is open

    ClickOn(ui->DMSpawnMenu->transform()->Find("Spawn")->gameObject());
    GameManager* hub = GameManager::instance();
    ASSERT_TRUE(Until([&] { return hub->IsAlive && Shown(ui->PlayerHUDPanel); })) << "no spawn";
    EXPECT_FALSE(Shown(ui->DMSpawnMenu));
    EXPECT_TRUE(ui->CanPause);
    Frame();
    EXPECT_EQ(input->cursorLockState(), CursorLockMode::Locked);  // playing on a desktop

    // Escape frees the pointer and opens the pause menu; Resume takes the pointer back.
    bot->Tap("Escape");
    Frame();
    ASSERT_TRUE(ui->Paused);
    EXPECT_TRUE(Shown(ui->PauseMenuPanel));
    EXPECT_TRUE(PlayerInputManager::instance()->FreezePlayerControls);
    EXPECT_EQ(input->cursorLockState(), CursorLockMode::None);
    ClickOn(ui->PauseMenuPanel->transform()->Find("Resume")->gameObject());
    EXPECT_FALSE(ui->Paused);
    EXPECT_FALSE(PlayerInputManager::instance()->FreezePlayerControls);
    Frame();
    EXPECT_EQ(input->cursorLockState(), CursorLockMode::Locked);

    // The on-screen pause button is a touch control: hidden on a desktop, it pauses in touch mode.
    EXPECT_FALSE(PlayerInputManager::instance()->inputMobile->pause->gameObject()->activeInHierarchy());
    PlayerInputManager::instance()->testMobileUI = true;
    Frame();
    ClickOn(PlayerInputManager::instance()->inputMobile->pause->gameObject());
    Frame();
    EXPECT_TRUE(ui->Paused);
}

}  // namespace
}  // namespace ft
