// UiDrawList.h -- the interface of one frame as textured quads: what the renderer draws.
//
// Contract for the renderer:
// - UiSystem rebuilds `UiSystem::drawList()` in its Render hook (its order is -90, so it runs
//   before a renderer with a higher order), from every active Canvas; nothing else writes it.
// - Coordinates are screen pixels of the drawable area, origin at the TOP-LEFT corner, y down:
//   project with an orthographic (0, screenWidth) x (screenHeight, 0). Draw the quads in vector
//   order (later ones on top) with depth test off and straight alpha blending
//   (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
// - Fragment colour = quad colour x texel. `texture` is 0 for plain white (no texture),
//   kUiFontAtlasTexture for the font atlas, else an id the renderer itself handed out for an
//   image (Sprite::textureId).
// - The font atlas is `Font::Default()->atlasPixels()`: atlasWidth() x atlasHeight() bytes of
//   coverage, first row at v = 0. Upload it once as GL_R8 with the swizzle (ONE, ONE, ONE, RED)
//   so the same shader serves it; linear filtering. `fontAtlasVersion` changes if it is rebuilt.
// - `clip` is a pixel rectangle (same convention) outside of which the quad must not show
//   (scissor per batch); it is the whole screen unless a mask applies. uv0 is the texture
//   coordinate of the rect's top-left corner, uv1 of its bottom-right corner.
// - Consecutive quads with the same texture and clip can be drawn in one batch.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

inline constexpr uint32_t kUiFontAtlasTexture = 0xFFFFFFFFu;

struct UiQuad {
    Rect rect;             // pixels, top-left origin
    Vector2 uv0{0, 0};     // at rect's top-left
    Vector2 uv1{1, 1};     // at rect's bottom-right
    Color color;
    uint32_t texture = 0;  // 0 white, kUiFontAtlasTexture, or a renderer texture id
    Rect clip;             // pixels, top-left origin
};

struct UiDrawList {
    int screenWidth = 0, screenHeight = 0;
    uint32_t fontAtlasVersion = 1;
    std::vector<UiQuad> quads;

    void Clear() { quads.clear(); }
};

}  // namespace ft
