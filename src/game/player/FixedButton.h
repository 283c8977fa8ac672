// FixedButton.h -- an on-screen button whose held state the input manager reads; optionally a drag area.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"

namespace ft {

// The position of pointer `pointerId`: the touch at that index of this frame's touch list when
// the index is valid, else the mouse position.
Vector2 CurrentPointerPosition(int pointerId);

class FixedButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool Pressed = false;         // read by the input manager
    bool OnlyUp = false;          // scene: a toggle; each press flips Pressed, releases do nothing
    bool FixedTouchField = false; // scene: also a drag area that fills TouchDist while pressed
    Vector2 TouchDist;            // pointer movement since the previous frame, screen pixels
    Vector2 PointerOld;           // pointer position at the previous frame

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void Update() override;

protected:
    int PointerId = 0;  // the pointer that pressed the button
};

}  // namespace ft
