// Avatars across clients: spawn, owner-only parts, damage and death bookkeeping, respawn.
#include <gtest/gtest.h>

#include "TwoSpawnedPlayers.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/ui/DeathPanel.h"
#include "engine/ui/Text.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/WorldText.h"
#include "net/NetView.h"
#include "game/ui/InGameUI.h"

namespace ft::test {
namespace {

// Runs two clients, Alice on `a` and Bob on `b`, in one room and compares what each of them holds
// about the same player. `AvatarOf(on, who)` picks the copy of one player's avatar that lives on
// one client, so tests read the owner's copy and the remote copy side by side. Damage goes out as
// an RPC to both clients, after which the tests step the harness until scores, feed lines, hub
// state and UI have caught up. `SetUpRoom` has to come first in each room test, since the avatars
// and hubs used afterwards come from it.
class AvatarRoad : public TwoSpawnedPlayers {
protected:
    void SetUpRoom() { TwoSpawnedPlayers::SetUpRoom("Avatars"); }
    // The actor number is the key both clients share: it is read from `who`'s own client and then
    // looked up in `on`'s player list. The result is therefore what `on` believes about `who`,
    // which can lag behind until the score has travelled.
    int Kills(Context& on, Context& who) {
        return In(on, [&] { return KillsDeathsExtensions::GetKills(Net(on).FindPlayer(Net(who).localPlayer()->actorNumber())); });
    }
    int Deaths(Context& on, Context& who) {
        return In(on, [&] { return KillsDeathsExtensions::GetDeaths(Net(on).FindPlayer(Net(who).localPlayer()->actorNumber())); });
    }
};

TEST_F(AvatarRoad, OwnerPartsWakeOnlyOnTheOwnersCopy) {
    SetUpRoom();
    // Two copies of the same avatar: Alice's on her own client, and the one Bob's client shows for
    // her.
    PlayerStats* mine = AvatarOf(*a, *a);
    PlayerStats* remote = AvatarOf(*b, *a);
    EXPECT_TRUE(mine->PlayerMovementController->enabled());
    EXPECT_TRUE(mine->gameObject()->GetComponent<CharacterController>()->enabled());
    EXPECT_FALSE(remote->PlayerMovementController->enabled());
    EXPECT_FALSE(remote->gameObject()->GetComponent<CharacterController>()->enabled());
    // The owner neither sees nor can hit his own body; the others can.
    auto* tpMine = mine->PlayerThirdPersonController.get();
    auto* tpRemote = remote->PlayerThirdPersonController.get();
    // Index 7 is the head box, the same one the next test measures. One box stands in for the
    // whole body here.
    EXPECT_FALSE(tpMine->PlayerThirdPersonColliders[7]->enabled());
    EXPECT_TRUE(tpRemote->PlayerThirdPersonColliders[7]->enabled());
    EXPECT_FALSE(mine->PlayerNameText->gameObject()->activeSelf());
    EXPECT_EQ(remote->PlayerNameText->text, "<color=red>Alice</color>") << "team none shows red";
    EXPECT_EQ(remote->gameObject()->name(), "Alice");
    // The network player carries a reference to its avatar, so code holding a player can reach the
    // object without searching the scene.
    EXPECT_EQ(In(*a, [&] { return Net(*a).localPlayer()->tagObject(); }), mine->gameObject());
}

TEST_F(AvatarRoad, RemoteBodyStandsOnItsFeetWhileAnimated) {
    SetUpRoom();
    h.Step(30);  // the body animator has posed the hips by now
    PlayerStats* remote = AvatarOf(*b, *a);
    const float rootY = remote->transform()->position().y;
    auto& boxes = remote->PlayerThirdPersonController->PlayerThirdPersonColliders;
    const float headY = boxes[7]->transform()->position().y;
    const float hipsY = boxes[0]->transform()->position().y;
    // The root sits at the capsule's middle, so its top is 0.9 m above. The head's pivot may lie
    // from 0.5 to 1.0 m above the root; a body hung from the wrong origin would fall outside that.
    EXPECT_NEAR(headY - rootY, 0.75f, 0.25f) << "the head sits near the top of the 1.8 m capsule";
    EXPECT_NEAR(hipsY - rootY, 0.05f, 0.2f) << "the hips sit near the capsule's middle";
}

// Looking straight down the owner sees his shins well below the gun, not two walls of trouser
// just under the eye that hide it, whatever the stance has settled to.
TEST_F(AvatarRoad, TheOwnersLegsStayClearOfTheViewLookingDown) {
    SetUpRoom();
    PlayerStats* mine = AvatarOf(*a, *a);
    auto* move = mine->PlayerMovementController.get();
    GameObject* legs = move->PlayerLegs.get();
    ASSERT_NE(legs, nullptr);
    // Two seconds at 60 steps a second, so that the stance has settled before anything is
    // measured.
    h.Step(120);
    ASSERT_TRUE(legs->activeInHierarchy());
    const float eye = move->PlayerCamera->position().y;
    for (MeshRenderer* r : legs->GetComponentsInChildren<MeshRenderer>()) {
        // The top is the pivot's height plus half the mesh's height, which suits a mesh centred on
        // its pivot. With the eye at 1.6 m, for example, a leg must end below 1.25 m.
        const float top = r->transform()->position().y + 0.5f * r->mesh->bounds().size().y;
        EXPECT_LT(top, eye - 0.35f) << "a leg reaches up to " << eye - top << " m under the eye";
    }
}

TEST_F(AvatarRoad, HeadshotKillsOnceAndCreditsTheShooter) {
    SetUpRoom();
    // Bob hits Alice's head for 40 x 2.5 and, in the same frame, again.
    In(*b, [&] {
        PlayerStats* target = AvatarOf(*b, *a);
        NetPlayer* me = Net(*b).localPlayer();
        // 40 x 2.5 is 100, exactly full health, so the first hit alone kills. The second finds her
        // already dead and must not produce another death or another kill.
        target->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(40), std::string("Vanguard AR"), me, 2.5f, false);
        target->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(40), std::string("Vanguard AR"), me, 2.5f, false);
        return 0;
    });
    // Both clients must show the kill before the test goes on, because the score reaches them
    // separately.
    ASSERT_TRUE(h.RunUntil([&] { return Kills(*a, *b) == 1 && Kills(*b, *b) == 1; }));
    // Leaves time for a wrongly announced second death to arrive; checking at once could miss it.
    h.Step(20);
    EXPECT_EQ(Kills(*b, *b), 1) << "exactly one death announced";
    EXPECT_EQ(Deaths(*b, *a), 1);
    EXPECT_EQ(In(*b, [&] { return KillsDeathsExtensions::GetSuicides(Net(*b).FindPlayer(Net(*a).localPlayer()->actorNumber())); }), 0);
    EXPECT_EQ(Kills(*a, *a), 0);
    EXPECT_FALSE(Hub(*a).IsAlive);
    bool feedHas = false;
    // Both names must stand in the same line. Two separate lines naming one player each would not
    // count.
    for (const std::string& line : Hub(*b).feedLines()) feedHas |= line.find("Bob") != std::string::npos && line.find("Alice") != std::string::npos;
    EXPECT_TRUE(feedHas) << "the kill-feed line reaches the shooter";
    // After the respawn delay the deathmatch offers its spawn menu, and Alice spawns again from it.
    ASSERT_TRUE(h.RunUntil([&] { return a->Instance<InGameUI>()->DMSpawnMenu->activeSelf(); }, 60 * 8));
    In(*a, [&] { a->Instance<InGameUI>()->SpawnButton(); return 0; });
    // The order matters: the avatar may not exist yet while she waits to spawn, so the pointer is
    // tested before its health is read. Full health shows that this is a fresh life.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(*a).IsAlive && AvatarOf(*a, *a) && AvatarOf(*a, *a)->PlayerHealth == 100; }, 60 * 8));
    EXPECT_TRUE(h.RunUntil([&] { return AvatarOf(*b, *a) != nullptr; }));
}

TEST_F(AvatarRoad, SuicideCreditsNobodyAndNamesThePlayerTwice) {
    SetUpRoom();
    In(*a, [&] {
        PlayerStats* me = AvatarOf(*a, *a);
        // She is named as her own attacker and the last argument marks the hit as self-inflicted.
        me->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(999), std::string("World"),
                                  Net(*a).localPlayer(), 1.0f, true);
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return Deaths(*b, *a) == 1; }));
    EXPECT_EQ(In(*b, [&] { return KillsDeathsExtensions::GetSuicides(Net(*b).FindPlayer(Net(*a).localPlayer()->actorNumber())); }), 1)
        << "a death that credits nobody counts as a suicide";
    EXPECT_EQ(Kills(*b, *a), 0);
    EXPECT_EQ(Kills(*b, *b), 0);
    bool found = false;
    for (const std::string& line : Hub(*b).feedLines())
        found |= line.find("[Suicide]") != std::string::npos && line.find("Alice") != line.rfind("Alice");
    EXPECT_TRUE(found) << "the feed line names Alice as attacker and victim";
}

TEST_F(AvatarRoad, MatchEndDuringTheRespawnDelayKeepsTheBody) {
    SetUpRoom();
    In(*a, [&] {
        AvatarOf(*a, *a)->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(999), std::string("World"),
                                                Net(*a).localPlayer(), 1.0f, true);
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return !Hub(*a).IsAlive; }));
    // Set after the death but before the delay has run out, so the respawn comes due in a match
    // that is already over.
    Hub(*a).MatchActive = false;  // the clock ran out meanwhile
    // Runs one second past the delay: a delay of 5 would give 360 steps.
    h.Step(int(60 * (Hub(*a).RespawnDelay + 1)));
    EXPECT_FALSE(Hub(*a).IsAlive);
    int bodies = 0;
    // Bob's living avatar adds nothing, so the count of one is Alice's body.
    for (PlayerStats* s : a->FindObjectsOfType<PlayerStats>()) bodies += !s->isAlive;
    EXPECT_EQ(bodies, 1) << "the dead avatar stays until the scene changes";
}

TEST_F(AvatarRoad, TheDeathPanelNamesTheKillerHisWeaponDistanceAndHealthAndCountsDown) {
    SetUpRoom();
    // Alice wounds Bob first, so the panel has his health left to show.
    In(*a, [&] {
        // 100 - 30 leaves Bob at 70, a number the panel could not show by falling back on full
        // health.
        AvatarOf(*a, *b)->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(30), std::string("Vanguard AR"),
                                               Net(*a).localPlayer(), 1.0f, false);
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(*a, *b)->PlayerHealth == 70; }));
    In(*b, [&] {
        AvatarOf(*b, *a)->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(40), std::string("Vanguard AR"),
                                               Net(*b).localPlayer(), 2.5f, false);
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return !Hub(*a).IsAlive; }));
    const LocalDeath& death = Hub(*a).LastDeath;
    EXPECT_EQ(death.killer, "Bob");
    EXPECT_EQ(death.source, "Vanguard AR");
    EXPECT_FALSE(death.selfInflicted);
    EXPECT_EQ(death.killerHealth, 70);
    EXPECT_GE(death.distanceMetres, 0.0f);
    // Gives the panel a couple of frames to pick up the death.
    h.Step(2);
    auto panels = a->FindObjectsOfType<DeathPanel>();
    ASSERT_EQ(panels.size(), 1u) << "the match HUD carries the death panel";
    DeathPanel* panel = panels[0];
    ASSERT_TRUE(panel->panel->activeSelf());
    EXPECT_EQ(panel->titleText->text, "Killed by Bob");
    EXPECT_NE(panel->detailText->text.find("Vanguard AR"), std::string::npos);
    EXPECT_NE(panel->detailText->text.find("70 HP"), std::string::npos);
    EXPECT_EQ(panel->countdownText->text, "Spawn menu in 5");
    EXPECT_FALSE(b->FindObjectsOfType<DeathPanel>()[0]->panel->activeSelf()) << "the killer sees no death panel";
    // The countdown rounds up: just under 5 s left still reads 5, and 135 steps (2.25 s) later
    // about 2.7 s are left, which reads 3.
    h.Step(135);  // a little over two seconds
    EXPECT_EQ(panel->countdownText->text, "Spawn menu in 3");
    ASSERT_TRUE(h.RunUntil([&] { return a->Instance<InGameUI>()->DMSpawnMenu->activeSelf(); }, 60 * 8));
    In(*a, [&] { a->Instance<InGameUI>()->SpawnButton(); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return Hub(*a).IsAlive; }, 60 * 8));
    h.Step(2);
    EXPECT_FALSE(panel->panel->activeSelf()) << "gone once the player lives again";
}

TEST(DeathPanelLines, SelfInflictedDeathsNameTheHazardOnly) {
    LocalDeath d;
    d.killer = "Alice";
    d.source = "Mine";
    // Killer and health are filled in on purpose: with this flag set, neither may show up in the
    // texts.
    d.selfInflicted = true;
    d.killerHealth = 100;
    Context ctx("death-lines");
    ctx.MakeCurrent();
    EXPECT_EQ(DeathPanel::Title(d), "You died");
    EXPECT_EQ(DeathPanel::Detail(d), "Mine");
    // The second argument picks the wording, a plain respawn or the spawn menu. 0.2 s rounds up to
    // 1, so the count never shows 0, and zero or a negative time switches to the text for a delay
    // that is over.
    EXPECT_EQ(DeathPanel::Countdown(0.2f, false), "Respawn in 1");
    EXPECT_EQ(DeathPanel::Countdown(0.0f, false), "Respawning…");
    EXPECT_EQ(DeathPanel::Countdown(-3.0f, true), "Choose where to spawn");
}

}  // namespace
}  // namespace ft::test
