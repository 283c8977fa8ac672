// PlayerWeapon_Old.cpp -- the legacy weapon's per-frame steps and hits.
#include "game/weapons/PlayerWeapon_Old.h"

#include "engine/anim/Animation.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "game/match/DamageRules.h"
#include "game/match/MatchHud.h"
#include "game/match/PlayerSettings.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/WeaponNet.h"
#include "net/NetView.h"

namespace ft {

// Invoke in ReloadWeapon finds the handler by this exposed name, so the string here and the one
// there must stay the same.
PlayerWeapon_Old::PlayerWeapon_Old() { Expose("WaitTillReload", &PlayerWeapon_Old::WaitTillReload); }

// Everything is looked up from the avatar root or the direct parent, so the weapon must already
// hang under its holder when this runs. The parent is both the transform that AimWeapon moves and
// the place the audio source is taken from.
void PlayerWeapon_Old::Start() {
    GameObject* root = transform()->root()->gameObject();
    WeaponHolder = transform()->parent();
    PlayerCamera = root->GetComponentInChildren<Camera>(true);
    PlayerMovementManager = root->GetComponent<PlayerMovementController>();
    if (Transform* parent = transform()->parent()) WeaponAudioSource = parent->gameObject()->GetComponent<AudioSource>();
    // The loop sound becomes the source's own clip, because FireWeapon later starts it with a
    // plain Play, while single shots go through PlayOneShot.
    if (WeaponFireLoopSound)
        if (AudioSource* s = WeaponAudioSource.get()) s->clip = WeaponFireLoopSound;
}

// The order matters: the firing mode writes the Attack flag that GetPlayerInput reads, and the
// recoil step comes last so that a kick added by this frame's shot already moves the camera.
void PlayerWeapon_Old::Update() {
    SetFiringMode(WeaponFiringType);
    GetPlayerInput();
    UpdateWeaponHud();
    RecoilController();
}

// A missing clip or animation counts as not playing, so a weapon without a reload or draw clip is
// never blocked by it.
bool PlayerWeapon_Old::ClipPlaying(const AnimationClipPtr& clip) const {
    Animation* anim = WeaponAnimationComponent.get();
    return clip && anim && anim->IsPlaying(clip->name);
}

void PlayerWeapon_Old::SendThirdPerson(const char* method, bool toAll) {
    if (NetView* view = weaponnet::AvatarView(gameObject())) view->RPC(method, toAll ? RpcTarget::All : RpcTarget::Others);
}

// Automatic is true while the button is held, semi-automatic only in the frame it goes down. The
// other two types, and frozen controls, leave Attack as it was.
void PlayerWeapon_Old::SetFiringMode(WeaponFireType FireMode) {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (!input || input->FreezePlayerControls) return;
    if (FireMode == WeaponFireType::Automatic) input->Attack = Input::GetMouseButton(0);
    else if (FireMode == WeaponFireType::SemiAutomatic) input->Attack = Input::GetMouseButtonDown(0);
}

void PlayerWeapon_Old::GetPlayerInput() {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (!input) return;
    const auto* move = PlayerMovementManager.get();
    const bool running = move && move->PlayerWalkingState == WalkingState::Running;
    // An empty magazine, a running reload or sprinting falls through to StopWeapon even with the
    // button held, which ends the looping sound and clip. While the draw clip plays, neither
    // branch runs.
    if (input->Attack && !ClipPlaying(WeaponReload) && !ClipPlaying(WeaponDraw) && CurrentMagazineAmmo > 0 && !running)
        FireWeapon();
    else if (!ClipPlaying(WeaponDraw))
        StopWeapon();

    // Tested after firing, so the shot that empties the magazine starts the reload in the same
    // frame. Both cases need a spare clip.
    if ((input->Reload && CurrentClips > 0) || (CurrentMagazineAmmo == 0 && CurrentClips > 0)) ReloadWeapon();

    const WeaponScope* scope = WeaponAttachments.WeaponScopes.empty() ? nullptr : &WeaponAttachments.WeaponScopes[0];
    if (input->Aim && !ClipPlaying(WeaponReload) && !running) {
        AimWeapon(true);
        input->AimSpeedModifier = scope ? scope->ScopeAimSpeedModifier : 1.0f;
    } else {
        AimWeapon(false);
        input->AimSpeedModifier = 1.0f;
    }
}

void PlayerWeapon_Old::FireWeapon() {
    const float now = Time::time();
    // With a rate of 0.1, a shot at time 2.0 holds back further ones until 2.1, however often this
    // is called in between.
    if (ShootTimer > now) return;
    ShootTimer = now + WeaponFireRate;
    CurrentRecoil1 += Vector3{RecoilRotation.x, Random::RangeF(-RecoilRotation.y, RecoilRotation.y), 0};
    CurrentRecoil3 += Vector3{Random::RangeF(-RecoilKickback.x, RecoilKickback.x),
                              Random::RangeF(-RecoilKickback.y, RecoilKickback.y), RecoilKickback.z};
    if (Animation* anim = WeaponAnimationComponent.get()) {
        if (WeaponFire) anim->CrossFadeQueued(WeaponFire->name, 0.01f, QueueMode::PlayNow);
        if (WeaponFireLoop) {
            anim->clip = WeaponFireLoop;
            anim->Play(WeaponFireLoop->name);
        }
    }
    AudioSource* source = WeaponAudioSource.get();
    if (source && !WeaponFireSounds.empty())
        source->PlayOneShot(WeaponFireSounds[size_t(Random::RangeI(0, int(WeaponFireSounds.size())))]);
    // Started only when the source is silent, so held fire does not restart the loop with every
    // shot.
    if (source && WeaponFireLoopSound && !source->isPlaying()) {
        source->loop = true;
        source->Play();
    }
    if (ParticleSystem* p = ShellEject.get()) p->Play();
    if (ParticleSystem* p = MuzzleFlash.get()) p->Play();
    CurrentMagazineAmmo -= 1;
    // The legacy weapon tells no landings: the others show the shot at the muzzle only.
    NetView* view = weaponnet::AvatarView(gameObject());
    // Single-shot weapons send one call per shot. Looped ones send only the first, and IsFireLoop
    // holds back the rest until StopWeapon clears it.
    if (!LoopedFire) {
        if (view) view->RPC("ThirdPersonFireWeapon", RpcTarget::Others, std::string());
    } else if (!IsFireLoop) {
        if (view) view->RPC("ThirdPersonFireWeapon", RpcTarget::Others, std::string());
        IsFireLoop = true;
    }
    Transform* barrel = WeaponBarrel.get() ? WeaponBarrel.get() : transform();
    RaycastHit hit;
    if (Physics::Raycast(barrel->position(), barrel->forward(), WeaponMaxRange, WeaponLayerMask, hit, QueryTriggerInteraction::Ignore))
        OnRayCastHit(hit);
}

void PlayerWeapon_Old::SendDamage(GameObject* root, int damage) {
    PlayerStats* stats = root ? root->GetComponent<PlayerStats>() : nullptr;
    if (!stats) return;
    NetView* view = stats->PlayerVarnetView.get() ? stats->PlayerVarnetView.get() : root->GetComponent<NetView>();
    // The avatar's receiver takes five arguments: the legacy hit counts fully and is never self-inflicted.
    SendPlayerDamage(view, {int32_t(damage), 1.0f, weaponnet::LocalPlayer(), WeaponName, false});
}

// A direct bullet hurts only a living player struck on a tagged hit box. Explosive rounds go on to
// the blast whatever they struck, but the hit marker still needs a direct hit.
void PlayerWeapon_Old::OnRayCastHit(const RaycastHit& hit) {
    if (!hit.transform) return;
    GameObject* root = hit.transform->root()->gameObject();
    PlayerStats* stats = root->GetComponent<PlayerStats>();
    const bool livePlayerHit = hit.transform->gameObject()->CompareTag("PlayerHitbox") && stats && stats->isAlive;
    if (livePlayerHit)
        if (MatchHud* hud = MatchHud::instance()) hud->DoHitMarker();
    if (WeaponBulletType == BulletType::Bullet) {
        if (livePlayerHit) SendDamage(root, Random::RangeI(WeaponMinDamage, WeaponMaxDamage));
        return;
    }
    HandleExplosiveBulletImpact(hit);
}

// There is no falloff with distance, and each splash collider rolls its own damage, so an avatar
// with two of them in the sphere is sent two messages.
void PlayerWeapon_Old::HandleExplosiveBulletImpact(const RaycastHit& hit) {
    for (Collider* col : Physics::OverlapSphere(hit.point, float(ExplosionRadius))) {
        if (!col || !col->gameObject()->CompareTag("PlayerSplashHitbox")) continue;
        GameObject* root = col->transform()->root()->gameObject();
        if (!root->GetComponent<PlayerStats>()) continue;
        SendDamage(root, Random::RangeI(WeaponMinDamage, WeaponMaxDamage));
    }
}

void PlayerWeapon_Old::StopWeapon() {
    AudioSource* source = WeaponAudioSource.get();
    if (source && WeaponFireLoopSound && source->isPlaying()) source->Stop();
    Animation* anim = WeaponAnimationComponent.get();
    if (anim && WeaponFireLoop && anim->IsPlaying(WeaponFireLoop->name)) {
        // FireWeapon made the fire loop the default clip; this puts the draw clip back in its
        // place.
        anim->clip = WeaponDraw;
        anim->Stop();
    }
    if (LoopedFire) {
        SendThirdPerson("ThirdPersonStopWeapon", false);
        IsFireLoop = false;
    }
}

void PlayerWeapon_Old::ReloadWeapon() {
    Animation* anim = WeaponAnimationComponent.get();
    // The ammo counts do not change until WaitTillReload, so GetPlayerInput keeps calling this
    // during the reload. The playing check keeps those calls from restarting the clip and
    // scheduling another refill.
    if (!WeaponReload || !anim || ClipPlaying(WeaponReload)) return;
    SendThirdPerson("ThirdPersonReload", true);
    if (WeaponReloadSound)
        if (AudioSource* s = WeaponAudioSource.get()) s->PlayOneShot(WeaponReloadSound, 1.0f);
    anim->Play(WeaponReload->name);
    Invoke("WaitTillReload", WeaponReload->length);
}

void PlayerWeapon_Old::WaitTillReload() {
    SendThirdPerson("FinishReload", true);
    // The magazine is filled, not topped up: reloading with 12 of 30 rounds and 3 clips leaves 30
    // rounds and 2 clips, and the 12 are gone.
    CurrentMagazineAmmo = MaxAmmoPerClip;
    CurrentClips -= 1;
}

// Called every frame with the wanted state, and each call covers a quarter of the remaining way: a
// view of 60 degrees heading for 40 goes to 55, then 51.25. Without a scope the offset and view
// stay at their hip values, though IsAiming is set and the crosshair hides.
void PlayerWeapon_Old::AimWeapon(bool State) {
    IsAiming = State;
    const WeaponScope* scope = WeaponAttachments.WeaponScopes.empty() ? nullptr : &WeaponAttachments.WeaponScopes[0];
    const Vector3 target = State && scope ? scope->WeaponScopeOffset : WeaponOffset;
    if (Transform* holder = WeaponHolder.get())
        holder->SetLocalPosition(holder->localPosition() + (target - holder->localPosition()) * 0.25f);
    if (Camera* cam = PlayerCamera.get()) {
        const float fov = State && scope ? float(scope->ScopeFieldOfView) : PlayerSettings::Current().fieldOfView;
        cam->fieldOfView += (fov - cam->fieldOfView) * 0.25f;
    }
    if (MatchHud* hud = MatchHud::instance()) hud->Show(HudPanel::Crosshair, !State);
}

void PlayerWeapon_Old::UpdateWeaponHud() {
    MatchHud* hud = MatchHud::instance();
    if (!hud) return;
    hud->SetText(HudText::WeaponName, WeaponName);
    hud->SetText(HudText::MagazineAmmo, std::to_string(CurrentMagazineAmmo));
    hud->SetText(HudText::ReserveClips, std::to_string(CurrentClips));
}

// The first value takes the kicks and fades by a tenth per frame; the second chases it, which
// turns a sudden kick into a smooth rise and fall. A kick of -10 gives -9 and -0.9 in the first
// frame, then -8.1 and -1.62, so the camera turns by -0.75 and then -1.35.
void PlayerWeapon_Old::RecoilController() {
    CurrentRecoil1 = CurrentRecoil1 + (Vector3{} - CurrentRecoil1) * 0.1f;
    CurrentRecoil2 = CurrentRecoil2 + (CurrentRecoil1 - CurrentRecoil2) * 0.1f;
    CurrentRecoil3 = CurrentRecoil3 + (Vector3{} - CurrentRecoil3) * 0.1f;
    CurrentRecoil4 = CurrentRecoil4 + (CurrentRecoil3 - CurrentRecoil4) * 0.1f;
    if (Camera* cam = PlayerCamera.get()) cam->transform()->SetLocalEulerAngles(CurrentRecoil2 / 1.2f);
}

}  // namespace ft
