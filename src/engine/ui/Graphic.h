// Graphic.h -- the base of everything an interface object draws (images, texts).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiDrawList.h"

namespace ft {

class RectTransform;

// Turns canvas-space rectangles into the draw list's screen pixels for one canvas.
struct UiEmitter {
    UiDrawList* list = nullptr;
    float scale = 1;          // canvas scale factor
    float screenHeight = 0;   // pixels
    Rect clipPixels;          // top-left origin
    float alpha = 1;          // CanvasGroup fade, multiplied into every quad
    // `r` in canvas units (y up); uv0 at the top-left corner.
    void Quad(const Rect& r, Vector2 uv0, Vector2 uv1, const Color& color, uint32_t texture) const;
    // `r` in pixels, top-left origin.
    void QuadPixels(const Rect& r, Vector2 uv0, Vector2 uv1, const Color& color, uint32_t texture) const;
};

class Graphic : public Component {
public:
    Color color = Color::white();
    // Takes pointer hits when set (and the object is active and the component enabled).
    bool raycastTarget = true;

    // Multiplied into `color` when drawn; set by a Selectable's colour transition.
    void SetTint(const Color& tint) { tint_ = tint; }
    const Color& tint() const { return tint_; }
    Color drawColor() const { return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a}; }
    void SetAlpha(float a) { color.a = a; }

    RectTransform* rectTransform() const;
    // Adds this graphic's quads for the element rectangle `rect` (canvas units).
    virtual void Emit(const UiEmitter& out, const Rect& rect) = 0;

private:
    Color tint_ = Color::white();
};

}  // namespace ft
