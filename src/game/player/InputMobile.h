// InputMobile.h -- the on-screen control set of the match HUD; registers itself with the input manager.
//
// Present in every match scene, desktop too: the reload and pause flags come from its buttons in
// both input modes, and its widgets answer mouse clicks as well as touches.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace ft {

class FixedButton;
class FixedTouchField;
class Joystick;

class InputMobile : public Component {
public:
    Ref<FixedButton> fire, aim, reload, pause, jump, down, changeWeapon;
    // Use, enter and leave a vehicle: the F key's job, which a phone has no other way to do.
    Ref<FixedButton> use;
    Ref<Joystick> joystick;          // direction with components in -1..1, zero when released
    Ref<FixedTouchField> rotate;     // the look drag area
    // Parts shown only in touch mode (stick, look area, fire ...); the pause and reload buttons
    // stay visible with keyboard and mouse, where they are the only source of those flags.
    std::vector<Ref<GameObject>> touchOnlyParts;

    // The joystick's direction now (zero without one).
    Vector2 JoystickDirection() const;

    void Start() override;
    void Update() override;

private:
    int shownMode_ = -1;  // touch mode the parts were last shown for
};

}  // namespace ft
