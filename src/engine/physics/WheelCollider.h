// WheelCollider.h -- a ray-cast wheel with suspension under a Rigidbody (the vehicle body).
//
// Put it on a child object of the body: the child's position is the top of the suspension, the
// wheel hangs up to `suspensionDistance` below it along the body's down axis and rolls along the
// body's forward (+Z) axis. All fields are read once per physics step.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

class Rigidbody;

class WheelCollider final : public Component {
public:
    WheelCollider();
    ~WheelCollider() override;

    float radius = 0.5f;               // m
    float suspensionDistance = 0.3f;   // travel and rest length of the suspension, m
    float spring = 35000.0f;           // N/m
    float damper = 4500.0f;            // N·s/m
    float frictionSlip = 1.5f;         // tyre grip: peak force over load
    float motorTorque = 0.0f;          // N·m, positive drives forward
    float brakeTorque = 0.0f;          // N·m, >= 0
    float steerAngle = 0.0f;           // degrees about the body's up axis, positive turns right
    Vector3 center;                    // offset of the suspension top in the object's local space

    // Wheel centre and rotation (steer and spin included) in world space as of the last step.
    // Without a registered body: the object's own pose.
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    bool isGrounded() const;
    float rpm() const;
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ft
