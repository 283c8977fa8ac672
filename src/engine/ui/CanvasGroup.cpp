// CanvasGroup.cpp -- group interactability.
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Selectable.h"

namespace ft {

// Switches a group's widgets on or off and re-tints them at once, while AllowsInteraction answers
// by walking up the parents.
void CanvasGroup::SetInteractable(bool v) {
    interactable_ = v;
    for (Selectable* s : gameObject()->GetComponentsInChildren<Selectable>(true)) s->RefreshTint();
}

bool CanvasGroup::AllowsInteraction(const GameObject* g) {
    for (; g; g = g->parentObject()) {
        for (auto& c : g->components()) {
            auto* group = dynamic_cast<CanvasGroup*>(c.get());
            if (!group || !group->alive() || !group->enabled()) continue;
            // Checked before ignoreParentGroups, so a group that ignores its parents can still
            // block its own widgets.
            if (!group->interactable_) return false;
            if (group->ignoreParentGroups) return true;
        }
    }
    return true;
}

}  // namespace ft
