// Joystick.h -- the on-screen stick: a press and drag on its background gives a direction.
//
// The direction is the pointer's offset from the background's centre divided by the
// background's half size, shortened to length 1 when longer, so each component lies in -1..1;
// below `deadZone` it reads 0. It is zero when released, and when the stick is disabled or its
// object hidden while held. In Floating mode the stick jumps to where the press lands (within
// its parent) and returns on release.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace ft {

enum class JoystickAxes : uint8_t { Both, Horizontal, Vertical };
enum class JoystickMode : uint8_t { Fixed, Floating };

class Joystick : public Component, public IPointerDownHandler, public IPointerUpHandler, public IDragHandler {
public:
    Ref<RectTransform> handle;  // the knob; moved inside the background
    float handleRange = 1.0f;   // how far the knob travels, in background half sizes
    float deadZone = 0.0f;
    JoystickAxes axes = JoystickAxes::Both;
    JoystickMode mode = JoystickMode::Fixed;

    Vector2 Direction() const { return input_; }
    float Horizontal() const { return input_.x; }
    float Vertical() const { return input_.y; }
    bool isHeld() const { return pointerId_ != kNoPointer; }

    // The direction for a pointer at `p` over a background whose screen rectangle is `bg`.
    static Vector2 DirectionFor(const Rect& bg, Vector2 p, float deadZone, JoystickAxes axes);

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    bool useDragThreshold() const override { return false; }
    void OnDisable() override;

private:
    static constexpr int kNoPointer = -1000;
    void Follow(Vector2 p);
    void Reset();
    Vector2 input_;
    int pointerId_ = kNoPointer;
    Vector2 homePosition_;
};

}  // namespace ft
