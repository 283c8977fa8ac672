// WeaponScope.h -- scope records through which the legacy weapon aims.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace ft {

class GameObject;
class Transform;

struct WeaponScope {
    std::string ScopeName;
    Vector3 WeaponScopeOffset;         // holder position while aiming through it
    Ref<GameObject> ScopeOverlay;      // carried
    Ref<GameObject> ScopeModel;        // carried
    Ref<Transform> ScopePos;           // carried
    float ScopeAimSpeedModifier = 1.0f;
    int ScopeFieldOfView = 40;         // degrees
};

struct WeaponAttachment {
    std::vector<WeaponScope> WeaponScopes;
};

}  // namespace ft
