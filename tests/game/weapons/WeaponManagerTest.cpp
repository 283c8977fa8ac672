// Loadout slots: giving, equipping with the third-person announcement, taking, cycling, start-up.
#include "engine/core/Log.h"
#include "game/weapons/WeaponFixture.h"

namespace ft::test {
namespace {

// Exercises the weapon manager's slots through direct calls and reads the result from its
// inventory, the active objects and the announcements recorded by the probes. The fixture leaves
// the manager disabled, so a switch happens only when a helper calls it, except in the start-up
// test, which enables the owner's components. Giving appends an inactive weapon and equipping
// activates one slot and announces it. A draw must finish before the next switch is accepted,
// hence the waits of 15 frames between steps.
class WeaponManagerTest : public WeaponFixture {
protected:
    std::vector<GameObject*> Slots() {
        std::vector<GameObject*> out;
        for (auto& r : manager->PlayerInventory) out.push_back(r.get());
        return out;
    }
    // A slot whose object is gone reads as null and counts as inactive.
    int ActiveCount() {
        int n = 0;
        for (GameObject* g : Slots()) n += g && g->activeSelf();
        return n;
    }
    // Raises the input only around one call to SwitchController, so a single press is handled once
    // and no later frame sees it held.
    void PressNext() {
        Shooter([&] {
            input->NextWeapon = true;
            manager->SwitchController();
            input->NextWeapon = false;
            return 0;
        });
    }
};

TEST_F(WeaponManagerTest, GivingADisallowedOrEmptyEntryChangesNothingAndSaysWhy) {
    struct Case {
        int id;
        const char* message;
    };
    for (Case c : {Case{7, "This weapon is disabled by the server!"}, Case{3, "Cant find: unknown of type weaponfile with that name!"}}) {
        // A new capture for each case, so the count of exactly one error cannot include the
        // previous case's message.
        LogCapture log;
        Shooter([&] { manager->GiveWeapon(c.id); return 0; });
        EXPECT_TRUE(manager->PlayerInventory.empty()) << c.id;
        EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << c.id;
    }
    Shooter([&] { manager->GiveWeapon(2); return 0; });
    ASSERT_EQ(manager->PlayerInventory.size(), 1u);
    EXPECT_FALSE(Slots()[0]->activeSelf()) << "a given weapon waits inactive for an equip";
    EXPECT_EQ(Slots()[0]->transform()->parent(), manager->WeaponHolder.get());
}

TEST_F(WeaponManagerTest, EquipShowsOneWeaponPlaysTheDrawSoundAndSendsOneBufferedAnnouncement) {
    Shooter([&] {
        inventory->AddSkin(1);
        inventory->ApplySkin(1);  // weapon 2 wears skin 1
        for (int id : {0, 2}) manager->GiveWeapon(id);
        // All entries share one template that sets no id, so the ids are written by hand: slot 0
        // gets 0 and slot 1 gets 2. The announcement carries this id, not the slot number.
        for (auto& w : manager->PlayerInventory) w->GetComponent<PlayerWeapon>()->WeaponID = w == manager->PlayerInventory[0] ? 0 : 2;
        manager->EquipWeapon(1);
        return 0;
    });
    EXPECT_EQ(ActiveCount(), 1);
    EXPECT_TRUE(Slots()[1]->activeSelf());
    EXPECT_EQ(manager->CurrentWeaponInt, 1);
    EXPECT_EQ(drawSource->oneShotsPlaying(), 1) << "the draw sound";
    // Its loudness against the same clip at full volume.
    auto peak = [&] {
        // Eight frames are 0.16 s, longer than the 0.1 s sound, so each measurement holds one
        // complete sound and the buffer is empty for the next.
        Frames(8);
        float p = 0;
        for (float v : audio->captured()) p = std::max(p, std::fabs(v));
        audio->ClearCaptured();
        return p;
    };
    audio->ClearCaptured();
    const float drawn = peak();
    // The same clip on the same source at full volume gives the reference. Dividing the two peaks
    // cancels gains common to both, leaving the 0.05 volume of the draw.
    Shooter([&] { drawSource->PlayOneShot(Slots()[1]->GetComponent<PlayerWeapon>()->WeaponDrawSound, 1.0f); return 0; });
    const float full = peak();
    ASSERT_GT(full, 0.0f);
    EXPECT_NEAR(drawn / full, 0.05f, 0.005f);
    ASSERT_EQ(local->equips.size(), 1u);
    EXPECT_EQ(local->equips[0].id, 2);
    EXPECT_TRUE(local->equips[0].haveSkin);
    EXPECT_EQ(local->equips[0].skin, 1);
    Shooter([&] { manager->EquipWeapon(0); return 0; });
    ASSERT_EQ(local->equips.size(), 2u);
    EXPECT_FALSE(local->equips[1].haveSkin) << "no skin owned for weapon 0: the first skin's id is still sent";
    EXPECT_EQ(local->equips[1].skin, 0);
    // Buffered: a client that joins now still learns the last weapons held.
    Context& late = h.AddClient("late");
    ASSERT_TRUE(h.ConnectToLobby(late, "1.0", "Late"));
    // The late client's avatar exists before it joins, so the buffered calls find a view to be
    // delivered to.
    AvatarProbe* lateProbe = In(late, [&] {
        GameObject* g = late.CreateObject("Shooter");
        g->SetActive(false);
        g->AddComponent<NetView>()->viewId = kShooterView;
        auto* p = g->AddComponent<AvatarProbe>();
        g->SetActive(true);
        h.client(late).JoinRoom("room");
        return p;
    });
    // Both announcements are replayed, not just the latest, and in the order sent: weapon 2 comes
    // first.
    ASSERT_TRUE(h.RunUntil([&] { return lateProbe->equips.size() == 2; }));
    EXPECT_EQ(lateProbe->equips[0].id, 2);
}

TEST_F(WeaponManagerTest, SwitchingCyclesForwardAndWrapsToTheFirstSlot) {
    Shooter([&] {
        for (int id : {0, 1, 2}) manager->GiveWeapon(id);
        // Starts in the last of three slots, so the first press has to wrap from 2 to 0 and the
        // second moves on to 1.
        manager->EquipWeapon(2);
        return 0;
    });
    Frames(15);
    PressNext();
    EXPECT_EQ(manager->CurrentWeaponInt, 0);
    EXPECT_TRUE(Slots()[0]->activeSelf());
    Frames(15);
    PressNext();
    EXPECT_EQ(manager->CurrentWeaponInt, 1);
}

TEST_F(WeaponManagerTest, SwitchingIsRefusedWithOneSlotWhileAimingAndWhileDrawing) {
    Shooter([&] { manager->GiveWeapon(0); manager->EquipWeapon(0); return 0; });
    Frames(15);
    PressNext();
    EXPECT_EQ(manager->CurrentWeaponInt, 0) << "one slot";
    // With a second slot there is somewhere to go, so the refusals that follow come from aiming
    // and drawing, not from the slot count.
    Shooter([&] { manager->GiveWeapon(1); return 0; });
    Shooter([&] { input->Aim = true; return 0; });
    PressNext();
    EXPECT_EQ(manager->CurrentWeaponInt, 0) << "aiming";
    Shooter([&] { input->Aim = false; manager->EquipWeapon(0); return 0; });  // draw clip starts again
    // Two frames are 0.04 s into the 0.2 s draw, so the press falls inside it.
    Frames(2);
    PressNext();
    EXPECT_EQ(manager->CurrentWeaponInt, 0) << "drawing";
    // Now 17 frames, or 0.34 s, have passed since the equip, and the same press is accepted.
    Frames(15);
    PressNext();
    EXPECT_EQ(manager->CurrentWeaponInt, 1);
}

TEST_F(WeaponManagerTest, TakingSlotZeroMovesTheOthersDownAndLeavesNoneActive) {
    Shooter([&] {
        for (int id : {0, 1, 2}) manager->GiveWeapon(id);
        manager->EquipWeapon(1);
        return 0;
    });
    // Plain pointers are enough for comparing which object ended up in which slot; the taken one
    // must not be followed after the frame ends.
    std::vector<GameObject*> before = Slots();
    Ref<GameObject> taken(before[0]);  // a handle, since the object is freed at the end of the frame
    Shooter([&] { manager->TakeWeapon(0); return 0; });
    ASSERT_EQ(manager->PlayerInventory.size(), 2u);
    EXPECT_EQ(Slots()[0], before[1]);
    EXPECT_EQ(Slots()[1], before[2]);
    // The equipped weapon moved from slot 1 to slot 0, but taking any weapon puts it away too, so
    // a new equip is needed.
    EXPECT_EQ(ActiveCount(), 0);
    Frames(1);
    EXPECT_FALSE(taken.get()) << "the taken weapon is destroyed";
}

TEST_F(WeaponManagerTest, StartUpGivesTheKnifeAndEquipsNothingUntilTheModeEquipsSlotZero) {
    // Entry 10 of the fixture's catalogue is the start weapon.
    Shooter([&] { manager->EnableOwnerComponents(); return 0; });
    Frames(3);
    ASSERT_EQ(manager->PlayerInventory.size(), 1u);
    EXPECT_EQ(ActiveCount(), 0) << "slot 1 does not exist yet, so nothing is equipped";
    EXPECT_TRUE(local->equips.empty());
    // What the mode does 0.1 s after the spawn.
    Shooter([&] {
        // The start weapon already holds slot 0, so these two go to slots 1 and 2, and equipping
        // slot 0 brings out the start weapon.
        shooterRoot->SendMessage("GiveWeapon", int32_t(0));
        shooterRoot->SendMessage("GiveWeapon", int32_t(4));
        shooterRoot->SendMessage("EquipWeapon", int32_t(0));
        return 0;
    });
    EXPECT_EQ(manager->PlayerInventory.size(), 3u);
    EXPECT_TRUE(Slots()[0]->activeSelf());
    EXPECT_EQ(manager->CurrentWeaponObject(), Slots()[0]);
    EXPECT_EQ(local->equips.size(), 1u);
}

TEST_F(WeaponManagerTest, EquippingAgainFreesAWeaponWhoseModeChangeWasCutOff) {
    // The second mode is set before the equip; the template does not set one, and this test needs
    // a mode to change to.
    PlayerWeapon* w = Arm(0, [](PlayerWeapon& p) { p.SecondMode = PlayerWeapon::WeaponType::burst; });
    Shooter([&] { manager->GiveWeapon(1); input->SwitchFireMode = true; return 0; });
    Frames(1);
    Shooter([&] { input->SwitchFireMode = false; return 0; });
    // One frame into the 0.3 s switch clip the change is still pending, so it can be cut off by
    // the equip below.
    ASSERT_FALSE(w->canSwitchWeaponMode()) << "the change waits for its clip";
    Shooter([&] { manager->EquipWeapon(1); return 0; });  // switching away stops the change
    // 30 frames are 0.6 s, twice the switch clip, so a change that was still running would have
    // finished by now and shown up in CurrentMode.
    Frames(30);
    Shooter([&] { manager->EquipWeapon(0); return 0; });
    EXPECT_TRUE(w->canSwitchWeaponMode());
    EXPECT_EQ(w->CurrentMode, PlayerWeapon::WeaponType::bullet) << "the cut-off change never happened";
}

}  // namespace
}  // namespace ft::test
