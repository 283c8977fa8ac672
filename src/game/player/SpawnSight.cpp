// SpawnSight.cpp -- the living avatars as the spawn choice weighs them.
#include "game/player/SpawnSight.h"

#include "engine/core/Context.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/match/PlayerProperties.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "net/NetClient.h"
#include "net/NetView.h"

namespace ft {

// Sorts the living avatars into mates and enemy eyes for the spawn choice, and hands over the
// sight test with them as a callback. That test walks a ray from one point to the other,
// restarting beyond each avatar it meets, and fails at the first hit whose root has no
// PlayerStats.
bool ClearSight(const Vector3& from, const Vector3& to) {
    Vector3 at = from;
    const Vector3 d = to - from;
    float left = d.magnitude();
    // Coinciding points count as clear; this also keeps the division below from dividing by zero.
    if (left < 1e-4f) return true;
    const Vector3 dir = d / left;
    // Bodies are not cover a spawn can count on: step past every avatar's parts.
    for (int i = 0; i < 16; ++i) {
        RaycastHit hit;
        if (!Physics::Raycast(at, dir, hit, left, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore))
            return true;
        Transform* root = hit.transform ? hit.transform->root() : nullptr;
        if (!root || !root->gameObject()->GetComponent<PlayerStats>()) return false;
        // Both shift by the same amount, so the ray still ends at `to`: 10 m left and a hit at 4 m
        // leave 5.95 m.
        at = hit.point + dir * 0.05f;
        left -= hit.distance + 0.05f;
        if (left <= 0) return true;
    }
    // Sixteen avatar hits without reaching the end also count as clear.
    return true;
}

SpawnSurroundings AvatarSpawnSurroundings(Team team) {
    SpawnSurroundings out;
    out.clearSight = ClearSight;
    NetClient* client = NetClient::Current();
    const int32_t me = client && client->localPlayer() ? client->localPlayer()->actorNumber() : 0;
    for (PlayerStats* s : Context::current().FindObjectsOfType<PlayerStats>()) {
        NetView* view = s->PlayerVarnetView.get();
        if (!s->isAlive || s->PlayerHealth <= 0 || !view || view->ownerActor() == me) continue;
        const Vector3 body = s->transform()->position();
        const Team theirs = view->owner() ? TeamExtensions::GetTeam(view->owner()) : s->PlayerTeam;
        // With Team::none nobody is a mate, so everyone falls through to the enemies.
        if (team != Team::none && theirs == team) {
            out.mates.push_back(body);
            continue;
        }
        out.enemyEyes.push_back(body + Vector3{0, kSpawnEyeHeight, 0});
    }
    return out;
}

}  // namespace ft
