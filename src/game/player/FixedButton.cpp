// FixedButton.cpp -- on-screen button state and drag distance.
#include "game/player/FixedButton.h"

#include "engine/input/Input.h"

namespace ft {

Vector2 CurrentPointerPosition(int pointerId) {
    if (pointerId >= 0 && pointerId < Input::touchCount()) return Input::GetTouch(pointerId).position;
    return Input::mousePosition();
}

void FixedButton::OnPointerDown(PointerEventData& e) {
    if (OnlyUp) {
        Pressed = !Pressed;
        return;
    }
    Pressed = true;
    PointerId = e.pointerId;
    PointerOld = e.position;
}

void FixedButton::OnPointerUp(PointerEventData&) {
    if (!OnlyUp) Pressed = false;
}

void FixedButton::Update() {
    if (!FixedTouchField) return;
    if (!Pressed) {
        TouchDist = {};
        return;
    }
    Vector2 current = CurrentPointerPosition(PointerId);
    TouchDist = current - PointerOld;
    PointerOld = current;
}

}  // namespace ft
