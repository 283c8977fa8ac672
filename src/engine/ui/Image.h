// Image.h -- a coloured rectangle, optionally showing a sprite (a texture or part of one).
#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace ft {

// A picture the renderer owns: its texture id and the part of the texture to show.
struct Sprite {
    std::string name;
    uint32_t textureId = 0;  // 0: none (plain colour)
    Vector2 uvMin{0, 0};     // uv of the picture's top-left corner
    Vector2 uvMax{1, 1};     // uv of its bottom-right corner
    Vector2 size{0, 0};      // pixels; used to keep the aspect ratio
    bool isSet() const { return textureId != 0; }
    bool operator==(const Sprite&) const = default;
    static Sprite FromTexture(uint32_t textureId, Vector2 sizePixels, std::string name = {}) {
        return {std::move(name), textureId, {0, 0}, {1, 1}, sizePixels};
    }
};

class Image : public Graphic {
public:
    Sprite sprite;
    // Fit the sprite inside the rectangle instead of stretching it.
    bool preserveAspect = false;

    void Emit(const UiEmitter& out, const Rect& rect) override;
};

}  // namespace ft
