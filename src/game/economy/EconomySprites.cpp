// EconomySprites.cpp -- texture registration for icons.
#include "game/economy/EconomySprites.h"

#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace ft {

// Gives an icon texture to the interface as a sprite with its full pixel size and name, or an
// empty sprite for null.
Sprite SpriteOf(const std::shared_ptr<Texture>& texture) {
    if (!texture) return {};
    return Sprite::FromTexture(Renderer::RegisterTexture(texture),
                               {float(texture->width()), float(texture->height())}, texture->name);
}

}  // namespace ft
