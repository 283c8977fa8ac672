// HoverAction.h -- runs a callback when the pointer moves onto this interface element.
#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

namespace ft {

class HoverAction : public Component, public IPointerEnterHandler {
public:
    std::function<void()> onEnter;
    void OnPointerEnter(PointerEventData&) override {
        if (onEnter) onEnter();
    }
};

}  // namespace ft
