// WeaponSilhouettes.h -- drawn side views of each weapon class, for loadout entries without an icon.
#pragma once

#include <cstdint>

#include "engine/ui/Image.h"

namespace ft {

// The class values of the weapon catalogue (Rifle 0 ... Special 7); other values draw a rifle.
Sprite WeaponSilhouette(uint8_t weaponClass);

}  // namespace ft
