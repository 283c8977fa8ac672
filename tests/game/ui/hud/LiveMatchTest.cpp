// LiveMatchTest.cpp -- the HUD in a real deathmatch on the embedded service: the spawn menu, the
// spawn button, the playing HUD, the pause menu and the captured pointer, driven by clicks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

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

class LiveMatchTest : public ::testing::Test {
protected:
    LiveMatchTest() : ctx("live", 7) {
        dir = std::filesystem::temp_directory_path() / ("ft-live-hud-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        Paths::SetRootOverride(dir.string());
        ctx.MakeCurrent();
        input = &ctx.AddSubsystem<Input>();
        bot = &input->UseSource<BotInput>();
        ctx.AddSubsystem<UiSystem>().SetScreenSize(1280, 720);
    }
    ~LiveMatchTest() override {
        if (session) session->Finish();
        Paths::SetRootOverride("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    bool Start() {
        std::string error;
        const std::vector<std::string> args = {"--headless", "--name", "Anna", "--create", "HudRoom", "--mode",
                                               "Бой насмерть", "--map", "Harbor", "--time-limit", "5"};
        const CommandLine line = ParseCommandLine(args);
        if (line.outcome != CommandLine::Outcome::Run) {
            ADD_FAILURE() << line.message;
            return false;
        }
        session = std::make_unique<GameSession>(line.options.game);
        if (!session->Start(ctx, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    void Frame() {
        ctx.Step(1.0f / 60.0f);
        session->AfterFrame();
    }
    // Frames (with short real pauses for the loopback service) until `done`; false after 15 s.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void ClickOn(GameObject* g) {
        Rect r = g->GetComponent<RectTransform>()->screenRect();
        bot->SetMousePosition({r.x + r.width / 2, r.y + r.height / 2});
        bot->Press("Mouse0");
        Frame();
        bot->Release("Mouse0");
        Frame();
    }
    static bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

    std::filesystem::path dir;
    Context ctx;
    Input* input = nullptr;
    BotInput* bot = nullptr;
    std::unique_ptr<GameSession> session;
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
