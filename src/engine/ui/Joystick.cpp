// Joystick.cpp -- pointer offset to direction.
#include "engine/ui/Joystick.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace ft {

// Turns a press or drag on the stick's background into a direction and moves the knob to match.
// The first pointer to press claims the stick through pointerId_, and drags and releases from
// other pointers are ignored until it lets go. Press and drag both end in Follow, which measures
// the background afresh and stores the result in input_; release and disabling both go through
// Reset.
Vector2 Joystick::DirectionFor(const Rect& bg, Vector2 p, float deadZone, JoystickAxes axes) {
    Vector2 half{bg.width * 0.5f, bg.height * 0.5f};
    if (half.x <= 0 || half.y <= 0) return {};
    Vector2 v = (p - bg.center());
    v = {v.x / half.x, v.y / half.y};
    // The unused axis is dropped before the length is measured, so sideways drift neither passes
    // the dead zone nor shortens the result: (0.9, 1.2) on Horizontal gives 0.9, not 0.6.
    if (axes == JoystickAxes::Horizontal) v.y = 0;
    if (axes == JoystickAxes::Vertical) v.x = 0;
    float m = v.magnitude();
    if (m < deadZone || m <= 0) return {};
    if (m > 1) v = v / m;
    return {Mathf::Clamp(v.x, -1.0f, 1.0f), Mathf::Clamp(v.y, -1.0f, 1.0f)};
}

void Joystick::OnPointerDown(PointerEventData& e) {
    if (isHeld()) return;  // a second finger on the stick is ignored
    pointerId_ = e.pointerId;
    RectTransform* rt = gameObject()->GetComponent<RectTransform>();
    if (rt && mode == JoystickMode::Floating) {
        // Saved before the move, because Reset puts the stick back here. Follow then reads the
        // moved rectangle, so the press is measured from the new place.
        homePosition_ = rt->anchoredPosition();
        rt->SetScreenPosition(e.position);
    }
    Follow(e.position);
}

void Joystick::OnDrag(PointerEventData& e) {
    if (e.pointerId == pointerId_) Follow(e.position);
}

void Joystick::OnPointerUp(PointerEventData& e) {
    if (e.pointerId == pointerId_) Reset();
}

void Joystick::OnDisable() { Reset(); }

void Joystick::Follow(Vector2 p) {
    RectTransform* rt = gameObject()->GetComponent<RectTransform>();
    if (!rt) return;
    Rect bg = rt->screenRect();
    input_ = DirectionFor(bg, p, deadZone, axes);
    if (RectTransform* h = handle.get()) {
        Canvas* c = rt->canvas();
        float s = c ? c->scaleFactor() : 1.0f;
        h->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        // The knob's rim stops at the base's rim: its centre travels the base's radius less its own.
        const Vector2 travel{std::max(0.0f, bg.width * 0.5f / s - h->sizeDelta().x * 0.5f),
                             std::max(0.0f, bg.height * 0.5f / s - h->sizeDelta().y * 0.5f)};
        // Pixels are divided by the canvas scale because anchored positions are in canvas units. A
        // 200 pixel base at scale 2 has a half width of 50; a 40 unit knob may travel 30, or 25
        // with handleRange 0.5.
        h->SetAnchoredPosition({input_.x * std::min(travel.x, bg.width * 0.5f / s * handleRange),
                                input_.y * std::min(travel.y, bg.height * 0.5f / s * handleRange)});
    }
}

void Joystick::Reset() {
    // Read before pointerId_ is cleared: a stick that was not held has no fresh homePosition_ to
    // return to.
    bool wasHeld = isHeld();
    input_ = {};
    pointerId_ = kNoPointer;
    if (RectTransform* h = handle.get()) h->SetAnchoredPosition({0, 0});
    if (wasHeld && mode == JoystickMode::Floating)
        if (RectTransform* rt = gameObject()->GetComponent<RectTransform>()) rt->SetAnchoredPosition(homePosition_);
}

}  // namespace ft
