// ItemWorkShop.h -- the weapon workshop: keys 1..3 show one of three weapon models; Escape returns
// to the main menu.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace ft {

class ItemWorkShop : public Component {
public:
    Ref<GameObject> Weapon1;
    Ref<GameObject> Weapon2;
    Ref<GameObject> Weapon3;

    void Update() override;
    // Shows model `index` (1..3) and hides the others.
    void Show(int index);
};

}  // namespace ft
