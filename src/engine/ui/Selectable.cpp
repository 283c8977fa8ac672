// Selectable.cpp -- state tracking and tint.
#include "engine/ui/Selectable.h"

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"

namespace ft {

// Derives a widget's visual state from a few flags and tints its graphic to match. Pointer and
// selection handlers only update their flag and call UpdateTint, which works the state out again
// through currentState. Interactability also depends on the component being active and on its
// canvas groups, so it is evaluated on each query.
bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::SetInteractable(bool v) {
    interactable_ = v;
    // Drops the press, so the widget does not come back as pressed when it is made interactable
    // again.
    if (!v) pointerDown_ = false;
    UpdateTint();
}

SelectionState Selectable::currentState() const {
    // The order sets the priority: a pressed widget that is also selected shows as pressed, and
    // selection hides the hover tint.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Awake() {
    if (!targetGraphic.isSet())
        if (Graphic* g = gameObject()->GetComponent<Graphic>()) targetGraphic = g;
    UpdateTint();
}

void Selectable::OnEnable() { UpdateTint(); }

void Selectable::OnDisable() {
    // hasSelection_ is left alone; only OnSelect and OnDeselect change it.
    pointerDown_ = pointerInside_ = false;
    UpdateTint();
}

void Selectable::UpdateTint() {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    Color c;
    switch (currentState()) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Selected: c = colors.selectedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    g->SetTint(c * colors.colorMultiplier);
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    pointerDown_ = true;
    UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData&) {
    // Not gated by IsInteractable, unlike the press, so a release clears the flag even if the
    // widget was disabled meanwhile.
    pointerDown_ = false;
    UpdateTint();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    UpdateTint();
}

void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    UpdateTint();
}

void Selectable::OnSelect() {
    hasSelection_ = true;
    UpdateTint();
}

void Selectable::OnDeselect() {
    hasSelection_ = false;
    UpdateTint();
}

}  // namespace ft
