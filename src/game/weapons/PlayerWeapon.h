// PlayerWeapon.h -- the first-person weapon in the local player's hands: input to shots, ammunition,
// reload, aiming, fire modes, recoil and the HUD's weapon texts.
//
// Runs only while its object is the equipped slot (the manager deactivates the others). Remote calls
// sent on the avatar's NetView (receiver: the third-person avatar):
//   "ThirdPersonFireWeapon"(string landings)  Others for bullet, knife and shotgun shell (all its
//                            pellets in one call), All for each burst and launcher shot; where the
//                            shot landed (ShotLandings.h), empty for a launcher
//   "ThirdPersonReload"      All when a reload starts
//   "FinishReload"           Others when it completes
// The launcher instantiates its Projectile template over the network at the barrel. Hits are
// resolved at once by FireBullet / FirePellet (WeaponShots.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "engine/core/Math.h"
#include "game/player/ShotLandings.h"

namespace ft {

class Animation;
class Animator;
class AudioSource;
class Camera;
class CharacterController;
class ParticleSystem;
class PlayerMovementController;
class PlayerWeaponManager;
class NetView;

class PlayerWeapon : public Component {
public:
    enum class WeaponType : uint8_t { none = 0, bullet = 1, burst = 2, shotgun = 3, launcher = 4, knife = 5 };
    enum class WeaponFiringType : uint8_t { semi = 0, auto_ = 1 };
    enum class MovementType : uint8_t { Rifle = 0, Pistol = 1 };

    PlayerWeapon();

    std::string WeaponName;
    int WeaponID = 0;
    int Damage = 35;
    int ClipSize = 30;
    int Ammoleft = 30;
    int Clips = 4;
    float FirstModeFireRate = 0.1f;
    float SecondModeFireRate = 0.1f;
    float WeaponRange = 300.0f;
    float WeaponImpactForce = 20.0f;
    WeaponType FirstMode = WeaponType::bullet;
    WeaponFiringType FirstModeFiringType = WeaponFiringType::auto_;
    WeaponType SecondMode = WeaponType::none;
    WeaponFiringType SecondModeFiringType = WeaponFiringType::semi;
    WeaponType CurrentMode = WeaponType::bullet;
    WeaponFiringType CurrentFiringType = WeaponFiringType::auto_;
    uint32_t WeaponLayerMask = 0xffffffffu & ~(1u << 2);  // every layer but "Ignore Raycast"
    Ref<Transform> Weaponbarrel;      // start: the current mode's muzzle
    Ref<Transform> FirstModeBarrel;
    Ref<Transform> SecondModeBarrel;
    float baseInaccuracyhip = 1.2f;
    float baseInaccuracyaim = 0.1f;
    Vector3 AimPosition;
    Vector3 WeaponOffset;
    int AimFov = 40;
    float AimSpeedModifier = 1.0f;
    Ref<Camera> PlayerCamera;         // start
    int shotsPerBurst = 3;
    float BurstTime = 0.07f;
    bool Bursting = false;
    int pelletsPerShot = 10;
    Template Projectile;
    Ref<Transform> WeaponRecoilHolder;  // start: the manager's
    Vector3 RecoilRotation;             // x pitch added, y yaw range
    Vector3 RecoilKickback;             // x and y ranges, z added
    float RecoilModifier = 1.0f;
    std::string CrosshairFirstMode;     // carried
    std::string CrosshairSecondMode;    // carried
    Template ConcreteImpact, WoodImpact, MetalImpact, FleshImpact, SandImpact, WaterImpact;
    Ref<ParticleSystem> WeaponPrimaryMuzzleFlash;  // may be absent
    Ref<ParticleSystem> WeaponShellEject;          // may be absent
    Ref<AudioSource> WeaponAudiosource;            // start: on the weapon's parent
    AudioClipPtr WeaponDrawSound;
    AudioClipPtr WeaponCurrentFireSound;
    AudioClipPtr WeaponFirePrimarySound;
    AudioClipPtr WeaponFireSecondarySound;
    AudioClipPtr WeaponReloadSound;      // may be absent
    AudioClipPtr WeaponEmptySound;       // may be absent
    AudioClipPtr WeaponSwitchModeSound;  // may be absent
    Ref<Animator> WeaponMovementAnimator;  // enable: the manager's
    MovementType WeaponMovementType = MovementType::Rifle;
    Ref<Animation> WeaponAnimationComponent;
    AnimationClipPtr WeaponPrimaryIdleAnimation;
    AnimationClipPtr WeaponPrimaryLookAnimation;  // carried
    AnimationClipPtr WeaponDrawAnimation;
    AnimationClipPtr WeaponFireAnimation;
    AnimationClipPtr WeaponReloadAnimation;       // may be absent
    AnimationClipPtr WeaponFireEmptyAnimation;    // carried
    AnimationClipPtr WeaponSwitchAnimation;
    AnimationClipPtr WeaponSecondaryIdleAnimation;
    AnimationClipPtr WeaponFireSecondaryAnimation;
    AnimationClipPtr WeaponReloadSecondaryAnimation;  // carried
    Ref<ft::PlayerMovementController> PlayerMovementController;  // start
    Ref<CharacterController> PlayerCharacterController;      // start
    Ref<ft::PlayerWeaponManager> PlayerWeaponManager;            // enable
    Ref<Transform> WeaponHolder;                             // start: the parent
    Ref<NetView> WeaponVarnetView;                           // carried

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void ReloadWeapon();
    void RecoilController();
    // Scheduled after the reload clip's length.
    void WaitTillReload();

    // Hitscan shots (WeaponShots.cpp): one ray each, resolved at once; where it landed, for the others.
    ShotLanding FireBullet();
    ShotLanding FirePellet();

    // Read-outs for tests and bots.
    float fireRate() const { return FireRate; }
    bool canSwitchWeaponMode() const { return CanSwitchWeaponMode; }
    bool isAiming() const { return IsAiming; }
    float spread() const { return triggerTime; }
    const Vector3& currentRecoilRotation() const { return CurrentRecoil2; }
    const Vector3& currentRecoilKick() const { return CurrentRecoil4; }
    // Automatic fire shows its path, so a burst reads from both ends (here and on the others' screens).
    bool ShowsTracer() const { return CurrentFiringType == WeaponFiringType::auto_ && CurrentMode == WeaponType::bullet; }
    // Free to fire: no reload or draw clip playing, not running.
    bool isFree() const;
    bool IsMelee() const { return CurrentMode == WeaponType::knife; }
    bool isReloading() const;
    // Called by the manager when it equips this weapon: a burst or mode change that was cut off by
    // switching away never finishes, so neither may keep blocking the weapon.
    void ClearInterruptedRoutines();

private:
    void GetPlayerInput();
    bool ShotPrelude();
    // A shot or the sights raised: the holder's spawn protection is over.
    void EndSpawnProtection();
    void RecoilKick();
    void PlayShotClip();
    void PlayShotEffects();
    void WeaponFire();
    void KnifeFire();
    void WeaponBurstFire();
    Routine Burst();
    void WeaponFireShotgun();
    void WeaponFireLauncher();
    void AimWeapon(bool State);
    Routine SetSecondaryMode();
    Routine SetPrimaryMode();
    Routine SwitchMode(WeaponType mode, AudioClipPtr fireSound, AnimationClipPtr idle, float idleFade,
                       Ref<Transform> barrel, float fireRate, WeaponFiringType firingType);
    void UpdateWeaponHud();
    void WeaponMovementAnimationController();
    void SendThirdPerson(const char* method, bool toAll);
    void SendFire(bool toAll, const std::vector<ShotLanding>& landings);
    ShotLanding ResolveHit(const Vector3& direction, bool addMoney);
    bool ClipPlaying(const AnimationClipPtr& clip) const;

    float FireRate = 0.1f;
    bool CanSwitchWeaponMode = true;
    float ShootTimer = 0.0f;
    float triggerTime = 3.0f;
    bool IsAiming = false;
    Vector3 CurrentRecoil1, CurrentRecoil2, CurrentRecoil3, CurrentRecoil4;
};

}  // namespace ft
