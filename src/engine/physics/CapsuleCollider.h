// CapsuleCollider.h -- a capsule collider along one local axis.
#pragma once

#include "engine/physics/Collider.h"

namespace ft {

class CapsuleCollider final : public Collider {
public:
    // `height` is the full length including both caps; `direction` 0 = X, 1 = Y, 2 = Z.
    explicit CapsuleCollider(float radius = 0.5f, float height = 2.0f, int direction = 1, const Vector3& center = {});
    float radius() const { return radius_; }
    float height() const { return height_; }
    int direction() const { return direction_; }
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetDirection(int axis);

private:
    float radius_;
    float height_;
    int direction_;
};

}  // namespace ft
