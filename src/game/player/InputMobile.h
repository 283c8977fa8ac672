// InputMobile.h -- the on-screen control set of the match HUD; registers itself with the input manager.
//
// Present in every match scene, desktop too: the reload and pause flags come from its buttons in
// both input modes, and its widgets answer mouse clicks as well as touches.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace ft {

class FixedButton;
class FixedTouchField;
class Joystick;

class InputMobile : public Component {
public:
    Ref<FixedButton> fire, aim, reload, pause, jump, down, changeWeapon;
    Ref<Joystick> joystick;          // direction with components in -1..1, zero when released
    Ref<FixedTouchField> rotate;     // the look drag area

    // The joystick's direction now (zero without one).
    Vector2 JoystickDirection() const;

    void Start() override;
};

}  // namespace ft
