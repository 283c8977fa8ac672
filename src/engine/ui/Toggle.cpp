// Toggle.cpp -- state and check mark.
#include "engine/ui/Toggle.h"

namespace ft {

// Keeps the on/off state and its mark in step; a click on an interactable toggle goes through
// SetIsOn, which updates the mark before calling listeners.
void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke(isOn_);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowMark();
}

void Toggle::Awake() {
    Selectable::Awake();
    ShowMark();
}

void Toggle::ShowMark() {
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace ft
