// CanvasGroup.h -- fades, disables or makes click-through a whole part of the interface at once.
//
// `alpha` multiplies the drawn alpha of everything below it (nested groups multiply);
// `interactable` false makes every widget below non-interactable (shown disabled);
// `blocksRaycasts` false lets pointer hits pass through everything below. A group with
// `ignoreParentGroups` starts afresh from itself.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class GameObject;

class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    bool interactable() const { return interactable_; }
    // Re-tints the widgets below.
    void SetInteractable(bool v);

    // Whether the groups on `g` and above let its widgets be used.
    static bool AllowsInteraction(const GameObject* g);

private:
    bool interactable_ = true;
};

}  // namespace ft
