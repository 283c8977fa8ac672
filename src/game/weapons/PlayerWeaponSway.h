// PlayerWeaponSway.h -- tilts and offsets the first-person weapon rig with strafing, vertical speed
// and mouse movement.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

class PlayerMovementController;

class PlayerWeaponSway : public Component {
public:
    Ref<PlayerMovementController> PlayerMovement;  // carried; the root's is used
    float smoothGun = 0.5f;
    float tiltAngle = 3.0f;
    float tiltAngleY = 3.0f;
    float amount = 0.01f;
    float maxAmount = 0.02f;
    float AimInfluence = 0.1f;
    float Smooth = 1.0f;
    float SmoothRotation = 0.5f;

    void Start() override;
    void Update() override;

    // The offset the position heads for this frame, relative to the rest position (for tests).
    static Vector3 OffsetTarget(float mouseX, float mouseY, bool aiming, float amount, float maxAmount, float aimInfluence);
    const Vector3& restPosition() const { return def; }

private:
    Vector3 def;
};

}  // namespace ft
