// FixedButton.cpp -- on-screen button state and drag distance.
#include "game/player/FixedButton.h"

#include "engine/input/Input.h"

namespace ft {

// A pointer id is a finger id, not an index into this frame's touches: with the stick held by
// one finger, the look finger's index and id differ, and the look area would read the mouse.
Vector2 CurrentPointerPosition(int pointerId) {
    if (pointerId >= 0)
        for (int i = 0, n = Input::touchCount(); i < n; ++i)
            if (const Touch t = Input::GetTouch(i); t.fingerId == pointerId) return t.position;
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
