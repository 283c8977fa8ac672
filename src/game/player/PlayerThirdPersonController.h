// PlayerThirdPersonController.h -- the avatar as other players see it: the world weapon in hand
// (with the owner's skin), fire/reload/draw/death on calls, chest aiming, the left hand on the
// weapon by IK, and the aim pitch streamed every tick.
//
// Remote calls received on ThirdPersonVarnetView:
//   "SetThirdPersonWeapon"(int WeaponID, bool haveSkin, int skinID)   AllBuffered
//   "ThirdPersonFireWeapon"(string landings)                            Others or All
//       landings: where the shot landed (ShotLandings.h); the tracer ends there and the impacts,
//       holes and blood marks show there, within a per-sender budget; only the owner may send it
//   "ThirdPersonReload"()                                               All
//   "FinishReload"()                                                    Others
//   "ThirdPersonEnableWeaponIK"(bool Toggle)                            AllBuffered
//   "OnThirdPersonDeath"()                                              All
//   "ThirdPersonStopWeapon"()   stops a looping fire sound (sent by the legacy weapon)
// Stream: the owner writes the body animator's "Aim"; the others read it into SyncedAimangle.
#pragma once

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "game/player/ShotLandings.h"
#include "net/NetView.h"

namespace ft {

class AudioSource;
class Collider;
class MeshRenderer;
class ParticleSystem;
class Rigidbody;

// A world weapon model (on each third-person weapon template's root).
class ThirdPersonWeapon : public Component {
public:
    Ref<Transform> LeftHandTransform;
    Ref<ParticleSystem> MuzzleFlash;
    Ref<AudioSource> ThirdPersonAudioSource;
    std::vector<AudioClipPtr> WeaponFireSound;  // element 0 is played
    AudioClipPtr WeaponFireLoopSound;           // may be empty
    int WeaponHoldType = 0;                     // selects the holding pose in the body's animator
    bool AutomaticFire = false;                 // a shot told without landings shows a tracer from the muzzle
    // What the owner's shots leave where they land, by surface.
    Template ConcreteImpact, WoodImpact, MetalImpact, FleshImpact, SandImpact, WaterImpact;
};

class RemoteShotBudget;

class PlayerThirdPersonController : public Component, public NetObservable, public AnimatorIKListener {
public:
    PlayerThirdPersonController();

    Ref<NetView> ThirdPersonVarnetView;
    Ref<Animator> PlayerThirdPersonAnimator;
    std::vector<Ref<Rigidbody>> PlayerThirdPersonRigidbodies;
    std::vector<Ref<Collider>> PlayerThirdPersonColliders;  // element 7 anchors the camera on death
    std::vector<Ref<MeshRenderer>> ThirdPersonRenderers;
    Ref<Transform> ThirdPersonWeaponHolder;
    Ref<Transform> FirstPersonWeaponHolder;
    Ref<Transform> PlayerCamera;
    Ref<GameObject> ThirdPersonWorldWeapon;
    float SyncedAimangle = 0.0f;
    int32_t CurrentWeaponID = -1;  // the weapon "SetThirdPersonWeapon" last named, on every copy
    bool WeaponIK = false;
    Vector3 Offset;
    bool UseTarget = true;
    Ref<Transform> Target;
    Ref<Transform> Chest;
    Ref<Rigidbody> ThirdPersonModelRigidbody;
    Ref<Collider> ThirdPersonModelCollider;
    bool PlayDrawAnimation = false;

    void Start() override;
    void LateUpdate() override;  // HandleThirdPersonAiming, after all per-frame work

    void ShowPlayerModel(bool Toggle);
    // The body alone, the weapon in his hand left as it is (a view from his eyes sees the gun).
    void ShowBody(bool Toggle);
    void SetPlayerModelColliders(bool Toggle);
    void ThirdPersonPlayerKilled();
    void EnableWeaponIK(bool Toggle);
    void HandleThirdPersonAiming();
    void TryApplySkinNow(int ID);

    // Remote calls.
    void SetThirdPersonWeapon(int32_t WeaponID, bool haveSkin, int32_t skinID);
    void ThirdPersonFireWeapon(const std::string& landings);
    void ThirdPersonReload();
    void FinishReload();
    void ThirdPersonEnableWeaponIK(bool Toggle) { WeaponIK = Toggle; }
    void OnThirdPersonDeath();
    void ThirdPersonStopWeapon();

    void OnVarnetSerializeView(NetStream& stream, RpcInfo& info) override;
    void OnAnimatorIK(Animator& animator, int layerIndex) override;

    bool isMine() const;
    // The owner's view pitch in degrees (down positive): his camera's on his own copy, what his
    // stream carried on the others (to about a degree).
    float AimPitchDegrees() const;
    // The "Aim" blend for a camera whose forward is `forward` (-1.5 x sin(half the pitch)).
    static float AimBlend(const Vector3& forward);

private:
    Routine TryApplySkin(int ID);
    void ShowLandings(const std::vector<ShotLanding>& landings, bool tracer, ThirdPersonWeapon& weapon);
    Ref<RemoteShotBudget> shotBudget_;
    double lastRefusalLog_ = -1e9;
    NetChange sentAim_;
    uint32_t aimWrites_ = 0;
};

// Animator state hooks: the sprint state takes the left hand off the weapon, the draw state puts
// it back when it ends.
class SprintBehaviour : public AnimatorStateHook {
public:
    void OnStateEnter(Animator& animator, const AnimatorStateInfo& state, int layer) override;
    void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int layer) override;
};
class DrawBehaviour : public AnimatorStateHook {
public:
    void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int layer) override;
};

// Stand-alone chest aiming and left hand for an animated model (menus, previews).
class AimScript : public Component, public AnimatorIKListener {
public:
    Ref<Transform> Target;
    Ref<Transform> LeftHandTarget;
    Vector3 Offset;
    float TargetStartHeight = 1.5f;
    Ref<Transform> Chest;
    float PlayerPoseModifier = 0.0f;
    bool WeaponIKLeft = false;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnAnimatorIK(Animator& animator, int layerIndex) override;

private:
    Ref<Animator> animator_;
};

// Descendants of `parent` that carry `tag` and are active in the hierarchy, depth first.
std::vector<GameObject*> FindTaggedDescendants(Transform* parent, std::string_view tag);

}  // namespace ft
