// FixedTouchField.h -- the look drag area of the touch controls.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"

namespace ft {

class FixedTouchField : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    Vector2 TouchDist;   // pointer movement since the previous frame, screen pixels
    Vector2 PointerOld;  // pointer position at the previous frame
    bool Pressed = false;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void Update() override;

protected:
    int PointerId = 0;
};

}  // namespace ft
