// Stryker.cpp -- driving, turret stream, main gun and wheel visuals of the armoured vehicle.
#include "game/vehicles/Stryker.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/ParticleSystem.h"
#include "game/player/PlayerInputManager.h"
#include "net/NetClient.h"

namespace ft {

namespace {

// Moves an armoured vehicle and works its turret and gun. The two movement components turn the
// local player's input into steering, torque and brake in FixedUpdate, and brake the wheels when
// disabled. The turret's owner streams its two rotations, and other copies ease towards them. The
// gun fires on a timer, creates the shell through the network and has its flash and sound shown by
// an RPC. None of these components checks who is seated: while enabled, they obey the local input.
void Drive(WheelCollider* w, float torque, float brake) {
    if (!w) return;
    w->motorTorque = torque;
    w->brakeTorque = brake;
}

// A single NaN or infinity taken as a target would spread through the Lerp in Update into the
// turret's transform.
bool Finite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

// Driving ------------------------------------------------------------------------------------------

void Stryker_Movement::FixedUpdate() {
    PlayerInputManager* input = PlayerInputManager::instance();
    // Without an input manager the wheels keep the values they were last given.
    if (!input) return;
    SteerAngle = input->InputX;
    Acceleration = input->InputY;
    for (auto& ref : SteeringWheels)
        if (WheelCollider* w = ref.get()) w->steerAngle = kVehicleSteerDegrees * input->InputX;
    // The jump input serves as the brake. Motor torque is still applied along with it, so throttle
    // and brake can act together.
    const float brake = input->Jump ? MaxBrakeTorque : 0.0f;
    for (auto& ref : PoweredWheels) Drive(ref.get(), MaxTorque * Acceleration, brake);
}

// A wheel collider holds its last torque until told otherwise, so an abandoned vehicle would drive
// on. Torque goes to zero and a holding brake is set.
void Stryker_Movement::OnDisable() {
    for (auto& ref : PoweredWheels) Drive(ref.get(), 0.0f, kUnmannedBrakeNm);
}

void FourWheeled_Movement::FixedUpdate() {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (!input) return;
    // The steering loop below indexes entries 0 and 1 directly. Disabling the component also keeps
    // the warning from repeating on each physics step.
    if (WheelColliders.size() != 4) {
        Log::Warning("FourWheeled_Movement on '{}' needs four wheels, has {}", name(), WheelColliders.size());
        SetEnabled(false);
        return;
    }
    SteerAngle = input->InputX;
    Acceleration = input->InputY;
    // The first two wheels steer, so the front pair must lead the list; all four are driven and
    // braked.
    for (size_t i = 0; i < 2; ++i)
        if (WheelCollider* w = WheelColliders[i].get()) w->steerAngle = kVehicleSteerDegrees * input->InputX;
    const float brake = input->Jump ? MaxBrakeTorque : 0.0f;
    for (auto& ref : WheelColliders) Drive(ref.get(), MaxTorque * Acceleration, brake);
}

void FourWheeled_Movement::OnDisable() {
    // Both bounds are needed, as the component may be disabled precisely because the list does not
    // hold four wheels.
    for (size_t i = 0; i < WheelColliders.size() && i < 4; ++i) Drive(WheelColliders[i].get(), 0.0f, kUnmannedBrakeNm);
}

// Turret -------------------------------------------------------------------------------------------

void Stryker_Turret::Update() {
    NetView* view = Stryker_VarnetView.get();
    if (view && view->isMine()) return;  // the gunner's camera turns it here
    // Each frame covers about a tenth of what remains: 10 degrees off becomes 9, then 8.1. The
    // turn is quick at first and slows near the target.
    if (Transform* base = Stryker_Turret_Base.get())
        base->SetLocalRotation(Quaternion::Lerp(base->localRotation(), Stryker_Turret_Base_Rotation_Synced, 0.1f));
    if (Transform* gun = Stryker_Turret_Gun.get())
        gun->SetLocalRotation(Quaternion::Lerp(gun->localRotation(), Stryker_Turret_Gun_Rotation_Synced, 0.1f));
}

void Stryker_Turret::OnVarnetSerializeView(NetStream& stream, RpcInfo&) {
    if (stream.isWriting()) {
        // A missing part is sent as the identity, so the stream still carries two rotations, base
        // first, in the order the reader expects.
        Quaternion base = Stryker_Turret_Base.get() ? Stryker_Turret_Base->localRotation() : Quaternion::identity();
        Quaternion gun = Stryker_Turret_Gun.get() ? Stryker_Turret_Gun->localRotation() : Quaternion::identity();
        stream.Serialize(base);
        stream.Serialize(gun);
        return;
    }
    // Read into locals, so a rejected pair leaves the last good targets in place.
    Quaternion base = Stryker_Turret_Base_Rotation_Synced, gun = Stryker_Turret_Gun_Rotation_Synced;
    stream.Serialize(base);
    stream.Serialize(gun);
    // A peer's values are applied only when they are rotations.
    auto usable = [](const Quaternion& q) { return Finite(q) && Quaternion::Dot(q, q) > 0.25f && Quaternion::Dot(q, q) < 4.0f; };
    // The dot product is the squared length, so lengths between 0.5 and 2 pass and are normalized
    // below. An all-zero value gives 0 and fails, since it has no direction to normalize. One bad
    // rotation drops both.
    if (!usable(base) || !usable(gun)) {
        Log::Warning("Turret '{}': a stream value that is not a rotation; dropped", name());
        return;
    }
    Stryker_Turret_Base_Rotation_Synced = base.normalized();
    Stryker_Turret_Gun_Rotation_Synced = gun.normalized();
}

// Main gun -----------------------------------------------------------------------------------------

Stryker_Weapons::Stryker_Weapons() { Expose("Stryker_Main_Gun_Visuals", &Stryker_Weapons::Stryker_Main_Gun_Visuals); }

void Stryker_Weapons::OnEnable() {
    Stryker_Varnetview = Ref<NetView>(gameObject()->GetComponent<NetView>());
    if (PlayerInputManager* input = PlayerInputManager::instance()) {
        // Saved only on the first enable; a second one without a disable between would save the
        // true set here as the player's own value.
        if (!holdsIsAuto_) savedIsAuto_ = input->IsAuto;
        holdsIsAuto_ = true;
        input->IsAuto = true;
    }
}

void Stryker_Weapons::OnDisable() {
    if (!holdsIsAuto_) return;
    // Cleared even when the input manager is gone, so the next enable saves a fresh value.
    holdsIsAuto_ = false;
    if (PlayerInputManager* input = PlayerInputManager::instance()) input->IsAuto = savedIsAuto_;
}

void Stryker_Weapons::Update() {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (input && input->Attack) FireMain();
}

float Stryker_Weapons::reloadLeft() const { return std::max(0.0f, ShootTimer_Main - Time::time()); }

void Stryker_Weapons::FireMain() {
    const float now = Time::time();
    if (ShootTimer_Main > now) return;
    // FireRate_Main is the seconds between shots, not shots per second: at 3, a shot at time 10
    // allows the next at 13. It is set before the shell is created, so a failed creation also
    // costs the reload.
    ShootTimer_Main = now + FireRate_Main;
    Transform* barrel = Stryker_Main_Barrel.get() ? Stryker_Main_Barrel.get() : transform();
    NetClient* net = NetClient::Current();
    if (net && net->inRoom()) {
        if (!net->Instantiate(Main_Projectile.name, barrel->position(), barrel->rotation()))
            Log::Warning("Main gun on '{}': the shell \"{}\" could not be created", name(), Main_Projectile.name);
    }
    ++shotsFired_;
    // Nothing is played directly here; the firing client also gets its flash and sound through
    // this call. The name must match the one given to Expose in the constructor.
    if (NetView* view = Stryker_Varnetview.get()) view->RPC("Stryker_Main_Gun_Visuals", RpcTarget::All);
}

void Stryker_Weapons::Stryker_Main_Gun_Visuals() {
    ++visualsShown_;
    if (ParticleSystem* flash = Stryker_Muzzleflash_Main.get()) flash->Play();
    if (AudioSource* source = Stryker_Main_Gun_Audiosource.get())
        if (!Stryker_Main_Gun_Sounds.empty()) source->PlayOneShot(Stryker_Main_Gun_Sounds[0]);
}

// Wheels -------------------------------------------------------------------------------------------

void WheelPosToColliderPos::Update() {
    WheelCollider* w = TargetCollider.get();
    if (!w) return;
    // The pose includes suspension travel, steering and spin, so the visible wheel follows the
    // physical one.
    w->GetWorldPose(WheelPos, WheelRot);
    transform()->SetPositionAndRotation(WheelPos, WheelRot);
}

}  // namespace ft
