// BoxCollider.h -- an oriented box collider.
#pragma once

#include "engine/physics/Collider.h"

namespace ft {

class BoxCollider final : public Collider {
public:
    explicit BoxCollider(const Vector3& size = Vector3::one(), const Vector3& center = {});
    // Full edge lengths in local units (before the object's scale). Default (1, 1, 1).
    const Vector3& size() const { return size_; }
    void SetSize(const Vector3& size);

private:
    Vector3 size_;
};

}  // namespace ft
