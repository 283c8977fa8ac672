// Physics.h -- scene queries (rays, sphere overlaps) over the current context's physics world.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

class Collider;
class Rigidbody;
class Transform;

// Whether a query reports trigger colliders. UseGlobal follows PhysicsWorld::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;            // unit surface normal, facing the ray's origin
    float distance = 0.0f;     // from the ray's origin along its (normalised) direction
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;   // the body the collider belongs to, if any
    Transform* transform = nullptr;   // the rigid body's object, else the collider's
};

class Physics {
public:
    // Layer masks: bit n selects layer n (0..31).
    static constexpr uint32_t AllLayers = 0xffffffffu;
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr uint32_t DefaultRaycastLayers = ~(1u << IgnoreRaycastLayer);
    static constexpr uint32_t LayerBit(int layer) { return 1u << (static_cast<uint32_t>(layer) & 31u); }

    // First hit along the ray within maxDistance (infinite = as far as the world reaches).
    // A zero direction or a negative distance finds nothing. Without a PhysicsWorld in the current
    // context it finds nothing and logs once.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity, uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                        RaycastHit& hit, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Every collider whose shape reaches into the sphere (touching counts), each once, in a
    // stable order. Not limited to colliders whose centre lies inside.
    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                                uint32_t layerMask = AllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Queries see transform changes from the last physics step and from the first query of each
    // frame; call this after moving colliders by hand when a query in the same frame must see it.
    static void SyncTransforms();
};

}  // namespace ft
