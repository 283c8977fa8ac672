// Physics.cpp -- ray casts and sphere overlaps against a context's world.
#include "engine/physics/Physics.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

namespace ft {

namespace {

// Shared by the whole process, so a missing world is reported once however many contexts or
// threads ask.
std::atomic<bool> g_warnedQuery{false};

// Looks the world up anew on each call and returns null when there is no context or no world in
// it, which the callers turn into an empty result. Binding the context here gives EnsureSynced a
// frame counter to compare even before a component has registered.
PhysicsWorld* QueryWorld() {
    Context* ctx = Context::currentOrNull();
    PhysicsWorld* w = ctx ? ctx->TryGet<PhysicsWorld>() : nullptr;
    // exchange returns the previous value, so the first caller to fail logs and later ones see
    // true.
    if (!w && !g_warnedQuery.exchange(true))
        Log::Warning("Physics query without a PhysicsWorld in the current context; it finds nothing. "
                     "Add one with ctx.AddSubsystem<PhysicsWorld>()");
    if (w && ctx) w->impl().Bind(*ctx);
    return w;
}

bool LayerAllowed(const Collider* c, uint32_t mask) { return (Physics::LayerBit(c->gameObject()->layer()) & mask) != 0; }

// Closest hit, with layer and trigger filtering. Lone colliders are filtered by their
// broadphase group (their layer bit); children of a body are checked one by one.
struct QueryRay : btCollisionWorld::RayResultCallback {
    uint32_t mask;
    bool triggers;
    Collider* collider = nullptr;
    btVector3 normal;

    QueryRay(uint32_t m, bool t) : mask(m), triggers(t) {}

    // A rigid body's group is the union of its children's layers, so passing here means that some
    // child may match; addSingleResult settles which.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!(uint32_t(proxy->m_collisionFilterGroup) & mask)) return false;
        if (!triggers && !static_cast<const btCollisionObject*>(proxy->m_clientObject)->hasContactResponse())
            return false;
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_collisionObject;
        // For a compound Bullet puts the child index into m_triangleIndex; for a lone mesh it is a
        // triangle number, which ColliderOf ignores.
        Collider* c = ColliderOf(o, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        // Returning the fraction unchanged leaves the ray open, so a surface behind a rejected one
        // can still be found.
        if (!c || !c->alive()) return m_closestHitFraction;
        if (o->getUserIndex() == RoleBody && !LayerAllowed(c, mask)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = o;
        collider = c;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

struct QuerySphere : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    uint32_t mask;
    bool triggers;
    std::vector<Collider*> found;

    QuerySphere(const btCollisionObject* p, uint32_t m, bool t) : probe(p), mask(m), triggers(t) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!(uint32_t(proxy->m_collisionFilterGroup) & mask)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return triggers || o->hasContactResponse();
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // Bullet also reports points that are merely near, with a positive distance; those beyond
        // 1e-5 do not count as touching.
        if (cp.getDistance() > btScalar(1e-5)) return 0;
        // The probe can arrive as either side of the pair, so the obstacle is the wrapper that is
        // not the probe, with its matching index.
        const bool probeIs0 = w0->getCollisionObject() == probe;
        const btCollisionObjectWrapper* w = probeIs0 ? w1 : w0;
        Collider* c = ColliderOf(w, probeIs0 ? i1 : i0);
        if (!c || !c->alive() || !LayerAllowed(c, mask)) return 0;
        // One collider can yield several contact points; the search keeps a single entry, in the
        // order of first report.
        if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
};

}  // namespace

// True means the vector was rejected, so a caller can return early on it.
bool RejectNonFinite(const Vector3& v, const char* what) {
    if (IsFinite(v)) return false;
    Log::Warning("physics: ignored {} with a non-finite vector ({}, {}, {})", what, v.x, v.y, v.z);
    return true;
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                           RaycastHit* hit, QueryTriggerInteraction triggers) {
    Impl& w = *impl_;
    const float len = direction.magnitude();
    // The negated comparisons also turn away NaN, for which both len > 1e-12f and maxDistance >= 0
    // are false.
    if (!(len > 1e-12f) || !(maxDistance >= 0.0f) || !std::isfinite(len) || !IsFinite(origin)) return false;
    w.EnsureSynced();
    const Vector3 dir = direction / len;
    // Rays end where the world does: an infinite length would wreck the hit fraction's precision.
    btVector3 lo, hi;
    w.broadphase->getBroadphaseAabb(lo, hi);
    const btVector3 from = ToBt(origin);
    // Distance to the centre of the world's bounds plus half their diagonal reaches past the
    // farthest corner. With bounds of -10 to 10 on each axis and the origin at (30, 0, 0) that is
    // 30 + 17.3 + 1 = 48.3, while the farthest corner is 42.4 away.
    const btScalar reach = (from - (lo + hi) * 0.5f).length() + (hi - lo).length() * 0.5f + 1.0f;
    const float distance = std::isfinite(maxDistance) ? std::min(maxDistance, float(reach)) : float(reach);
    if (!std::isfinite(distance)) return false;
    const btVector3 to = from + ToBt(dir) * distance;
    const bool hitTriggers = triggers == QueryTriggerInteraction::UseGlobal ? queriesHitTriggers
                                                                             : triggers == QueryTriggerInteraction::Collide;
    QueryRay cb(layerMask, hitTriggers);
    w.world->rayTest(from, to, cb);
    if (!cb.collider) return false;
    if (hit) {
        // The fraction runs over the shortened segment, not over maxDistance: 0.25 of a 48-unit
        // ray is 12.
        hit->distance = distance * float(cb.m_closestHitFraction);
        hit->point = origin + dir * hit->distance;
        hit->normal = FromBt(cb.normal.length2() > 0 ? cb.normal.normalized() : cb.normal);
        hit->collider = cb.collider;
        hit->rigidbody = cb.collider->attachedRigidbody();
        hit->transform = HitTransform(cb.collider);
    }
    return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                                   QueryTriggerInteraction triggers) {
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !IsFinite(center)) return {};
    Impl& w = *impl_;
    w.EnsureSynced();
    // A zero radius becomes a tiny sphere, so a point query still has a shape to test.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    const bool hitTriggers = triggers == QueryTriggerInteraction::UseGlobal ? queriesHitTriggers
                                                                             : triggers == QueryTriggerInteraction::Collide;
    QuerySphere cb(&probe, layerMask, hitTriggers);
    // The probe is not added to the world; it takes part in this one test and wakes or pushes
    // nothing.
    w.world->contactTest(&probe, cb);
    // found is a member of a local object, which a plain return would copy; std::move hands the
    // buffer over.
    return std::move(cb.found);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = QueryWorld();
    return w && w->Raycast(origin, direction, maxDistance, layerMask, &hit, triggers);
}
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      RaycastHit& hit, QueryTriggerInteraction triggers) {
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* w = QueryWorld();
    // Same search with a null hit, so just the yes or no comes back.
    return w && w->Raycast(origin, direction, maxDistance, layerMask, nullptr, triggers);
}
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction triggers) {
    PhysicsWorld* w = QueryWorld();
    return w ? w->OverlapSphere(center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* w = QueryWorld()) w->SyncTransforms();
}

}  // namespace ft
