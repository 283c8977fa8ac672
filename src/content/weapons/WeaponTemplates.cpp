// WeaponTemplates.cpp -- first- and third-person weapon templates built from the catalogue, impact
// and explosion effects, the rocket, the destructible crate, the avatar's first-person weapon rig,
// and the hooks that give the hub its weapon catalogue and each map its prop manager.
#include <cmath>

#include "content/Content.h"
#include "content/match/MatchContent.h"
#include "content/player/AvatarRig.h"
#include "content/weapons/WeaponContent.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffects.h"
#include "engine/render/ParticleSystem.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/weapons/DestroyAbleObjectManager.h"
#include "game/weapons/DestroyableObject.h"
#include "game/weapons/HitParticleBehaviour.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/PlayerWeaponSway.h"
#include "game/weapons/ProjectileBehaviour.h"
#include "game/weapons/WeaponCatalogue.h"
#include "net/NetView.h"

namespace ft {
namespace {

using namespace weaponcontent;
using WT = PlayerWeapon::WeaponType;
using FT = PlayerWeapon::WeaponFiringType;

// Matching is exact and case-sensitive. Empty or unknown text gives WT::none, and BuildFirstPerson
// takes that in SecondMode to mean there is no second mode to give a switch sound.
WT ModeOf(const std::string& m) {
    if (m == "bullet") return WT::bullet;
    if (m == "burst") return WT::burst;
    if (m == "shotgun") return WT::shotgun;
    if (m == "launcher") return WT::launcher;
    if (m == "knife") return WT::knife;
    return WT::none;
}
// Anything other than "auto", an empty string included, counts as semi-automatic.
FT FiringOf(const std::string& f) { return f == "auto" ? FT::auto_ : FT::semi; }

// Needs a current Context. Without an AudioSystem or a mixer the source simply keeps the output
// group it already had.
void RouteToSfx(AudioSource& s) {
    if (auto* audio = Context::current().TryGet<AudioSystem>())
        if (auto mixer = audio->mixer()) s.outputAudioMixerGroup = mixer->FindGroup("SFX");
}

// The source stays quiet until something plays it. BuildExplosion turns playOnAwake back on
// afterwards, because its sound has to start with the object. A spatial value of 0 is used for the
// player's own weapon holder, 1 for sounds placed in the world.
AudioSource* Sfx(GameObject& on, float spatial, float maxDistance = 80.0f) {
    auto* s = on.AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->spatialBlend = spatial;
    s->maxDistance = maxDistance;
    RouteToSfx(*s);
    return s;
}

// Side view (x forward, y up) to the model's space.
Vector3 ModelPoint(const Vector3& side) { return {side.z, side.y, side.x}; }

// The clips of one first-person weapon; they animate its "Model" child, and their lengths are the
// catalogue's draw, shot, reload and mode-change times.
struct FirstPersonClips {
    // reload stays null for the knife; the other six are made for each weapon. BuildFirstPerson
    // skips a null clip when it fills the Animation.
    AnimationClipPtr draw, fire, fireAlt, reload, idle, idleAlt, modeSwitch;
};

FirstPersonClips MakeClips(const std::string& key, const WeaponTuning& t) {
    FirstPersonClips c;
    const bool knife = t.model == "knife";
    c.draw = MakeClip("Draw_" + key, t.drawSeconds);
    c.draw->AddPositionKey("Model", 0, {0, -0.25f, -0.05f});
    c.draw->AddEulerKey("Model", 0, {35, 0, -10});
    c.draw->AddPositionKey("Model", t.drawSeconds, {});
    c.draw->AddEulerKey("Model", t.drawSeconds, {});
    auto fire = [&](const std::string& name) {
        auto clip = MakeClip(name, t.fireSeconds);
        clip->AddPositionKey("Model", 0, {});
        clip->AddPositionKey("Model", t.fireSeconds * 0.3f, knife ? Vector3{-0.02f, 0.02f, 0.18f} : Vector3{0, 0.006f, -0.035f});
        clip->AddEulerKey("Model", 0, {});
        clip->AddEulerKey("Model", t.fireSeconds * 0.3f, knife ? Vector3{10, -20, 0} : Vector3{-4, 0, 0});
        clip->AddPositionKey("Model", t.fireSeconds, {});
        clip->AddEulerKey("Model", t.fireSeconds, {});
        return clip;
    };
    c.fire = fire("Fire_" + key);
    c.fireAlt = fire("FireAlt_" + key);
    LoadedRound round{};
    const bool loadsRounds = LoadedRoundOf(t.model, round);
    if (!knife) {
        const float r = t.reloadSeconds;
        c.reload = MakeClip("Reload_" + key, r);
        // The gun turns to show where the next round goes: a magazine well, a shotgun's loading
        // port underneath, a launcher's muzzle raised toward the hand. It comes up and in towards
        // the middle of the picture while it turns, so the left hand working under it stays in view;
        // a pistol's or a short gun's magazine sits in or under its grip, low in the picture, so
        // those come up further.
        const bool shotgun = t.model == "shotgun", launcher = t.model == "launcher";
        const bool pistol = t.model == "pistol", shortGun = t.model == "smg";
        const Vector3 turn = shotgun ? Vector3{-8, 0, -35} : launcher ? Vector3{-28, 12, 8} : pistol ? Vector3{-12, 0, 28} : Vector3{-8, 0, 28};
        const Vector3 shift = shotgun    ? Vector3{-0.06f, 0.09f, 0}
                              : launcher ? Vector3{-0.02f, 0.02f, -0.1f}
                              : pistol   ? Vector3{-0.05f, 0.16f, -0.02f}
                              : shortGun ? Vector3{-0.07f, 0.13f, -0.02f}
                                         : Vector3{-0.06f, 0.05f, 0.0f};
        // Everything is back at its hold a little before the clip ends: a clip that runs out
        // leaves the pose of its last frame, which would otherwise fall short of the end.
        const float settled = r * 0.95f;
        c.reload->AddPositionKey("Model", 0, {});
        c.reload->AddPositionKey("Model", r * 0.25f, shift);
        c.reload->AddPositionKey("Model", r * 0.75f, shift);
        c.reload->AddPositionKey("Model", settled, {});
        c.reload->AddPositionKey("Model", r, {});
        c.reload->AddEulerKey("Model", 0, {});
        c.reload->AddEulerKey("Model", r * 0.25f, turn);
        c.reload->AddEulerKey("Model", r * 0.75f, turn);
        c.reload->AddEulerKey("Model", settled, {});
        c.reload->AddEulerKey("Model", r, {});
        // The left hand pulls the magazine, which drops out of the picture; the hand fetches the
        // next one from the chest, down and to the left of the well and close enough under the gun
        // that it never leaves the picture, and seats it.
        Vector3 mag;
        if (MagazineOf(t.model, mag)) {
            constexpr float kBlink = 0.01f;  // the spent one gone, the new one in the hand
            const Vector3 seat = ModelPoint(mag), out = seat + Vector3{0, -0.3f, -0.04f};
            const Vector3 reach = seat - LeftHandOf(t.model) + Vector3{0, -0.03f, 0};
            const Vector3 fetch = reach + Vector3{-0.12f, -0.03f, -0.04f}, inHand = seat + (fetch - reach);
            c.reload->AddPositionKey("Model/Magazine", 0, seat);
            c.reload->AddPositionKey("Model/Magazine", r * 0.2f, seat);
            c.reload->AddPositionKey("Model/Magazine", r * 0.35f, out);
            c.reload->AddPositionKey("Model/Magazine", r * 0.4f, out);
            c.reload->AddPositionKey("Model/Magazine", r * 0.4f + kBlink, inHand);
            c.reload->AddPositionKey("Model/Magazine", r * 0.55f, inHand);
            c.reload->AddPositionKey("Model/Magazine", r * 0.75f, seat);
            c.reload->AddPositionKey("Model/Magazine", r, seat);
            c.reload->AddPositionKey("Model/Hands/LeftArm", 0, {});
            c.reload->AddPositionKey("Model/Hands/LeftArm", r * 0.2f, reach);
            c.reload->AddPositionKey("Model/Hands/LeftArm", r * 0.4f, fetch);
            c.reload->AddPositionKey("Model/Hands/LeftArm", r * 0.55f, fetch);
            c.reload->AddPositionKey("Model/Hands/LeftArm", r * 0.75f, reach);
            c.reload->AddPositionKey("Model/Hands/LeftArm", settled, {});
            c.reload->AddPositionKey("Model/Hands/LeftArm", r, {});
        } else if (loadsRounds) {
            // Round by round: the hand goes down for one, which shows in it, offers it to the weapon,
            // pushes it in, and it is gone; then back to its hold (a shotgun's pump racks).
            const std::string arm = "Model/Hands/LeftArm", held = arm + "/" + round.name;
            const Vector3 hidden = Vector3::one() * kHiddenRoundScale, shown = Vector3::one();
            const Vector3 pouch{-0.05f, -0.16f, -0.08f}, offer = round.entry - round.inArm, push = round.seated - round.inArm;
            constexpr float kBlink = 0.01f;  // a round appears or vanishes at once
            c.reload->AddPositionKey(arm, 0, {});
            c.reload->AddScaleKey(held, 0, hidden);
            const float from = r * 0.12f, to = r * 0.8f, each = (to - from) / float(round.count);
            for (int i = 0; i < round.count; ++i) {
                const float t0 = from + each * float(i);
                c.reload->AddPositionKey(arm, t0, i == 0 ? Vector3{} : push);
                c.reload->AddPositionKey(arm, t0 + each * 0.3f, pouch);
                c.reload->AddScaleKey(held, t0 + each * 0.3f, hidden);
                c.reload->AddScaleKey(held, t0 + each * 0.3f + kBlink, shown);
                c.reload->AddPositionKey(arm, t0 + each * 0.65f, offer);
                c.reload->AddPositionKey(arm, t0 + each * 0.9f, push);
                c.reload->AddScaleKey(held, t0 + each * 0.9f, shown);
                c.reload->AddScaleKey(held, t0 + each * 0.9f + kBlink, hidden);
            }
            c.reload->AddScaleKey(held, r, hidden);
            if (t.model == "shotgun") {
                Vector3 pump;
                for (const ModelPart& part : PartsOf(t.model))
                    if (std::string(part.name) == "Pump") pump = ModelPoint(part.at);
                const Vector3 racked = pump + Vector3{0, 0, -0.08f};
                c.reload->AddPositionKey(arm, r * 0.86f, {});
                c.reload->AddPositionKey(arm, r * 0.92f, {0, 0, -0.08f});
                c.reload->AddPositionKey(arm, r * 0.98f, {});
                c.reload->AddPositionKey("Model/Pump", 0, pump);
                c.reload->AddPositionKey("Model/Pump", r * 0.86f, pump);
                c.reload->AddPositionKey("Model/Pump", r * 0.92f, racked);
                c.reload->AddPositionKey("Model/Pump", r * 0.98f, pump);
                c.reload->AddPositionKey("Model/Pump", r, pump);
                c.draw->AddPositionKey("Model/Pump", 0, pump);
                c.draw->AddPositionKey("Model/Pump", t.drawSeconds, pump);
            } else {
                c.reload->AddPositionKey(arm, r * 0.92f, {});
            }
            c.reload->AddPositionKey(arm, r, {});
            // A reload cut off by a weapon change leaves nothing in the hand when the gun comes back.
            c.draw->AddScaleKey(held, 0, hidden);
            c.draw->AddScaleKey(held, t.drawSeconds, hidden);
            c.draw->AddPositionKey(arm, 0, {});
            c.draw->AddPositionKey(arm, t.drawSeconds, {});
        }
    }
    auto idle = [&](const std::string& name) {
        auto clip = MakeClip(name, 2.0f, WrapMode::Loop);
        clip->AddPositionKey("Model", 0, {});
        clip->AddPositionKey("Model", 1.0f, {0, -0.004f, 0});
        clip->AddPositionKey("Model", 2.0f, {});
        return clip;
    };
    c.idle = idle("Idle_" + key);
    c.idleAlt = idle("IdleAlt_" + key);
    c.modeSwitch = MakeClip("Switch_" + key, t.switchSeconds);
    c.modeSwitch->AddEulerKey("Model", 0, {});
    c.modeSwitch->AddEulerKey("Model", t.switchSeconds * 0.5f, {0, 0, 18});
    c.modeSwitch->AddEulerKey("Model", t.switchSeconds, {});
    return c;
}

Vector3 OffsetFor(const std::string& model) {
    // Low and to the right, close enough that the hand on the grip shows at the frame's foot.
    if (model == "pistol") return {0.12f, -0.11f, 0.36f};
    if (model == "knife") return {0.15f, -0.13f, 0.3f};
    if (model == "launcher") return {0.2f, -0.11f, 0.25f};
    return {0.14f, -0.13f, 0.46f};
}

// setup is compared but never called: effects::MuzzleFlash selects the flash, and anything else,
// nullptr included, gives the shell ejector. Calling through the pointer would need an explicit
// colour, because default arguments do not travel with a function pointer. A third effect
// therefore needs its own branch here.
ParticleSystem* EffectChild(Transform* parent, const char* name, const Vector3& at, void (*setup)(ParticleSystem&, Color)) {
    GameObject* g = GameObject::Create(name, parent);
    g->transform()->SetLocalPosition(at);
    auto* ps = g->AddComponent<ParticleSystem>();
    if (setup == effects::MuzzleFlash) effects::MuzzleFlash(*ps);
    else effects::ShellEject(*ps);
    // Set after the effect's own setup so that nothing there can turn it back on; the effect then
    // waits to be played.
    ps->playOnAwake = false;
    return ps;
}

// id is the entry's index in the catalogue and becomes WeaponID, so reordering the catalogue
// renumbers the weapons. The sounds, model parts and clips are chosen by t.model or e.key, and the
// knife is the exception throughout: no reload, no empty click, no flash and no shells.
void BuildFirstPerson(GameObject& root, int id, const WeaponCatalogueEntry& e) {
    const WeaponTuning& t = e.tuning;
    auto* w = root.AddComponent<PlayerWeapon>();
    w->WeaponName = e.weapon.WeaponName;
    w->WeaponID = id;
    w->Damage = t.Damage;
    w->ClipSize = t.ClipSize;
    // A new weapon starts with a full magazine, in addition to the count in Clips.
    w->Ammoleft = t.ClipSize;
    w->Clips = t.Clips;
    w->FirstModeFireRate = t.FirstModeFireRate;
    w->SecondModeFireRate = t.SecondModeFireRate;
    w->WeaponRange = t.WeaponRange;
    w->WeaponImpactForce = t.WeaponImpactForce;
    w->FirstMode = ModeOf(t.FirstMode);
    w->FirstModeFiringType = FiringOf(t.FirstModeFiringType);
    w->SecondMode = ModeOf(t.SecondMode);
    w->SecondModeFiringType = FiringOf(t.SecondModeFiringType);
    // The current mode and firing type are copies, so they must be set after the first mode has
    // been read from the tuning. WeaponCurrentFireSound below starts on the primary sound to agree
    // with them.
    w->CurrentMode = w->FirstMode;
    w->CurrentFiringType = w->FirstModeFiringType;
    w->RecoilRotation = t.RecoilRotation;
    w->RecoilKickback = t.RecoilKickback;
    w->AimFov = t.AimFov;
    w->AimSpeedModifier = t.AimSpeedModifier;
    w->pelletsPerShot = t.pelletsPerShot;
    w->shotsPerBurst = t.shotsPerBurst;
    w->BurstTime = t.BurstTime;
    // Only the exact text "Pistol" selects pistol movement; BuildThirdPerson applies the same test
    // to its hold type.
    w->WeaponMovementType = t.movement == "Pistol" ? PlayerWeapon::MovementType::Pistol : PlayerWeapon::MovementType::Rifle;
    w->WeaponOffset = OffsetFor(t.model);
    // Aiming puts the sight line on the eye, the rear sight a hand's width in front of it.
    const SightLine& sight = SightOf(t.model);
    // Moving the weapon by the negative of the sight's offset brings the sight line to zero across
    // and in height. In depth, with eyeDistance 0.2 and rear -0.1, z becomes 0.3 and the rear
    // sight ends at 0.3 - 0.1 = 0.2, the wanted distance from the eye.
    w->AimPosition = {-sight.across, -sight.height, sight.eyeDistance - sight.rear};
    // Projectile stays unset for a weapon whose tuning names none.
    if (!t.projectile.empty()) w->Projectile = Template(t.projectile);
    w->ConcreteImpact = Template("Impact_Concrete");
    w->WoodImpact = Template("Impact_Wood");
    w->MetalImpact = Template("Impact_Metal");
    w->FleshImpact = Template("Impact_Flesh");
    w->SandImpact = Template("Impact_Sand");
    w->WaterImpact = Template("Impact_Water");

    const WeaponSounds& snd = SoundsFor(e.key, t);
    w->WeaponDrawSound = snd.draw;
    w->WeaponFirePrimarySound = snd.fire;
    w->WeaponFireSecondarySound = snd.fireAlt;
    w->WeaponCurrentFireSound = snd.fire;
    if (t.model != "knife") {
        w->WeaponReloadSound = snd.reload;
        w->WeaponEmptySound = snd.empty;
    }
    if (w->SecondMode != WT::none) w->WeaponSwitchModeSound = snd.modeSwitch;

    GameObject* model = BuildModel(root.transform(), t.model, 1.0f);
    if (t.model == "sniper") AddScopeView(root);
    // The hands hang under the model, so they follow each tilt and kick of the gun, and the arm
    // keys in the reload add to that motion.
    BuildHands(model->transform(), t.model, {0.28f, 0.32f, 0.24f, 1});
    const Vector3 muzzle = ModelPoint(MuzzleOf(t.model));
    // The muzzle is a child of the root, not of the model, so the clips that move "Model" do not
    // move the barrel point or the flash attached to it.
    GameObject* barrel = GameObject::Create("Muzzle", root.transform());
    barrel->transform()->SetLocalPosition(muzzle);
    w->FirstModeBarrel = barrel->transform();
    w->SecondModeBarrel = barrel->transform();
    w->Weaponbarrel = barrel->transform();
    if (t.model != "knife") {
        w->WeaponPrimaryMuzzleFlash = EffectChild(barrel->transform(), "MuzzleFlash", {}, effects::MuzzleFlash);
        // The launcher has a muzzle flash but throws out no cartridge case.
        if (t.model != "launcher") {
            // nullptr is enough here, because EffectChild treats anything but the muzzle flash as
            // the shell ejector.
            ParticleSystem* shell = EffectChild(root.transform(), "ShellEject", {0.04f, 0.02f, 0.02f}, nullptr);
            shell->transform()->SetLocalEulerAngles({-30, 90, 0});
            w->WeaponShellEject = shell;
        }
    }

    const FirstPersonClips clips = MakeClips(e.key, t);
    auto* anim = root.AddComponent<Animation>();
    // Clips are added before the default is chosen below. The knife's missing reload clip is
    // skipped by the null test.
    for (const AnimationClipPtr& c : {clips.draw, clips.fire, clips.fireAlt, clips.reload, clips.idle, clips.idleAlt, clips.modeSwitch})
        if (c) anim->AddClip(c);
    anim->clip = clips.draw;  // plays whenever the weapon is taken out
    anim->playAutomatically = true;
    w->WeaponAnimationComponent = anim;
    w->WeaponDrawAnimation = clips.draw;
    w->WeaponFireAnimation = clips.fire;
    w->WeaponFireSecondaryAnimation = clips.fireAlt;
    w->WeaponReloadAnimation = clips.reload;
    w->WeaponPrimaryIdleAnimation = clips.idle;
    w->WeaponSecondaryIdleAnimation = clips.idleAlt;
    w->WeaponSwitchAnimation = clips.modeSwitch;
    // These three roles have no motion of their own and reuse existing clips, so editing the idle,
    // fire or reload clip changes them too. For the knife both reload fields stay null.
    w->WeaponPrimaryLookAnimation = clips.idle;
    w->WeaponFireEmptyAnimation = clips.fire;
    w->WeaponReloadSecondaryAnimation = clips.reload;
}

void BuildThirdPerson(GameObject& root, const WeaponCatalogueEntry& e) {
    const WeaponTuning& t = e.tuning;
    auto* tpw = root.AddComponent<ThirdPersonWeapon>();
    tpw->AutomaticFire = FiringOf(t.FirstModeFiringType) == FT::auto_ && ModeOf(t.FirstMode) == WT::bullet;
    GameObject* model = BuildModel(root.transform(), t.model, 1.0f, true);
    // The hand holds the grip: put the grip at the template's origin.
    const Vector3 grip = GripOf(t.model);
    model->transform()->SetLocalPosition(ModelPoint(grip) * -1.0f);
    GameObject* hand = GameObject::Create("LeftHand", root.transform());
    hand->transform()->SetLocalPosition(ModelPoint(HandguardOf(t.model) - grip));
    tpw->LeftHandTransform = hand->transform();
    GameObject* muzzle = GameObject::Create("Muzzle", root.transform());
    muzzle->transform()->SetLocalPosition(ModelPoint(MuzzleOf(t.model) - grip));
    if (t.model != "knife") {
        auto* flash = muzzle->AddComponent<ParticleSystem>();
        effects::MuzzleFlash(*flash);
        flash->playOnAwake = false;
        tpw->MuzzleFlash = flash;
    }
    tpw->ThirdPersonAudioSource = Sfx(root, 1.0f, 120.0f);
    tpw->WeaponFireSound = {SoundsFor(e.key, t).fire};
    tpw->WeaponHoldType = t.movement == "Pistol" ? 1 : 0;
    tpw->ConcreteImpact = Template("Impact_Concrete");
    tpw->WoodImpact = Template("Impact_Wood");
    tpw->MetalImpact = Template("Impact_Metal");
    tpw->FleshImpact = Template("Impact_Flesh");
    tpw->SandImpact = Template("Impact_Sand");
    tpw->WaterImpact = Template("Impact_Water");
}

// Makes a short-lived burst whose behaviour component gets its own audio source and three sounds
// to use.
void BuildImpact(GameObject& root, Color colour, int soundBase, const std::string& surface) {
    auto* ps = root.AddComponent<ParticleSystem>();
    effects::Impact(*ps, colour);
    ps->playOnAwake = true;
    AddImpactLook(root, surface);
    auto* hit = root.AddComponent<HitParticleBehaviour>();
    hit->SurfaceParticleAudioSource = Sfx(root, 1.0f, 40.0f);
    // Each surface owns three consecutive sound numbers: a base of 3 gives 3, 4 and 5. The bases
    // in the registrar's table therefore have to stay three apart.
    for (int i = 0; i < 3; ++i) hit->SurfaceParticleSoundEffects.push_back(ImpactSound(soundBase + i));
    hit->DestroyTimer = 1.5f;
}

// With blast false the extra explosion look is left out, as for crate debris, but the particles
// and the explosion sound remain.
void BuildExplosion(GameObject& root, Color colour, float seconds, bool blast = true) {
    auto* ps = root.AddComponent<ParticleSystem>();
    effects::Explosion(*ps, colour);
    ps->playOnAwake = true;
    if (blast) AddExplosionLook(root, 1.0f);
    auto* src = Sfx(root, 1.0f, 150.0f);
    src->clip = ExplosionSound();
    src->playOnAwake = true;
    // HitParticleBehaviour is here for its DestroyTimer; its own sound list is left alone because
    // the source above already plays the clip.
    auto* life = root.AddComponent<HitParticleBehaviour>();
    life->DestroyTimer = seconds;
}

void BuildRocket(GameObject& root) {
    const auto [view, body] =
        BuildProjectileBody(root, 0.08f, 0.05f, 0.45f, Color{0.3f, 0.34f, 0.25f, 1}, Color{0.7f, 0.7f, 0.7f, 0.5f});
    auto* p = root.AddComponent<ProjectileBehaviour>();
    p->ProjectileName = "Thumper RL";
    p->ProjectileRigidbody = body;
    p->ProjectileVarnetView = view;
    p->ProjectileExplosion = Template("RocketExplosion");
    p->ExplosionMaxDamage = kRocketBlastDamage;
}

// The collider and the mesh share one size; change both together, or hits will not agree with what
// is seen.
void BuildCrate(GameObject& root) {
    root.AddComponent<NetView>();
    root.SetTag("DestroyableObject");
    root.AddComponent<BoxCollider>(Vector3{1.2f, 1.2f, 1.2f});
    root.AddComponent<MeshRenderer>(Mesh::Box({1.2f, 1.2f, 1.2f}), Material::Create(Color{0.55f, 0.38f, 0.2f, 1}));
    auto* d = root.AddComponent<DestroyableObject>();
    d->health = 100.0f;
    d->DeathEffect = {Template("CrateDebris")};
    d->AudioPlayer = Template("PropAudioPlayer");
    d->playdeathAudio = true;
    d->deathClip = ExplosionSound();
}

// The sprint: the weapon lowered and turned in across the body, muzzle down, rocking with the
// stride. The rig turns about the eye, so the turn is undone at the hold (`held`, the weapon's
// offset) and the weapon stays low on its own side instead of swinging across the picture.
AnimationClipPtr SprintClip(const std::string& name, const Vector3& held, float k) {
    const float length = 0.5f;
    auto clip = MakeClip(name, length, WrapMode::Loop);
    const Vector3 lowered{-0.01f * k, -0.035f * k, -0.04f * k};
    for (int i = 0; i <= 8; ++i) {
        const float ph = float(i) / 8.0f * 2.0f * Mathf::PI, t = length * float(i) / 8.0f;
        const Vector3 turn{8.0f + 3.0f * std::fabs(std::sin(ph)), -34.0f * k, -18.0f + 5.0f * std::sin(ph)};
        const Vector3 bob{0.035f * k * std::sin(ph), -0.03f * k * std::fabs(std::sin(ph)), 0};
        const Quaternion q = Quaternion::Euler(turn.x, turn.y, turn.z);
        clip->AddPositionKey("", t, held - q * held + lowered + bob);
        clip->AddEulerKey("", t, turn);
    }
    return clip;
}

// The movement animator of the first-person rig: "Movement" 0 still, 0.5 walking, 1 sprinting (the
// one pace faster than a walk); layer 1 is the lighter pistol bob.
AnimatorControllerPtr WeaponBobController() {
    static AnimatorControllerPtr shared = [] {
        auto c = std::make_shared<AnimatorController>();
        c->AddFloat("Movement");
        auto bob = [](const std::string& name, float length, float side, float down) {
            auto clip = MakeClip(name, length, WrapMode::Loop);
            for (int i = 0; i <= 8; ++i) {
                const float ph = float(i) / 8.0f * 2.0f * Mathf::PI;
                clip->AddPositionKey("", length * float(i) / 8.0f, {side * std::sin(ph), -down * std::fabs(std::sin(ph)), 0});
                clip->AddEulerKey("", length * float(i) / 8.0f, {});
            }
            return clip;
        };
        for (int layer = 0; layer < 2; ++layer) {
            const float k = layer == 0 ? 1.0f : 0.6f;
            const std::string tag = layer == 0 ? "Rifle" : "Pistol";
            int l = c->AddLayer(tag, layer == 0 ? 1.0f : 0.0f);
            AnimatorState& s = c->AddState(l, "Move" + tag);
            s.blendParameter = "Movement";
            s.AddBlendPoint(0.0f, bob("Still" + tag, 2.0f, 0.0f, 0.002f * k))
                .AddBlendPoint(0.5f, bob("Walk" + tag, 0.9f, 0.012f * k, 0.01f * k))
                .AddBlendPoint(1.0f, SprintClip("Sprint" + tag, OffsetFor(layer == 0 ? "rifle" : "pistol"), layer == 0 ? 1.0f : 0.8f));
        }
        return c;
    }();
    return shared;
}

// Builds a chain of nested objects, sway, bob, recoil and holder, so that each source of motion
// has a transform of its own. The movements then add up; putting two on the same object would let
// one overwrite the other.
void BuildAvatarWeapons(const AvatarRig& rig) {
    // The root and the first-person parent are required. Without either, nothing is created and
    // the avatar gets no weapon manager.
    if (!rig.root || !rig.firstPersonWeapons) return;
    GameObject* sway = GameObject::Create("WeaponSway", rig.firstPersonWeapons);
    sway->AddComponent<PlayerWeaponSway>()->PlayerMovement = rig.movement;
    GameObject* bob = GameObject::Create("WeaponBob", sway->transform());
    auto* animator = bob->AddComponent<Animator>();
    animator->SetController(WeaponBobController());
    GameObject* recoil = GameObject::Create("WeaponRecoilHolder", bob->transform());
    GameObject* holder = GameObject::Create("WeaponHolder", recoil->transform());
    Sfx(*holder, 0.0f);

    auto* m = rig.root->AddComponent<PlayerWeaponManager>();
    // The manager starts disabled while its references are filled in, and this function does not
    // enable it.
    m->SetEnabled(false);
    m->PlayerCharacterController = rig.controller;
    m->PlayerMovementController = rig.movement;
    m->ThirdPersonController = rig.thirdPerson;
    m->PlayerVarnetView = rig.view;
    m->WeaponAudioSource = rig.weaponAudio;
    m->WeaponMovementAnimator = animator;
    m->WeaponRecoilHolder = recoil->transform();
    // Equipping snaps the holder to the weapon's rest offset; aiming then moves the same holder.
    m->WeaponOffsetTransform = holder->transform();
    m->WeaponHolder = holder->transform();
    // Stats and movement are optional parts of the rig; where present, each gets a reference back
    // to the manager.
    if (rig.stats) rig.stats->PlayerWeaponManager = Ref<Component>(m);
    if (rig.movement) rig.movement->PlayerWeaponManager = Ref<Component>(m);
}

}  // namespace

namespace weaponcontent {
AnimatorControllerPtr FirstPersonMovementController() { return WeaponBobController(); }

// Builds the parts a projectile needs apart from its behaviour, and returns the view and body so
// that the caller can connect them, as BuildRocket does. radius is for collision only; bodyRadius
// and length shape the drawn shell.
ProjectileBody BuildProjectileBody(GameObject& root, float radius, float bodyRadius, float length, Color colour,
                                   Color smoke) {
    auto* view = root.AddComponent<NetView>();
    auto* body = root.AddComponent<Rigidbody>();
    body->SetMass(1.0f);
    root.AddComponent<SphereCollider>(radius);
    GameObject* shell = GameObject::Create("Shell", root.transform());
    // The quarter turn about x lays the cylinder along z, the axis the trail is placed on.
    shell->transform()->SetLocalEulerAngles({90, 0, 0});
    shell->AddComponent<MeshRenderer>(Mesh::Cylinder(bodyRadius, length, 10), Material::Create(colour));
    GameObject* trail = GameObject::Create("Trail", root.transform());
    // The trail starts just behind the tail: for a length of 0.45 it sits 0.27 back, while the
    // shell ends at 0.225. The half turn below points it backward.
    trail->transform()->SetLocalPosition({0, 0, -length * 0.6f});
    trail->transform()->SetLocalEulerAngles({0, 180, 0});
    effects::Smoke(*trail->AddComponent<ParticleSystem>(), smoke);
    return {view, body};
}
}  // namespace weaponcontent

// Without a catalogue the weapon templates and icons are left out, but the effects, rocket, crate
// and avatar hook are still registered.
FT_CONTENT_REGISTRAR(WeaponTemplates) {
    const WeaponCatalogue* catalogue = SharedWeaponCatalogue();
    if (catalogue) {
        for (size_t i = 0; i < catalogue->entries.size(); ++i) {
            // The builders below keep this pointer and use it whenever they run, so the shared
            // catalogue must stay alive and its entries must not be added to or reordered after
            // registration.
            const WeaponCatalogueEntry* e = &catalogue->entries[i];
            const int id = int(i);
            TemplateRegistry::Register(e->weapon.FirstPersonTemplate.name, [id, e](GameObject& root) { BuildFirstPerson(root, id, *e); });
            TemplateRegistry::Register(e->weapon.ThirdPersonTemplate.name, [e](GameObject& root) { BuildThirdPerson(root, *e); });
            RegisterWeaponIcon(e->weapon.WeaponIcon, e->tuning.model);
        }
    }
    struct Surface {
        const char* name;
        Color colour;
        // First of the three sound numbers that BuildImpact takes for this surface.
        int sounds;
        const char* surface;
    };
    const Surface surfaces[] = {{"Impact_Concrete", {0.7f, 0.68f, 0.62f, 1}, 0, "Concrete"}, {"Impact_Wood", {0.55f, 0.4f, 0.22f, 1}, 3, "Wood"},
                                {"Impact_Metal", {1.0f, 0.85f, 0.4f, 1}, 6, "Metal"},       {"Impact_Flesh", {0.6f, 0.05f, 0.05f, 1}, 9, "Flesh"},
                                {"Impact_Sand", {0.85f, 0.75f, 0.5f, 1}, 12, "Sand"},       {"Impact_Water", {0.6f, 0.75f, 0.95f, 0.8f}, 15, "Water"}};
    for (const Surface& s : surfaces) {
        // Copies are captured because the builder can run after this loop and the local table are
        // gone.
        Color c = s.colour;
        int base = s.sounds;
        std::string surface = s.surface;
        TemplateRegistry::Register(s.name, [c, base, surface](GameObject& root) { BuildImpact(root, c, base, surface); });
    }
    TemplateRegistry::Register("RocketExplosion", [](GameObject& root) { BuildExplosion(root, {1.0f, 0.6f, 0.2f, 1}, 4.0f); });
    // Mines and shells blow up the same way; the hub's effect list holds it for the mine.
    TemplateRegistry::Register("Explosion", [](GameObject& root) { BuildExplosion(root, {1.0f, 0.6f, 0.2f, 1}, 4.0f); });
    // Debris borrows the explosion builder with the crate's wood colour, a shorter life of 3 s and
    // no blast look.
    TemplateRegistry::Register("CrateDebris", [](GameObject& root) { BuildExplosion(root, {0.55f, 0.38f, 0.2f, 1}, 3.0f, false); });
    TemplateRegistry::Register("PropAudioPlayer", [](GameObject& root) { Sfx(root, 1.0f, 100.0f); });
    TemplateRegistry::Register("Rocket", BuildRocket);
    TemplateRegistry::Register("DestroyableCrate", BuildCrate);
    SetAvatarWeaponsBuilder(BuildAvatarWeapons);
}

// Runs after the menu's and the maps' registrars (registrars run in name order): the menu's hub gets
// the weapon catalogue, and each map a prop manager for the modes that spawn props.
FT_CONTENT_REGISTRAR(ZzWeaponsSceneHooks) {
    // The catalogue is looked up again when the scene is built; if there is none, the menu's hubs
    // are left as they were.
    ExtendScene("MainMenu", [](Context& ctx) {
        const WeaponCatalogue* catalogue = SharedWeaponCatalogue();
        if (!catalogue) return;
        for (GameManager* hub : ctx.FindObjectsOfType<GameManager>(true)) {
            ApplyWeaponCatalogue(*catalogue, *hub);
            // Effect 0 is what a mine shows when it goes off.
            if (hub->IngameEffectsReferences.empty()) hub->IngameEffectsReferences.push_back(Template("Explosion"));
        }
    });
    // Without match content there are no maps to extend. The hook captures nothing, so it does not
    // depend on the layout it was registered from.
    if (const MatchContentData* data = MatchContent())
        for (const MapLayout& layout : data->maps)
            ExtendScene(layout.name, [](Context& ctx) {
                auto* props = ctx.CreateObject("DestroyAbleObjectManager")->AddComponent<DestroyAbleObjectManager>();
                props->AvailableProps = {Template("DestroyableCrate")};
            });
}

}  // namespace ft
