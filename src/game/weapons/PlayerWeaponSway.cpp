// PlayerWeaponSway.cpp -- the per-frame sway of the first-person rig.
#include "game/weapons/PlayerWeaponSway.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterController.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerMovementController.h"

namespace ft {

// Makes the first-person rig lag and lean with movement and mouse. Start stores the rest position;
// each Update eases the position towards that rest plus a limited mouse offset, and blends the
// rotation first towards a movement tilt, then towards a mouse tilt.
Vector3 PlayerWeaponSway::OffsetTarget(float mouseX, float mouseY, bool aiming, float amount, float maxAmount,
                                       float aimInfluence) {
    float mx = mouseX * amount, my = mouseY * amount;
    if (aiming) mx *= aimInfluence, my *= aimInfluence;
    // Limited after the aim scaling: 0.04 with a limit of 0.03 gives 0.03, but with an influence
    // of 0.5 it gives 0.02.
    return {Mathf::Clamp(mx, -maxAmount, maxAmount), Mathf::Clamp(my, -maxAmount, maxAmount), 0};
}

void PlayerWeaponSway::Start() { def = transform()->localPosition(); }

void PlayerWeaponSway::Update() {
    GameManager* hub = GameManager::instance();
    if (hub && (hub->InVehicle || !hub->IsAlive)) return;
    auto* move = transform()->root()->gameObject()->GetComponent<PlayerMovementController>();
    if (!move) return;
    PlayerInputManager* input = PlayerInputManager::instance();
    // Missing input reads as zero, so the rig settles back.
    const float inputX = input ? input->InputX : 0, mouseX = input ? input->MouseX : 0, mouseY = input ? input->MouseY : 0;
    const bool aim = input && input->Aim;
    const float dt = Time::deltaTime();
    Transform* t = transform();

    const CharacterController* cc = move->controller.get();
    const Vector3 v = cc ? cc->velocity() : Vector3{};
    const Quaternion tilt = Quaternion::Euler(tiltAngleY * -v.y, 0, inputX * tiltAngle);
    // Clamped so that a long frame reaches the target without overshooting.
    const Quaternion tilted = Quaternion::Slerp(t->localRotation(), tilt, Mathf::Clamp01(dt * smoothGun));

    const Vector3 offset = OffsetTarget(mouseX, mouseY, aim, amount, maxAmount, AimInfluence);
    t->SetLocalPosition(Vector3::Lerp(t->localPosition(), def + offset, Mathf::Clamp01(dt * Smooth)));

    const Quaternion look = Quaternion::Euler(tiltAngle * mouseY, 0, mouseX * tiltAngle);
    // Starts from the tilted rotation, not the current one, so both blends count.
    t->SetLocalRotation(Quaternion::Slerp(tilted, look, Mathf::Clamp01(dt * SmoothRotation)));
}

}  // namespace ft
