// WeaponCarrier.h -- what the player's death step needs of the avatar's weapon manager.
#pragma once

namespace ft {

class GameObject;

// Implemented by the weapon manager (weapons module), so the player module can shut it down on
// death without depending on the weapons.
class WeaponCarrier {
public:
    virtual ~WeaponCarrier() = default;
    // The weapon object of the equipped slot; null when none.
    virtual GameObject* CurrentWeaponObject() const = 0;
};

}  // namespace ft
