// SphereCollider.h -- a sphere collider (scaled by the largest axis of the object's scale).
#pragma once

#include "engine/physics/Collider.h"

namespace ft {

class SphereCollider final : public Collider {
public:
    explicit SphereCollider(float radius = 0.5f, const Vector3& center = {});
    float radius() const { return radius_; }
    void SetRadius(float radius);

private:
    float radius_;
};

}  // namespace ft
