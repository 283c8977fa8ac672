// PhysicsInternal.h -- module-private: the Bullet objects behind the physics components.
// Only this module's .cpp files include it; nothing outside engine/physics may.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace ft {

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

inline bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Drops a non-finite request with a warning: one NaN would spread through the whole world.
bool RejectNonFinite(const Vector3& v, const char* what);

// Stored in btCollisionObject::userIndex.
enum ObjectRole : int {
    RoleNone = 0,
    RoleStatic = 1,      // a lone collider that only moves when its transform is moved by hand
    RoleFollower = 2,    // a trigger or mesh below a rigid body: moved kinematically with it
    RoleController = 3,  // a character controller's capsule
    RoleBody = 4,        // a rigid body; its shape is a compound of its colliders
};

struct Collider::Impl {
    PhysicsWorld* world = nullptr;               // non-null while registered
    std::unique_ptr<btCollisionShape> shape;     // user pointer = the Collider
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btCollisionObject> object;   // lone colliders (static, follower, controller)
    Rigidbody* body = nullptr;                   // the body it moves with (child or follower)
    bool inCompound = false;
    int childIndex = -1;
    btTransform local = btTransform::getIdentity();  // pose in body space while in a compound
    uint64_t seenVersion = ~0ull;
    Vector3 builtScale{1, 1, 1};
    float builtHeight = 0.0f, builtRadius = 0.0f;    // controllers
    int builtLayer = -1;
};

struct Rigidbody::Impl {
    PhysicsWorld* world = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;  // the only child of a body without colliders
    std::unique_ptr<btRigidBody> body;
    std::vector<Collider*> colliders;            // in compound child order
    bool dirty = false;                          // compound needs a rebuild
    uint64_t seenVersion = ~0ull;
    int group = 0;
    // Kept while not registered, applied when the body is created.
    Vector3 velocity, angularVelocity;
    Vector3 pendingForce;                        // Force/Acceleration asked for before it existed
    Vector3 stepStartVelocity;                   // before the last step's contacts: for impacts
    btVector3 stepStartOrigin{0, 0, 0};          // where a fast body began the step (its sweep)
    bool sweepThisStep = false;
    std::vector<WheelCollider*> wheels;          // in vehicle wheel order
    std::unique_ptr<btVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
};

struct WheelCollider::Impl {
    PhysicsWorld* world = nullptr;
    Rigidbody* body = nullptr;
    int index = -1;
};

// Which collider a Bullet hit refers to: `index` is the compound child index for bodies.
Collider* ColliderOf(const btCollisionObject* object, int index);
// Same, from a contact callback's wrapper chain (compound children and mesh triangles).
Collider* ColliderOf(const btCollisionObjectWrapper* wrap, int index);
// The transform a hit reports: the rigid body's object, else the collider's.
Transform* HitTransform(Collider* c);
btTransform ColliderPose(const Collider& c);
btTransform BodyPose(const Rigidbody& rb);
// Builds the Bullet shape of a collider at the given world scale; null for an empty mesh.
std::unique_ptr<btCollisionShape> BuildShape(Collider& c, const Vector3& scale);
// The world of `ctx`; logs once per process when a context has none.
PhysicsWorld* WorldOf(Context& ctx);
// Sends a callback to every living component of `g` (and of `extra` when it is another object).
void SendTriggerEnter(Collider* self, Collider* other);
void SendTriggerExit(Collider* self, Collider* other);

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld* owner);
    ~Impl();

    PhysicsWorld* owner;
    Context* context = nullptr;  // learnt from the first component that registers
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btOverlapFilterCallback> pairFilter;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btVector3 gravity{0, -9.81f, 0};

    std::vector<Collider*> colliders;  // registered, in registration order
    std::vector<Rigidbody*> bodies;
    std::vector<WheelCollider*> wheels;
    std::vector<Rigidbody*> dirtyBodies;
    bool wheelsDirty = false;
    int64_t syncedFrame = -1;

    // Pairs are keyed by two pointers in ascending order. Trigger pairs hold colliders; contact
    // pairs hold each side's identity (its rigid body, else the collider itself).
    struct PairKey {
        const void* a;
        const void* b;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
        }
    };
    struct PairState {
        Collider* a;
        Collider* b;
        uint64_t order;  // when it began: exits go out in this order
        bool seen;
        bool announced = false;  // its enter was delivered, so it is owed an exit
    };
    std::unordered_map<PairKey, PairState, PairHash> triggerPairs;
    std::unordered_map<PairKey, PairState, PairHash> contactPairs;
    uint64_t nextPairOrder = 1;
    // Shapes (and mesh data) unplaced colliders leave behind until compounds stop naming them.
    struct Buried {
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btTriangleIndexVertexArray> meshArray;
        std::vector<btScalar> meshVertices;
        std::vector<int> meshIndices;
    };
    std::vector<Buried> graveyard;

    void Bind(Context& ctx) {
        if (!context) context = &ctx;
    }
    void EnsureSynced();
    void Sync();
    void Step(float dt);
    void ClampFastBodies();

    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c, bool sendExits);
    void Place(Collider* c);
    void Unplace(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void RebuildBody(Rigidbody* rb);
    void FlushDirty();
    void ReplaceSubtree(GameObject* root);
    Rigidbody* FindBody(const Collider* c) const;
    void AddWheel(WheelCollider* w);
    void RemoveWheel(WheelCollider* w);
    void RebuildVehicles();
    void ApplyWheels(float dt);
    // Suspension and tyre impulses go in before gravity and contacts are integrated, so a
    // vehicle at rest reads a zero velocity (as a world action it would lag a step behind).
    void UpdateVehicles(float dt);
    void RefreshWheelPoses();
    void DropVehicle(Rigidbody* rb);
    void ApplyBodyGravity(Rigidbody* rb);
    void RefreshController(Collider* c);

    void MarkDirty(Rigidbody* rb);
    // Wakes sleeping bodies near something that moved or vanished, so nothing is left floating.
    void WakeAround(const btCollisionObject* o);
    void MakeLone(Collider* c, ObjectRole role);
    Rigidbody* FindWheelBody(const WheelCollider* w) const;

    void DispatchEvents();
    // Forgets every pair of `c`; returns the trigger partners it was inside, in pair order.
    std::vector<Collider*> DropPairsOf(Collider* c);
    // Drops contact pairs whose identity is `key` (a body going away).
    void DropContactsOf(const void* key);
};

}  // namespace ft
