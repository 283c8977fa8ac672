// TwoBoneIK.cpp -- law-of-cosines placement of the middle joint, then aiming each bone.
#include "engine/anim/TwoBoneIK.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"

namespace ft {

// Any unit vector at right angles to `v` (unit).
static Vector3 AnyPerpendicular(const Vector3& v) {
    // The cross product shrinks to nothing when `v` is nearly parallel to up; right can't be
    // parallel to it as well.
    Vector3 p = Vector3::Cross(v, Vector3::up());
    if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(v, Vector3::right());
    return p.normalized();
}

// Expects `lower` beneath `upper` and `end` beneath `lower` in the hierarchy, since turning a
// parent is what carries the next joint along.
TwoBoneIKResult SolveTwoBoneIK(Transform& upper, Transform& lower, Transform& end, const Vector3& target,
                               float positionWeight, const Quaternion& targetRotation, float rotationWeight,
                               const Vector3* hint) {
    TwoBoneIKResult r;
    auto finite = [](const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    auto finiteQ = [](const Quaternion& q) {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    };
    // Bad goals would leave NaN in the bones for good; ignore them instead.
    positionWeight = std::isfinite(positionWeight) && finite(target) ? Mathf::Clamp01(positionWeight) : 0.0f;
    rotationWeight = std::isfinite(rotationWeight) && finiteQ(targetRotation) ? Mathf::Clamp01(rotationWeight) : 0.0f;
    Vector3 a = upper.position(), b = lower.position(), c = end.position();
    float l1 = (b - a).magnitude(), l2 = (c - b).magnitude();
    // Without a bone direction there is nothing to aim, so no transform is touched, not even for
    // the rotation goal.
    if (l1 < 1e-5f || l2 < 1e-5f) {
        r.endPosition = c;
        return r;
    }
    r.solved = true;
    if (positionWeight > 0.0f) {
        Vector3 goal = Vector3::LerpUnclamped(c, target, positionWeight);
        Vector3 toGoal = goal - a;
        float d = toGoal.magnitude();
        // A goal right at the upper joint has no direction; the current one to the end stands in.
        Vector3 dir = d > 1e-6f ? toGoal / d : (c - a).normalized();
        float maxReach = l1 + l2, minReach = std::fabs(l1 - l2);
        // Limits the distance to what a triangle allows: bones of 3 and 2 reach from 1 to 5, so 7
        // becomes 5.
        float dc = std::clamp(d, minReach, maxReach);
        r.reached = d >= minReach - 1e-5f && d <= maxReach + 1e-5f;

        // Bones of 3 and 4 with a distance of 5 give cosA 0.6 and sinA 0.8, placing the elbow 1.8
        // along `dir` and 2.4 to the side.
        float cosA = std::clamp((l1 * l1 + dc * dc - l2 * l2) / (2.0f * l1 * dc), -1.0f, 1.0f);
        float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
        // Bend towards the hint, else where the elbow points now, else any side.
        Vector3 side = hint ? (*hint - a) : (b - a);
        // Leaves only the part at right angles to `dir`, so the elbow stays exactly `l1` from `a`.
        side = side - dir * Vector3::Dot(side, dir);
        if (side.sqrMagnitude() < 1e-10f) {
            Vector3 n = Vector3::Cross(b - a, c - b);
            side = n.sqrMagnitude() > 1e-10f ? Vector3::Cross(n, dir) : AnyPerpendicular(dir);
        }
        side = side.normalized();
        Vector3 elbow = a + dir * (l1 * cosA) + side * (l1 * sinA);

        Quaternion turnUpper = Quaternion::FromToRotation(b - a, elbow - a);
        upper.SetRotation((turnUpper * upper.rotation()).normalized());
        // Turning the upper bone has moved both joints, so `b` and `c` are out of date.
        Vector3 b2 = lower.position(), c2 = end.position();
        Vector3 wantEnd = a + dir * dc;
        Quaternion turnLower = Quaternion::FromToRotation(c2 - b2, wantEnd - b2);
        lower.SetRotation((turnLower * lower.rotation()).normalized());
    }
    // Comes last because turning the two bones above also turns the end.
    if (rotationWeight > 0.0f) end.SetRotation(Quaternion::Slerp(end.rotation(), targetRotation, rotationWeight));
    r.endPosition = end.position();
    return r;
}

}  // namespace ft
