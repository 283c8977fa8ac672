// ButtonChange.h -- a settings button that moves five touch buttons to the alternative layout.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace ft {

class ButtonChange : public Component {
public:
    ButtonChange();

    // Anchor points of the alternative layout.
    Ref<RectTransform> FireChange, ReloadChange, UpChange, DownChange, WeaponChange;
    // The fire, reload, jump, crouch and weapon-switch buttons.
    Ref<RectTransform> Firef, Reloadf, Upf, Downf, Weaponf;

    // One way: only a scene reload brings the first layout back.
    void Fingers3();
};

}  // namespace ft
