// WheelCollider.cpp -- wheels as ray-cast suspension on the body they hang under (one vehicle
// per rigid body, rebuilt whenever its set of wheels changes).
#include "engine/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsInternal.h"

namespace ft {

namespace {

// Wheel rays see solid ground only: never the vehicle itself, triggers or controllers.
class WheelRaycaster final : public btVehicleRaycaster {
public:
    // Both the world and the chassis are borrowed, so they must outlive this object.
    // RebuildVehicles makes one per vehicle and keeps it beside the vehicle, which holds just a
    // bare pointer to it.
    WheelRaycaster(btCollisionWorld& world, const btCollisionObject* chassis) : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* chassis;
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* c)
                : ClosestRayResultCallback(a, b), chassis(c) {}
            // Replaces Bullet's group and mask test without calling it, so collision filter groups
            // have no say in what a wheel can stand on.
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                return o != chassis && o->hasContactResponse() && o->getUserIndex() != RoleController;
            }
        } cb(from, to, chassis_);
        world_.rayTest(from, to, cb);
        // Null tells the vehicle that this wheel is in the air.
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        // Bullet turns the fraction back into a suspension length. The default wheel casts 0.3 +
        // 0.5 = 0.8 m, so a fraction of 0.75 is a hit at 0.6 m and leaves 0.1 m of suspension
        // after the radius.
        result.m_distFraction = cb.m_closestHitFraction;
        // The vehicle only needs a non-null answer; it treats all ground as fixed.
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

private:
    btCollisionWorld& world_;
    const btCollisionObject* chassis_;
};

}  // namespace

WheelCollider::WheelCollider() : impl_(std::make_unique<Impl>()) {}
// Catches a wheel destroyed while still registered, whose pointer would otherwise stay in the
// world's wheel list. After OnDisable or OnDestroy the reset Impl makes this do nothing.
WheelCollider::~WheelCollider() {
    if (impl_->world) impl_->world->impl().RemoveWheel(this);
}

// In a context with no physics world the wheel stays unregistered, and the queries below give
// their fallback answers.
void WheelCollider::OnEnable() {
    if (PhysicsWorld* w = WorldOf(context())) w->impl().AddWheel(this);
}
void WheelCollider::OnDisable() {
    if (impl_->world) impl_->world->impl().RemoveWheel(this);
}
void WheelCollider::OnDestroy() {
    if (impl_->world) impl_->world->impl().RemoveWheel(this);
}

// Null until RebuildVehicles has run and found a body at or above the wheel's object.
Rigidbody* WheelCollider::attachedRigidbody() const { return impl_->body; }

namespace {
// The wheel's index is its place in the body's wheel list, which is also Bullet's wheel order
// because RebuildVehicles fills both in the same sequence. Null means there is no vehicle to ask,
// as between a change of wheels and the rebuild.
const btWheelInfo* InfoOf(const WheelCollider& w) {
    const auto& wi = w.impl();
    if (!wi.body || wi.index < 0) return nullptr;
    const auto& bi = wi.body->impl();
    if (!bi.vehicle || wi.index >= bi.vehicle->getNumWheels()) return nullptr;
    return &bi.vehicle->getWheelInfo(wi.index);
}
}  // namespace

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    if (const btWheelInfo* info = InfoOf(*this)) {
        position = FromBt(info->m_worldTransform.getOrigin());
        rotation = FromBt(info->m_worldTransform.getRotation());
        return;
    }
    // This is the top of the suspension, with no hang, steer or spin.
    position = transform()->TransformPoint(center);
    rotation = transform()->rotation();
}

bool WheelCollider::isGrounded() const {
    const btWheelInfo* info = InfoOf(*this);
    return info && info->m_raycastInfo.m_isInContact;
}

float WheelCollider::rpm() const {
    const btWheelInfo* info = InfoOf(*this);
    if (!info) return 0.0f;
    // The delta is the radians turned in the last vehicle update. With a 0.02 s step, 0.2 rad is
    // 10 rad/s, or about 95.5 rpm. This holds as long as UpdateVehicles gets the same step length
    // as its dt.
    return float(info->m_deltaRotation) / Time::fixedDeltaTime * 60.0f / (2.0f * Mathf::PI);
}

// World side -----------------------------------------------------------------------------------

void PhysicsWorld::Impl::AddWheel(WheelCollider* w) {
    auto& wi = w->impl();
    // A second call is ignored, so a wheel is listed once.
    if (wi.world) return;
    wi.world = owner;
    wheels.push_back(w);
    // Building waits for RebuildVehicles, so adding four wheels in a row costs one rebuild.
    wheelsDirty = true;
}

void PhysicsWorld::Impl::RemoveWheel(WheelCollider* w) {
    auto& wi = w->impl();
    // AddWheel sets the world and the list entry together, so passing this test also means the
    // find below succeeds.
    if (wi.world != owner) return;
    wheels.erase(std::find(wheels.begin(), wheels.end(), w));
    // The whole vehicle goes, since Bullet cannot take out a single wheel. The remaining wheels
    // read as not grounded until the rebuild. This must come before the reset below, which forgets
    // the body.
    if (wi.body) DropVehicle(wi.body);
    wi = WheelCollider::Impl{};
    wheelsDirty = true;
}

// Climbs from the wheel's own object and takes the nearest body registered with this world; an
// unregistered one is passed over and the climb goes on.
Rigidbody* PhysicsWorld::Impl::FindWheelBody(const WheelCollider* w) const {
    for (GameObject* g = w->gameObject(); g; g = g->parentObject())
        if (Rigidbody* rb = g->GetComponent<Rigidbody>())
            if (rb->impl().world == owner) return rb;
    return nullptr;
}

void PhysicsWorld::Impl::DropVehicle(Rigidbody* rb) {
    auto& bi = rb->impl();
    // The vehicle points at the raycaster, so it is destroyed first.
    bi.vehicle.reset();
    bi.raycaster.reset();
    for (WheelCollider* w : bi.wheels) {
        w->impl().body = nullptr;
        w->impl().index = -1;
    }
    bi.wheels.clear();
}

void PhysicsWorld::Impl::RebuildVehicles() {
    wheelsDirty = false;
    // Every body is cleared before wheels are handed out, so one that has lost its last wheel ends
    // up with no vehicle.
    for (Rigidbody* rb : bodies) DropVehicle(rb);
    for (WheelCollider* w : wheels) {
        Rigidbody* rb = FindWheelBody(w);
        w->impl().body = rb;
        if (rb) {
            // Taken before the push, so the first wheel gets 0 and the next 1.
            w->impl().index = int(rb->impl().wheels.size());
            rb->impl().wheels.push_back(w);
        }
    }
    for (Rigidbody* rb : bodies) {
        auto& bi = rb->impl();
        if (bi.wheels.empty()) continue;
        bi.raycaster = std::make_unique<WheelRaycaster>(*world, bi.body.get());
        btRaycastVehicle::btVehicleTuning tuning;
        bi.vehicle = std::make_unique<btRaycastVehicle>(tuning, bi.body.get(), bi.raycaster.get());
        // Right is X, up is Y and forward is Z, matching the down and axle vectors given to
        // addWheel.
        bi.vehicle->setCoordinateSystem(0, 1, 2);
        // Bullet wants the suspension top relative to the body. For an unturned body at (10, 0,
        // 0), a top at (11, 0.5, 2) becomes (1, 0.5, 2). It is fixed here: moving the wheel's
        // object or changing its centre shows after the next rebuild.
        const btTransform inv = BodyPose(*rb).inverse();
        for (WheelCollider* w : bi.wheels) {
            const btVector3 top = inv * ToBt(w->transform()->TransformPoint(w->center));
            bi.vehicle->addWheel(top, btVector3(0, -1, 0), btVector3(-1, 0, 0), w->suspensionDistance, w->radius,
                                 tuning, false);
        }
        // Wheel forces do not wake a sleeping body, so a parked vehicle would ignore its motor if
        // it were allowed to sleep.
        bi.body->forceActivationState(DISABLE_DEACTIVATION);
    }
}

void PhysicsWorld::Impl::UpdateVehicles(float dt) {
    for (Rigidbody* rb : bodies) {
        btRaycastVehicle* v = rb->impl().vehicle.get();
        if (!v) continue;
        // Let the tyres see the velocity this step's forces (gravity) are about to add, so a
        // braked vehicle on a slope holds still instead of creeping a step's worth each step.
        btRigidBody* body = rb->impl().body.get();
        // For 1000 kg under 9.81 m/s² and a 0.02 s step, this is 9810 * 0.001 * 0.02, about 0.196
        // m/s downwards. The step's forces must already be on the body when this runs.
        const btVector3 dv = body->getTotalForce() * body->getInvMass() * dt;
        body->setLinearVelocity(body->getLinearVelocity() + dv);
        v->updateVehicle(dt);
        // The physics step adds these forces itself, so leaving dv in would count them twice.
        // Reading the velocity again keeps the impulses the wheels have just applied.
        body->setLinearVelocity(body->getLinearVelocity() - dv);
    }
}

// Carries the wheels along to the body's present pose without casting new rays, reusing the
// suspension lengths of the last update.
void PhysicsWorld::Impl::RefreshWheelPoses() {
    for (Rigidbody* rb : bodies)
        if (btRaycastVehicle* v = rb->impl().vehicle.get())
            for (int i = 0; i < v->getNumWheels(); ++i) {
                // Recomputing the pose clears the contact flag; the last ray's answer still holds.
                btWheelInfo& info = v->getWheelInfo(i);
                const bool contact = info.m_raycastInfo.m_isInContact;
                void* ground = info.m_raycastInfo.m_groundObject;
                v->updateWheelTransform(i, false);
                info.m_raycastInfo.m_isInContact = contact;
                info.m_raycastInfo.m_groundObject = ground;
            }
}

// Copies the public fields into Bullet's wheels, so changing them needs no rebuild; the next
// UpdateVehicles acts on them.
void PhysicsWorld::Impl::ApplyWheels(float dt) {
    for (Rigidbody* rb : bodies) {
        auto& bi = rb->impl();
        if (!bi.vehicle) continue;
        const float mass = rb->isKinematic() ? 1.0f : rb->mass();
        for (size_t i = 0; i < bi.wheels.size(); ++i) {
            WheelCollider* w = bi.wheels[i];
            btWheelInfo& info = bi.vehicle->getWheelInfo(int(i));
            const float radius = std::max(w->radius, 0.01f);
            info.m_wheelsRadius = radius;
            info.m_suspensionRestLength1 = std::max(w->suspensionDistance, 0.0f);
            // Bullet takes this one in centimetres: 0.3 m becomes 30.
            info.m_maxSuspensionTravelCm = std::max(w->suspensionDistance, 0.0f) * 100.0f;
            // Bullet scales suspension by the chassis mass; ours are plain N/m and N·s/m per wheel.
            info.m_suspensionStiffness = std::max(w->spring, 0.0f) / mass;
            // A damper of 4500 on a 1000 kg body becomes 4.5, which Bullet multiplies by the mass
            // again.
            info.m_wheelsDampingCompression = std::max(w->damper, 0.0f) / mass;
            info.m_wheelsDampingRelaxation = std::max(w->damper, 0.0f) / mass;
            info.m_maxSuspensionForce = 1e9f;
            info.m_frictionSlip = std::max(w->frictionSlip, 0.0f);
            // Tyre side forces act with a tenth of their roll leverage, so the body leans less in
            // turns.
            info.m_rollInfluence = 0.1f;
            bi.vehicle->setSteeringValue(w->steerAngle * Mathf::Deg2Rad, int(i));
            // Bullet ignores the brake while an engine force is set, so net them out here.
            const float motor = w->motorTorque, brake = std::max(w->brakeTorque, 0.0f);
            if (brake >= std::fabs(motor)) {
                bi.vehicle->applyEngineForce(0, int(i));
                // Bullet's brake is an impulse per step, hence the dt. Motor 100 and brake 400 on
                // a 0.5 m wheel leave 300 / 0.5 * 0.02 = 12 N·s.
                bi.vehicle->setBrake((brake - std::fabs(motor)) / radius * dt, int(i));
            } else {
                // This is a force, so it takes no dt. Motor -300 against brake 100 on a 0.5 m
                // wheel gives -400 N.
                bi.vehicle->applyEngineForce((motor > 0 ? 1.0f : -1.0f) * (std::fabs(motor) - brake) / radius, int(i));
                // Clears the brake left from an earlier step.
                bi.vehicle->setBrake(0, int(i));
            }
        }
    }
}

}  // namespace ft
