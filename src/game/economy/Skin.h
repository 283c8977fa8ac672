// Skin.h -- one weapon skin of the catalogue: name, weapon, icon and the texture put on the weapon.
#pragma once

#include <memory>
#include <string>

namespace ft {

// Held by pointer only, so screens can include this without the renderer's headers.
class Texture;

struct Skin {
    std::shared_ptr<Texture> icon;         // picture for lists and the roulette
    std::string name;                      // display name
    int weapoID = 0;                       // the weapon id this skin is for
    std::shared_ptr<Texture> skinTexture;  // put on the weapon's skin meshes (shared, never edited)
    int id = 0;                            // index in Inventory::skins; written when the inventory stores it

    [[nodiscard]] Skin CloneObject() const { return Skin{icon, name, weapoID, skinTexture, id}; }
};

}  // namespace ft
