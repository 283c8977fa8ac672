// UiTestFixture.h -- a match-like context: input by a bot, widgets, a hub, an input manager and a
// hand-built InGameUI whose panels are plain objects.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "game/player/FixedButton.h"
#include "game/player/InputMobile.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/InGameUI.h"
#include "game/ui/MatchNetwork.h"
#include "game/ui/OpenChat.h"

namespace ft::test {

// Records the network steps instead of sending them.
class RecordingNetwork : public InGameNetwork {
public:
    // Each kind of call gets its own prefix in one shared list, so a test can check the order
    // across kinds: sending "hi" and then leaving gives "chat:hi", "leave".
    void SendChatMessage(const std::string& message) override { calls.push_back("chat:" + message); }
    // The vehicle is dereferenced for its name, so it must not be null. Two vehicles with the same
    // name leave equal entries.
    void ReleaseSeatForEverybody(GameObject* vehicle) override { calls.push_back("seat:" + vehicle->name()); }
    void LeaveMatchNetwork() override { calls.push_back("leave"); }
    std::vector<std::string> calls;
};

class InGameUIFixture : public ::testing::Test {
protected:
    // interfaceFirst: the interface updates before the input manager, as in the built match scene.
    explicit InGameUIFixture(bool interfaceFirst = false) : ctx("hud-test") {
        // Done before any object is made: ui::CreateCanvas below is passed no context.
        ctx.MakeCurrent();
        // A test called Opens in process 4711 gets "ft-hud-Opens-4711", which keeps parallel
        // processes apart. current_test_info() is null outside a running test, so the fixture can
        // only be built by one.
        root = std::filesystem::temp_directory_path() /
               (std::string("ft-hud-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(::getpid()));
        // Set before the subsystems are added, so that a path they ask Paths for already falls
        // under the test's own folder.
        Paths::SetRootOverride(root.string());
        input = &ctx.AddSubsystem<Input>();
        bot = &input->UseSource<BotInput>();
        uiSystem = &ctx.AddSubsystem<UiSystem>();
        uiSystem->SetScreenSize(1280, 720);
        hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
        if (!interfaceFirst) manager = ctx.CreateObject("PlayerInputManager")->AddComponent<PlayerInputManager>();
        canvas = ui::CreateCanvas("HUD", {1280, 720});
        ui = canvas->gameObject()->AddComponent<InGameUI>();
        // The other half of the choice above. Exactly one of the two lines runs, so there is one
        // manager either way and only its place in the creation order changes.
        if (interfaceFirst) manager = ctx.CreateObject("PlayerInputManager")->AddComponent<PlayerInputManager>();
        // Ownership is shared: the interface sees the base class, while the test keeps the
        // recording type and can read calls.
        net = std::make_shared<RecordingNetwork>();
        ui->network = net;
        // Panels start inactive, so a panel found active later was switched on by the code under
        // test or by the test itself.
        auto panel = [&](const char* name) {
            GameObject* g = ctx.CreateObject(name, canvas->transform());
            g->SetActive(false);
            return Ref<GameObject>(g);
        };
        ui->PauseMenuPanel = panel("PauseMenuPanel");
        ui->ServerInfoPanel = panel("ServerInfoPanel");
        ui->ChatTypePanel = panel("ChatTypePanel");
        ui->TDMSpawnMenu = panel("TDMSpawnMenu");
        ui->DMSpawnMenu = panel("DMSpawnMenu");
        ui->WeaponLoadoutPanel = panel("WeaponLoadoutPanel");
        ui->EndGamePanel = panel("EndGamePanel");
        ui->TeamScoreTexts = {panel("RedScore"), panel("BlueScore")};
        ui->ChatInputfield = ui::CreateInputField(canvas->transform(), "ChatInputfield");
        Button* chatButton = ui::CreateButton(canvas->transform(), "Chat", "Chat");
        chat = chatButton->gameObject()->AddComponent<OpenChat>();
        Button* sendButton = ui::CreateButton(canvas->transform(), "Send", "Send");
        send = sendButton->gameObject()->AddComponent<FixedButton>();
        chat->sendButton = send;
        // Only pause is wired on this control set; the fixture assigns none of its other buttons.
        InputMobile* controls = ctx.CreateObject("InputMobile", canvas->transform())->AddComponent<InputMobile>();
        Button* pauseButton = ui::CreateButton(canvas->transform(), "Pause", "II");
        pause = pauseButton->gameObject()->AddComponent<FixedButton>();
        controls->pause = pause;
        Frame();  // starts: the control set registers with the manager
    }
    ~InGameUIFixture() override {
        Paths::SetRootOverride("");
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, since an exception
        // leaving a destructor would end the test process.
        std::filesystem::remove_all(root, ec);
    }

    void Frame(float dt = 1.0f / 60.0f) { ctx.Step(dt); }
    // The events go straight to the component, so no pointer position or hit test is involved.
    // Press and release each get a frame, so code that samples once per frame sees both states.
    void PressChat() {
        PointerEventData e;
        chat->OnPointerDown(e);
        Frame();
        chat->OnPointerUp(e);
        Frame();
    }
    void PressSend() {
        PointerEventData e;
        send->OnPointerDown(e);
        Frame();
        send->OnPointerUp(e);
        Frame();
    }
    // The on-screen pause button pressed for one frame (the manager samples it on foot).
    void TapPause() {
        // No frame follows the release, unlike in PressChat and PressSend, so the test itself
        // decides when the next Frame() runs.
        PointerEventData e;
        pause->OnPointerDown(e);
        Frame();
        pause->OnPointerUp(e);
    }
    // Sets the flags of a running match by hand. No frame is stepped, so code that polls them
    // reacts at the next Frame().
    void Playing() {
        hub->MatchActive = true;
        hub->IsAlive = true;
        hub->CanSpawn = true;
        ui->CanPause = true;
    }

    std::filesystem::path root;
    Context ctx;
    // These raw pointers own nothing. They refer to things made through ctx and last only as long
    // as those do.
    Input* input = nullptr;
    BotInput* bot = nullptr;
    UiSystem* uiSystem = nullptr;
    GameManager* hub = nullptr;
    PlayerInputManager* manager = nullptr;
    Canvas* canvas = nullptr;
    InGameUI* ui = nullptr;
    OpenChat* chat = nullptr;
    FixedButton* send = nullptr;
    FixedButton* pause = nullptr;
    std::shared_ptr<RecordingNetwork> net;
};

}  // namespace ft::test
