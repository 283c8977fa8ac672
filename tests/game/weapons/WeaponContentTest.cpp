// The shipped weapon templates: every catalogue entry builds a first-person weapon that knows its
// id, with clips as long as its reload and draw times, and a world model the avatar can hold.
#include <gtest/gtest.h>

#include "content/Content.h"
#include "content/weapons/WeaponContent.h"
#include "engine/anim/Animation.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/ui/IconRegistry.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/ProjectileBehaviour.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {
namespace {

// Instantiates the templates the game registers and compares them with the catalogue and with the
// reload movement a player sees. The first test walks the catalogue and checks each entry's
// first-person and third-person objects against its tuning values. The other two disable the
// weapon script, play the reload clip by name and step the context at 60 frames a second, reading
// local transforms along the way. Content has to be registered before a template is instantiated,
// and each test works inside its own current context.
TEST(WeaponContent, EveryEntryBuildsItsTemplatesWithItsIdClipsSoundsAndModels) {
    RegisterAllContent();
    const WeaponCatalogue* catalogue = SharedWeaponCatalogue();
    ASSERT_TRUE(catalogue);
    Context ctx("content");
    ContextScope scope(ctx);
    for (size_t i = 0; i < catalogue->entries.size(); ++i) {
        const WeaponCatalogueEntry& e = catalogue->entries[i];
        SCOPED_TRACE(e.key);
        GameObject* fp = ctx.Instantiate(e.weapon.FirstPersonTemplate);
        ASSERT_TRUE(fp);
        auto* w = fp->GetComponent<PlayerWeapon>();
        ASSERT_TRUE(w);
        // The id is the entry's position in the catalogue, so the third entry must carry 2;
        // reordering entries changes the ids.
        EXPECT_EQ(w->WeaponID, int(i)) << "the id travels to the other clients from here";
        EXPECT_EQ(w->WeaponName, e.weapon.WeaponName);
        ASSERT_TRUE(w->WeaponDrawAnimation);
        EXPECT_FLOAT_EQ(w->WeaponDrawAnimation->length, e.tuning.drawSeconds);
        auto* anim = w->WeaponAnimationComponent.get();
        ASSERT_TRUE(anim);
        EXPECT_EQ(anim->clip, w->WeaponDrawAnimation) << "the draw plays when the weapon is taken out";
        // A knife must have no reload clip at all. The other modes need the clip, its sounds and a
        // muzzle flash.
        if (w->FirstMode == PlayerWeapon::WeaponType::knife) {
            EXPECT_FALSE(w->WeaponReloadAnimation) << "a knife never reloads";
        } else {
            ASSERT_TRUE(w->WeaponReloadAnimation);
            EXPECT_FLOAT_EQ(w->WeaponReloadAnimation->length, e.tuning.reloadSeconds);
            // The clip must also be added to the Animation component, because playing by name
            // finds only clips that were added there.
            EXPECT_TRUE(anim->GetState(w->WeaponReloadAnimation->name));
            EXPECT_TRUE(w->WeaponReloadSound && w->WeaponEmptySound);
            EXPECT_TRUE(w->WeaponPrimaryMuzzleFlash.get());
        }
        if (w->SecondMode != PlayerWeapon::WeaponType::none) {
            ASSERT_TRUE(w->WeaponSwitchAnimation);
            EXPECT_FLOAT_EQ(w->WeaponSwitchAnimation->length, e.tuning.switchSeconds);
            EXPECT_TRUE(w->WeaponSwitchModeSound);
        }
        EXPECT_TRUE(w->WeaponFirePrimarySound && w->WeaponDrawSound);
        EXPECT_TRUE(w->FirstModeBarrel.get());
        // Only a launcher has its projectile built here; the object must carry the behaviour that
        // makes it fly as a projectile.
        if (w->FirstMode == PlayerWeapon::WeaponType::launcher) {
            GameObject* rocket = ctx.Instantiate(w->Projectile);
            ASSERT_TRUE(rocket);
            EXPECT_TRUE(rocket->GetComponent<ProjectileBehaviour>());
        }
        // Passing true counts renderers on inactive children too, so parts hidden at the start
        // still count.
        EXPECT_GE(fp->GetComponentsInChildren<MeshRenderer>(true).size(), 4u);
        // Impact effects are only looked up by name, not built, so a misspelt or unregistered name
        // shows up here and not at the first hit.
        for (const Template* t : {&w->ConcreteImpact, &w->MetalImpact, &w->FleshImpact, &w->WoodImpact, &w->SandImpact, &w->WaterImpact})
            EXPECT_TRUE(TemplateRegistry::Has(t->name)) << t->name;

        GameObject* tp = ctx.Instantiate(e.weapon.ThirdPersonTemplate);
        ASSERT_TRUE(tp);
        auto* tpw = tp->GetComponent<ThirdPersonWeapon>();
        ASSERT_TRUE(tpw);
        EXPECT_TRUE(tpw->LeftHandTransform.get());
        EXPECT_TRUE(tpw->ThirdPersonAudioSource.get());
        // An assertion on exactly one sound: an empty list and a second entry both fail.
        ASSERT_EQ(tpw->WeaponFireSound.size(), 1u);
        EXPECT_FALSE(tp->GetComponentsInChildren<MeshRenderer>(true).empty());
        EXPECT_EQ(FindIcon(e.weapon.WeaponIcon).name, e.weapon.WeaponIcon) << "an icon for the loadout menu";
        // Bursts show tracers to the others: automatic bullet weapons only.
        EXPECT_EQ(tpw->AutomaticFire, e.tuning.FirstModeFiringType == "auto" && e.tuning.FirstMode == "bullet");
        ctx.Destroy(fp);
        ctx.Destroy(tp);
    }
}

// The reload moves the hands and the magazine, not only the gun: out, a new one up, seated again.
TEST(WeaponContent, TheReloadClipTakesTheMagazineOutWithTheLeftHandAndSeatsItAgain) {
    RegisterAllContent();
    Context ctx("reload");
    ContextScope scope(ctx);
    GameObject* fp = ctx.Instantiate(Template("FP_AR7"));
    ASSERT_TRUE(fp);
    auto* w = fp->GetComponent<PlayerWeapon>();
    w->SetEnabled(false);  // no input here: only the clip moves things
    Transform* mag = fp->transform()->Find("Model/Magazine");
    Transform* arm = fp->transform()->Find("Model/Hands/LeftArm");
    ASSERT_TRUE(mag && arm);
    ASSERT_TRUE(fp->transform()->Find("Model/Hands/RightArm"));
    const Vector3 seat = mag->localPosition();
    Animation* anim = w->WeaponAnimationComponent.get();
    ctx.Step(1.0f / 60);
    anim->Play(w->WeaponReloadAnimation->name);
    const float r = w->WeaponReloadAnimation->length;
    for (float t = 0; t < r * 0.45f; t += 1.0f / 60) ctx.Step(1.0f / 60);
    EXPECT_GT(Vector3::Distance(mag->localPosition(), seat), 0.1f) << "the magazine stays in";
    EXPECT_GT(arm->localPosition().magnitude(), 0.1f) << "the left hand stays on the handguard";
    for (float t = 0; t < r * 0.7f; t += 1.0f / 60) ctx.Step(1.0f / 60);
    EXPECT_LT(Vector3::Distance(mag->localPosition(), seat), 0.01f);
    EXPECT_LT(arm->localPosition().magnitude(), 0.01f);
}

// Guns without a magazine load by hand: the shotgun shell by shell through the port underneath,
// then a rack of the pump; the launcher its rocket at the muzzle. The round shows in the left
// hand, reaches where it goes in, vanishes there, and the hand comes back to its hold.
TEST(WeaponContent, TheShotgunAndLauncherReloadsCarryEachRoundInTheLeftHandToWhereItGoesIn) {
    RegisterAllContent();
    // The round is the name of a child of the left arm, and the count is how often it must appear
    // during one full reload.
    const struct {
        const char* weapon;
        const char* kind;
        const char* round;
        int rounds;
    } cases[] = {{"FP_Breacher", "shotgun", "Shell", 3}, {"FP_Thumper", "launcher", "Rocket", 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.weapon);
        Context ctx("reload");
        ContextScope scope(ctx);
        GameObject* fp = ctx.Instantiate(Template(k.weapon));
        ASSERT_TRUE(fp);
        auto* w = fp->GetComponent<PlayerWeapon>();
        w->SetEnabled(false);
        Transform* model = fp->transform()->Find("Model");
        Transform* arm = fp->transform()->Find("Model/Hands/LeftArm");
        Transform* round = fp->transform()->Find(std::string("Model/Hands/LeftArm/") + k.round);
        // The pump is optional and left out of the assertion below; checks on it run only when the
        // model has one.
        Transform* pump = fp->transform()->Find("Model/Pump");
        ASSERT_TRUE(model && arm && round);
        weaponcontent::LoadedRound info{};
        ASSERT_TRUE(weaponcontent::LoadedRoundOf(k.kind, info));
        // The round is hidden by shrinking it, not by deactivating it, so its scale is what tells
        // shown from hidden here and in the loop.
        EXPECT_LT(round->localScale().x, 0.01f) << "out of sight until a reload";
        const float pumpSeat = pump ? pump->localPosition().z : 0;
        Animation* anim = w->WeaponAnimationComponent.get();
        ctx.Step(1.0f / 60);
        anim->Play(w->WeaponReloadAnimation->name);
        const float r = w->WeaponReloadAnimation->length;
        int appearances = 0;
        bool shown = false;
        // The minimums start huge and the maximums at zero, so a round that never shows or a hand
        // that never moves fails the checks after the loop.
        float nearestEntry = 1e9f, nearestSeat = 1e9f, handFarthest = 0, pumpBack = 0;
        for (float t = 0; t < r + 0.2f; t += 1.0f / 60) {
            ctx.Step(1.0f / 60);
            const bool now = round->localScale().x > 0.5f;
            // Counts only the change from hidden to shown. Samples of hidden, shown, shown,
            // hidden, shown add 0, 1, 0, 0, 1 and give two appearances.
            appearances += now && !shown;
            shown = now;
            handFarthest = std::max(handFarthest, arm->localPosition().magnitude());
            // Backwards is towards negative z, so the travel is the seat minus the current
            // position.
            if (pump) pumpBack = std::max(pumpBack, pumpSeat - pump->localPosition().z);
            // Distances count only while the round is visible; a hidden one passing the port
            // proves nothing.
            if (now) {
                // The round hangs on the moving arm, so its world position is converted to model
                // space, the space in which entry and seated are compared.
                const Vector3 at = model->InverseTransformPoint(round->position());
                nearestEntry = std::min(nearestEntry, Vector3::Distance(at, info.entry));
                nearestSeat = std::min(nearestSeat, Vector3::Distance(at, info.seated));
            }
        }
        EXPECT_EQ(appearances, k.rounds) << "one round in the hand at a time";
        EXPECT_LT(nearestEntry, 0.01f) << "offered where it goes in";
        EXPECT_LT(nearestSeat, 0.02f) << "pushed in before it vanishes";
        EXPECT_GT(handFarthest, 0.25f) << "the hand goes down for each round";
        EXPECT_FALSE(shown) << "nothing left in the hand at the end";
        EXPECT_LT(arm->localPosition().magnitude(), 0.01f) << "back on its hold";
        if (pump) {
            EXPECT_GT(pumpBack, 0.06f) << "the pump racks";
            EXPECT_NEAR(pump->localPosition().z, pumpSeat, 0.002f);
        }

        // A weapon change cuts the reload off with a round in the hand: the next draw clears it.
        anim->Play(w->WeaponReloadAnimation->name);
        // Stops at the first frame with the round visible; the clip length bounds the wait, and
        // the assertion below catches a round that never came.
        for (float t = 0; t < r && round->localScale().x < 0.5f; t += 1.0f / 60) ctx.Step(1.0f / 60);
        ASSERT_GT(round->localScale().x, 0.5f);
        anim->Play(w->WeaponDrawAnimation->name);
        // The cut-off reload no longer writes the round, arm or pump, so the draw has to bring all
        // three back by its own end.
        for (float t = 0; t < w->WeaponDrawAnimation->length + 0.1f; t += 1.0f / 60) ctx.Step(1.0f / 60);
        EXPECT_LT(round->localScale().x, 0.01f) << "no round left floating in the hand";
        EXPECT_LT(arm->localPosition().magnitude(), 0.01f);
        if (pump) {
            EXPECT_NEAR(pump->localPosition().z, pumpSeat, 0.002f);
        }
    }
}

}  // namespace
}  // namespace ft

namespace ft {
namespace {

// Every first-person clip at fixed times, for a rifle, a pistol and a launcher: the draw brings the
// weapon up from low, a shot kicks it back and returns it, the idle sways it, a mode change rolls it,
// and through all of them the hands stay where they hold it (they ride the model).
TEST(WeaponContent, FirstPersonClipsAtFixedTimesMoveTheWeaponWithTheHandsOnIt) {
    RegisterAllContent();
    for (const char* key : {"FP_AR7", "FP_P9", "FP_Thumper", "FP_Hammer"}) {
        SCOPED_TRACE(key);
        Context ctx("poses");
        ContextScope scope(ctx);
        GameObject* fp = ctx.Instantiate(Template(key));
        ASSERT_TRUE(fp);
        auto* w = fp->GetComponent<PlayerWeapon>();
        w->SetEnabled(false);
        Transform* model = fp->transform()->Find("Model");
        Transform* right = fp->transform()->Find("Model/Hands/RightArm/RightHand");
        Transform* left = fp->transform()->Find("Model/Hands/LeftArm/LeftHand");
        ASSERT_TRUE(model && right && left);
        Animation* anim = w->WeaponAnimationComponent.get();
        auto run = [&](float seconds) {
            for (float t = 0; t < seconds - 1e-4f; t += 1.0f / 120) ctx.Step(1.0f / 120);
        };
        // The grip in the model's own space never moves: the right hand is on it in every pose.
        const Vector3 gripInModel = model->InverseTransformPoint(right->position());
        auto handOnGrip = [&] { return Vector3::Distance(model->InverseTransformPoint(right->position()), gripInModel) < 1e-3f; };
        ctx.Step(1.0f / 120);
        EXPECT_LT(model->localPosition().y, -0.1f) << "the draw starts low";
        run(w->WeaponDrawAnimation->length + 0.05f);
        EXPECT_LT(model->localPosition().magnitude(), 0.01f) << "the draw ends at rest";
        EXPECT_TRUE(handOnGrip());
        const Vector3 leftRest = model->InverseTransformPoint(left->position());
        anim->Play(w->WeaponFireAnimation->name);
        run(w->WeaponFireAnimation->length * 0.3f);
        EXPECT_LT(model->localPosition().z, -0.02f) << "no kick";
        EXPECT_TRUE(handOnGrip());
        EXPECT_LT(Vector3::Distance(model->InverseTransformPoint(left->position()), leftRest), 1e-3f) << "the left hand let go in a shot";
        run(w->WeaponFireAnimation->length * 0.75f);
        EXPECT_LT(model->localPosition().magnitude(), 0.005f) << "the shot does not come back";
        anim->Play(w->WeaponPrimaryIdleAnimation->name);
        run(1.0f);
        EXPECT_LT(model->localPosition().y, -0.002f) << "the idle does not sway";
        if (w->WeaponSwitchAnimation) {
            anim->Play(w->WeaponSwitchAnimation->name);
            run(w->WeaponSwitchAnimation->length * 0.5f);
            const float roll = model->localEulerAngles().z;
            EXPECT_GT(roll > 180 ? 360 - roll : roll, 10) << "a mode change does not show";
            EXPECT_TRUE(handOnGrip());
        }
        // Half-way through a reload the left hand has left its hold; the right keeps the grip.
        anim->Play(w->WeaponReloadAnimation->name);
        run(w->WeaponReloadAnimation->length * 0.45f);
        EXPECT_GT(Vector3::Distance(model->InverseTransformPoint(left->position()), leftRest), 0.05f);
        EXPECT_TRUE(handOnGrip());
    }
}

}  // namespace
}  // namespace ft

namespace ft {
namespace {

// The share of a hand's vertices (its renderers under `hand`) inside the camera's picture.
float ShareInFrame(const Camera& cam, Transform* hand) {
    int in = 0, all = 0;
    for (MeshRenderer* r : hand->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
        const Matrix4x4& m = r->transform()->localToWorldMatrix();
        for (const MeshVertex& v : r->mesh->vertices()) {
            const Vector3 p = cam.WorldToViewportPoint(m.MultiplyPoint(v.position));
            ++all;
            in += p.z > cam.nearClipPlane && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
        }
    }
    return all ? float(in) / float(all) : 0.0f;
}

// Through every reload, sampled at fixed times, both hands stay in the picture of the avatar's
// first-person camera (65°, 16:9): the left one fetches a magazine or a round from just under the
// frame's lower edge and stays mostly in view, and the right one, on the grip at the frame's foot,
// never drops out of it.
TEST(WeaponContent, BothHandsStayInFrameThroughoutEveryReload) {
    RegisterAllContent();
    const WeaponCatalogue* catalogue = SharedWeaponCatalogue();
    ASSERT_TRUE(catalogue);
    for (const WeaponCatalogueEntry& e : catalogue->entries) {
        if (e.tuning.model == "knife") continue;
        SCOPED_TRACE(e.key);
        Context ctx("reload frame");
        ContextScope scope(ctx);
        GameObject* eye = ctx.CreateObject("PlayerCamera");
        auto* cam = eye->AddComponent<Camera>();
        cam->fieldOfView = 65;
        cam->nearClipPlane = 0.05f;
        GameObject* holder = ctx.CreateObject("WeaponHolder", eye->transform());
        GameObject* fp = ctx.InstantiateIn(e.weapon.FirstPersonTemplate, holder->transform());
        ASSERT_TRUE(fp);
        auto* w = fp->GetComponent<PlayerWeapon>();
        w->SetEnabled(false);
        holder->transform()->SetLocalPosition(w->WeaponOffset);
        Transform* left = fp->transform()->Find("Model/Hands/LeftArm/LeftHand");
        Transform* right = fp->transform()->Find("Model/Hands/RightArm/RightHand");
        ASSERT_TRUE(left && right);
        Animation* anim = w->WeaponAnimationComponent.get();
        for (int i = 0; i < 90; ++i) ctx.Step(1.0f / 60);  // the draw done
        const float leftAtRest = ShareInFrame(*cam, left), rightAtRest = ShareInFrame(*cam, right);
        const Vector3 leftHold = left->position();
        anim->Play(w->WeaponReloadAnimation->name);
        const float r = w->WeaponReloadAnimation->length;
        float moved = 0;
        const int samples = 48;
        for (int i = 0; i <= samples; ++i) {
            if (i > 0)
                for (int k = 0; k < 4; ++k) ctx.Step(r / samples / 4);
            const float at = r * float(i) / samples;
            EXPECT_GE(ShareInFrame(*cam, left), std::min(0.4f, leftAtRest * 0.8f)) << "the left hand leaves the frame at " << at << " s of " << r;
            EXPECT_GE(ShareInFrame(*cam, right), std::min(0.25f, rightAtRest)) << "the right hand leaves the frame at " << at << " s";
            moved = std::max(moved, Vector3::Distance(left->position(), leftHold));
        }
        EXPECT_GT(moved, 0.08f) << "the left hand never goes for the next round";
    }
}

}  // namespace
}  // namespace ft

namespace ft {
namespace {

// Sprinting has a pose of its own in the first-person rig, apart from the walk's bob: the weapon
// turned in across the body and lowered, still on its own side of the picture, rocking with the
// stride; walking only bobs it. For the rifle's movement and the lighter pistol one.
TEST(WeaponContent, TheFirstPersonSprintLowersAndTurnsTheWeaponAndRocks) {
    RegisterAllContent();
    for (const int layer : {0, 1}) {
        SCOPED_TRACE(layer == 0 ? "rifle" : "pistol");
        Context ctx("sprint");
        ContextScope scope(ctx);
        GameObject* avatar = ctx.Instantiate(Template("BlueTeamPlayer"), {0, 0.9f, 0}, Quaternion::identity());
        ASSERT_TRUE(avatar);
        Transform* eye = avatar->transform()->Find("LeanPivot/PlayerWeaponHolder/PlayerCamera");
        ASSERT_TRUE(eye);
        eye->gameObject()->SetActive(true);
        Transform* bob = eye->Find("FirstPersonWeapons/WeaponSway/WeaponBob");
        ASSERT_TRUE(bob);
        Animator* animator = bob->gameObject()->GetComponent<Animator>();
        ASSERT_TRUE(animator);
        animator->SetLayerWeight(1, float(layer));
        const Vector3 hold = layer == 0 ? Vector3{0.14f, -0.13f, 0.46f} : Vector3{0.12f, -0.11f, 0.36f};
        struct Pose {
            float turn = 0, gripY = 0, muzzleY = 0, muzzleX = 0, rock = 0;
        };
        auto pace = [&](float movement) {
            animator->SetFloat("Movement", movement);
            for (int i = 0; i < 60; ++i) ctx.Step(1.0f / 60);
            Pose p;
            float lo = 1, hi = -1;
            const int frames = 60;  // a second: two strides and more
            for (int i = 0; i < frames; ++i) {
                ctx.Step(1.0f / 60);
                // The grip, and a point 40 cm ahead of it along the weapon where the muzzle is.
                const Vector3 grip = eye->InverseTransformPoint(bob->TransformPoint(hold));
                const Vector3 muzzle = eye->InverseTransformPoint(bob->TransformPoint(hold + Vector3{0, 0, 0.4f}));
                p.turn = std::max(p.turn, Quaternion::Angle(Quaternion::identity(), bob->localRotation()));
                p.gripY += grip.y / frames, p.muzzleY += muzzle.y / frames, p.muzzleX += muzzle.x / frames;
                lo = std::min(lo, grip.y), hi = std::max(hi, grip.y);
            }
            p.rock = hi - lo;
            return p;
        };
        const Pose walk = pace(0.5f), sprint = pace(1.0f);
        EXPECT_LT(walk.turn, 2.0f) << "the walk turns the weapon";
        EXPECT_GT(sprint.turn, 25.0f) << "the sprint does not turn the weapon in";
        EXPECT_LT(sprint.gripY, walk.gripY - 0.03f) << "the sprint does not lower the weapon";
        EXPECT_LT(sprint.muzzleY, walk.muzzleY - 0.06f) << "the muzzle does not dip";
        EXPECT_LT(sprint.muzzleX, walk.muzzleX - 0.12f) << "the muzzle does not turn in across the body";
        EXPECT_GT(sprint.muzzleX, -0.1f) << "the weapon swings across the picture";
        EXPECT_GT(sprint.rock, walk.rock + 0.01f) << "the sprint does not rock more than the walk";
    }
}

}  // namespace
}  // namespace ft
