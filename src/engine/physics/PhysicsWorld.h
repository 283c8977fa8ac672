// PhysicsWorld.h -- the engine subsystem that owns a context's physics world and runs its steps.
//
// Add it once per context (`ctx.AddSubsystem<PhysicsWorld>()`). Each fixed step: transforms
// moved by hand are picked up, forces and wheel inputs applied, the world stepped, dynamic bodies
// write their transforms, then trigger enter/exit and collision-enter callbacks are sent (to every
// component of both objects, disabled ones included). A scene load removes the scene's objects
// through their components' OnDisable/OnDestroy; persistent ones stay.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Context.h"
#include "engine/physics/Physics.h"

namespace ft {

class Collider;

class PhysicsWorld final : public Subsystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    void FixedStep(float dt) override;
    void SceneUnloading() override;
    int order() const override { return -100; }

    Vector3 gravity() const;           // default (0, -9.81, 0)
    void SetGravity(const Vector3& g);
    // Whether queries report triggers when asked with QueryTriggerInteraction::UseGlobal.
    bool queriesHitTriggers = true;

    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                 RaycastHit* hit, QueryTriggerInteraction triggers);
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                         QueryTriggerInteraction triggers);
    void SyncTransforms();

    // Counts for tests and diagnostics.
    size_t colliderCount() const;
    size_t bodyCount() const;
    size_t triggerPairCount() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ft
