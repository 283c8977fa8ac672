// IgnoreUiRaycastWhenInactive.cpp -- the filter answers with the object's activity.
#include "game/ui/IgnoreUiRaycastWhenInactive.h"

#include "engine/core/GameObject.h"

namespace ft {

bool IgnoreUiRaycastWhenInactive::IsRaycastLocationValid(Vector2, Camera*) {
    return gameObject() && gameObject()->activeInHierarchy();
}

}  // namespace ft
