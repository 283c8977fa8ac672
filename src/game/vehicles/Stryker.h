// Stryker.h -- the armoured vehicle's parts: driving on wheel colliders, the turret's stream,
// the main gun, and the visible wheels following their physics wheels.
//
// Stryker_Movement, FourWheeled_Movement and Stryker_Weapons act on the local input without any
// ownership check: they are seat components, enabled only on the occupant's client.
// Stryker_Turret runs everywhere and checks ownership of its view itself.
//   "Stryker_Main_Gun_Visuals"() All, on the weapons' view: flash and shot sound.
//   Turret stream (owner writes, others read): base local rotation, gun local rotation.
#pragma once

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "net/NetView.h"

namespace ft {

class AudioSource;
class ParticleSystem;
class Transform;
class WheelCollider;

// The steering step uses this angle, not the template's MaxSteerAngle.
inline constexpr float kVehicleSteerDegrees = 35.0f;
// Brake of a vehicle whose driver has gone.
inline constexpr float kUnmannedBrakeNm = 2000.0f;

class Stryker_Movement : public Component {
public:
    std::vector<Ref<WheelCollider>> PoweredWheels;
    std::vector<Ref<WheelCollider>> SteeringWheels;
    float MaxTorque = 2000.0f;       // N·m at full throttle
    float MaxSteerAngle = 35.0f;     // carried; not read
    float MaxBrakeTorque = 4000.0f;  // N·m while braking

    void FixedUpdate() override;
    void OnDisable() override;

    float steerInput() const { return SteerAngle; }
    float throttleInput() const { return Acceleration; }

private:
    float SteerAngle = 0;
    float Acceleration = 0;
};

class FourWheeled_Movement : public Component {
public:
    std::vector<Ref<WheelCollider>> WheelColliders;  // exactly four; 0 and 1 steer
    float MaxTorque = 2000.0f;
    float MaxSteerAngle = 35.0f;  // carried; not read
    float MaxBrakeTorque = 4000.0f;

    void FixedUpdate() override;
    void OnDisable() override;

private:
    float SteerAngle = 0;
    float Acceleration = 0;
};

class Stryker_Turret : public Component, public NetObservable {
public:
    Ref<NetView> Stryker_VarnetView;  // the gunner seat's view: its owner turns the turret
    Ref<Transform> Stryker_Turret_Base;
    Ref<Transform> Stryker_Turret_Gun;
    // All zero until the first value arrives (interpolating towards zero keeps the rotation).
    Quaternion Stryker_Turret_Base_Rotation_Synced{0, 0, 0, 0};
    Quaternion Stryker_Turret_Gun_Rotation_Synced{0, 0, 0, 0};

    void Update() override;
    void OnVarnetSerializeView(NetStream& stream, RpcInfo& info) override;
};

class Stryker_Weapons : public Component {
public:
    Stryker_Weapons();

    Ref<NetView> Stryker_Varnetview;  // set when enabled: the view on this object
    Template Main_Projectile;         // networked by name
    Ref<Transform> Stryker_Main_Barrel;
    Ref<ParticleSystem> Stryker_Muzzleflash_Main;
    Ref<AudioSource> Stryker_Main_Gun_Audiosource;
    std::vector<AudioClipPtr> Stryker_Main_Gun_Sounds;  // 0: the shot
    Ref<Transform> Stryker_Sec_Barrel;                  // carried; no secondary gun fires
    Ref<ParticleSystem> Stryker_Muzzleflash_Sec;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void Stryker_Main_Gun_Visuals();

    // Read-outs for tests.
    int shotsFired() const { return shotsFired_; }
    int visualsShown() const { return visualsShown_; }
    float shootTimerMain() const { return ShootTimer_Main; }
    // Seconds until the main gun may fire again; 0 when it is ready.
    float reloadLeft() const;

private:
    void FireMain();

    float ShootTimer_Main = 0;  // game time from which the main gun may fire again
    float FireRate_Main = 0.5f;
    float ShootTimer_Sec = 0;
    // The weapon in hand's auto-fire flag, given back when the gunner leaves.
    bool savedIsAuto_ = false;
    bool holdsIsAuto_ = false;
    int shotsFired_ = 0;
    int visualsShown_ = 0;
};

class WheelPosToColliderPos : public Component {
public:
    Ref<WheelCollider> TargetCollider;
    void Update() override;

private:
    Vector3 WheelPos;
    Quaternion WheelRot;
};

}  // namespace ft
