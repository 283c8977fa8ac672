// The legacy weapon: random damage that reaches the avatar's receiver, looped fire, reload.
#include <set>

#include "game/weapons/PlayerWeapon_Old.h"
#include "game/weapons/WeaponFixture.h"

namespace ft::test {
namespace {

// The gun is built by hand under the weapon holder instead of through Arm. Its 1000 rounds outlast
// the longest burst of fire here, so no reload interrupts it.
class LegacyWeaponTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        // At 29 damage a hit at most, 300 hits take 8700, so the target lives through the whole
        // test and keeps receiving damage.
        targetStats->PlayerHealth = 1000000;
        hub->damageRules.AdmitSource("Old", 30);  // as the catalogue admits every weapon it lists
        old = Shooter([&] {
            GameObject* g = shooter->CreateObject("OldGun", manager->WeaponHolder.get());
            // The object stays inactive until its fields, clips and animation are set, so the
            // weapon is complete when it is first enabled.
            g->SetActive(false);
            auto* w = g->AddComponent<PlayerWeapon_Old>();
            w->WeaponName = "Old";
            w->WeaponMinDamage = 20;
            w->WeaponMaxDamage = 30;
            w->WeaponFireRate = 0.02f;
            w->CurrentMagazineAmmo = 1000;
            w->MaxAmmoPerClip = 1000;
            w->CurrentClips = 3;
            w->WeaponMaxRange = 100;
            auto* anim = g->AddComponent<Animation>();
            w->WeaponReload = MakeClip("Old_Reload", 0.5f);
            w->WeaponDraw = MakeClip("Old_Draw", 0.1f);
            anim->AddClip(w->WeaponReload);
            anim->AddClip(w->WeaponDraw);
            anim->playAutomatically = false;
            w->WeaponAnimationComponent = anim;
            g->SetActive(true);
            return w;
        });
        Frames(2);
    }
    PlayerWeapon_Old* old = nullptr;
};

TEST_F(LegacyWeaponTest, EachHitDoesAtLeastTheMinimumAndLessThanTheMaximumAtFullFactor) {
    bot->Press("Mouse0");
    Frames(300);
    bot->Release("Mouse0");
    Frames(2);
    // A fire rate of 0.02 s is one frame, so 300 frames allow about 300 shots. Over 200 hits on
    // ten possible values make it practically certain that both ends of the range turn up.
    ASSERT_GT(target->damage.size(), 200u);
    std::set<int> seen;
    for (auto& d : target->damage) {
        seen.insert(d.dmg);
        EXPECT_FLOAT_EQ(d.factor, 1.0f);
        EXPECT_FALSE(d.self);
        EXPECT_EQ(d.source, "Old");
    }
    // The set is sorted, so its first and last elements are the lowest and highest damage seen.
    // The minimum of 20 can occur, while the maximum of 30 is exclusive and the top value is 29.
    EXPECT_EQ(*seen.begin(), 20);
    EXPECT_EQ(*seen.rbegin(), 29);
    EXPECT_LT(targetStats->PlayerHealth, 1000000) << "the avatar's own receiver applied it";
}

TEST_F(LegacyWeaponTest, LoopedFireStartsOnceAndItsReleaseIsSentEveryFrame) {
    Shooter([&] { old->LoopedFire = true; return 0; });
    bot->Press("Mouse0");
    Frames(20);
    bot->Release("Mouse0");
    Frames(10);
    // Looped fire is announced once when it starts, not once per shot. The stop calls repeat
    // instead, and the bounds of 8 in 10 and 4 in 5 frames leave room for delivery.
    EXPECT_EQ(remote->fires, 1);
    EXPECT_GE(remote->stops, 8) << "one stop per frame without fire";
    const int stops = remote->stops;
    Frames(5);
    EXPECT_GE(remote->stops, stops + 4);
}

TEST_F(LegacyWeaponTest, AReloadWithAFullMagazineStillTakesAMagazine) {
    // The key is down for a single frame, so one reload starts. The 40 frames that follow are 0.8
    // s and cover the 0.5 s clip.
    Shooter([&] { input->Reload = true; return 0; });
    Frames(1);
    Shooter([&] { input->Reload = false; return 0; });
    Frames(40);
    // The count goes from 3 to 2 although the magazine was already at 1000 and stays there.
    EXPECT_EQ(old->CurrentClips, 2);
    EXPECT_EQ(old->CurrentMagazineAmmo, 1000);
    EXPECT_EQ(local->finishes, 1) << "the legacy completion goes to all";
}

}  // namespace
}  // namespace ft::test
