// MatchFixture.h -- game clients (menu, hub, network manager, maps) on a service in one process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <string>

#include "content/Content.h"
#include "engine/core/Context.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/modes/DM.h"
#include "game/match/GameManager.h"
#include "game/ui/MainMenuUI.h"
#include "game/match/MatchNet.h"
#include "game/match/PlayerProperties.h"
#include "game/lobby/VarnetNetworkManager.h"
#include "game/match/ZellTeams.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "net/NetClient.h"
#include "support/NetHarness.h"

namespace ft::test {

class MatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs and successive tests in separate
        // directories.
        root_ = std::filesystem::temp_directory_path() /
                ("ft-match-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        Paths::SetRootOverride(root_.string());
        RegisterAllContent();
    }
    void TearDown() override {
        Paths::SetRootOverride("");
        std::filesystem::remove_all(root_);
    }

    // A client with the menu loaded and the lobby joined.
    Context& AddPlayer(const std::string& name, const std::string& nick = "") {
        Context& c = h.AddClient(name);
        c.AddSubsystem<Input>();
        c.LoadScene("MainMenu");
        h.Step();
        // ASSERT_TRUE returns without a value and can't be used in a function that returns a
        // reference, so a timeout is recorded and the test carries on.
        EXPECT_TRUE(h.RunUntil([&] { return h.client(c).inLobby(); })) << name << " never reached the lobby";
        if (!nick.empty()) {
            ContextScope s(c);
            h.client(c).SetNickName(nick);
        }
        return c;
    }

    // The plain auto return type drops references: a lambda returning const PropertyTable& hands
    // back a copy, a snapshot that later writes don't change.
    template <class F>
    auto In(Context& c, F&& f) {
        ContextScope s(c);
        return f();
    }

    GameManager& Hub(Context& c) { return *c.Instance<GameManager>(); }
    MainMenuUI* Menu(Context& c) { return c.Instance<MainMenuUI>(); }
    NetClient& Net(Context& c) { return h.client(c); }
    // Null when the list has fewer than two entries or entry 1 is not a DM.
    DM* Deathmatch(Context& c) {
        GameManager& hub = Hub(c);
        return hub.GameTypeList.size() > 1 ? dynamic_cast<DM*>(hub.GameTypeList[1].GameTypeBehaviour.get()) : nullptr;
    }
    bool MatchRunning(Context& c) {
        DM* dm = Deathmatch(c);
        return Net(c).inRoom() && dm && dm->enabled() && Hub(c).MatchActive;
    }

    // The master chooses deathmatch on `map` with `minutes` and creates `room` from the menu.
    void CreateDeathmatch(Context& c, const std::string& room, float minutes, int mapIndex = 0) {
        In(c, [&] {
            MainMenuUI* menu = Menu(c);
            menu->NextGameType();  // entry 1: deathmatch
            for (int i = 0; i < mapIndex; ++i) menu->NextMap();
            // Set on the hub directly, so fractions work: 0.1 minutes is a 6 second match.
            Hub(c).GameTimeLimit = minutes;
            menu->GameNameInputField->SetTextWithoutNotify(room);
            menu->CreateServer();
            return 0;
        });
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(c); })) << "the creator's match never started";
    }

    void JoinByName(Context& c, const std::string& room) {
        In(c, [&] {
            matchnet::RoomListEntry entry;
            entry.name = room;
            Menu(c)->JoinServer(entry);
            return 0;
        });
        ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(c); })) << "the joiner's match never started";
    }

    // Runs until no avatar on any client is spawn-protected, so the test's hits land.
    bool WaitOutSpawnProtection() {
        h.Step(3);  // a new avatar announces its protection when it starts, a frame after its spawn
        return h.RunUntil([&] {
            for (size_t i = 0; i < h.clientCount(); ++i) {
                Context& c = h.context(i);
                ContextScope s(c);
                for (PlayerStats* p : c.FindObjectsOfType<PlayerStats>())
                    if (p->spawnProtectionLeft() > 0) return false;
            }
            return true;
        }, 400);
    }

    // Puts the local avatar at `at` facing `rotation` (its view too), as a teleport would; the
    // spawn point's own facing no longer counts.
    static void PlaceFacing(PlayerStats& avatar, const Vector3& at, const Quaternion& rotation = Quaternion::identity()) {
        Transform* t = avatar.transform();
        t->SetPosition(at);
        t->SetRotation(rotation);
        if (auto* move = avatar.gameObject()->GetComponent<PlayerMovementController>())
            move->PlayerMouseLook.Init(t, move->PlayerCamera.get());
    }

    NetHarness h;
    std::filesystem::path root_;
};

}  // namespace ft::test
