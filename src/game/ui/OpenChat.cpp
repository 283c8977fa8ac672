// OpenChat.cpp -- chat button state.
#include "game/ui/OpenChat.h"

#include "engine/core/Context.h"

namespace ft {

OpenChat* OpenChat::instance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->Instance<OpenChat>() : nullptr;
}

void OpenChat::Awake() { context().SetInstance(this); }

void OpenChat::OnPointerDown(PointerEventData&) {
    Pressed = true;
    Click = !Click;
}

void OpenChat::OnPointerUp(PointerEventData&) { Pressed = false; }

}  // namespace ft
