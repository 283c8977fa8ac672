// TwoSpawnedPlayers.h -- Alice and Bob in one deathmatch room, both spawned and seen by both
// clients, spawn protection over: where tests of avatars across clients start.
#pragma once

#include <string>

#include "engine/physics/PhysicsWorld.h"
#include "game/match/MatchFixture.h"
#include "game/player/PlayerStats.h"
#include "net/NetView.h"

namespace ft::test {

class TwoSpawnedPlayers : public MatchFixture {
protected:
    void SetUpRoom(const std::string& room) {
        a = &AddPlayer("a", "Alice");
        b = &AddPlayer("b", "Bob");
        for (Context* c : {a, b}) c->AddSubsystem<PhysicsWorld>();
        CreateDeathmatch(*a, room, 5.0f);
        JoinByName(*b, room);
        for (Context* c : {a, b}) In(*c, [&] { Hub(*c).SpawnPlayer("none"); return 0; });
        ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(*a, *a) && AvatarOf(*b, *b) && AvatarOf(*a, *b) && AvatarOf(*b, *a); }))
            << "both avatars must exist on both clients";
        ASSERT_TRUE(WaitOutSpawnProtection());
    }
    // `owner`'s living avatar as client `on` has it.
    PlayerStats* AvatarOf(Context& on, Context& owner) {
        int32_t actor = Net(owner).localPlayer()->actorNumber();
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor && s->isAlive) return s;
        return nullptr;
    }
    Context* a = nullptr;
    Context* b = nullptr;
};

}  // namespace ft::test
