// ProjectileBehaviour.h -- a networked projectile: launched on every client, explodes on its first
// contact or at the end of its lifetime; only the owner's copy deals the area damage and removes it.
//
// Sends "ApplyPlayerDamage"(int dmg, string ProjectileName, player owner, float 1, bool false) All on
// the avatar view of every "PlayerSplashHitbox" collider in the sphere, one call per hit box.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace ft {

class Rigidbody;
class NetView;

// Damage of a splash hit box whose object lies `distance` from the centre. Inside the radius it
// falls off linearly (halves round to even); beyond it, 0: the collider may still reach into the
// sphere, but a distant hit box must not take damage that grows with its distance.
int ExplosionDamageAt(float maxDamage, float radius, float distance);

// The launcher's rocket; the loadout card reads the same figure.
inline constexpr float kRocketBlastDamage = 150.0f;

class ProjectileBehaviour : public Component {
public:
    std::string ProjectileName = "Explosion";
    float ProjectileSpeed = 2500.0f;   // launching force, applied for one physics step
    float ProjectileLifeTime = 5.0f;   // seconds
    Ref<Rigidbody> ProjectileRigidbody;
    Ref<NetView> ProjectileVarnetView;
    Template ProjectileExplosion;      // local effect on every client
    float ExplosionRadius = 4.0f;
    float ExplosionMaxDamage = kRocketBlastDamage;
    bool ExplodeOnImpact = true;       // whether the explosion effect is shown
    bool UseGravity = false;

    void Start() override;
    void OnCollisionEnter(const Collision& collision) override;

    void ProjectileAreaOfEffect();
    // Read-out for tests: the explosions shown by this copy.
    int explosionsShown() const { return explosionsShown_; }

private:
    Routine DestroyAfterTime(float DestroyTime);
    void DestroyProjectile();
    bool OwnedHere() const;
    void ShowExplosion(const Vector3& at, const Quaternion& rotation);

    bool exploded_ = false;
    int explosionsShown_ = 0;
};

}  // namespace ft
