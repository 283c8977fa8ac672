// OpenChat.h -- the on-screen chat button: each press flips Click, Pressed while held.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"

namespace ft {

class FixedButton;

class OpenChat : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    static OpenChat* instance();

    Ref<FixedButton> sendButton;
    bool Click = false;    // flips on every press
    bool Pressed = false;  // held

    void Awake() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
};

}  // namespace ft
