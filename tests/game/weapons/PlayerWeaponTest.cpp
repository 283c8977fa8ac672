// The weapon in hand: fire rate, bursts, knife, shotgun, reload, aiming, fire-mode changes, vehicles.
#include "game/weapons/WeaponFixture.h"

namespace ft::test {
namespace {

using WT = PlayerWeapon::WeaponType;

// Adds trigger and recoil helpers to the shared weapon fixture. Shooter runs a function in the
// shooting player's context and passes back its result, hence the `return 0` in functions that
// only set something. Tests set the input fields directly, then advance time with Frames, 0.02 s a
// frame. `local` and `remote` count the calls that reach the shooter's own copy and another
// client's copy.
class PlayerWeaponTest : public WeaponFixture {
protected:
    // The trigger keeps this value until the next call, so one shot is Hold(true), one frame,
    // Hold(false).
    void Hold(bool attack) { Shooter([&] { input->Attack = attack; return 0; }); }
    // Given to Arm, or called from a test's own setup function, so that kick doesn't turn later
    // shots.
    static void NoRecoil(PlayerWeapon& p) { p.RecoilRotation = p.RecoilKickback = {}; }
};

TEST_F(PlayerWeaponTest, ReloadIgnoresAFullMagazineAndOtherwiseRefillsWhenTheClipEnds) {
    PlayerWeapon* w = Arm(0);
    Shooter([&] { input->Reload = true; return 0; });
    Frames(1);
    EXPECT_FALSE(w->isReloading()) << "full magazine";
    EXPECT_EQ(w->Clips, 4);
    // Reload is still held from the first step, so lowering the count is enough to start the
    // reload on the next frame.
    Shooter([&] { w->Ammoleft = 5; return 0; });
    Frames(1);
    Shooter([&] { input->Reload = false; return 0; });
    ASSERT_TRUE(w->isReloading());
    EXPECT_EQ(local->reloads, 1) << "ThirdPersonReload goes to all, the sender too";
    Frames(45);  // 0.9 s of the 1 s clip
    EXPECT_EQ(w->Ammoleft, 5);
    // 45 frames have passed, so about five of the clip's 50 remain; ten leave a small margin.
    ASSERT_TRUE(Until([&] { return !w->isReloading(); }, 10));
    EXPECT_EQ(w->Ammoleft, w->ClipSize);
    EXPECT_EQ(w->Clips, 3) << "exactly one magazine per reload";
    // The call reaches the other client some steps later. Waiting for it also gives meaning to the
    // zero below, since by then the finish has been sent.
    h.RunUntil([&] { return remote->finishes == 1; }, 10);
    EXPECT_EQ(remote->finishes, 1);
    EXPECT_EQ(local->finishes, 0) << "FinishReload goes to the others";
}

TEST_F(PlayerWeaponTest, SwitchingAwayDuringAReloadAndBackSpendsNoExtraMagazine) {
    // One spare is the edge case: taking a second magazine would bring the count to -1.
    for (int spares : {4, 1}) {
        SCOPED_TRACE(spares);
        PlayerWeapon* w = Arm(0);
        Arm(1);
        // The two weapons just armed are the last in the inventory, which grows with each pass: at
        // size 4, slot 2 is the one under test and slot 3 the other.
        const int slot = int(Shooter([&] { return manager->PlayerInventory.size(); })) - 2;
        Shooter([&] { manager->EquipWeapon(slot); return 0; });
        h.Step(15);
        // An empty magazine reloads by itself; away and back before the clip ends.
        Shooter([&] { w->Ammoleft = 0; w->Clips = spares; return 0; });
        Frames(2);
        ASSERT_TRUE(w->isReloading());
        Frames(10);
        Shooter([&] { manager->EquipWeapon(slot + 1); return 0; });
        Frames(10);
        Shooter([&] { manager->EquipWeapon(slot); return 0; });
        int lowest = spares;
        // 200 frames are 4 s, time for the restarted reload to finish and for a late second refill
        // to show. The count is read each frame because a brief dip below zero would be gone by
        // the end.
        for (int i = 0; i < 200; ++i) {
            Frames(1);
            lowest = std::min(lowest, w->Clips);
        }
        EXPECT_EQ(w->Ammoleft, w->ClipSize);
        EXPECT_EQ(w->Clips, spares - 1) << "one magazine for one refill";
        EXPECT_GE(lowest, 0);
    }
}

TEST_F(PlayerWeaponTest, AutomaticFireKeepsToTheFireRate) {
    PlayerWeapon* w = Arm(0, NoRecoil);
    const int start = w->Ammoleft;
    Hold(true);
    int maxPerFrame = 0;
    for (int i = 0; i < 50; ++i) {  // one second
        const int before = w->Ammoleft;
        Frames(1);
        // The most rounds spent in one frame. Exactly 1 means the weapon did fire and never made
        // up for lost time with two shots at once.
        maxPerFrame = std::max(maxPerFrame, before - w->Ammoleft);
    }
    Hold(false);
    EXPECT_EQ(maxPerFrame, 1);
    // About ten shots fit in the second; one either way allows for where the frames fall against
    // the fire rate.
    EXPECT_GE(start - w->Ammoleft, 9);
    EXPECT_LE(start - w->Ammoleft, 11);
    h.RunUntil([&] { return remote->fires == start - w->Ammoleft; }, 20);
    EXPECT_EQ(remote->fires, start - w->Ammoleft) << "one ThirdPersonFireWeapon per bullet, to the others";
    EXPECT_EQ(local->fires, 0);
}

TEST_F(PlayerWeaponTest, ABurstWithTwoCartridgesFiresTwiceHoldsForItsFullLengthAndThenReloads) {
    PlayerWeapon* w = Arm(0, [](PlayerWeapon& p) {
        NoRecoil(p);
        p.FirstMode = WT::burst;
        p.FirstModeFireRate = 0.05f;
    });
    Shooter([&] { w->Ammoleft = 2; return 0; });
    Hold(true);
    // The trigger is down for one frame only, so the rest of the burst has to run without it.
    Frames(1);
    Hold(false);
    ASSERT_TRUE(w->Bursting);
    // The cap of 100 frames stops a burst that never ends from hanging the test.
    int frames = 0;
    while (w->Bursting && frames < 100) Frames(1), ++frames;
    EXPECT_EQ(w->Ammoleft, 0);
    EXPECT_EQ(local->fires, 2) << "burst shots go to all; the third was silent";
    // 3 x 0.07 + 0.2 s; each of the four waits ends on the first frame at or past it.
    EXPECT_GE(frames * dt, 0.41f - 1e-4f);
    // Each wait can run over by up to one frame, 4 x 0.02 = 0.08 s, so the burst lasts 0.41 to
    // 0.49 s, which is 21 to 24 whole frames.
    EXPECT_LE(frames * dt, 0.41f + 4 * dt + 1e-4f);
    Frames(2);
    EXPECT_TRUE(w->isReloading()) << "an empty magazine with spares left reloads by itself";
}

TEST_F(PlayerWeaponTest, AKnifeStrikesWithAnEmptyMagazineAndAShotgunShotIsTenPelletsForOneShell) {
    // Enough health to outlast the knife's 50 and the shell's 10 x 12 = 120, so no hit is lost to
    // a death.
    targetStats->PlayerHealth = 100000;
    PlayerWeapon* knife = Arm(0, [](PlayerWeapon& p) {
        NoRecoil(p);
        p.FirstMode = WT::knife;
        p.Damage = 50;
    });
    // With no spare magazines either, a reload can't be what lets the knife strike.
    Shooter([&] { knife->Ammoleft = 0; knife->Clips = 0; return 0; });
    Hold(true);
    Frames(1);
    Hold(false);
    ASSERT_EQ(target->damage.size(), 1u);
    EXPECT_EQ(target->damage[0].dmg, 50);

    // Cleared so that the ten hits counted below are the shotgun's alone.
    target->damage.clear();
    PlayerWeapon* shotgun = Arm(1, [](PlayerWeapon& p) {
        NoRecoil(p);
        p.FirstMode = WT::shotgun;
        p.Damage = 12;
    });
    const int fires = remote->fires;
    const int before = shotgun->Ammoleft;
    const int money = inventory->money();
    Hold(true);
    Frames(1);
    Hold(false);
    // Gives the third-person call time to reach the other client; with the trigger up, the
    // ammunition count must not drop again.
    Frames(5);
    EXPECT_EQ(shotgun->Ammoleft, before - 1);
    EXPECT_EQ(target->damage.size(), 10u) << "all pellets on one player: ten messages";
    for (auto& d : target->damage) EXPECT_EQ(d.dmg, 12);
    ASSERT_EQ(remote->fires, fires + 1) << "one third-person call for the whole shell";
    std::vector<ShotLanding> landings;
    // Starts as true, so the false expected below has to come from Decode.
    bool tracer = true;
    ASSERT_TRUE(shotlandings::Decode(remote->shots.back(), landings, nullptr, &tracer));
    EXPECT_EQ(landings.size(), 10u) << "every pellet's landing in it";
    EXPECT_FALSE(tracer) << "a shell draws no tracer";
    for (const ShotLanding& l : landings) EXPECT_NEAR(l.point.z, 9.75f, 0.02f) << "on the target's front";
    EXPECT_EQ(inventory->money(), money) << "pellets earn nothing";
}

TEST_F(PlayerWeaponTest, AimingLowersRecoilAndSpreadAndMovesTheViewAQuarterPerFrame) {
    PlayerWeapon* w = Arm(0);
    EXPECT_NEAR(w->spread(), 3.6f, 1e-4f);
    EXPECT_FLOAT_EQ(w->RecoilModifier, 1.0f);
    Shooter([&] { input->Aim = true; return 0; });
    const float fov0 = camera->fieldOfView;
    Frames(1);
    EXPECT_FLOAT_EQ(w->RecoilModifier, 0.3f);
    EXPECT_NEAR(w->spread(), 0.3f, 1e-4f);
    // Recoil and spread change at once, but the view eases: from 65 it first moves to 65 - 25 x
    // 0.25 = 58.75.
    EXPECT_NEAR(camera->fieldOfView, fov0 + (40.0f - fov0) * 0.25f, 1e-3f);
    // Each frame leaves three quarters of the gap, so after 41 frames the 25 degrees have shrunk
    // to about 0.0002.
    Frames(40);
    EXPECT_NEAR(camera->fieldOfView, 40.0f, 0.01f);
    EXPECT_FALSE(ui->Crosshair->activeSelf()) << "no crosshair while aiming";
    Shooter([&] { input->Aim = false; return 0; });
    Frames(1);
    // The way back starts from 40 and gives 46.25 after one frame.
    EXPECT_NEAR(camera->fieldOfView, 40.0f + 25.0f * 0.25f, 1e-3f);
    EXPECT_TRUE(ui->Crosshair->activeSelf());
    EXPECT_NEAR(w->spread(), 3.6f, 1e-4f);
}

// A blade counts no rounds and has no sights: no "1 / 0" on the HUD, no arm pushed into the camera.
TEST_F(PlayerWeaponTest, ABladeShowsNoAmmunitionAndDoesNotAim) {
    PlayerWeapon* w = Arm(0, [](PlayerWeapon& p) { p.FirstMode = WT::knife; });
    ASSERT_EQ(w->CurrentMode, WT::knife);
    EXPECT_EQ(ui->WeaponCurrentMagazineAmmoText->text, "");
    EXPECT_EQ(ui->WeaponReserveClipsText->text, "");
    const float fov0 = camera->fieldOfView;
    Shooter([&] { input->Aim = true; return 0; });
    // Ten frames, because aiming moves the view gradually; by then it would have covered about 94
    // % of the way.
    Frames(10);
    EXPECT_FALSE(w->isAiming());
    EXPECT_FLOAT_EQ(camera->fieldOfView, fov0);
    EXPECT_TRUE(ui->Crosshair->activeSelf());
    Shooter([&] { input->Aim = false; return 0; });
}

TEST_F(PlayerWeaponTest, AModeChangeToBurstTakesItsRateAndTriggerAndReEnablingTakesTheFirstTrigger) {
    PlayerWeapon* w = Arm(0, [](PlayerWeapon& p) {
        p.SecondMode = WT::burst;
        p.SecondModeFiringType = PlayerWeapon::WeaponFiringType::semi;
        p.SecondModeFireRate = 0.3f;
    });
    EXPECT_TRUE(input->IsAuto);
    Shooter([&] { input->SwitchFireMode = true; return 0; });
    Frames(1);
    // Released after one frame so that the held key can't ask for another change once the first
    // has finished.
    Shooter([&] { input->SwitchFireMode = false; return 0; });
    ASSERT_TRUE(Until([&] { return w->canSwitchWeaponMode(); }, 30));
    EXPECT_EQ(w->CurrentMode, WT::burst);
    EXPECT_FLOAT_EQ(w->fireRate(), 0.3f);
    EXPECT_FALSE(input->IsAuto);
    // Equipping slot 1 and then slot 0 disables the weapon and enables it again, which resets the
    // trigger but not the mode.
    Shooter([&] { manager->GiveWeapon(1); manager->EquipWeapon(1); manager->EquipWeapon(0); return 0; });
    EXPECT_TRUE(input->IsAuto) << "enabling reads the first mode's trigger";
    EXPECT_EQ(w->CurrentMode, WT::burst) << "the mode itself survives";
}

TEST_F(PlayerWeaponTest, InAVehicleTheWeaponDoesNothing) {
    PlayerWeapon* w = Arm(0);
    EXPECT_EQ(ui->WeaponNameText->text, "Tester");
    EXPECT_EQ(ui->WeaponCurrentMagazineAmmoText->text, "30");
    EXPECT_EQ(ui->WeaponReserveClipsText->text, "4");
    // One shot leaves a kick to watch. The assertion that it isn't zero matters, as a zero kick
    // would stay the same whether or not it decayed.
    Hold(true);
    Frames(1);
    Hold(false);
    Frames(3);
    const Vector3 kick = w->currentRecoilRotation();
    ASSERT_GT(std::fabs(kick.x), 0.0f);
    const int ammo = w->Ammoleft;
    // Seat, trigger and HUD text are all set between two frames, so no frame sees the trigger down
    // while the player is still on foot. "seat" would be overwritten by any HUD update.
    Shooter([&] { hub->InVehicle = true; input->Attack = true; ui->WeaponNameText->SetText("seat"); return 0; });
    Frames(5);
    EXPECT_EQ(ui->WeaponNameText->text, "seat") << "no HUD writes while seated";
    EXPECT_EQ(w->Ammoleft, ammo);
    EXPECT_EQ(w->currentRecoilRotation().x, kick.x) << "no recoil decay while seated";
}

TEST_F(PlayerWeaponTest, RecoilDecaysByAFixedFactorPerFrame) {
    PlayerWeapon* w = Arm(0, [](PlayerWeapon& p) {
        p.RecoilRotation = {-10, 0, 0};
        p.RecoilKickback = {0, 0, 0};
    });
    Hold(true);
    Frames(1);
    Hold(false);
    // The shot adds -10 and the same frame's step gives 1 = -9, 2 = -0.9.
    EXPECT_NEAR(w->currentRecoilRotation().x, -0.9f, 1e-4f);
    Frames(1);
    // The kick passes through two stages. The first keeps 0.9 of itself, -9 to -8.1; the second
    // moves a tenth of the way towards it, -0.9 to -1.62. The visible kick therefore still grows
    // on this frame, although the first stage is already fading.
    EXPECT_NEAR(w->currentRecoilRotation().x, -0.9f + (-8.1f + 0.9f) * 0.1f, 1e-4f);
}

}  // namespace
}  // namespace ft::test
