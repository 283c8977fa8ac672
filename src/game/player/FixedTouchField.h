// FixedTouchField.h -- the look drag area of the touch controls: a FixedButton that is always a
// drag area (it fills TouchDist while pressed) and never a toggle.
#pragma once

#include "game/player/FixedButton.h"

namespace ft {

class FixedTouchField : public FixedButton {
public:
    FixedTouchField() { FixedButton::FixedTouchField = true; }
};

}  // namespace ft
