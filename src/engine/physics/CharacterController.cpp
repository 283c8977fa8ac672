// CharacterController.cpp -- capsule movement by convex sweeps: lift by the step offset, slide
// sideways, settle down; steep landings undo the step.
#include "engine/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsInternal.h"

namespace ft {

namespace {

// Moves an upright capsule through the Bullet world by sweeps rather than simulated forces.
// CharacterController::Move syncs the world, gives a local Mover the capsule's settings and runs a
// trial with the step lift; if that trial climbed too much or met a wall, it runs a second one
// without the lift and may take that instead. A trial changes only its own MoveResult, so the
// Transform, the Bullet object, flags_ and velocity_ are written once a result is chosen. Hit
// handlers are called last, from the chosen trial's hits. Sweeps, rays and contact tests share the
// Blocks filter.
constexpr int kSlideIterations = 4;

// A controller never meets colliders on its own object tree (an avatar's own hit boxes).
bool OwnPart(const btCollisionObject* o, const btCollisionObject* self) {
    if (o == self) return true;
    const GameObject* root = static_cast<const Collider*>(self->getUserPointer())->gameObject();
    const Component* owner = nullptr;
    // The user pointer is untyped, so the user index has to be read first to pick the right cast.
    // An object marked RoleNone has no owner and is not treated as an own part.
    if (o->getUserIndex() == RoleBody) owner = static_cast<const Rigidbody*>(o->getUserPointer());
    else if (o->getUserIndex() != RoleNone) owner = static_cast<const Collider*>(o->getUserPointer());
    if (!owner) return false;
    for (const GameObject* g = owner->gameObject(); g; g = g->parentObject())
        if (g == root) return true;
    return false;
}

bool Blocks(btBroadphaseProxy* proxy, const btCollisionObject* self) {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return o->hasContactResponse() && !OwnPart(o, self);
}

struct SweepHit {
    bool hit = false;
    Vector3 point, normal;
    Collider* collider = nullptr;
};

// Closest solid in the way, ignoring the controller itself and surfaces it is moving away from.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* self;
    btVector3 dir;
    Collider* collider = nullptr;
    btVector3 normal, point;

    SweepCallback(const btCollisionObject* s, const btVector3& d) : self(s), dir(d) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return Blocks(proxy, self); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Returning the closest fraction unchanged drops this hit and lets Bullet go on. A
        // sideways sweep along a floor with normal (0, 1, 0) has a dot product of 0, so the floor
        // is skipped; a downward sweep onto it gives -1 and counts.
        if (n.dot(dir) >= btScalar(-1e-4)) return m_closestHitFraction;
        Collider* c = ColliderOf(r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        if (!c || !c->alive()) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        normal = n.normalized();
        // Despite the member's name, Bullet fills in a world-space point for convex sweeps.
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    const btCollisionObject* self;
    RayCallback(const btVector3& a, const btVector3& b, const btCollisionObject* s)
        : ClosestRayResultCallback(a, b), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return Blocks(proxy, self); }
};

// Deepest penetration found by a contact test, as the push that resolves it.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    btVector3 push{0, 0, 0};
    // Starting slightly below zero means touching, or overlap of up to 0.0001, leaves `push` at
    // zero, which Depenetrate takes as its signal to stop.
    btScalar deepest = btScalar(-1e-4);
    explicit PenetrationCallback(const btCollisionObject* s) : self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return Blocks(proxy, self); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const btScalar d = cp.getDistance();
        if (d >= deepest) return 0;
        deepest = d;
        // The normal points from object 1 to object 0.
        const btVector3 n = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        push = n * -d;
        return 0;
    }
};

struct MoveResult {
    Vector3 pos;
    CollisionFlags flags = CollisionFlags::None;
    std::vector<SweepHit> hits;
    float lifted = 0;              // how much of the step lift was used
    bool landedSteep = false;
    float landingY = -Mathf::Infinity;  // height of the contact it settled on
};

class Mover {
public:
    Mover(CharacterController& cc, btCollisionWorld& world, btCollisionObject& self)
        : cc_(cc), world_(world), self_(self) {
        // Same minimum radius and cylinder formula as BuildShape uses for controllers, so the
        // swept capsule matches the registered one. Bullet wants the length without the caps:
        // height 2 and radius 0.5 give 1.
        const float r = std::max(cc.radius, 1e-3f);
        capsule_ = std::make_unique<btCapsuleShape>(r, std::max(cc.height - 2.0f * r, 0.0f));
        skin_ = std::clamp(cc.skinWidth, 1e-4f, 0.5f);
        // A 45 degree limit gives about 0.707, which Walkable compares with the normal's y: a 30
        // degree slope has 0.866 and passes, a 60 degree one has 0.5 and fails.
        cosLimit_ = std::cos(std::clamp(cc.slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad);
    }

    // Moves `pos` by up to `delta`, stopping `skin` short of the first obstacle.
    SweepHit Sweep(Vector3& pos, const Vector3& delta) {
        SweepHit out;
        const float len = delta.magnitude();
        if (len < 1e-7f) return out;
        const Vector3 dir = delta / len;
        const btVector3 from = ToBt(pos);
        const btVector3 to = ToBt(pos + dir * (len + skin_));
        SweepCallback cb(&self_, ToBt(dir));
        world_.convexSweepTest(capsule_.get(), btTransform(btQuaternion::getIdentity(), from),
                               btTransform(btQuaternion::getIdentity(), to), cb, 0);
        if (!cb.collider) {
            pos += delta;
            return out;
        }
        const float travel = float(cb.m_closestHitFraction) * (len + skin_);
        // The sweep looked one skin width past the wanted move. With len 1 and skin 0.08, a hit at
        // fraction 0.5 is 0.54 of travel and a move of 0.46. A hit nearer than the skin clamps to
        // 0 instead of backing away.
        pos += dir * std::clamp(travel - skin_, 0.0f, len);
        out.hit = true;
        out.normal = FromBt(cb.normal);
        out.point = FromBt(cb.point);
        out.collider = cb.collider;
        return out;
    }

    // The real surface under a contact: a box edge reports a rounded normal to the sweep, so
    // look straight down just past the contact instead.
    Vector3 SurfaceNormal(const SweepHit& h, const Vector3& center) {
        Vector3 side = h.point - center;
        side.y = 0;
        const Vector3 nudge = side.sqrMagnitude() > 1e-8f ? side.normalized() * 0.01f : Vector3{};
        const btVector3 a = ToBt(h.point + nudge + Vector3::up() * 0.05f);
        const btVector3 b = ToBt(h.point + nudge - Vector3::up() * 0.05f);
        RayCallback cb(a, b, &self_);
        world_.rayTest(a, b, cb);
        if (cb.hasHit() && cb.m_hitNormalWorld.length2() > 0) return FromBt(cb.m_hitNormalWorld.normalized());
        return h.normal;
    }

    bool Walkable(const Vector3& n) const { return n.y >= cosLimit_ - 1e-4f; }

    void Depenetrate(Vector3& pos) {
        for (int i = 0; i < 4; ++i) {
            btCollisionObject probe;
            probe.setCollisionShape(capsule_.get());
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(pos)));
            PenetrationCallback cb(&self_);
            world_.contactTest(&probe, cb);
            if (cb.push.length2() == 0) return;
            pos += FromBt(cb.push) * 1.001f;
        }
    }

    MoveResult Run(const Vector3& start, const Vector3& motion, bool allowStep) {
        MoveResult r;
        r.pos = start;
        const Vector3 horizontal(motion.x, 0, motion.z);
        const bool moving = horizontal.sqrMagnitude() > 1e-12f;
        const float rise = std::max(motion.y, 0.0f);
        const float lift = allowStep && moving ? std::max(cc_.stepOffset, 0.0f) : 0.0f;

        // Up: the motion's own rise, then the step lift.
        float lifted = 0;
        if (rise + lift > 0) {
            const float y0 = r.pos.y;
            SweepHit h = Sweep(r.pos, Vector3::up() * (rise + lift));
            if (h.hit) {
                // Only a motion that itself rises reports Above; a step lift cut short by a low
                // ceiling doesn't.
                if (rise > 0) r.flags |= CollisionFlags::Above;
                r.hits.push_back(h);
            }
            // Counts only the part gained beyond the motion's own rise, since the downward phase
            // undoes just that. With rise 0.1 and lift 0.3, a ceiling that stops the capsule after
            // 0.25 leaves 0.15.
            lifted = std::clamp(r.pos.y - y0 - rise, 0.0f, lift);
        }
        r.lifted = lifted;

        // Sideways: walls stop and deflect; nothing is climbed here.
        Vector3 remaining = horizontal;
        for (int i = 0; i < kSlideIterations && remaining.sqrMagnitude() > 1e-12f; ++i) {
            const Vector3 before = r.pos;
            SweepHit h = Sweep(r.pos, remaining);
            if (!h.hit) break;
            r.flags |= CollisionFlags::Sides;
            r.hits.push_back(h);
            remaining -= r.pos - before;
            Vector3 flat(h.normal.x, 0, h.normal.z);
            if (flat.sqrMagnitude() < 1e-8f) break;
            flat.Normalize();
            // Drops the part that points into the wall and keeps the rest as the slide. With (0.6,
            // 0, 0.6) still to go and a wall normal of (-1, 0, 0), (0, 0, 0.6) remains.
            remaining -= flat * Vector3::Dot(remaining, flat);
            remaining.y = 0;
            // In a corner the deflected motion can turn back against the request; stopping avoids
            // moving backwards or jittering.
            if (Vector3::Dot(remaining, horizontal) <= 0) break;
        }

        // Down: undo the lift and fall by the motion; steep ground deflects the fall.
        Vector3 down(0, -(lifted + std::max(-motion.y, 0.0f)), 0);
        for (int i = 0; i < kSlideIterations && down.sqrMagnitude() > 1e-12f; ++i) {
            const Vector3 before = r.pos;
            SweepHit h = Sweep(r.pos, down);
            if (!h.hit) break;
            r.hits.push_back(h);
            // Set on steep ground too, so isGrounded() can be true where the slope is not
            // walkable.
            if (h.normal.y > 1e-3f) r.flags |= CollisionFlags::Below;
            if (Walkable(SurfaceNormal(h, r.pos))) {
                r.landedSteep = false;
                r.landingY = h.point.y;
                break;
            }
            r.landedSteep = h.normal.y > 1e-3f;
            down -= r.pos - before;
            down -= h.normal * Vector3::Dot(down, h.normal);
            if (down.y > 0) down.y = 0;
        }
        return r;
    }

private:
    CharacterController& cc_;
    btCollisionWorld& world_;
    btCollisionObject& self_;
    std::unique_ptr<btCapsuleShape> capsule_;
    float skin_;
    float cosLimit_;
};

}  // namespace

CollisionFlags CharacterController::Move(const Vector3& motion) {
    Collider::Impl& ci = impl();
    if (!ci.world || !isActiveAndEnabled()) {
        flags_ = CollisionFlags::None;
        velocity_ = {};
        return flags_;
    }
    if (RejectNonFinite(motion, "CharacterController::Move")) {
        flags_ = CollisionFlags::None;
        velocity_ = {};
        return flags_;
    }
    PhysicsWorld::Impl& w = ci.world->impl();
    w.EnsureSynced();
    // height and radius are public fields with no setter to report a change, so they are compared
    // with the values BuildShape recorded. This has to happen before ci.object is used below.
    if (height != ci.builtHeight || radius != ci.builtRadius) w.RefreshController(this);
    if (!ci.object) return flags_ = CollisionFlags::None;

    Transform* t = transform();
    const Vector3 centerOffset = t->rotation() * center;
    const Vector3 start = t->position() + centerOffset;
    Mover mover(*this, *w.world, *ci.object);
    Vector3 from = start;
    mover.Depenetrate(from);
    MoveResult r = mover.Run(from, motion, true);
    if (r.lifted > 0) {
        // A lift that ends higher on ground too steep to stand on, or on a contact above the
        // step offset (a capsule's round bottom rides up box edges), was a climb: redo it flat.
        // A lift that ran into something (a low ceiling) may also do worse than staying low.
        const float feet = from.y - std::max(height * 0.5f, radius);
        // With height 2, radius 0.5 and from.y 1, the feet are at 0. A step offset of 0.3 then
        // allows landings up to 0.301, so a contact at 0.35 counts as a climb if the capsule also
        // ended higher than it began.
        const bool climbed = r.pos.y > from.y + 1e-4f &&
                             (r.landedSteep || r.landingY > feet + std::max(stepOffset, 0.0f) + 1e-3f);
        if (climbed || Any(r.flags & CollisionFlags::Sides)) {
            MoveResult flat = mover.Run(from, motion, false);
            const Vector3 h(motion.x, 0, motion.z);
            // A climb is always replaced. After a mere wall contact, the flat run wins only if it
            // got further along the requested horizontal direction, with a small margin so that
            // ties keep the stepped result.
            if (climbed || Vector3::Dot(flat.pos - from, h) > Vector3::Dot(r.pos - from, h) + 1e-5f) r = flat;
        }
    }

    t->SetPosition(r.pos - centerOffset);
    ci.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(r.pos)));
    // Bullet's broadphase finds objects by their boxes, so without this, later queries would look
    // for the controller at its old place.
    w.world->updateSingleAabb(ci.object.get());
    // Has to follow SetPosition, so that the version recorded is the one this move produced.
    ci.seenVersion = t->changeVersion();

    flags_ = r.flags;
    const float dt = context().time().delta();
    // Measured from the position before Depenetrate, so that correction counts as movement too. A
    // frame with dt 0 gives zero velocity instead of a division by zero.
    velocity_ = dt > 0 ? (r.pos - start) / dt : Vector3{};

    // One report per obstacle, after the move so handlers see the final position.
    std::vector<Collider*> reported;
    const float moveLength = motion.magnitude();
    const Vector3 moveDirection = moveLength > 0 ? motion / moveLength : Vector3{};
    // A handler may destroy this controller, so the loop checks the reference before each further
    // report.
    Ref<CharacterController> self(this);
    for (const SweepHit& h : r.hits) {
        if (std::find(reported.begin(), reported.end(), h.collider) != reported.end()) continue;
        reported.push_back(h.collider);
        if (!h.collider->alive() || !self) continue;
        ControllerColliderHit hit;
        hit.controller = this;
        hit.collider = h.collider;
        hit.rigidbody = h.collider->attachedRigidbody();
        hit.transform = HitTransform(h.collider);
        hit.gameObject = hit.transform->gameObject();
        hit.point = h.point;
        hit.normal = h.normal;
        hit.moveDirection = moveDirection;
        hit.moveLength = moveLength;
        auto send = [&](GameObject* g) {
            // Iterates over a copy, because a handler that adds or removes components would
            // invalidate the iteration.
            std::vector<Component*> comps;
            for (auto& c : g->components()) comps.push_back(c.get());
            for (Component* c : comps)
                if (c->alive()) c->OnControllerColliderHit(hit);
        };
        if (gameObject()->alive()) send(gameObject());
        if (h.collider->alive() && h.collider->gameObject() != gameObject() && h.collider->gameObject()->alive())
            send(h.collider->gameObject());
    }
    return flags_;
}

}  // namespace ft
