// Across clients with the real avatars and weapons: a shooter's bullets kill a remote avatar, the
// kill is credited, the feed shows it and the victim comes back.
#include <gtest/gtest.h>

#include "engine/input/BotInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/match/MatchFixture.h"
#include "OpenLane.h"
#include "game/match/PlayerProperties.h"
#include "game/economy/Inventory.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "engine/physics/Rigidbody.h"
#include "net/NetView.h"
#include "game/ui/InGameUI.h"

namespace ft::test {
namespace {

class WeaponRoad : public MatchFixture {
protected:
    // The middle of the avatar's hit boxes, wherever its animation has put them.
    static Vector3 ChestOf(GameObject& avatar) {
        Vector3 sum;
        int n = 0;
        for (Collider* c : avatar.GetComponentsInChildren<Collider>())
            if (c->gameObject()->CompareTag("PlayerHitbox")) sum += c->transform()->position(), ++n;
        return n ? sum / float(n) : avatar.transform()->position();
    }
    PlayerStats* AvatarOf(Context& on, Context& owner) {
        int32_t actor = Net(owner).localPlayer()->actorNumber();
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor && s->isAlive) return s;
        return nullptr;
    }
    int Kills(Context& on, Context& who) {
        return In(on, [&] { return KillsDeathsExtensions::GetKills(Net(on).FindPlayer(Net(who).localPlayer()->actorNumber())); });
    }
    int Deaths(Context& on, Context& who) {
        return In(on, [&] { return KillsDeathsExtensions::GetDeaths(Net(on).FindPlayer(Net(who).localPlayer()->actorNumber())); });
    }
};

TEST_F(WeaponRoad, ABulletKillsARemoteAvatarTheKillIsCreditedShownAndTheVictimRespawns) {
    Context& a = AddPlayer("a", "Alice");
    Context& b = AddPlayer("b", "Bob");
    for (Context* c : {&a, &b}) c->AddSubsystem<PhysicsWorld>();
    BotInput& keys = *In(a, [&] { return &a.Get<Input>().UseSource<BotInput>(); });
    CreateDeathmatch(a, "Weapons", 5.0f);
    JoinByName(b, "Weapons");
    for (Context* c : {&a, &b}) In(*c, [&] { Hub(*c).SpawnPlayer("none"); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(a, a) && AvatarOf(b, b) && AvatarOf(a, b) && AvatarOf(b, a); }));
    ASSERT_TRUE(WaitOutSpawnProtection());

    // The mode hands out knife, rifle and pistol 0.1 s after the spawn and puts the chosen rifle in hand.
    PlayerWeaponManager* manager = AvatarOf(a, a)->gameObject()->GetComponent<PlayerWeaponManager>();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(h.RunUntil([&] { return manager->PlayerInventory.size() == 3 && manager->CurrentWeaponObject(); }, 60));
    EXPECT_EQ(manager->CurrentWeaponInt, 1);
    PlayerWeapon* rifle = manager->CurrentWeaponObject()->GetComponent<PlayerWeapon>();
    EXPECT_EQ(rifle->WeaponID, Hub(a).PlayerPrimaryWeapon);
    h.Step(30);  // past the rifle's draw
    // Bob's client learns what Alice holds.
    EXPECT_TRUE(h.RunUntil([&] {
        auto* tp = AvatarOf(b, a)->PlayerThirdPersonController.get();
        return tp && tp->ThirdPersonWorldWeapon.get() != nullptr;
    }, 60));

    // Point the rifle's muzzle at Bob's chest as Alice's client sees him, and hold the trigger.
    In(a, [&] {
        GameObject* aim = a.CreateObject("Aim", rifle->transform());
        Transform* barrel = rifle->FirstModeBarrel.get();
        aim->transform()->SetPosition(barrel->position());
        rifle->Weaponbarrel = aim->transform();
        return 0;
    });
    // Both step into the open, 5 m apart along z, with nothing between them.
    const Vector3 spot = In(a, [] { return OpenLaneStart(); });
    // Facing him, so the muzzle is between them wherever her spawn point faced.
    In(a, [&] { PlaceFacing(*AvatarOf(a, a), spot); return 0; });
    In(b, [&] { AvatarOf(b, b)->transform()->SetPosition(spot + Vector3{0, 0, 5}); return 0; });
    h.Step(30);  // the draw clip and Bob's position reaching Alice
    keys.Press("Mouse0");
    const bool dead = h.RunUntil([&] {
        In(a, [&] {
            if (PlayerStats* bob = AvatarOf(a, b))
                if (Transform* t = rifle->Weaponbarrel.get()) t->LookAt(ChestOf(*bob->gameObject()));
            return 0;
        });
        return Deaths(b, b) == 1;
    }, 200);
    keys.Release("Mouse0");
    ASSERT_TRUE(dead) << "Bob never died; his health: " << (AvatarOf(b, b) ? AvatarOf(b, b)->PlayerHealth : -1);
    ASSERT_TRUE(h.RunUntil([&] { return Kills(a, a) == 1 && Kills(b, a) == 1; }));
    EXPECT_EQ(Deaths(a, b), 1);
    EXPECT_EQ(Kills(b, b), 0);
    EXPECT_GT(In(a, [&] { return Inventory::instance() ? Inventory::instance()->money() : 0; }), 0) << "bullet damage earns money";
    for (Context* c : {&a, &b}) {
        bool feed = false;
        for (const std::string& line : Hub(*c).feedLines())
            feed |= line.find("Alice") != std::string::npos && line.find("Bob") != std::string::npos &&
                    line.find(rifle->WeaponName) != std::string::npos;
        EXPECT_TRUE(feed) << "the kill-feed line on " << c->name();
    }
    ASSERT_TRUE(h.RunUntil([&] { return b.Instance<InGameUI>()->DMSpawnMenu->activeSelf(); }, 60 * 8)) << "Bob's spawn menu";
    In(b, [&] { b.Instance<InGameUI>()->SpawnButton(); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return Hub(b).IsAlive && AvatarOf(b, b) && AvatarOf(b, b)->PlayerHealth == 100; }, 60 * 8));
    EXPECT_TRUE(h.RunUntil([&] { return AvatarOf(a, b) != nullptr; })) << "Alice sees Bob again";
}

}  // namespace
}  // namespace ft::test
