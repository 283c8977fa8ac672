// TransformDrivenRect.h -- places an interface element where its Transform says.
//
// The roulette moves real Transforms (the winning cell is found by a physics ray), while the
// interface draws from RectTransform. This copies the local x/y of the Transform into the
// anchored position each LateUpdate, so what is drawn is what the ray sees.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class TransformDrivenRect : public Component {
public:
    void LateUpdate() override { Sync(); }
    void OnEnable() override { Sync(); }
    void Sync();
};

}  // namespace ft
