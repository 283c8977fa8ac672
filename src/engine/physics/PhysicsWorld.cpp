// PhysicsWorld.cpp -- the Bullet world of a context: registration, transform sync, stepping, events.
//
// One file for the one place that holds Bullet's world: registration, the two-way transform sync
// and the contact events share its bookkeeping, and splitting them would expose it.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

namespace ft {

namespace {

// Contacts closer than this count as touching for collision-enter; triggers need real overlap.
constexpr btScalar kContactSlop = 0.005f;

// The walk starts at g itself, so root counts as its own descendant, and a null g gives false.
bool IsDescendant(const GameObject* g, const GameObject* root) {
    for (; g; g = g->parentObject())
        if (g == root) return true;
    return false;
}

// The origin test compares squared lengths, so 1e-10 means a distance of 1e-5. A quaternion and
// its negation are the same rotation, which is why the dot product is taken by absolute value
// before it is compared with 1.
bool NearlyEqual(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10f) return false;
    btQuaternion qa = a.getRotation(), qb = b.getRotation();
    return std::fabs(std::fabs(qa.dot(qb)) - 1.0f) < 1e-7f;
}

// Scale is baked into the collision shape, so a difference above this tolerance on one axis is
// what makes Sync rebuild a shape instead of just moving it.
bool ScaleDiffers(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) > 1e-5f || std::fabs(a.y - b.y) > 1e-5f || std::fabs(a.z - b.z) > 1e-5f;
}

// Static pieces never need pairs with each other, and a controller's sweeps already handle the
// static solids around it; dropping those pairs keeps big maps cheap to step.
struct PairFilter : btOverlapFilterCallback {
    // Installing a filter callback replaces Bullet's own group and mask test, so that test has to
    // be repeated here before the role rules. Both directions must accept the pair.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        int ra = a->getUserIndex(), rb = b->getUserIndex();
        if (ra == RoleStatic && rb == RoleStatic) return false;
        // The contact response check keeps static triggers in play: they have none, so a
        // controller still pairs with them and can raise trigger events. Only solid statics are
        // dropped.
        if (ra == RoleController && rb == RoleStatic && b->hasContactResponse()) return false;
        if (rb == RoleController && ra == RoleStatic && a->hasContactResponse()) return false;
        // A body never meets the triggers and meshes riding on it.
        const Rigidbody* ba = OwnerBody(a);
        // Static pieces and controllers have no owner body, so a null owner on the first side lets
        // the pair through, and two such objects are not mistaken for parts of one body.
        return !ba || ba != OwnerBody(b);
    }
    // The user pointer has a different type per role: AddBody stores the Rigidbody, MakeLone
    // stores the Collider. The role index must be read first, or the cast would be wrong.
    static const Rigidbody* OwnerBody(const btCollisionObject* o) {
        switch (o->getUserIndex()) {
            case RoleBody: return static_cast<const Rigidbody*>(o->getUserPointer());
            case RoleFollower: return static_cast<const Collider*>(o->getUserPointer())->attachedRigidbody();
            default: return nullptr;
        }
    }
};

template <class F>
void SendTo(GameObject* g, F&& f) {
    if (!g || !g->alive()) return;
    // The component pointers are copied before the first call because a handler may add or remove
    // components, which would invalidate iteration over the live list. Each one is checked again
    // just before its call, since an earlier handler may have ended it.
    std::vector<Component*> comps;
    comps.reserve(g->components().size());
    for (auto& c : g->components()) comps.push_back(c.get());
    for (Component* c : comps)
        if (c->alive()) f(c);
}

// The collider's object, and its body's object when that is another one.
template <class F>
void SendToSide(Collider* c, F&& f) {
    GameObject* g = c->gameObject();
    SendTo(g, f);
    if (Rigidbody* rb = c->attachedRigidbody())
        if (rb->gameObject() != g) SendTo(rb->gameObject(), f);
}

// Colliders merged into one compound share the body as their key, so a body made of three boxes
// landing on a floor gives one contact pair, not three. Followers and static colliders stand for
// themselves.
const void* Identity(Collider* c) {
    Rigidbody* rb = c->attachedRigidbody();
    return rb && c->impl().inCompound ? static_cast<const void*>(rb) : static_cast<const void*>(c);
}

// A trigger or mesh riding on a body is a separate kinematic object in Bullet, so it does not
// count as dynamic even when its body does.
bool IsDynamic(Collider* c) {
    Rigidbody* rb = c->attachedRigidbody();
    return rb && c->impl().inCompound && !rb->isKinematic();
}

// By the time events go out the solver has already changed a dynamic body's speed, so the value
// stored at the start of the step is used for it. A follower that is neither merged nor a
// controller reports zero.
Vector3 VelocityOf(Collider* c) {
    if (IsDynamic(c)) return c->attachedRigidbody()->impl().stepStartVelocity;
    if (c->attachedRigidbody() && c->impl().inCompound) return c->attachedRigidbody()->velocity();
    if (c->shape() == Collider::Shape::Controller) return static_cast<CharacterController*>(c)->velocity();
    return {};
}

}  // namespace

// For a body the child index selects the collider within the compound, and an index out of range
// falls back to the first child. A body without colliders holds only the placeholder sphere, which
// carries no user pointer, so callers must be ready for null.
Collider* ColliderOf(const btCollisionObject* o, int index) {
    if (o->getUserIndex() == RoleBody) {
        auto* comp = static_cast<const btCompoundShape*>(o->getCollisionShape());
        int n = comp->getNumChildShapes();
        if (n == 0) return nullptr;
        if (index < 0 || index >= n) index = 0;
        return static_cast<Collider*>(comp->getChildShape(index)->getUserPointer());
    }
    return static_cast<Collider*>(o->getUserPointer());
}

// Bullet wraps nested shapes in a chain of wrappers, and the innermost may be a temporary such as
// a single mesh triangle with no user pointer. Climbing to the first shape that has one finds the
// collider; the index lookup is only the fallback.
Collider* ColliderOf(const btCollisionObjectWrapper* wrap, int index) {
    for (const btCollisionObjectWrapper* w = wrap; w; w = w->m_parent)
        if (void* p = w->getCollisionShape()->getUserPointer()) return static_cast<Collider*>(p);
    return ColliderOf(wrap->getCollisionObject(), index);
}

// A hit is reported on the body's transform when there is a body, even if the collider sits on a
// child object.
Transform* HitTransform(Collider* c) {
    Rigidbody* rb = c->attachedRigidbody();
    return rb ? rb->transform() : c->transform();
}

// A controller stays upright: its shape ignores the object's rotation, which only turns the centre
// offset, and scale is not applied to that offset. Other shapes take the full rotation and put
// their centre through the transform.
btTransform ColliderPose(const Collider& c) {
    Transform* t = c.transform();
    if (c.shape() == Collider::Shape::Controller)
        return btTransform(btQuaternion::getIdentity(), ToBt(t->position() + t->rotation() * c.center()));
    return btTransform(ToBt(t->rotation()), ToBt(t->TransformPoint(c.center())));
}

// Scale is left out because the child shapes already contain it. Bullet treats a body's origin as
// its centre of mass, so the mass centre sits at the object's position wherever the colliders are.
btTransform BodyPose(const Rigidbody& rb) {
    Transform* t = rb.transform();
    return btTransform(ToBt(t->rotation()), ToBt(t->position()));
}

void SendTriggerEnter(Collider* self, Collider* other) {
    SendToSide(self, [&](Component* c) { c->OnTriggerEnter(other); });
}
void SendTriggerExit(Collider* self, Collider* other) {
    SendToSide(self, [&](Component* c) { c->OnTriggerExit(other); });
}

// ----------------------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(PhysicsWorld* o) : owner(o) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The world keeps raw pointers to the dispatcher, broadphase, solver and configuration, so
    // they are built first and must outlive it.
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(gravity);
    // Static colliders are refreshed by hand when their transform moves (see Sync).
    world->setForceUpdateAllAabbs(false);
    // The final true makes this a pre-tick callback, so vehicles are updated before each internal
    // step is solved. The same call stores this as the world's user info, which the lambda reads
    // back.
    world->setInternalTickCallback(
        [](btDynamicsWorld* w, btScalar dt) { static_cast<Impl*>(w->getWorldUserInfo())->UpdateVehicles(float(dt)); },
        this, true);
    pairFilter = std::make_unique<PairFilter>();
    world->getPairCache()->setOverlapFilterCallback(pairFilter.get());
}

PhysicsWorld::Impl::~Impl() {
    // Components may outlive the world (a context tearing down): take their objects out and
    // forget them, without callbacks.
    for (Rigidbody* rb : bodies) {
        // The vehicle and its raycaster go before the body is taken out, because a Bullet vehicle
        // works on the body it was built for.
        auto& bi = rb->impl();
        bi.vehicle.reset();
        bi.raycaster.reset();
        bi.wheels.clear();
        if (bi.body) world->removeRigidBody(bi.body.get());
        bi.world = nullptr;
    }
    for (Collider* c : colliders) {
        auto& ci = c->impl();
        if (ci.object) world->removeCollisionObject(ci.object.get());
        // Clearing the world pointer marks the collider as unregistered, so a later RemoveCollider
        // would return at once and a later AddCollider could register it elsewhere.
        ci.world = nullptr;
        ci.body = nullptr;
        ci.inCompound = false;
    }
    for (WheelCollider* w : wheels) w->impl() = WheelCollider::Impl{};
}

// Bullet does not wake sleeping bodies when something beside them is moved or removed by hand; a
// crate asleep on a platform would hang in the air once the platform left. This wakes the bodies
// whose broadphase box meets the object's box, padded by 0.1 to catch those that merely rest
// against it.
void PhysicsWorld::Impl::WakeAround(const btCollisionObject* o) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* obj = static_cast<btCollisionObject*>(p->m_clientObject);
            if (obj->getUserIndex() == RoleBody && !obj->isActive()) obj->activate(true);
            // Returning true keeps the search going; false could end it at the first hit.
            return true;
        }
    } waker;
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    const btVector3 pad(0.1f, 0.1f, 0.1f);
    broadphase->aabbTest(lo - pad, hi + pad, waker);
}

// The flag keeps a body in the queue at most once, so several collider changes cost one rebuild. A
// body outside a world is ignored, which lets RemoveBody unplace its colliders without queueing
// itself again.
void PhysicsWorld::Impl::MarkDirty(Rigidbody* rb) {
    if (!rb || !rb->impl().world) return;
    if (!rb->impl().dirty) {
        rb->impl().dirty = true;
        dirtyBodies.push_back(rb);
    }
}

void PhysicsWorld::Impl::FlushDirty() {
    // The queue is moved out first so that work queued during the loop would land in a fresh list.
    // A body that left the world while queued has its flag cleared by RemoveBody and is skipped.
    auto list = std::move(dirtyBodies);
    dirtyBodies.clear();
    for (Rigidbody* rb : list)
        if (rb->impl().dirty) {
            rb->impl().dirty = false;
            if (rb->impl().world) RebuildBody(rb);
        }
    // Retired shapes can be freed only now: until the rebuild above, a body's old compound still
    // points at them.
    graveyard.clear();
}

// The nearest body wins, starting at the collider's own object. Bodies not registered in this
// world are passed over, so a collider under a disabled body attaches to one further up or becomes
// static.
Rigidbody* PhysicsWorld::Impl::FindBody(const Collider* c) const {
    for (GameObject* g = c->gameObject(); g; g = g->parentObject())
        if (Rigidbody* rb = g->GetComponent<Rigidbody>())
            if (rb->impl().world == owner) return rb;
    return nullptr;
}

void PhysicsWorld::Impl::AddCollider(Collider* c) {
    auto& ci = c->impl();
    // Adding twice is a no-op, which keeps the collider from appearing twice in the list.
    if (ci.world) return;
    ci.world = owner;
    colliders.push_back(c);
    Place(c);
    FlushDirty();
}

// All bookkeeping is finished before the first callback, so a handler that adds or removes
// colliders meets a consistent world. The partners have to be collected first, because dropping
// the pairs erases them.
void PhysicsWorld::Impl::RemoveCollider(Collider* c, bool sendExits) {
    auto& ci = c->impl();
    if (ci.world != owner) return;
    std::vector<Collider*> partners = DropPairsOf(c);
    // This matches only pairs keyed by the collider itself. A merged collider's contacts are keyed
    // by its body and end in DispatchEvents once they are no longer seen.
    DropContactsOf(c);
    Unplace(c);
    colliders.erase(std::find(colliders.begin(), colliders.end(), c));
    ci.world = nullptr;
    FlushDirty();
    if (!sendExits) return;
    // Leaving the world ends every overlap: tell the partners (and this side while it lives).
    for (Collider* p : partners) {
        if (!p->alive()) continue;
        SendTriggerExit(p, c);
        if (c->alive() && c->gameObject()->alive()) SendTriggerExit(c, p);
    }
}

// Decides what the collider is in Bullet: a controller object, a child of its body's compound, a
// follower of that body, or a static piece. It expects a collider that is new or just unplaced,
// and callers flush afterwards so that a body it joins gets rebuilt.
void PhysicsWorld::Impl::Place(Collider* c) {
    auto& ci = c->impl();
    Transform* t = c->transform();
    Vector3 scale = t->lossyScale();
    ci.shape = BuildShape(*c, scale);
    ci.builtScale = scale;
    ci.builtLayer = c->gameObject()->layer();
    // Recording the version here keeps the next Sync from treating the pose just built as a move.
    ci.seenVersion = t->changeVersion();
    ci.body = nullptr;
    ci.inCompound = false;
    if (!ci.shape) return;  // an empty mesh: registered, but nothing to hit
    if (c->shape() == Collider::Shape::Controller) {
        MakeLone(c, RoleController);
        return;
    }
    Rigidbody* rb = FindBody(c);
    // The body is stored for followers as well as merged colliders; RemoveBody uses it to find
    // everything that depended on the body.
    ci.body = rb;
    // Triggers, meshes and colliders that decline to join stay separate objects. Contact response
    // is a flag of the whole Bullet object, so a trigger inside a compound would have to share the
    // setting of the solid pieces.
    if (rb && !c->isTrigger() && c->joinsBody() && c->shape() != Collider::Shape::Mesh) {
        ci.inCompound = true;
        rb->impl().colliders.push_back(c);
        MarkDirty(rb);
        return;
    }
    MakeLone(c, rb ? RoleFollower : RoleStatic);
}

void PhysicsWorld::Impl::MakeLone(Collider* c, ObjectRole role) {
    auto& ci = c->impl();
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(ci.shape.get());
    obj->setWorldTransform(ColliderPose(*c));
    obj->setUserPointer(c);
    obj->setUserIndex(role);
    // Followers and controllers are kinematic because their transforms move them; Bullet only
    // reads where they are.
    int flags = role == RoleStatic ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
    if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (role == RoleController) flags |= btCollisionObject::CF_CHARACTER_OBJECT;
    obj->setCollisionFlags(flags);
    obj->setFriction(0.5f);
    // A static piece can sleep for good. The others must not deactivate, or Bullet could skip the
    // contacts of a moving trigger or controller beside something that is asleep.
    if (role == RoleStatic) obj->setActivationState(ISLAND_SLEEPING);
    else obj->forceActivationState(DISABLE_DEACTIVATION);
    // The layer only fills the group. Mask -1 accepts every group, so the layer alone does not
    // keep two of these objects apart.
    world->addCollisionObject(obj.get(), int(Physics::LayerBit(ci.builtLayer)), -1);
    ci.object = std::move(obj);
}

// Undoes Place but keeps the collider registered. It does not flush, so the caller must, both to
// rebuild an affected body and to release the retired shape.
void PhysicsWorld::Impl::Unplace(Collider* c) {
    auto& ci = c->impl();
    if (ci.inCompound && ci.body) {
        auto& cols = ci.body->impl().colliders;
        cols.erase(std::remove(cols.begin(), cols.end(), c), cols.end());
        MarkDirty(ci.body);
    }
    if (ci.object) {
        // Waking comes before removal, because the search needs the object's shape and its last
        // pose.
        WakeAround(ci.object.get());
        world->removeCollisionObject(ci.object.get());
        ci.object.reset();
    }
    ci.inCompound = false;
    ci.childIndex = -1;
    ci.body = nullptr;
    // The shape and mesh data are parked, not destroyed, since the body's current compound may
    // still point at this shape until RebuildBody replaces it.
    graveyard.push_back({std::move(ci.shape), std::move(ci.meshArray), std::move(ci.meshVertices),
                         std::move(ci.meshIndices)});
    ci.meshVertices.clear();
    ci.meshIndices.clear();
}

// Run when a body appears: colliders below it that were static, or belonged to a body further up,
// are placed again and find the new one. Those under a nearer body find the same body as before.
void PhysicsWorld::Impl::ReplaceSubtree(GameObject* root) {
    std::vector<Collider*> list;
    for (Collider* c : colliders)
        if (IsDescendant(c->gameObject(), root)) list.push_back(c);
    for (Collider* c : list) {
        Unplace(c);
        Place(c);
    }
}

// The Bullet body starts with an empty compound and is not in the world yet. The flush at the end
// runs RebuildBody, which gives it shapes and mass and adds it.
void PhysicsWorld::Impl::AddBody(Rigidbody* rb) {
    auto& bi = rb->impl();
    if (bi.world) return;
    bi.world = owner;
    bodies.push_back(rb);
    bi.compound = std::make_unique<btCompoundShape>(true);
    btRigidBody::btRigidBodyConstructionInfo info(rb->mass(), nullptr, bi.compound.get());
    bi.body = std::make_unique<btRigidBody>(info);
    bi.body->setUserPointer(rb);
    bi.body->setUserIndex(RoleBody);
    btTransform pose = BodyPose(*rb);
    bi.body->setWorldTransform(pose);
    bi.body->setInterpolationWorldTransform(pose);
    // Velocities and forces set while the body was outside the world are kept in the component and
    // handed over here. RemoveBody saves the velocities the same way, so disabling and enabling a
    // body keeps its motion.
    bi.body->setLinearVelocity(ToBt(bi.velocity));
    bi.body->setAngularVelocity(ToBt(bi.angularVelocity));
    bi.body->applyCentralForce(ToBt(bi.pendingForce));
    bi.pendingForce = {};
    bi.body->setDamping(0, 0);  // drag is applied per step by Step
    // Without this flag Bullet would overwrite the body's own gravity with the world's when it is
    // added, and useGravity would have no effect.
    bi.body->setFlags(bi.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    bi.seenVersion = rb->transform()->changeVersion();
    ReplaceSubtree(rb->gameObject());
    // ReplaceSubtree queues the body only if a collider joined it. Without this line a body with
    // no colliders would not enter the world.
    MarkDirty(rb);
    FlushDirty();
    wheelsDirty = true;
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody* rb) {
    auto& bi = rb->impl();
    if (bi.world != owner) return;
    DropVehicle(rb);
    DropContactsOf(rb);
    // The velocities must be read before the Bullet body is destroyed further down.
    bi.velocity = FromBt(bi.body->getLinearVelocity());
    bi.angularVelocity = FromBt(bi.body->getAngularVelocity());
    if (bi.body->isInWorld()) {
        WakeAround(bi.body.get());
        world->removeRigidBody(bi.body.get());
    }
    // This has to precede placing the colliders again: FindBody skips bodies outside the world, so
    // they cannot attach to the one that is leaving.
    bi.world = nullptr;
    bi.dirty = false;
    bodies.erase(std::find(bodies.begin(), bodies.end(), rb));
    // Its colliders fall back to static (or to a body further up).
    std::vector<Collider*> moved;
    for (Collider* c : colliders)
        if (c->impl().body == rb) moved.push_back(c);
    for (Collider* c : moved) {
        Unplace(c);
        Place(c);
    }
    bi.colliders.clear();
    // Flushing before the resets covers a parent body that has just taken over some of these
    // colliders, and empties the queue so it holds no pointer to this body.
    FlushDirty();
    bi.body.reset();
    bi.compound.reset();
    bi.placeholder.reset();
    wheelsDirty = true;
}

// Builds a new compound from the body's colliders and enters the body again with matching mass,
// flags, filter group and CCD values. It is taken out first so that Bullet creates a fresh
// broadphase proxy and drops pairs based on the old shape.
void PhysicsWorld::Impl::RebuildBody(Rigidbody* rb) {
    auto& bi = rb->impl();
    btRigidBody* body = bi.body.get();
    if (body->isInWorld()) world->removeRigidBody(body);
    auto comp = std::make_unique<btCompoundShape>(true, int(bi.colliders.size()) + 1);
    btTransform inv = BodyPose(*rb).inverse();
    int group = 0;
    for (size_t i = 0; i < bi.colliders.size(); ++i) {
        Collider* c = bi.colliders[i];
        auto& ci = c->impl();
        // The collider's world pose is expressed relative to the body. With no rotation, a body at
        // x = 10 and a collider at x = 12 give a local x of 2.
        ci.local = inv * ColliderPose(*c);
        // Sync passes this index to updateChildTransform, so it must match the order in which the
        // children are added.
        ci.childIndex = int(i);
        comp->addChildShape(ci.local, ci.shape.get());
        // The body is one Bullet object, so its group is the union of the layers of all its
        // colliders.
        group |= int(Physics::LayerBit(c->gameObject()->layer()));
    }
    const bool empty = bi.colliders.empty();
    if (empty) {
        // The small sphere gives an otherwise shapeless body a usable inertia, so it can still
        // fall and turn. Group 0, mask 0 and the missing contact response keep it from touching
        // anything.
        if (!bi.placeholder) bi.placeholder = std::make_unique<btSphereShape>(0.05f);
        comp->addChildShape(btTransform::getIdentity(), bi.placeholder.get());
    }
    // The body is pointed at the new compound before the next line destroys the old one.
    body->setCollisionShape(comp.get());
    bi.compound = std::move(comp);

    // The three flags decided here are cleared first, so a body that stops being kinematic or
    // gains its first collider does not keep its earlier state.
    int flags = body->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (empty) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (rb->isKinematic()) {
        body->setMassProps(0, btVector3(0, 0, 0));
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    } else {
        btVector3 inertia(0, 0, 0);
        bi.compound->calculateLocalInertia(rb->mass(), inertia);
        body->setMassProps(rb->mass(), inertia);
    }
    // setMassProps(0) marks the body static; a kinematic body must stay in the moving set.
    body->setCollisionFlags(flags);
    body->updateInertiaTensor();

    btVector3 lo, hi;
    bi.compound->getAabb(btTransform::getIdentity(), lo, hi);
    // The thinnest half extent sets both CCD values. A box of 2 by 1 by 0.2 has half extents of 1,
    // 0.5 and 0.1, so the threshold is 0.1 and the swept radius 0.08. The floor of 0.01 keeps very
    // flat shapes from giving zero.
    btVector3 half = (hi - lo) * 0.5f;
    btScalar minHalf = std::max(btScalar(0.01), half[half.minAxis()]);
    body->setCcdMotionThreshold(minHalf);
    body->setCcdSweptSphereRadius(minHalf * 0.8f);

    bi.group = empty ? 0 : group;
    world->addRigidBody(body, bi.group, empty ? 0 : -1);
    // Kinematic bodies and bodies with wheels are kept from sleeping. Others are woken, because a
    // changed shape or mass may have ended their rest.
    if (rb->isKinematic() || !bi.wheels.empty()) body->forceActivationState(DISABLE_DEACTIVATION);
    else body->forceActivationState(ACTIVE_TAG);
    // This comes after the mass is set, because Bullet turns the gravity acceleration into a force
    // using the body's current mass.
    ApplyBodyGravity(rb);
}

void PhysicsWorld::Impl::ApplyBodyGravity(Rigidbody* rb) {
    auto& bi = rb->impl();
    if (!bi.body) return;
    // Bodies opt out of the world's gravity, so it has to be written to each one whenever gravity,
    // useGravity or the kinematic state changes.
    bi.body->setGravity(rb->useGravity() && !rb->isKinematic() ? gravity : btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::RefreshController(Collider* c) {
    auto& cc = static_cast<CharacterController&>(*c);
    auto& ci = c->impl();
    // The stored values are those the shape was built with, so an exact comparison is enough. On a
    // change the old shape stays in the graveyard until the next flush.
    if (cc.height == ci.builtHeight && cc.radius == ci.builtRadius) return;
    Unplace(c);
    Place(c);
}

// Transforms moved by hand -------------------------------------------------------------------

void PhysicsWorld::Impl::EnsureSynced() {
    int64_t frame = context ? context->time().frame() : -1;
    // At most one full sync runs per frame through this path; transforms moved later in the frame
    // wait for the next Sync. With no context the frame is -1, and every call syncs.
    if (frame != syncedFrame || frame < 0) Sync();
}

void PhysicsWorld::Impl::Sync() {
    syncedFrame = context ? context->time().frame() : -1;
    // Rebuilds are collected and done after both loops, because Unplace and Place edit the body's
    // collider list that the second loop is walking.
    std::vector<Collider*> reshape;
    for (Collider* c : colliders) {
        auto& ci = c->impl();
        // Colliders merged into a body have no object of their own and are handled with their body
        // below.
        if (!ci.object) continue;
        Transform* t = c->transform();
        const uint64_t v = t->changeVersion();
        if (v != ci.seenVersion) {
            ci.seenVersion = v;
            if (c->shape() != Collider::Shape::Controller && ScaleDiffers(t->lossyScale(), ci.builtScale)) {
                reshape.push_back(c);
                continue;
            }
            // Neighbours are woken at the old place and again at the new one: the first for bodies
            // that lose their support, the second for bodies that are now touched.
            if (c->shape() != Collider::Shape::Controller) WakeAround(ci.object.get());
            ci.object->setWorldTransform(ColliderPose(*c));
            // Automatic box updates are off for inactive objects, so without this call a moved
            // static collider would still be found at its old place.
            world->updateSingleAabb(ci.object.get());
            if (c->shape() != Collider::Shape::Controller) WakeAround(ci.object.get());
        }
        if (c->shape() == Collider::Shape::Controller) {
            auto& cc = static_cast<CharacterController&>(*c);
            if (cc.height != ci.builtHeight || cc.radius != ci.builtRadius) reshape.push_back(c);
        }
        const int layer = c->gameObject()->layer();
        if (layer != ci.builtLayer) {
            ci.builtLayer = layer;
            // The group is changed directly on the proxy, which avoids taking the object out and
            // adding it again.
            ci.object->getBroadphaseHandle()->m_collisionFilterGroup = int(Physics::LayerBit(layer));
        }
    }
    for (Rigidbody* rb : bodies) {
        auto& bi = rb->impl();
        btRigidBody* body = bi.body.get();
        const uint64_t v = rb->transform()->changeVersion();
        bool moved = false;
        if (v != bi.seenVersion) {
            bi.seenVersion = v;
            btTransform pose = BodyPose(*rb);
            // A version can change without a real move, for instance when a value is set to what
            // it already was. Skipping those cases lets a resting body stay asleep.
            if (!NearlyEqual(pose, body->getWorldTransform())) {
                body->setWorldTransform(pose);
                // A kinematic body's interpolation transform is left at the old pose on purpose:
                // Bullet derives its velocity from the difference between the two, and that
                // velocity is what pushes other bodies. A dynamic body is teleported, so both are
                // set and no false speed appears.
                if (!rb->isKinematic()) {
                    body->setInterpolationWorldTransform(pose);
                    body->activate(true);
                }
                moved = true;
            }
        }
        bool childMoved = false;
        int group = 0;
        btTransform inv = btTransform::getIdentity();
        bool haveInv = false;
        for (Collider* c : bi.colliders) {
            auto& ci = c->impl();
            Transform* t = c->transform();
            group |= int(Physics::LayerBit(c->gameObject()->layer()));
            const uint64_t cv = t->changeVersion();
            if (cv == ci.seenVersion) continue;
            ci.seenVersion = cv;
            if (ScaleDiffers(t->lossyScale(), ci.builtScale)) {
                reshape.push_back(c);
                continue;
            }
            if (!haveInv) {
                inv = BodyPose(*rb).inverse();
                haveInv = true;
            }
            btTransform local = inv * ColliderPose(*c);
            // When the body carries its children along, their local poses stay the same. A body
            // going from x = 10 to 15 with a child going from 12 to 17 still gives 2, so the
            // compound is not touched.
            if (!NearlyEqual(local, ci.local)) {
                ci.local = local;
                // The false puts off recomputing the compound's bounds, which is done once after
                // the loop however many children moved.
                bi.compound->updateChildTransform(ci.childIndex, local, false);
                childMoved = true;
            }
        }
        if (childMoved) bi.compound->recalculateLocalAabb();
        // An empty body is left out, because its group must stay 0 to keep the placeholder from
        // colliding.
        if (!bi.colliders.empty() && group != bi.group && body->getBroadphaseHandle()) {
            bi.group = group;
            body->getBroadphaseHandle()->m_collisionFilterGroup = group;
        }
        if (moved || childMoved) world->updateSingleAabb(body);
    }
    for (Collider* c : reshape) {
        Unplace(c);
        Place(c);
    }
    FlushDirty();
}

// Stepping ----------------------------------------------------------------------------------

void PhysicsWorld::Impl::Step(float dt) {
    // Transforms changed by scripts since the last step must reach Bullet before anything is
    // computed from body poses.
    Sync();
    if (wheelsDirty) RebuildVehicles();
    for (Rigidbody* rb : bodies) {
        if (rb->isKinematic()) continue;
        btRigidBody* body = rb->impl().body.get();
        // With drag 2 and dt 0.02 the factor is 0.96. Clamping at zero means very large drag stops
        // the body instead of reversing it.
        const btScalar lin = std::max(0.0f, 1.0f - rb->drag() * dt);
        const btScalar ang = std::max(0.0f, 1.0f - rb->angularDrag() * dt);
        if (lin != 1) body->setLinearVelocity(body->getLinearVelocity() * lin);
        if (ang != 1) body->setAngularVelocity(body->getAngularVelocity() * ang);
        // Impacts are judged by the speed before the solver stopped it, forces of this step included.
        rb->impl().stepStartVelocity = FromBt(
            body->getLinearVelocity() + (body->getTotalForce() * body->getInvMass() + body->getGravity()) * dt);
        const btScalar motion = ToBt(rb->impl().stepStartVelocity).length() * dt;
        // Both sides are squared. At speed 50 and dt 0.02 the body would travel 1 unit, so with a
        // threshold of 0.1 the test is 1 > 0.01 and the body is marked for ClampFastBodies.
        rb->impl().sweepThisStep = motion * motion > body->getCcdSquareMotionThreshold();
        rb->impl().stepStartOrigin = body->getWorldTransform().getOrigin();
    }
    ApplyWheels(dt);
    // Zero substeps selects Bullet's variable step mode: one internal step of exactly dt, with no
    // interpolation or leftover time.
    world->stepSimulation(dt, 0, dt);
    // The correction has to come before poses are copied to the transforms, or objects would be
    // seen beyond the wall for this step.
    ClampFastBodies();
    RefreshWheelPoses();
    for (Rigidbody* rb : bodies) {
        auto& bi = rb->impl();
        // Sleeping bodies are not written back, so their transforms keep their version and Sync
        // has nothing to do for them.
        if (rb->isKinematic() || !bi.body->isActive()) continue;
        const btTransform& t = bi.body->getWorldTransform();
        rb->transform()->SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
        // The version is read after the write, so the following Sync does not mistake the
        // simulation's own result for a move made by hand.
        bi.seenVersion = rb->transform()->changeVersion();
    }
    Sync();  // followers ride along with the bodies that just moved
    // Events come last, so handlers see the final poses of this step and may change the world
    // without disturbing the loops above.
    DispatchEvents();
}

namespace {
// The first surface in the way of a swept sphere that would stop the body: its own shape,
// triggers, filtered-out objects and surfaces it is leaving are passed over.
struct FastBodySweep : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* self;
    btVector3 dir;
    FastBodySweep(const btCollisionObject* s, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), self(s), dir((to - from).normalized()) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Overriding needsCollision is enough for triggers, since they are the objects without
        // contact response; the group and mask test then follows in the base class.
        if (other == self || other->hasContactResponse() == false) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        const btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Only surfaces facing against the motion can stop the body. Moving along +x, a wall with
        // normal -x gives -1 and counts, while a floor with normal +y gives 0 and is ignored, so
        // sliding does not stick. Returning without calling the base leaves the closest hit as it
        // was.
        if (n.dot(dir) > -1e-4f) return 1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
};
}  // namespace

// Bullet clamps fast motion only for convex shapes, and every body here is a compound: a body
// that moved further in one step than its own thickness is swept with its CCD sphere and put
// back where it first touched, so the next step's contact stops it instead of it passing
// through (or being pushed out of the far side of) a thin wall.
void PhysicsWorld::Impl::ClampFastBodies() {
    for (Rigidbody* rb : bodies) {
        auto& bi = rb->impl();
        if (!bi.sweepThisStep || rb->isKinematic() || !bi.body->hasContactResponse()) continue;
        btTransform end = bi.body->getWorldTransform();
        const btVector3 from = bi.stepStartOrigin, to = end.getOrigin();
        const btVector3 delta = to - from;
        // The mark was set from the predicted speed. If the solver already stopped the body, the
        // distance really travelled is small and no sweep is needed.
        if (delta.length2() <= bi.body->getCcdSquareMotionThreshold()) continue;
        btSphereShape probe(std::max(btScalar(0.005), bi.body->getCcdSweptSphereRadius()));
        FastBodySweep cb(bi.body.get(), from, to);
        // The probe takes on the body's own filter, so it passes through what the body itself
        // would not collide with.
        cb.m_collisionFilterGroup = bi.body->getBroadphaseHandle()->m_collisionFilterGroup;
        cb.m_collisionFilterMask = bi.body->getBroadphaseHandle()->m_collisionFilterMask;
        world->convexSweepTest(&probe, btTransform(btQuaternion::getIdentity(), from),
                               btTransform(btQuaternion::getIdentity(), to), cb);
        if (!cb.hasHit()) continue;
        // For a move from x = 0 to x = 2 with a hit at fraction 0.25 the body ends at x = 0.5.
        // Rotation and velocity are kept, so the next step has a real contact to resolve.
        end.setOrigin(from + delta * cb.m_closestHitFraction);
        bi.body->setWorldTransform(end);
        bi.body->setInterpolationWorldTransform(end);
        world->updateSingleAabb(bi.body.get());
    }
}

// Events --------------------------------------------------------------------------------------

std::vector<Collider*> PhysicsWorld::Impl::DropPairsOf(Collider* c) {
    std::vector<std::pair<uint64_t, Collider*>> found;
    for (auto it = triggerPairs.begin(); it != triggerPairs.end();) {
        if (it->second.a == c || it->second.b == c) {
            if (it->second.announced)
                found.push_back({it->second.order, it->second.a == c ? it->second.b : it->second.a});
            it = triggerPairs.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<Collider*> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

// The key is whatever Identity gives for contacts: a body pointer for merged colliders, the
// collider itself otherwise.
void PhysicsWorld::Impl::DropContactsOf(const void* key) {
    for (auto it = contactPairs.begin(); it != contactPairs.end();) {
        if (it->first.a == key || it->first.b == key) it = contactPairs.erase(it);
        else ++it;
    }
}

void PhysicsWorld::Impl::DispatchEvents() {
    // Each pair starts as unseen and is marked when a contact point confirms it. What is still
    // unseen after the manifold loop has ended.
    for (auto& [k, p] : triggerPairs) p.seen = false;
    for (auto& [k, p] : contactPairs) p.seen = false;

    // Keys are kept instead of references, because handlers run later and may erase entries from
    // the pair map.
    std::vector<PairKey> enters;
    struct NewContact {
        Collider* a;
        Collider* b;
        std::vector<ContactPoint> onA;  // as A sees them
    };
    std::vector<NewContact> contacts;
    std::unordered_map<PairKey, size_t, PairHash> contactIndex;

    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            // The colliders are looked up for each point, not each manifold, since one body's
            // compound can touch with several children.
            Collider* c0 = ColliderOf(o0, p.m_index0);
            Collider* c1 = ColliderOf(o1, p.m_index1);
            if (!c0 || !c1 || c0 == c1 || !c0->alive() || !c1->alive()) continue;
            if (c0->isTrigger() || c1->isTrigger()) {
                if (p.getDistance() > 0) continue;
                // Ordering the two pointers gives the same key whichever way round Bullet lists
                // the objects.
                PairKey key = c0 < c1 ? PairKey{c0, c1} : PairKey{c1, c0};
                auto it = triggerPairs.find(key);
                if (it == triggerPairs.end()) {
                    // The volume hears first, then its visitor, whichever way Bullet paired them.
                    if (!c0->isTrigger()) std::swap(c0, c1);
                    triggerPairs.emplace(key, PairState{c0, c1, nextPairOrder++, true});
                    enters.push_back(key);
                } else {
                    it->second.seen = true;
                }
                continue;
            }
            // Bullet keeps manifold points that are still slightly apart. A gap of 0.003 counts as
            // touching here, one of 0.01 does not.
            if (p.getDistance() > kContactSlop) continue;
            // At least one side must be moved by the simulation, so a kinematic platform passing a
            // wall raises no collision.
            if (!IsDynamic(c0) && !IsDynamic(c1)) continue;
            const void* k0 = Identity(c0);
            const void* k1 = Identity(c1);
            if (k0 == k1) continue;
            PairKey key = k0 < k1 ? PairKey{k0, k1} : PairKey{k1, k0};
            auto it = contactPairs.find(key);
            if (it != contactPairs.end()) {
                it->second.seen = true;
                // Contacts of a pair that began this step are all collected below.
                auto ci = contactIndex.find(key);
                // The pair was already touching in an earlier step, so it is only kept alive and
                // raises no second enter.
                if (ci == contactIndex.end()) continue;
                NewContact& nc = contacts[ci->second];
                // Another manifold of the same pair may list the objects the other way round.
                // Comparing with the side recorded first keeps all points seen from A.
                const bool same = Identity(nc.a) == k0;
                ContactPoint cp;
                cp.point = FromBt(same ? p.getPositionWorldOnB() : p.getPositionWorldOnA());
                // Bullet's normal sits on its second object and points towards its first. When A
                // is the second object, the sign is flipped and the point is taken from the first,
                // so A still gets a normal pointing at itself.
                cp.normal = FromBt(same ? p.m_normalWorldOnB : -p.m_normalWorldOnB);
                cp.separation = float(p.getDistance());
                cp.thisCollider = same ? c0 : c1;
                cp.otherCollider = same ? c1 : c0;
                nc.onA.push_back(cp);
                continue;
            }
            contactPairs[key] = PairState{c0, c1, nextPairOrder++, true};
            contactIndex[key] = contacts.size();
            ContactPoint cp;
            cp.point = FromBt(p.getPositionWorldOnB());
            cp.normal = FromBt(p.m_normalWorldOnB);
            cp.separation = float(p.getDistance());
            cp.thisCollider = c0;
            cp.otherCollider = c1;
            contacts.push_back({c0, c1, {cp}});
        }
    }

    std::vector<std::pair<uint64_t, std::pair<Collider*, Collider*>>> exits;
    for (auto it = triggerPairs.begin(); it != triggerPairs.end();) {
        if (!it->second.seen) {
            // Exits are copied out before the entry is erased, since the handlers run only after
            // this scan.
            if (it->second.announced) exits.push_back({it->second.order, {it->second.a, it->second.b}});
            it = triggerPairs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = contactPairs.begin(); it != contactPairs.end();) {
        // Ended contacts are just forgotten, with no event, and the next touch counts as a new
        // enter.
        if (!it->second.seen) it = contactPairs.erase(it);
        else ++it;
    }
    std::sort(exits.begin(), exits.end());

    // Exits first: moving from one volume into another in one step ends inside the new one.
    for (auto& [order, pr] : exits) {
        auto [a, b] = pr;
        // If one side has been destroyed meanwhile, the survivor is still told, so its count of
        // visitors stays right.
        if (a->alive() && b->alive()) {
            SendTriggerExit(a, b);
            SendTriggerExit(b, a);
        } else if (a->alive()) {
            SendTriggerExit(a, b);
        } else if (b->alive()) {
            SendTriggerExit(b, a);
        }
    }
    // A handler may disable or destroy colliders: a pair dropped meanwhile is not announced.
    for (const PairKey& key : enters) {
        auto it = triggerPairs.find(key);
        if (it == triggerPairs.end()) continue;
        Collider* a = it->second.a;
        Collider* b = it->second.b;
        if (!a->alive() || !b->alive()) continue;
        // This is set before the callbacks: if a handler removes one of the colliders, DropPairsOf
        // then reports the partner and the matching exit is sent.
        it->second.announced = true;
        SendTriggerEnter(a, b);
        // The first handler may have disabled either side. The second call is skipped then, as the
        // exit has already gone out.
        if (a->alive() && b->alive() && a->isRegistered() && b->isRegistered()) SendTriggerEnter(b, a);
    }
    for (NewContact& nc : contacts) {
        if (!nc.a->alive() || !nc.b->alive() || !nc.a->isRegistered() || !nc.b->isRegistered()) continue;
        Collision forA;
        forA.collider = nc.b;
        forA.rigidbody = nc.b->attachedRigidbody();
        forA.transform = HitTransform(nc.b);
        forA.gameObject = forA.transform->gameObject();
        // This is the other side's velocity as seen from the receiver. If A moves at (3, 0, 0)
        // into a still wall, A is told (-3, 0, 0) and B gets (3, 0, 0).
        forA.relativeVelocity = VelocityOf(nc.b) - VelocityOf(nc.a);
        forA.contacts = nc.onA;
        Collision forB;
        forB.collider = nc.a;
        forB.rigidbody = nc.a->attachedRigidbody();
        forB.transform = HitTransform(nc.a);
        forB.gameObject = forB.transform->gameObject();
        forB.relativeVelocity = forA.relativeVelocity * -1.0f;
        for (const ContactPoint& p : nc.onA) {
            ContactPoint q;
            // With an upward normal and a separation of -0.01, the point moves 0.01 down, from B's
            // surface to A's.
            q.point = p.point + p.normal * p.separation;  // the point on A's surface
            q.normal = p.normal * -1.0f;
            q.separation = p.separation;
            q.thisCollider = p.otherCollider;
            q.otherCollider = p.thisCollider;
            forB.contacts.push_back(q);
        }
        SendToSide(nc.a, [&](Component* c) { c->OnCollisionEnter(forA); });
        if (nc.a->alive() && nc.b->alive()) SendToSide(nc.b, [&](Component* c) { c->OnCollisionEnter(forB); });
    }
}

// Public face -----------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(this)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::FixedStep(float dt) {
    // The context is looked up at the first step and then kept. Until then EnsureSynced has no
    // frame number and syncs on every call.
    if (!impl_->context) impl_->context = Context::currentOrNull();
    impl_->Step(dt);
}

void PhysicsWorld::SceneUnloading() {
    // The scene's components leave one by one as they are destroyed; what must not survive is
    // the idea that this frame's transforms were already read.
    impl_->syncedFrame = -1;
}

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->gravity); }
// Setting the world's value does not reach bodies that opted out of world gravity, so it is passed
// to each of them as well.
void PhysicsWorld::SetGravity(const Vector3& g) {
    impl_->gravity = ToBt(g);
    impl_->world->setGravity(impl_->gravity);
    for (Rigidbody* rb : impl_->bodies) impl_->ApplyBodyGravity(rb);
}

// Runs the sync at once, even if one already happened this frame, so transforms changed since then
// are picked up.
void PhysicsWorld::SyncTransforms() { impl_->Sync(); }
size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::triggerPairCount() const { return impl_->triggerPairs.size(); }

}  // namespace ft
