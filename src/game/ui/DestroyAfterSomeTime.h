// DestroyAfterSomeTime.h -- removes its world object (effects, debris) a while after it starts.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class DestroyAfterSomeTime : public Component {
public:
    float TimeBeforeDestroy = 5.0f;  // seconds after Start

    void Start() override;
    Routine DestroyAfterTime(float DestroyTime);
};

}  // namespace ft
