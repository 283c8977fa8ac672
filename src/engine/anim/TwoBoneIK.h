// TwoBoneIK.h -- analytic two-bone limb solver (upper arm, forearm, hand) on scene transforms.
#pragma once

#include "engine/core/Math.h"

namespace ft {

class Transform;

struct TwoBoneIKResult {
    bool solved = false;     // false for a degenerate chain (a zero-length bone)
    bool reached = false;    // the end landed on the (weighted) target
    Vector3 endPosition;     // where the end bone is afterwards
};

// Turns `upper` and `lower` so that `end` reaches towards `target` (blended from its current
// position by `positionWeight`), keeping the bend on the side the elbow already points to (or
// towards `hint` when given). A target beyond reach gives a straight limb pointing at it; one too
// close gives the most folded limb. The end's world rotation then turns towards `targetRotation`
// by `rotationWeight`. Bone lengths are kept.
TwoBoneIKResult SolveTwoBoneIK(Transform& upper, Transform& lower, Transform& end, const Vector3& target,
                               float positionWeight, const Quaternion& targetRotation, float rotationWeight,
                               const Vector3* hint = nullptr);

}  // namespace ft
