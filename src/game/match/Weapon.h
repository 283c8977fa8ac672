// Weapon.h -- one entry of the weapon catalogue; a weapon id is its index in the hub's AllGameWeapons.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Context.h"

namespace ft {

enum class WeaponClass : uint8_t {
    Rifle = 0,
    Sniper = 1,
    LightMachine = 2,
    Shotgun = 3,
    Launcher = 4,
    SubMachine = 5,
    Pistol = 6,
    Special = 7,
};

struct Weapon {
    std::string WeaponName;              // display name in the loadout menu
    WeaponClass WeaponType = WeaponClass::Rifle;  // a label; no behaviour branches on it
    Template FirstPersonTemplate;        // carries a PlayerWeapon whose WeaponID is this entry's index
    Template ThirdPersonTemplate;        // the world model other players see in the avatar's hands
    std::string WeaponIcon;              // sprite name for the loadout menu
    std::string WeaponDesc;              // description for the loadout menu
};

}  // namespace ft
