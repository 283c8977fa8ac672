// EconomySprites.h -- interface sprites for the catalogue's icon textures.
#pragma once

#include <memory>

#include "engine/ui/Image.h"

namespace ft {

class Texture;

// The sprite that shows `texture` whole (registered with the renderer once); unset for null.
[[nodiscard]] Sprite SpriteOf(const std::shared_ptr<Texture>& texture);

}  // namespace ft
