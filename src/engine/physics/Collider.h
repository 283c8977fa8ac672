// Collider.h -- the base of every collision shape component: trigger flag, centre, registration.
//
// A collider joins its context's PhysicsWorld when it becomes enabled and active (OnEnable) and
// leaves it on OnDisable/OnDestroy. Its shape follows its Transform: world position and rotation,
// scaled by lossyScale. Solid box, sphere and capsule colliders below an enabled Rigidbody (on the
// same object or an ancestor) become part of that body; triggers, mesh colliders and colliders told
// not to join it ride along with it kinematically. Everything else is static (it may still be moved by hand).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

class Rigidbody;
class PhysicsWorld;

class Collider : public Component {
public:
    enum class Shape : uint8_t { Box, Sphere, Capsule, Mesh, Controller };

    ~Collider() override;

    Shape shape() const { return shape_; }
    // Triggers report OnTriggerEnter/Exit and never block anything. Default false.
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // A solid collider below a body is part of the body's shape unless this is false; then it rides
    // along kinematically like a trigger and still blocks rays and other bodies, but never props up
    // or tips its own (a body's hit boxes, posed by its animation, around a simpler physical shape).
    // Default true.
    bool joinsBody() const { return joinsBody_; }
    void SetJoinsBody(bool joins);
    // Offset of the shape in the object's local space. Default zero.
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& center);

    // The rigid body this collider moves with, or null.
    Rigidbody* attachedRigidbody() const;
    // In its context's physics world right now.
    bool isRegistered() const;
    // World-space bounding box (empty while unregistered).
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // State kept by the physics module; opaque everywhere else.
    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    explicit Collider(Shape shape);
    // Rebuilds the physics shape after a size change; cheap no-op while unregistered.
    void ShapeChanged();

private:
    std::unique_ptr<Impl> impl_;
    Shape shape_;
    bool isTrigger_ = false;
    bool joinsBody_ = true;
    Vector3 center_;
};

}  // namespace ft
