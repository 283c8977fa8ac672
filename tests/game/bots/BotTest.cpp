// Bots play a deathmatch through the same input a person uses.
#include <gtest/gtest.h>

#include "engine/physics/PhysicsWorld.h"
#include "game/bots/BotBrain.h"
#include "game/match/MatchFixture.h"
#include "game/match/PlayerProperties.h"
#include "game/player/PlayerInputManager.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"

namespace ft::test {
namespace {

class BotMatch : public MatchFixture {
protected:
    int Kills(Context& on, Context& who) {
        return In(on, [&] { return KillsDeathsExtensions::GetKills(Net(on).FindPlayer(Net(who).localPlayer()->actorNumber())); });
    }
    int Deaths(Context& on, Context& who) {
        return In(on, [&] { return KillsDeathsExtensions::GetDeaths(Net(on).FindPlayer(Net(who).localPlayer()->actorNumber())); });
    }
};

TEST_F(BotMatch, TwoBotsSpawnArmThemselvesFindEachOtherAndScore) {
    Context& a = AddPlayer("a", "BotA");
    Context& b = AddPlayer("b", "BotB");
    BotBrain* brains[2];
    int i = 0;
    for (Context* c : {&a, &b}) {
        c->AddSubsystem<PhysicsWorld>();
        brains[i++] = AttachBot(*c);
    }
    CreateDeathmatch(a, "Bots", 10.0f);
    JoinByName(b, "Bots");
    // The bots press the spawn button themselves.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).IsAlive && Hub(b).IsAlive; }, 60 * 5)) << "the bots never spawned";
    // ... and take out a gun instead of the knife they are handed.
    ASSERT_TRUE(h.RunUntil([&] {
        for (Context* c : {&a, &b}) {
            auto* m = c->FindObjectOfType<PlayerWeaponManager>();
            GameObject* w = m ? m->CurrentWeaponObject() : nullptr;
            if (!w || w->GetComponent<PlayerWeapon>()->CurrentMode == PlayerWeapon::WeaponType::knife) return false;
        }
        return true;
    }, 60 * 5)) << "the bots kept their knives";
    for (BotBrain* brain : brains) EXPECT_EQ(brain->activity() == BotBrain::Activity::Roaming || brain->activity() == BotBrain::Activity::Engaging, true);
    const bool scored = h.RunUntil([&] {
        return Kills(a, a) + Kills(a, b) >= 1;
    }, 60 * 120);
    ASSERT_TRUE(scored) << "no kill in 120 s; shots pressed: " << brains[0]->shotsPressed() << ", " << brains[1]->shotsPressed();
    h.Step(30);
    // The kill reached the feed with a weapon's name (mines on the map can kill too).
    bool gunKill = false;
    for (const std::string& line : Hub(a).feedLines())
        gunKill |= line.find("BotA") != std::string::npos && line.find("BotB") != std::string::npos && line.find("Mine") == std::string::npos;
    EXPECT_TRUE(gunKill);
    EXPECT_GT(brains[0]->shotsPressed() + brains[1]->shotsPressed(), 0);
}

}  // namespace
}  // namespace ft::test
