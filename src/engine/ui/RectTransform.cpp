// RectTransform.cpp -- anchor and pivot arithmetic.
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace ft {

// Turns anchors, pivot, offset and size into rectangles. ComputeRect handles a single level, and
// canvasRect reaches it through parentCanvasRect, recursing upwards until a root canvas supplies
// its own rectangle. The screen versions multiply the result by the scale factor of the outermost
// canvas. Nothing is cached here, so a change to layout shows in the next query, at the cost of a
// new walk over the ancestors.
Rect ComputeRect(const Rect& parent, const RectLayoutParams& p) {
    float aMinX = parent.x + parent.width * p.anchorMin.x, aMaxX = parent.x + parent.width * p.anchorMax.x;
    float aMinY = parent.y + parent.height * p.anchorMin.y, aMaxY = parent.y + parent.height * p.anchorMax.y;
    float w = (aMaxX - aMinX) + p.sizeDelta.x;
    float h = (aMaxY - aMinY) + p.sizeDelta.y;
    // On a parent from 0 to 200 with anchors 0 and 1, pivot 0.5, offset 0 and sizeDelta -20, the
    // width is 180, the pivot lands at 100 and the left edge at 10.
    float pivotX = aMinX + (aMaxX - aMinX) * p.pivot.x + p.anchoredPosition.x;
    float pivotY = aMinY + (aMaxY - aMinY) * p.pivot.y + p.anchoredPosition.y;
    return {pivotX - w * p.pivot.x, pivotY - h * p.pivot.y, w, h};
}

Vector2 RectTransform::offsetMin() const {
    const auto& l = layout;
    return {l.anchoredPosition.x - l.sizeDelta.x * l.pivot.x, l.anchoredPosition.y - l.sizeDelta.y * l.pivot.y};
}

Vector2 RectTransform::offsetMax() const {
    const auto& l = layout;
    return {l.anchoredPosition.x + l.sizeDelta.x * (1 - l.pivot.x), l.anchoredPosition.y + l.sizeDelta.y * (1 - l.pivot.y)};
}

void RectTransform::SetOffsetMin(Vector2 v) {
    // Shrinking the size by d while shifting the pivot by d * (1 - pivot) moves only the
    // lower-left corner; offsetMax keeps its value.
    Vector2 d = v - offsetMin();
    layout.sizeDelta -= d;
    layout.anchoredPosition += Vector2{d.x * (1 - layout.pivot.x), d.y * (1 - layout.pivot.y)};
}

void RectTransform::SetOffsetMax(Vector2 v) {
    // Mirror of SetOffsetMin: the pivot share of the growth goes into the position, so offsetMin
    // stays put.
    Vector2 d = v - offsetMax();
    layout.sizeDelta += d;
    layout.anchoredPosition += Vector2{d.x * layout.pivot.x, d.y * layout.pivot.y};
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    layout.anchorMin = {0, 0};
    layout.anchorMax = {1, 1};
    SetOffsetMin({left, bottom});
    // offsetMax is measured from the upper-right anchor, so an inset towards the inside is
    // negative.
    SetOffsetMax({-right, -top});
}

Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    // No early exit: later finds overwrite earlier ones, which leaves the outermost canvas.
    for (const GameObject* g = gameObject(); g; g = g->parentObject())
        if (Canvas* c = g->GetComponent<Canvas>()) found = c;
    return found;
}

Rect RectTransform::parentCanvasRect() const {
    // A plain object in between (no RectTransform) passes its parent's rectangle through.
    for (GameObject* g = gameObject()->parentObject(); g; g = g->parentObject()) {
        if (RectTransform* rt = g->GetComponent<RectTransform>()) return rt->canvasRect();
        // A nested canvas does not end the walk; only a root one does.
        if (Canvas* c = g->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->canvasRect();
    }
    return {};
}

Rect RectTransform::canvasRect() const {
    if (Canvas* c = gameObject()->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->canvasRect();
    return ComputeRect(parentCanvasRect(), layout);
}

Rect RectTransform::screenRect() const {
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1.0f;
    Rect r = canvasRect();
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

Vector2 RectTransform::size() const {
    Rect r = canvasRect();
    return {r.width, r.height};
}

Vector2 RectTransform::screenPosition() const {
    Rect r = screenRect();
    return {r.x + r.width * layout.pivot.x, r.y + r.height * layout.pivot.y};
}

void RectTransform::SetScreenPosition(Vector2 pixels) {
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1.0f;
    Vector2 now = screenPosition();
    // The distance is in pixels but anchoredPosition is in canvas units: at scale 2, a move of 10
    // pixels adds 5.
    layout.anchoredPosition += (pixels - now) / s;
}

}  // namespace ft
