// Graphic.cpp -- canvas units to draw-list pixels.
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace ft {

void UiEmitter::Quad(const Rect& r, Vector2 uv0, Vector2 uv1, const Color& color, uint32_t texture) const {
    Rect px{r.x * scale, screenHeight - (r.y + r.height) * scale, r.width * scale, r.height * scale};
    QuadPixels(px, uv0, uv1, color, texture);
}

void UiEmitter::QuadPixels(const Rect& px, Vector2 uv0, Vector2 uv1, const Color& colorIn, uint32_t texture) const {
    Color color{colorIn.r, colorIn.g, colorIn.b, colorIn.a * alpha};
    if (color.a <= 0.0f || px.width <= 0 || px.height <= 0) return;
    // Entirely clipped quads are dropped here; partly clipped ones keep their clip rectangle.
    if (px.x >= clipPixels.xMax() || px.xMax() <= clipPixels.x || px.y >= clipPixels.yMax() || px.yMax() <= clipPixels.y)
        return;
    list->quads.push_back({px, uv0, uv1, color, texture, clipPixels});
}

RectTransform* Graphic::rectTransform() const { return gameObject()->GetComponent<RectTransform>(); }

}  // namespace ft
