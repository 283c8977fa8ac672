// PlayerWeapon_Old.h -- the earlier, simpler first-person weapon: one fire mode, reads the mouse
// button itself, spread-free rays, random damage in [min, max), an optional looping fire sound and
// clip, aiming through the first scope of its attachment.
//
// Not handled by PlayerWeaponManager; a weapon object carrying it is placed by its scene or template.
// Its hits reach the avatar as "ApplyPlayerDamage"(dmg, WeaponName, local player, 1.0, false) All on
// the hit avatar's view. Remote calls on the avatar's view: "ThirdPersonFireWeapon" Others,
// "ThirdPersonStopWeapon" Others (looped fire released), "ThirdPersonReload" All, "FinishReload" All.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/weapons/WeaponScope.h"

namespace ft {

class Animation;
class AudioSource;
class Camera;
class ParticleSystem;
class PlayerMovementController;
class Renderer;
struct RaycastHit;

enum class WeaponFireType : uint8_t { Automatic = 0, SemiAutomatic = 1, Shotgun = 2, Other = 3 };
enum class BulletType : uint8_t { Bullet = 0, ExplosiveBullet = 1 };

class PlayerWeapon_Old : public Component {
public:
    PlayerWeapon_Old();

    std::string WeaponName;
    int WeaponID = 0;  // carried
    int WeaponMinDamage = 0;
    int WeaponMaxDamage = 0;  // exclusive bound
    float WeaponFireRate = 0.1f;
    float WeaponQuickDrawTime = 0.75f;  // carried
    int CurrentMagazineAmmo = 0;
    int CurrentClips = 0;
    int MaxAmmoPerClip = 30;
    int MaxWeaponClips = 4;  // carried
    float WeaponMaxRange = 300.0f;
    float WeaponDropOffRange = 100.0f;  // carried
    WeaponAttachment WeaponAttachments;
    WeaponFireType WeaponFiringType = WeaponFireType::Automatic;
    BulletType WeaponBulletType = BulletType::Bullet;
    int ExplosionRadius = 5;
    bool IsAiming = false;
    bool LoopedFire = false;
    bool IsFireLoop = false;
    uint32_t WeaponLayerMask = 0xffffffffu & ~(1u << 2);
    Vector3 RecoilRotation;
    Vector3 RecoilKickback;
    Ref<Transform> WeaponBarrel;
    Ref<ParticleSystem> MuzzleFlash;  // may be absent
    Ref<ParticleSystem> Tracer;       // carried
    Ref<ParticleSystem> ShellEject;   // may be absent
    Vector3 WeaponOffset;
    std::vector<Ref<Component>> WeaponRenderers;  // carried
    Ref<Animation> WeaponAnimationComponent;
    AnimationClipPtr WeaponIdle;  // carried
    AnimationClipPtr WeaponDraw;
    AnimationClipPtr WeaponFire;      // may be absent
    AnimationClipPtr WeaponFireLoop;  // may be absent
    AnimationClipPtr WeaponReload;    // may be absent
    Ref<AudioSource> WeaponAudioSource;  // start: on the parent
    AudioClipPtr WeaponDrawSound;        // carried
    std::vector<AudioClipPtr> WeaponFireSounds;
    AudioClipPtr WeaponFireLoopSound;  // may be absent
    AudioClipPtr WeaponReloadSound;    // may be absent

    void Start() override;
    void Update() override;

    void ReloadWeapon();
    void RecoilController();
    void StopWeapon();
    void WaitTillReload();

    // Read-outs for tests.
    const Vector3& currentRecoilRotation() const { return CurrentRecoil2; }

private:
    void SetFiringMode(WeaponFireType FireMode);
    void GetPlayerInput();
    void FireWeapon();
    void OnRayCastHit(const RaycastHit& hit);
    void HandleExplosiveBulletImpact(const RaycastHit& hit);
    void SendDamage(GameObject* avatarRoot, int damage);
    void AimWeapon(bool State);
    void UpdateWeaponHud();
    bool ClipPlaying(const AnimationClipPtr& clip) const;
    void SendThirdPerson(const char* method, bool toAll);

    Ref<PlayerMovementController> PlayerMovementManager;
    float ShootTimer = 0.0f;
    Vector3 CurrentRecoil1, CurrentRecoil2, CurrentRecoil3, CurrentRecoil4;
    Ref<Transform> WeaponHolder;
    Ref<Camera> PlayerCamera;
};

}  // namespace ft
