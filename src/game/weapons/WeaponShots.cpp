// WeaponShots.cpp -- hitscan bullets and pellets: the spread ray, the push, the surface effect and
// the damage messages of what was hit.
#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/economy/Inventory.h"
#include "game/match/DamageRules.h"
#include "game/match/MatchHud.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/WeaponNet.h"
#include "net/NetView.h"

namespace ft {

namespace {

void SpawnImpact(const Template& effect, const RaycastHit& hit, Transform* stuckTo = nullptr) {
    if (!effect.isSet()) return;
    // Forward along the surface normal, stuck to what was hit so it moves (and goes) with it.
    // Effects clean up after themselves (HitParticleBehaviour); nothing to keep here.
    static_cast<void>(Context::current().Instantiate(effect, hit.point, Quaternion::LookRotation(hit.normal),
                                                     stuckTo ? stuckTo : hit.transform));
}

// Where a hit on a body lands, told in the hit box's own frame so that every client's copy of the
// victim shows it on the same spot of the same part.
ShotLanding FleshLanding(const RaycastHit& hit, GameObject* avatarRoot, NetView* avatarView) {
    ShotLanding l{ShotSurface::None, hit.point, hit.normal};
    auto* tp = avatarRoot ? avatarRoot->GetComponent<PlayerThirdPersonController>() : nullptr;
    if (!tp || !avatarView || avatarView->viewId <= 0) return l;
    const auto& boxes = tp->PlayerThirdPersonColliders;
    for (size_t i = 0; i < boxes.size() && i < 16; ++i)
        if (boxes[i].get() == hit.collider) {
            Transform* part = hit.collider->transform();
            l.surface = ShotSurface::Flesh;
            l.viewId = avatarView->viewId;
            l.part = uint8_t(i);
            l.point = part->InverseTransformDirection(hit.point - part->position());
            l.normal = part->InverseTransformDirection(hit.normal);
            break;
        }
    return l;
}

}  // namespace

ShotLanding PlayerWeapon::FireBullet() {
    const float rx = Random::RangeF(-0.01f, 0.01f);
    const float ry = Random::RangeF(-0.01f, 0.01f);
    Transform* barrel = Weaponbarrel.get() ? Weaponbarrel.get() : transform();
    return ResolveHit(barrel->rotation() * Vector3{rx * triggerTime, ry * triggerTime, 1.0f}, true);
}

ShotLanding PlayerWeapon::FirePellet() {
    const float rx = Random::RangeF(-0.01f, 0.01f);
    const float ry = Random::RangeF(-0.01f, 0.01f);
    Transform* barrel = Weaponbarrel.get() ? Weaponbarrel.get() : transform();
    return ResolveHit(barrel->rotation() * Vector3{rx * 1.2f, ry * 1.2f, 1.0f}, false);
}

ShotLanding PlayerWeapon::ResolveHit(const Vector3& direction, bool addMoney) {
    Transform* barrel = Weaponbarrel.get() ? Weaponbarrel.get() : transform();
    RaycastHit hit;
    // Trigger volumes (splash boxes around avatars, use and water zones) do not stop bullets.
    const bool landed =
        Physics::Raycast(barrel->position(), direction, WeaponRange, WeaponLayerMask, hit, QueryTriggerInteraction::Ignore);
    if (ShowsTracer() && TemplateRegistry::Has("BulletTracer"))
        if (GameObject* tracer = Context::current().Instantiate(Template("BulletTracer"), barrel->position(),
                                                                Quaternion::LookRotation(direction)))
            // The template reads how far the shot went from its scale along the path.
            tracer->transform()->SetLocalScale({1, 1, landed ? hit.distance : std::min(WeaponRange, 200.0f)});
    // People wade through water (a trigger), yet a bullet splashes on its surface and goes no further.
    RaycastHit wet;
    if (Physics::Raycast(barrel->position(), direction, landed ? hit.distance : WeaponRange, WeaponLayerMask, wet,
                         QueryTriggerInteraction::Collide) &&
        wet.collider && wet.collider->isTrigger() && wet.collider->gameObject()->CompareTag("Water")) {
        SpawnImpact(WaterImpact, wet);
        return {ShotSurface::Water, wet.point, wet.normal};
    }
    // Where the path ends for the others' tracers when nothing stops it (as far as a tracer reaches).
    ShotLanding landing{ShotSurface::None, barrel->position() + direction.normalized() * std::min(WeaponRange, 200.0f), Vector3{}};
    if (!landed || !hit.transform || !hit.collider) return landing;
    landing.point = hit.point;
    landing.normal = hit.normal;
    if (Rigidbody* body = hit.transform->gameObject()->GetComponent<Rigidbody>())
        body->AddForce(direction * WeaponImpactForce, ForceMode::Impulse);

    const std::string& tag = hit.collider->gameObject()->tag();
    auto surface = [&](const Template& effect, ShotSurface kind) {
        SpawnImpact(effect, hit);
        landing.surface = kind;
    };
    if (tag == "Untagged" || tag == "Concrete") surface(ConcreteImpact, ShotSurface::Concrete);
    else if (tag == "Metal" || tag == "Vehicle") surface(MetalImpact, ShotSurface::Metal);
    else if (tag == "Sand") surface(SandImpact, ShotSurface::Sand);
    else if (tag == "Wood") surface(WoodImpact, ShotSurface::Wood);
    else if (tag == "Water") surface(WaterImpact, ShotSurface::Water);
    else if (tag == "DestroyableObject") {
        NetView* view = hit.transform->gameObject()->GetComponent<NetView>();
        if (!view) view = NetView::Get(hit.transform->gameObject());
        if (view) view->RPC("ApplyDamage", RpcTarget::All, int32_t(Damage));
    } else if (tag == "PlayerHitbox") {
        // The body part is the hit transform; an avatar that carries all its hit boxes on one
        // kinematic body (rather than one body per part) reports that body instead, so the
        // collider's own object stands for the part then.
        GameObject* partObject = hit.transform->gameObject();
        if (!partObject->CompareTag("PlayerHitbox")) partObject = hit.collider->gameObject();
        // On the part, so that its blood mark rides on the limb rather than on the whole body.
        SpawnImpact(FleshImpact, hit, partObject->transform());
        GameObject* root = hit.transform->root()->gameObject();
        PlayerStats* stats = root->GetComponent<PlayerStats>();
        NetView* view = stats && stats->PlayerVarnetView.get() ? stats->PlayerVarnetView.get() : root->GetComponent<NetView>();
        landing = FleshLanding(hit, root, view);
        if (!stats || !stats->isAlive) return landing;
        if (MatchHud* hud = MatchHud::instance()) hud->DoHitMarker();
        const auto* part = partObject->GetComponent<PlayerBodyPartMultiplier>();
        const float factor = part ? part->DamageModifier : 1.0f;
        SendPlayerDamage(view, {int32_t(Damage), factor, weaponnet::LocalPlayer(), WeaponName, false});
        if (addMoney)
            if (Inventory* inv = Inventory::instance()) inv->AddMoney(Damage);
    }
    return landing;
}

}  // namespace ft
