// ProjectileBehaviour.cpp -- launch, contact, lifetime and the owner's area damage of a projectile.
#include "game/weapons/ProjectileBehaviour.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/WeaponNet.h"
#include "net/NetView.h"

namespace ft {

// Launches a projectile and ends it on contact or at timeout, with area damage that falls linearly
// from the centre to the radius. Every copy can show the explosion, but only the owned one sends
// damage and requests the removal; exploded_ is shared by both endings so the damage goes out
// once. For a maximum of 150 and a radius of 4, distance 1 gives 112.5, rounded to 112, and
// distance 3 gives 37.5, rounded to 38.
int ExplosionDamageAt(float maxDamage, float radius, float distance) {
    if (radius <= 0 || distance > radius) return 0;
    // nearbyint rounds halves to even under the default rounding mode.
    return int(std::fabs(std::nearbyint(double(maxDamage) * (1.0 - double(distance) / double(radius)))));
}

bool ProjectileBehaviour::OwnedHere() const {
    NetView* view = ProjectileVarnetView.get() ? ProjectileVarnetView.get() : gameObject()->GetComponent<NetView>();
    return weaponnet::IsMineOrOffline(view);
}

void ProjectileBehaviour::Start() {
    Rigidbody* body = ProjectileRigidbody.get() ? ProjectileRigidbody.get() : gameObject()->GetComponent<Rigidbody>();
    // Storing the result also records a body found on the object when none was assigned.
    ProjectileRigidbody = body;
    if (body) {
        body->SetUseGravity(UseGravity);
        // ForceMode::Force acts over one physics step and is divided by mass: 2500 on a mass of 1
        // with a 0.02 s step gives a speed of 50.
        body->AddForce(transform()->forward() * ProjectileSpeed, ForceMode::Force);
    }
    StartRoutine(DestroyAfterTime(ProjectileLifeTime));
    // Every client's copy admits its name, so the hits its owner's copy sends are not refused.
    if (GameManager* hub = GameManager::instance())
        if (std::isfinite(ExplosionMaxDamage) && ExplosionMaxDamage >= 0.0f)
            hub->damageRules.AdmitSource(ProjectileName, int32_t(std::min(ExplosionMaxDamage, 1e6f)));
}

void ProjectileBehaviour::ShowExplosion(const Vector3& at, const Quaternion& rotation) {
    if (!ExplodeOnImpact) return;
    // Counted before the effect is created, so an unset or failed template still counts as shown.
    ++explosionsShown_;
    if (ProjectileExplosion.isSet() && !context().Instantiate(ProjectileExplosion, at, rotation))
        Log::Warning("{}: the explosion effect \"{}\" could not be created", ProjectileName, ProjectileExplosion.name);
}

void ProjectileBehaviour::OnCollisionEnter(const Collision& collision) {
    // The first contact places the effect on the surface, facing along its normal; without
    // contacts the projectile's own pose serves.
    if (collision.contactCount() > 0) {
        const ContactPoint& c = collision.GetContact(0);
        ShowExplosion(c.point, Quaternion::LookRotation(c.normal));
    } else {
        ShowExplosion(transform()->position(), transform()->rotation());
    }
    const bool mine = OwnedHere();
    // A second contact of the owner's copy before its destroy lands must not deal damage twice.
    if (mine && !exploded_) ProjectileAreaOfEffect();
    exploded_ = true;
    // Cancels the pending lifetime routine, which would otherwise show a second explosion if this
    // object outlived the timeout.
    StopAllRoutines();
    DestroyProjectile();
}

Routine ProjectileBehaviour::DestroyAfterTime(float DestroyTime) {
    co_await Seconds(DestroyTime);
    ShowExplosion(transform()->position(), transform()->rotation());
    if (OwnedHere() && !exploded_) ProjectileAreaOfEffect();
    exploded_ = true;
    DestroyProjectile();
}

void ProjectileBehaviour::DestroyProjectile() {
    // A copy that is not owned does nothing here and waits for the owner's removal.
    if (OwnedHere()) weaponnet::Destroy(gameObject());
}

void ProjectileBehaviour::ProjectileAreaOfEffect() {
    const Vector3 centre = transform()->position();
    NetPlayer* attacker = weaponnet::LocalPlayer();
    for (Collider* col : Physics::OverlapSphere(centre, ExplosionRadius)) {
        if (!col || !col->gameObject()->CompareTag("PlayerSplashHitbox")) continue;
        GameObject* root = col->transform()->root()->gameObject();
        PlayerStats* stats = root->GetComponent<PlayerStats>();
        if (!stats) continue;
        // Measured to the object's position rather than the collider's nearest point, so a
        // collider that only reaches into the sphere can yield 0; the call is still sent.
        const float d = Vector3::Distance(centre, col->transform()->position());
        const int damage = ExplosionDamageAt(ExplosionMaxDamage, ExplosionRadius, d);
        NetView* view = stats->PlayerVarnetView.get() ? stats->PlayerVarnetView.get() : root->GetComponent<NetView>();
        SendPlayerDamage(view, {damage, 1.0f, attacker, ProjectileName, false});
    }
}

}  // namespace ft
