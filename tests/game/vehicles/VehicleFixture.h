// VehicleFixture.h -- game clients with physics in a test-mode room on a map with vehicles.
#pragma once

#include <algorithm>
#include <map>

#include "engine/core/Transform.h"
#include "engine/input/BotInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/WheelCollider.h"
#include "game/match/MatchFixture.h"
#include "game/modes/Test.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerStats.h"
#include "game/ui/InGameUI.h"
#include "game/vehicles/Stryker.h"
#include "game/vehicles/VehicleBodySync.h"
#include "game/vehicles/VehicleManager.h"
#include "game/vehicles/VehicleStats.h"
#include "net/NetView.h"

namespace ft::test {

// Takes game clients through menu, room, spawn and vehicle seats, so a test can act on one client
// and read the result on another. Each client comes from Player, which also records its scripted
// input for Keys and Tap. CreateTestRoom and Join wait for a running match, and Spawn then waits
// for a living avatar. The vehicle helpers take an index into the list ordered by view id, so one
// index means the same vehicle on every client that has them all.
class VehicleFixture : public MatchFixture {
protected:
    Context& Player(const std::string& name) {
        Context& c = AddPlayer(name, name);
        c.AddSubsystem<PhysicsWorld>();
        bots_[&c] = &c.Get<Input>().UseSource<BotInput>();
        return c;
    }
    BotInput& Keys(Context& c) { return *bots_.at(&c); }

    ft::Test* TestMode(Context& c) {
        GameManager& hub = Hub(c);
        // The size check keeps index 2 in range; the cast gives null when that entry is some other
        // mode.
        return hub.GameTypeList.size() > 2 ? dynamic_cast<ft::Test*>(hub.GameTypeList[2].GameTypeBehaviour.get()) : nullptr;
    }
    bool TestRunning(Context& c) {
        ft::Test* t = TestMode(c);
        // The null check must stand before enabled(), since TestMode can return null.
        return Net(c).inRoom() && t && t->enabled() && Hub(c).MatchActive;
    }
    // The creator picks the test mode on Outpost (the first map, which allows vehicles).
    void CreateTestRoom(Context& c, const std::string& room, float minutes = 5.0f) {
        In(c, [&] {
            MainMenuUI* menu = Menu(c);
            menu->NextGameType();
            menu->NextGameType();  // entry 2: the test mode
            Hub(c).GameTimeLimit = minutes;
            menu->GameNameInputField->SetTextWithoutNotify(room);
            menu->CreateServer();
            return 0;
        });
        ASSERT_TRUE(h.RunUntil([&] { return TestRunning(c); })) << "the creator's match never started";
    }
    void Join(Context& c, const std::string& room) {
        In(c, [&] {
            // The name is the one field filled in; the rest of the entry keeps its defaults.
            matchnet::RoomListEntry entry;
            entry.name = room;
            Menu(c)->JoinServer(entry);
            return 0;
        });
        ASSERT_TRUE(h.RunUntil([&] { return TestRunning(c); })) << "the joiner's match never started";
    }
    void Spawn(Context& c) {
        In(c, [&] { Hub(c).SpawnPlayer("none"); return 0; });
        ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(c, c) != nullptr; })) << "no avatar";
        ASSERT_TRUE(WaitOutSpawnProtection());
    }

    int32_t Actor(Context& c) { return Net(c).localPlayer()->actorNumber(); }
    // Clients hold their own NetPlayer objects, so players are matched by actor number. Compare
    // the result only with pointers read from the same client.
    NetPlayer* PlayerOn(Context& on, Context& who) { return Net(on).FindPlayer(Actor(who)); }

    // `owner`'s living avatar as client `on` has it.
    PlayerStats* AvatarOf(Context& on, Context& owner) {
        // Dead avatars are skipped, so the result is null between a death and the next spawn.
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == Actor(owner) && s->isAlive) return s;
        return nullptr;
    }

    // The vehicles on a client in spawn order (their view ids).
    std::vector<VehicleStats*> Vehicles(Context& c) {
        std::vector<VehicleStats*> v = c.FindObjectsOfType<VehicleStats>();
        std::sort(v.begin(), v.end(), [](VehicleStats* a, VehicleStats* b) {
            return a->VehicleVarnetView->viewId < b->VehicleVarnetView->viewId;
        });
        return v;
    }
    VehicleStats* VehicleAt(Context& c, size_t i = 0) {
        auto v = Vehicles(c);
        // Null past the end. Helpers such as SeatOwner use the result unchecked, so wait for
        // VehiclesEverywhere first.
        return i < v.size() ? v[i] : nullptr;
    }
    bool VehiclesEverywhere(size_t n) {
        for (size_t i = 0; i < h.clientCount(); ++i)
            if (Vehicles(h.context(i)).size() != n) return false;
        return true;
    }

    // Puts `c`'s avatar beside vehicle `i` (inside its enter zone) on `c`'s client.
    void WalkTo(Context& c, size_t i, float side = -1.0f) {
        In(c, [&] {
            VehicleStats* v = VehicleAt(c, i);
            Transform* avatar = AvatarOf(c, c)->transform();
            // The offset is in the vehicle's own space, so it still fits after the vehicle has
            // turned: side -1 gives x = -2.1, and side 1 mirrors it.
            avatar->SetPosition(v->transform()->TransformPoint({side * 2.1f, 1.0f, 0.5f}));
            return 0;
        });
        h.Step(3);
    }
    void Tap(Context& c, const char* key) {
        Keys(c).Tap(key);
        h.Step(2);
    }
    // The cast drops a part frame and the + 1 makes up for it, so the wait is not cut short. With
    // 20 ms frames, 1 s would give 50 + 1 = 51 steps.
    void Wait(float seconds) { h.Step(int(seconds * 1000.0f / float(h.frameMs)) + 1); }

    NetPlayer* SeatOwner(Context& on, size_t vehicle, size_t seat) {
        // Null means an empty seat as client `on` sees it.
        return VehicleAt(on, vehicle)->VehicleStatistics.Seats[seat].SeatOwner;
    }
    int32_t SeatViewOwner(Context& on, size_t vehicle, size_t seat) {
        // Reads the owner of the seat's network view, which is kept apart from the SeatOwner
        // field.
        return VehicleAt(on, vehicle)->VehicleStatistics.Seats[seat].SeatVarnetView->ownerActor();
    }
    std::string UseText(Context& c) {
        InGameUI* ui = c.Instance<InGameUI>();
        // The placeholder tells a missing text element from one that is present but blank.
        return ui && ui->PlayerUseText.get() ? ui->PlayerUseText->text : std::string("<no text>");
    }

    // Filled by Player alone; at() in Keys throws for a context that was not made there.
    std::map<Context*, BotInput*> bots_;
};

}  // namespace ft::test
