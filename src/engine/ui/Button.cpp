// Button.cpp -- click dispatch.
#include "engine/ui/Button.h"

namespace ft {

void Button::OnPointerClick(PointerEventData&) { Click(); }

void Button::Click() {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace ft
