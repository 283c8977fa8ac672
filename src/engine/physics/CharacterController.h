// CharacterController.h -- an upright capsule moved by sweeps: slides along walls, climbs steps and
// gentle slopes, refuses steep ones, reports where it touched.
//
// Move is deterministic: the same world and motions give the same path. A disabled controller
// neither moves nor blocks anything. Scale is ignored; the capsule never tilts.
#pragma once

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"

namespace ft {

class CharacterController final : public Collider {
public:
    CharacterController() : Collider(Shape::Controller) {}

    // Read on every Move; change them at any time.
    float height = 2.0f;        // full capsule height, m
    float radius = 0.5f;        // m
    Vector3 center;             // capsule centre in the object's local space
    float slopeLimit = 45.0f;   // steepest walkable slope, degrees
    float stepOffset = 0.3f;    // highest step climbed without jumping, m
    float skinWidth = 0.08f;    // gap kept from obstacles, m

    // Moves by `motion` (world units, not per second), colliding on the way; sends
    // OnControllerColliderHit for each obstacle met.
    CollisionFlags Move(const Vector3& motion);

    bool isGrounded() const { return Any(flags_ & CollisionFlags::Below); }
    CollisionFlags collisionFlags() const { return flags_; }
    // Distance actually moved by the last Move divided by that frame's time, m/s.
    const Vector3& velocity() const { return velocity_; }

private:
    CollisionFlags flags_ = CollisionFlags::None;
    Vector3 velocity_;
};

}  // namespace ft
