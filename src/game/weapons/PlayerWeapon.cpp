// PlayerWeapon.cpp -- the per-frame steps of the weapon in hand: input, shots, reload, aim, fire
// modes, recoil, HUD texts and the movement animation value.
#include "game/weapons/PlayerWeapon.h"
#include "game/player/PlayerStats.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "game/match/GameManager.h"
#include "game/match/PlayerSettings.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerMovementController.h"
#include "game/match/MatchHud.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponNet.h"
#include "net/NetView.h"

namespace ft {

namespace {

// The weapon hangs below the avatar, so components shared by the whole avatar are looked up from
// the topmost object of the hierarchy.
GameObject* AvatarRoot(const Component& c) { return c.transform()->root()->gameObject(); }

// Covers the fraction k of the remaining distance per call, so repeated calls slow down towards
// the target: with k = 0.25, going from 0 to 1 gives 0.25, then 0.4375. A k between 0 and 1 never
// overshoots.
Vector3 Approach(const Vector3& from, const Vector3& to, float k) { return from + (to - from) * k; }

}  // namespace

// The exposed name has to match the string that ReloadWeapon and OnDisable pass to Invoke,
// IsInvoking and CancelInvoke.
PlayerWeapon::PlayerWeapon() { Expose("WaitTillReload", &PlayerWeapon::WaitTillReload); }

void PlayerWeapon::Awake() {}

// Start reads the PlayerWeaponManager reference fetched here, so this has to run first.
void PlayerWeapon::OnEnable() {
    GameObject* root = AvatarRoot(*this);
    PlayerWeaponManager = root->GetComponent<class PlayerWeaponManager>();
    if (class PlayerWeaponManager* m = PlayerWeaponManager.get()) WeaponMovementAnimator = m->WeaponMovementAnimator;
    // The animator belongs to the manager and outlives a weapon switch, so the weight is written
    // for rifles too; otherwise a pistol's layer would stay on.
    if (Animator* a = WeaponMovementAnimator.get())
        a->SetLayerWeight(1, WeaponMovementType == MovementType::Pistol ? 1.0f : 0.0f);
    if (PlayerInputManager* input = PlayerInputManager::instance())
        input->IsAuto = FirstModeFiringType == WeaponFiringType::auto_;
}

// A weapon put away mid-reload drops that reload: the refill belongs to the clip, which the
// switch cut off, and the empty magazine reloads again once the weapon is back in hand.
void PlayerWeapon::OnDisable() { CancelInvoke("WaitTillReload"); }

void PlayerWeapon::Start() {
    GameObject* root = AvatarRoot(*this);
    PlayerMovementController = root->GetComponent<class PlayerMovementController>();
    PlayerCharacterController = root->GetComponent<CharacterController>();
    WeaponHolder = transform()->parent();
    // The movement controller's camera is preferred; the search through the avatar's children is
    // only the fallback.
    Camera* cam = nullptr;
    if (auto* move = PlayerMovementController.get())
        if (Transform* t = move->PlayerCamera.get()) cam = t->gameObject()->GetComponent<Camera>();
    if (!cam) cam = root->GetComponentInChildren<Camera>(true);
    PlayerCamera = cam;
    if (class PlayerWeaponManager* m = PlayerWeaponManager.get()) WeaponRecoilHolder = m->WeaponRecoilHolder;
    Bursting = false;
    IsAiming = false;
    CanSwitchWeaponMode = true;
    CurrentMode = FirstMode;
    FireRate = FirstModeFireRate;
    Weaponbarrel = FirstModeBarrel;
    CurrentFiringType = FirstModeFiringType;
    if (Transform* parent = transform()->parent()) WeaponAudiosource = parent->gameObject()->GetComponent<AudioSource>();
    // With the defaults this is 3.0 * 1.2 = 3.6, the same hip spread that GetPlayerInput sets
    // whenever the weapon is not aimed.
    triggerTime = triggerTime * baseInaccuracyhip;
    WeaponCurrentFireSound = WeaponFirePrimarySound;
}

// A mode change cut off during its wait has not yet touched mode, barrel or fire rate, because
// SwitchMode assigns them after the wait. The old mode therefore goes on working once these flags
// are reset.
void PlayerWeapon::ClearInterruptedRoutines() {
    Bursting = false;
    CanSwitchWeaponMode = true;
}

// A missing clip or animation component counts as not playing, so a weapon without a reload or
// draw clip is not blocked by it.
bool PlayerWeapon::ClipPlaying(const AnimationClipPtr& clip) const {
    Animation* anim = WeaponAnimationComponent.get();
    return clip && anim && anim->IsPlaying(clip->name);
}

bool PlayerWeapon::isReloading() const { return ClipPlaying(WeaponReloadAnimation); }

bool PlayerWeapon::isFree() const {
    const auto* move = PlayerMovementController.get();
    const bool running = move && move->PlayerWalkingState == WalkingState::Running;
    return !ClipPlaying(WeaponReloadAnimation) && !running && !ClipPlaying(WeaponDrawAnimation);
}

// Input comes first so that a shot's kick, the aim's recoil factor and the new ammunition count
// show in the same frame. In a vehicle all four steps are skipped.
void PlayerWeapon::Update() {
    if (GameManager* hub = GameManager::instance())
        if (hub->InVehicle) return;
    GetPlayerInput();
    RecoilController();
    UpdateWeaponHud();
    WeaponMovementAnimationController();
}

void PlayerWeapon::GetPlayerInput() {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (!input) return;
    // Taken once for the attack branches. The reload, aim and mode checks below ask isFree()
    // again, because a reload started in this same call makes the weapon busy.
    const bool free = isFree();
    // The knife is tested before the ammunition condition, so it strikes whatever Ammoleft says.
    if (CurrentMode == WeaponType::knife && input->Attack && CanSwitchWeaponMode && free) {
        KnifeFire();
    } else if (input->Attack && Ammoleft >= 1 && CanSwitchWeaponMode && free) {
        switch (CurrentMode) {
            case WeaponType::bullet: WeaponFire(); break;
            case WeaponType::burst:
                if (!Bursting) WeaponBurstFire();
                break;
            case WeaponType::shotgun: WeaponFireShotgun(); break;
            case WeaponType::launcher: WeaponFireLauncher(); break;
            default: break;
        }
    } else if (Input::GetMouseButtonDown(0) && Ammoleft == 0 && Clips == 0 && CanSwitchWeaponMode && free &&
               !input->FreezePlayerControls && WeaponEmptySound) {
        Animator* animator = PlayerWeaponManager.get() ? PlayerWeaponManager->WeaponMovementAnimator.get() : nullptr;
        if (!(animator && animator->IsInTransition(0)))
            if (AudioSource* s = WeaponAudiosource.get()) s->PlayOneShot(WeaponEmptySound, 0.4f);
    }

    // A requested reload is accepted for any magazine that is not full. The automatic one waits
    // for an empty magazine, a free weapon and lowered sights; IsAiming still holds the previous
    // frame's state here.
    if (input->Reload && Clips >= 1 && Ammoleft != ClipSize) ReloadWeapon();
    else if (Ammoleft == 0 && Clips >= 1 && isFree() && !IsAiming) ReloadWeapon();

    // A blade has no sights: aiming it would only push the arm into the camera.
    if (input->Aim && isFree() && !IsMelee()) {
        // Only the change from hip to sights ends the protection, not every frame of holding them
        // up.
        if (!IsAiming) EndSpawnProtection();
        IsAiming = true;
        AimWeapon(true);
        // Aiming cuts the visible recoil to 30 percent, and with the default values the spread
        // drops from 1.2 * 3 = 3.6 to 0.1 * 3 = 0.3.
        RecoilModifier = 0.3f;
        triggerTime = baseInaccuracyaim * 3.0f;
        input->AimSpeedModifier = AimSpeedModifier;
    } else {
        // Also reached when a reload or a run interrupts aiming. AimWeapon(false) has to be
        // repeated each frame because every call moves the weapon and the field of view only part
        // of the way back.
        IsAiming = false;
        AimWeapon(false);
        RecoilModifier = 1.0f;
        triggerTime = baseInaccuracyhip * 3.0f;
        input->AimSpeedModifier = 1.0f;
    }

    if (input->SwitchFireMode && SecondMode != WeaponType::none && CanSwitchWeaponMode && isFree()) {
        if (CurrentMode == FirstMode) StartRoutine(SetSecondaryMode());
        else StartRoutine(SetPrimaryMode());
    }
}

void PlayerWeapon::EndSpawnProtection() {
    if (auto* stats = transform()->root()->gameObject()->GetComponent<PlayerStats>()) stats->EndSpawnProtection();
}

// Gate and common effects for bullet, knife, shotgun and launcher; on false the caller must
// neither fire nor spend a round. FireRate is the gap in seconds: a shot at 10.0 with 0.1 allows
// the next from 10.1. The gap counts from the actual shot, so a late frame is not made up for.
bool PlayerWeapon::ShotPrelude() {
    const float now = Time::time();
    if (ShootTimer > now) return false;
    ShootTimer = now + FireRate;
    EndSpawnProtection();
    if (AudioSource* s = WeaponAudiosource.get())
        if (WeaponCurrentFireSound) s->PlayOneShot(WeaponCurrentFireSound);
    RecoilKick();
    PlayShotClip();
    PlayShotEffects();
    return true;
}

// Adds to the two raw recoil values, so quick shots pile up before RecoilController has let them
// fade. Pitch and the z push are fixed per shot; yaw and the x and y push are random to either
// side.
void PlayerWeapon::RecoilKick() {
    CurrentRecoil1 += Vector3{RecoilRotation.x, Random::RangeF(-RecoilRotation.y, RecoilRotation.y), 0};
    CurrentRecoil3 += Vector3{Random::RangeF(-RecoilKickback.x, RecoilKickback.x),
                              Random::RangeF(-RecoilKickback.y, RecoilKickback.y), RecoilKickback.z};
}

void PlayerWeapon::PlayShotClip() {
    Animation* anim = WeaponAnimationComponent.get();
    if (!anim) return;
    const AnimationClipPtr* clip = nullptr;
    if (CurrentMode == FirstMode) clip = &WeaponFireAnimation;
    else if (CurrentMode == SecondMode) clip = &WeaponFireSecondaryAnimation;
    if (clip && *clip) anim->CrossFadeQueued((*clip)->name, 0.01f, QueueMode::PlayNow);
}

void PlayerWeapon::PlayShotEffects() {
    if (ParticleSystem* p = WeaponShellEject.get()) p->Play();
    if (ParticleSystem* p = WeaponPrimaryMuzzleFlash.get()) p->Play();
}

// Without an avatar view nothing is sent, and the shot or reload still takes place locally.
void PlayerWeapon::SendThirdPerson(const char* method, bool toAll) {
    if (NetView* view = weaponnet::AvatarView(gameObject())) view->RPC(method, toAll ? RpcTarget::All : RpcTarget::Others);
}

void PlayerWeapon::SendFire(bool toAll, const std::vector<ShotLanding>& landings) {
    if (NetView* view = weaponnet::AvatarView(gameObject()))
        view->RPC("ThirdPersonFireWeapon", toAll ? RpcTarget::All : RpcTarget::Others,
                  shotlandings::Encode(landings, ShowsTracer()));
}

// The ray is resolved while the argument is built, so the message carries the finished landing.
// GetPlayerInput has already made sure that a round is left.
void PlayerWeapon::WeaponFire() {
    if (!ShotPrelude()) return;
    SendFire(false, {FireBullet()});
    Ammoleft -= 1;
}

void PlayerWeapon::KnifeFire() {
    if (!ShotPrelude()) return;
    SendFire(false, {FireBullet()});
}

// One call for the whole shell: the others see the shot and every pellet's landing at once.
void PlayerWeapon::WeaponFireShotgun() {
    if (!ShotPrelude()) return;
    std::vector<ShotLanding> landings;
    // Each pellet is its own ray, yet the whole shell costs one round.
    for (int i = 0; i < pelletsPerShot; ++i) landings.push_back(FirePellet());
    SendFire(false, landings);
    Ammoleft -= 1;
}

void PlayerWeapon::WeaponFireLauncher() {
    if (!ShotPrelude()) return;
    SendFire(true, {});
    // Without a barrel the projectile starts at the weapon's own position and rotation.
    Transform* barrel = Weaponbarrel.get() ? Weaponbarrel.get() : transform();
    if (Projectile.isSet()) {
        if (!weaponnet::Instantiate(Projectile.name, barrel->position(), barrel->rotation()))
            Log::Warning("{}: the projectile \"{}\" could not be created", WeaponName, Projectile.name);
    }
    Ammoleft -= 1;
}

// The timer is set once per burst, while Bursting covers its whole length: with the defaults about
// 3 * 0.07 + 0.2 = 0.41 s, longer than the 0.1 s FireRate, so Bursting decides when the next burst
// may begin.
void PlayerWeapon::WeaponBurstFire() {
    const float now = Time::time();
    if (ShootTimer <= now && !Bursting) {
        ShootTimer = now + FireRate;
        StartRoutine(Burst());
    }
}

Routine PlayerWeapon::Burst() {
    for (int i = 0; i < shotsPerBurst; ++i) {
        Bursting = true;
        // Checked per shot, since a burst may start with fewer rounds than it has shots: with 2
        // left, the third pass only waits.
        if (Ammoleft > 0) {
            RecoilKick();
            PlayShotClip();
            if (AudioSource* s = WeaponAudiosource.get())
                if (WeaponCurrentFireSound) s->PlayOneShot(WeaponCurrentFireSound);
            PlayShotEffects();
            SendFire(true, {FireBullet()});
            Ammoleft -= 1;
        }
        co_await Seconds(BurstTime);
    }
    co_await Seconds(0.2);
    Bursting = false;
}

void PlayerWeapon::ReloadWeapon() {
    Animation* anim = WeaponAnimationComponent.get();
    // The pending refill is checked as well as the clip, because a second scheduled WaitTillReload
    // would use up another clip. A weapon without a reload clip or animation component cannot
    // reload.
    if (!WeaponReloadAnimation || !anim || ClipPlaying(WeaponReloadAnimation) || IsInvoking("WaitTillReload")) return;
    SendThirdPerson("ThirdPersonReload", true);
    if (WeaponReloadSound)
        if (AudioSource* s = WeaponAudiosource.get()) s->PlayOneShot(WeaponReloadSound, 1.0f);
    anim->Play(WeaponReloadAnimation->name);
    Invoke("WaitTillReload", WeaponReloadAnimation->length);
}

// Rounds still in the magazine are lost with it: 12 of 30 with 4 clips becomes 30 with 3. Clips is
// tested again when the refill is due, so it cannot go below zero.
void PlayerWeapon::WaitTillReload() {
    SendThirdPerson("FinishReload", false);
    if (Clips < 1) return;
    Ammoleft = ClipSize;
    Clips -= 1;
}

// Called every frame, each time closing a quarter of the remaining gap: from a field of view of 60
// to the default AimFov of 40 it passes 55, then 51.25. The crosshair switches at once.
void PlayerWeapon::AimWeapon(bool State) {
    IsAiming = State;
    if (Transform* holder = WeaponHolder.get())
        holder->SetLocalPosition(Approach(holder->localPosition(), State ? AimPosition : WeaponOffset, 0.25f));
    if (Camera* cam = PlayerCamera.get()) {
        const float target = State ? float(AimFov) : PlayerSettings::Current().fieldOfView;
        cam->fieldOfView += (target - cam->fieldOfView) * 0.25f;
    }
    if (MatchHud* hud = MatchHud::instance()) hud->Show(HudPanel::Crosshair, !State);
}

Routine PlayerWeapon::SetSecondaryMode() {
    return SwitchMode(SecondMode, WeaponFireSecondarySound, WeaponSecondaryIdleAnimation, 1.0f, SecondModeBarrel,
                      SecondModeFireRate, SecondModeFiringType);
}

Routine PlayerWeapon::SetPrimaryMode() {
    return SwitchMode(FirstMode, WeaponFirePrimarySound, WeaponPrimaryIdleAnimation, 0.2f, FirstModeBarrel,
                      FirstModeFireRate, FirstModeFiringType);
}

// The switch clip and sound, a wait of the clip's length, then the mode's settings.
Routine PlayerWeapon::SwitchMode(WeaponType mode, AudioClipPtr fireSound, AnimationClipPtr idle, float idleFade,
                                 Ref<Transform> barrel, float fireRate, WeaponFiringType firingType) {
    // Blocks firing and another mode change until the new settings are in place.
    CanSwitchWeaponMode = false;
    Animation* anim = WeaponAnimationComponent.get();
    if (anim && WeaponSwitchAnimation) {
        anim->Rewind(WeaponSwitchAnimation->name);
        anim->Play(WeaponSwitchAnimation->name);
    }
    if (WeaponSwitchModeSound)
        if (AudioSource* s = WeaponAudiosource.get()) {
            s->clip = WeaponSwitchModeSound;
            s->Play();
        }
    // Without a switch clip the wait is zero seconds. The parameters are taken by value, so they
    // stay valid across this suspension.
    co_await Seconds(WeaponSwitchAnimation ? WeaponSwitchAnimation->length : 0.0f);
    CurrentMode = mode;
    WeaponCurrentFireSound = fireSound;
    // The component is fetched again because the pointer from before the wait may no longer be
    // valid.
    if ((anim = WeaponAnimationComponent.get()) && idle) anim->CrossFade(idle->name, idleFade);
    Weaponbarrel = barrel;
    CanSwitchWeaponMode = true;
    FireRate = fireRate;
    if (PlayerInputManager* input = PlayerInputManager::instance()) input->IsAuto = firingType == WeaponFiringType::auto_;
    CurrentFiringType = firingType;
}

// Values 1 and 3 fade towards zero while 2 and 4 chase them, which turns a sudden kick into a
// smooth rise and fall. A kick of 10 leaves value 1 at 9 and value 2 at 0.9 after one call, then
// 8.1 and 1.62.
void PlayerWeapon::RecoilController() {
    CurrentRecoil1 = CurrentRecoil1 + (Vector3{} - CurrentRecoil1) * 0.1f;
    CurrentRecoil2 = CurrentRecoil2 + (CurrentRecoil1 - CurrentRecoil2) * 0.1f;
    CurrentRecoil3 = CurrentRecoil3 + (Vector3{} - CurrentRecoil3) * 0.1f;
    CurrentRecoil4 = CurrentRecoil4 + (CurrentRecoil3 - CurrentRecoil4) * 0.1f;
    if (Transform* holder = WeaponRecoilHolder.get()) {
        // The factor scales only the output, so raising the sights damps recoil already under way.
        // Rotation and position are overwritten, so the holder cannot carry an offset of its own.
        holder->SetLocalEulerAngles(CurrentRecoil2 * RecoilModifier);
        holder->SetLocalPosition(CurrentRecoil4 * RecoilModifier);
    }
    if (Camera* cam = PlayerCamera.get()) cam->transform()->SetLocalEulerAngles((CurrentRecoil2 / 1.2f) * RecoilModifier);
}

// The texts are written every frame, and a blade writes empty strings so that the previous
// weapon's counts disappear.
void PlayerWeapon::UpdateWeaponHud() {
    MatchHud* hud = MatchHud::instance();
    if (!hud) return;
    hud->SetText(HudText::WeaponName, WeaponName);
    // A blade has no rounds to count.
    hud->SetText(HudText::MagazineAmmo, IsMelee() ? std::string() : std::to_string(Ammoleft));
    hud->SetText(HudText::ReserveClips, IsMelee() ? std::string() : std::to_string(Clips));
}

void PlayerWeapon::WeaponMovementAnimationController() {
    Animator* animator = WeaponMovementAnimator.get();
    auto* move = PlayerMovementController.get();
    PlayerInputManager* input = PlayerInputManager::instance();
    // Stays 0 when controls are frozen, in the air or standing still, so the movement animation
    // blends out.
    float x = 0.0f;
    if (input && !input->FreezePlayerControls) {
        CharacterController* cc = PlayerCharacterController.get();
        const bool grounded = cc && cc->isGrounded();
        if (move) {
            if (move->WasStanding && !grounded) move->WasStanding = false;
            else if (!move->WasStanding && grounded) move->WasStanding = true;
        }
        if (grounded && move && move->PlayerMovementVelocity > 0) {
            switch (move->PlayerWalkingState) {
                case WalkingState::Walking: x = 0.5f; break;
                case WalkingState::Running: x = 1.0f; break;
                // Returns before SetFloat, leaving the animator's value as it was.
                case WalkingState::Idle: return;
            }
        }
    }
    if (animator) animator->SetFloat("Movement", x, 0.2f, Time::deltaTime());
}

}  // namespace ft
