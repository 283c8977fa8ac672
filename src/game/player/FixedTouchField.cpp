// FixedTouchField.cpp -- drag distance of the look area.
#include "game/player/FixedTouchField.h"

#include "game/player/FixedButton.h"

namespace ft {

// Measures the pointer's movement per frame while the area is pressed: positions 100, 130 and 135
// give 30, then 5.
void FixedTouchField::OnPointerDown(PointerEventData& e) {
    Pressed = true;
    PointerId = e.pointerId;
    PointerOld = e.position;
}

void FixedTouchField::OnPointerUp(PointerEventData&) { Pressed = false; }

void FixedTouchField::Update() {
    if (!Pressed) {
        // Without this the last movement would remain readable after the release.
        TouchDist = {};
        return;
    }
    Vector2 current = CurrentPointerPosition(PointerId);
    TouchDist = current - PointerOld;
    PointerOld = current;
}

}  // namespace ft
