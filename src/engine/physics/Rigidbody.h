// Rigidbody.h -- a simulated body made of the solid colliders on its object and below it.
//
// Dynamic bodies write their Transform after every physics step; moving the Transform by hand
// teleports the body (its velocity is kept). Kinematic bodies follow their Transform and push
// dynamic bodies out of the way. The body's centre of mass is its object's origin.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

// How AddForce's vector is applied. Force and Acceleration act over the next physics step
// (velocity gains force * step / mass); Impulse and VelocityChange act at once.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody final : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }                 // kg, default 1; clamped to >= 1e-4
    void SetMass(float kg);
    float drag() const { return drag_; }                 // 1/s linear damping, default 0
    void SetDrag(float perSecond);
    float angularDrag() const { return angularDrag_; }   // 1/s, default 0.05
    void SetAngularDrag(float perSecond);
    bool useGravity() const { return useGravity_; }      // default true
    void SetUseGravity(bool use);
    bool isKinematic() const { return isKinematic_; }    // default false
    void SetIsKinematic(bool kinematic);

    Vector3 velocity() const;                  // m/s, world space
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;           // rad/s, world space
    void SetAngularVelocity(const Vector3& w);
    Vector3 position() const;
    Quaternion rotation() const;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // Also turns the body when `position` (world) is off its centre.
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    // Pushes away from `position`, fading linearly to zero at `radius` from the body's centre;
    // `upwardsModifier` lowers the apparent origin to lift the body more.
    void AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);
    // Kinematic bodies: moves there during the next step (pushing what is in the way).
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    friend class PhysicsWorld;
    std::unique_ptr<Impl> impl_;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
};

}  // namespace ft
