// Collision.h -- what contact, controller-hit and movement callbacks receive.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

class Collider;
class Rigidbody;
class Transform;
class GameObject;
class CharacterController;

struct ContactPoint {
    Vector3 point;                    // on the other collider's surface
    Vector3 normal;                   // unit, from the other collider towards this one
    float separation = 0.0f;          // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// Given to OnCollisionEnter of each side, describing the other side.
struct Collision {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;   // the other rigid body's object, else the other collider's
    GameObject* gameObject = nullptr;
    Vector3 relativeVelocity;         // other's velocity minus this one's, at the first contact
    std::vector<ContactPoint> contacts;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

// Which sides of a character controller touched something during its last Move.
enum class CollisionFlags : uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
constexpr bool Any(CollisionFlags f) { return f != CollisionFlags::None; }

// One obstacle met by CharacterController::Move, sent to the controller's object and the obstacle's.
struct ControllerColliderHit {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    GameObject* gameObject = nullptr;  // the obstacle's
    Transform* transform = nullptr;    // the obstacle's
    Vector3 point;                     // contact point on the obstacle
    Vector3 normal;                    // obstacle's surface normal at the contact
    Vector3 moveDirection;             // unit direction of the Move that met it
    float moveLength = 0.0f;           // length of that Move's motion
};

}  // namespace ft
