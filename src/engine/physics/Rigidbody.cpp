// Rigidbody.cpp -- the rigid body component: properties, forces and its place in the world.
#include "engine/physics/Rigidbody.h"

#include <algorithm>

#include "engine/physics/PhysicsInternal.h"

namespace ft {

// Passes properties, velocities and forces on to a Bullet body held in impl_, and works from
// stored values while there is no body. Enabling adds the component to its context's world;
// disabling, destroying or destructing it takes it out again. A new mass or kinematic state makes
// the world rebuild the body, while velocity and force calls act on the live body directly and
// then wake it.
Rigidbody::Rigidbody() : impl_(std::make_unique<Impl>()) {}

Rigidbody::~Rigidbody() {
    if (impl_->world) impl_->world->impl().RemoveBody(this);
}

void Rigidbody::OnEnable() {
    if (PhysicsWorld* w = WorldOf(context())) w->impl().AddBody(this);
}
void Rigidbody::OnDisable() {
    if (impl_->world) impl_->world->impl().RemoveBody(this);
}
void Rigidbody::OnDestroy() {
    if (impl_->world) impl_->world->impl().RemoveBody(this);
}

namespace {
// Flushes right after marking, so the new setting does not wait for a later flush. With no world
// there is nothing to rebuild, and the caller has already stored its field.
void Rebuild(Rigidbody& rb) {
    auto& bi = rb.impl();
    if (!bi.world) return;
    bi.world->impl().MarkDirty(&rb);
    bi.world->impl().FlushDirty();
}
}  // namespace

void Rigidbody::SetMass(float kg) {
    // The floor keeps the mass above zero: AddForce divides by it, and Bullet treats zero mass as
    // static. SetMass(0) stores 0.0001.
    mass_ = std::max(kg, 1e-4f);
    Rebuild(*this);
}
void Rigidbody::SetDrag(float perSecond) { drag_ = std::max(perSecond, 0.0f); }
void Rigidbody::SetAngularDrag(float perSecond) { angularDrag_ = std::max(perSecond, 0.0f); }
void Rigidbody::SetUseGravity(bool use) {
    useGravity_ = use;
    if (impl_->world) impl_->world->impl().ApplyBodyGravity(this);
}
void Rigidbody::SetIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    // Motion is cleared before the rebuild, so a body turned kinematic does not carry its old
    // velocity along.
    if (impl_->body && kinematic) {
        impl_->body->setLinearVelocity(btVector3(0, 0, 0));
        impl_->body->setAngularVelocity(btVector3(0, 0, 0));
    }
    Rebuild(*this);
}

Vector3 Rigidbody::velocity() const {
    return impl_->body ? FromBt(impl_->body->getLinearVelocity()) : impl_->velocity;
}
void Rigidbody::SetVelocity(const Vector3& v) {
    if (RejectNonFinite(v, "Rigidbody::SetVelocity")) return;
    if (!impl_->body) {
        impl_->velocity = v;
        return;
    }
    impl_->body->setLinearVelocity(ToBt(v));
    // Bullet does not wake a sleeping body when its velocity is set, so without this the change
    // could sit unused.
    impl_->body->activate(true);
}
Vector3 Rigidbody::angularVelocity() const {
    return impl_->body ? FromBt(impl_->body->getAngularVelocity()) : impl_->angularVelocity;
}
void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (RejectNonFinite(w, "Rigidbody::SetAngularVelocity")) return;
    if (!impl_->body) {
        impl_->angularVelocity = w;
        return;
    }
    impl_->body->setAngularVelocity(ToBt(w));
    impl_->body->activate(true);
}

Vector3 Rigidbody::position() const {
    // Reads the simulated pose first; the Transform stands in only while there is no body.
    return impl_->body ? FromBt(impl_->body->getWorldTransform().getOrigin()) : transform()->position();
}
Quaternion Rigidbody::rotation() const {
    return impl_->body ? FromBt(impl_->body->getWorldTransform().getRotation()) : transform()->rotation();
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (isKinematic_ || RejectNonFinite(force, "Rigidbody::AddForce")) return;
    btRigidBody* b = impl_->body.get();
    if (!b) {
        // Not simulated yet (a template still being built): keep it for the first step.
        switch (mode) {
            case ForceMode::Force: impl_->pendingForce += force; break;
            case ForceMode::Acceleration: impl_->pendingForce += force * mass_; break;
            case ForceMode::Impulse: impl_->velocity += force / mass_; break;
            case ForceMode::VelocityChange: impl_->velocity += force; break;
        }
        return;
    }
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(ToBt(force)); break;
        case ForceMode::Acceleration: b->applyCentralForce(ToBt(force * mass_)); break;
        case ForceMode::Impulse: b->applyCentralImpulse(ToBt(force)); break;
        case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + ToBt(force)); break;
    }
    b->activate(true);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    btRigidBody* b = impl_->body.get();
    // Unlike AddForce, nothing is kept for later when there is no body.
    if (isKinematic_ || !b || RejectNonFinite(torque, "Rigidbody::AddTorque")) return;
    switch (mode) {
        case ForceMode::Force: b->applyTorque(ToBt(torque)); break;
        case ForceMode::Acceleration:
            // Inverting the world inverse inertia gives the inertia tensor, which turns the wanted
            // angular acceleration into a torque.
            b->applyTorque(b->getInvInertiaTensorWorld().inverse() * ToBt(torque));
            break;
        case ForceMode::Impulse: b->applyTorqueImpulse(ToBt(torque)); break;
        case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + ToBt(torque)); break;
    }
    b->activate(true);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    btRigidBody* b = impl_->body.get();
    if (isKinematic_ || RejectNonFinite(force, "Rigidbody::AddForceAtPosition") ||
        RejectNonFinite(position, "Rigidbody::AddForceAtPosition"))
        return;
    // Without a body there is no centre to measure a lever arm from, so the push acts centrally
    // and the position is dropped.
    if (!b) {
        AddForce(force, mode);
        return;
    }
    // Bullet takes the point of application as a world-axis offset from the centre of mass.
    const btVector3 rel = ToBt(position) - b->getWorldTransform().getOrigin();
    switch (mode) {
        case ForceMode::Force: b->applyForce(ToBt(force), rel); break;
        case ForceMode::Acceleration: b->applyForce(ToBt(force * mass_), rel); break;
        case ForceMode::Impulse: b->applyImpulse(ToBt(force), rel); break;
        case ForceMode::VelocityChange: b->applyImpulse(ToBt(force * mass_), rel); break;
    }
    b->activate(true);
}

void Rigidbody::AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    // Lowering the origin tilts the push upwards, and distance is measured from the lowered point.
    // For a body at (0,0,0), a blast at (3,0,0) with modifier 4, radius 10 and force 100 gives
    // distance 5, falloff 0.5 and a push of (-30,40,0).
    Vector3 origin = position - Vector3::up() * upwardsModifier;
    Vector3 d = this->position() - origin;
    float dist = d.magnitude();
    if (radius > 0 && dist > radius) return;
    // A radius of zero or less means no cutoff and full force at any distance.
    float falloff = radius > 0 ? 1.0f - dist / radius : 1.0f;
    // Almost on top of the origin there is no usable direction, so the push goes straight up
    // instead of dividing by nearly zero.
    Vector3 dir = dist > 1e-5f ? d / dist : Vector3::up();
    AddForce(dir * (force * falloff), mode);
}

// Moves the Transform, not the body; the world picks up moved transforms in its fixed step.
void Rigidbody::MovePosition(const Vector3& position) { transform()->SetPosition(position); }
void Rigidbody::MoveRotation(const Quaternion& rotation) { transform()->SetRotation(rotation); }

bool Rigidbody::IsSleeping() const { return impl_->body && !impl_->body->isActive(); }
void Rigidbody::WakeUp() {
    if (impl_->body) impl_->body->activate(true);
}

}  // namespace ft
