// SkinApply.h -- puts a skin's texture on a weapon model: every renderer tagged "SkinMesh" below it.
//
// Each renderer gets its own material copy, so one weapon changes alone. A null texture puts the
// model's original texture back.
#pragma once

#include <memory>

namespace ft {

class GameObject;
class Texture;

// Returns how many renderers were changed.
int ApplySkinTexture(GameObject& model, const std::shared_ptr<Texture>& texture);
// The chosen skin of `weaponId` from the inventory (its texture), else the original look.
int ApplyChosenSkin(GameObject& model, int weaponId);

}  // namespace ft
