// IgnoreUiRaycastWhenInactive.h -- makes hidden interface parts transparent to pointer hits.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

namespace ft {

class IgnoreUiRaycastWhenInactive : public Component, public IRaycastFilter {
public:
    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;
};

}  // namespace ft
