// Button.h -- a clickable widget: onClick runs when a press is released over it while interactable.
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace ft {

class Button : public Selectable, public IPointerClickHandler {
public:
    UiEvent<> onClick;

    void OnPointerClick(PointerEventData& e) override;
    // A click from code (bots, keyboard shortcuts); ignored when not interactable.
    void Click();
};

}  // namespace ft
