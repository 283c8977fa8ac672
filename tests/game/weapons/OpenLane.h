// OpenLane.h -- where a weapon test puts two players facing each other on the test map.
#pragma once

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/PlayerStats.h"

namespace ft::test {

// A standing point with `ahead` metres clear along +z: nothing but players within 1 m of either
// end and no level geometry between them. Call inside a match context.
inline Vector3 OpenLaneStart(float ahead = 5.0f) {
    Physics::SyncTransforms();
    auto clear = [](const Vector3& p) {
        for (Collider* c : Physics::OverlapSphere(p, 1.0f))
            if (!c->transform()->root()->gameObject()->GetComponent<PlayerStats>()) return false;
        return true;
    };
    for (float x = -20; x <= 20; x += 2)
        for (float z = -20; z <= 15; z += 2) {
            const Vector3 p{x, 1.0f, z};
            if (clear(p) && clear(p + Vector3{0, 0, ahead}) && !Physics::Raycast(p, Vector3::forward(), ahead)) return p;
        }
    return Vector3{0, 1, 0};
}

}  // namespace ft::test
