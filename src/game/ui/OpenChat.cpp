// OpenChat.cpp -- chat button state.
#include "game/ui/OpenChat.h"

#include "engine/core/Context.h"
#include "engine/core/SingleInstance.h"

namespace ft {

// Registers the button as the context's instance and keeps two flags: a press flips Click and
// raises Pressed, a release lowers only Pressed.
OpenChat* OpenChat::instance() { return CurrentInstance<OpenChat>(); }

void OpenChat::Awake() { context().SetInstance(this); }

void OpenChat::OnPointerDown(PointerEventData&) {
    Pressed = true;
    Click = !Click;
}

void OpenChat::OnPointerUp(PointerEventData&) { Pressed = false; }

}  // namespace ft
