// RectTransform.h -- the rectangle of an interface object relative to its parent's rectangle.
//
// Units are canvas units (screen pixels divided by the canvas scale factor); y grows UP, origin
// at the bottom-left corner of the canvas. Anchors are fractions of the parent rectangle; when
// both anchors of an axis are equal the size on that axis is `sizeDelta`, otherwise the element
// stretches between them and `sizeDelta` is added to the span. `anchoredPosition` is where the
// pivot sits relative to the anchor reference point (the anchors' span at the pivot fraction).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

class Canvas;

struct RectLayoutParams {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
};

// The element's rectangle inside `parent` (both in the same space).
Rect ComputeRect(const Rect& parent, const RectLayoutParams& p);

class RectTransform final : public Component {
public:
    RectLayoutParams layout;

    Vector2 anchorMin() const { return layout.anchorMin; }
    Vector2 anchorMax() const { return layout.anchorMax; }
    Vector2 pivot() const { return layout.pivot; }
    Vector2 anchoredPosition() const { return layout.anchoredPosition; }
    Vector2 sizeDelta() const { return layout.sizeDelta; }
    void SetAnchorMin(Vector2 v) { layout.anchorMin = v; }
    void SetAnchorMax(Vector2 v) { layout.anchorMax = v; }
    void SetAnchors(Vector2 min, Vector2 max) { layout.anchorMin = min; layout.anchorMax = max; }
    void SetPivot(Vector2 v) { layout.pivot = v; }
    void SetAnchoredPosition(Vector2 v) { layout.anchoredPosition = v; }
    void SetSizeDelta(Vector2 v) { layout.sizeDelta = v; }
    // Offsets of the lower-left and upper-right corners from their anchors.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    // Fills the parent with the given insets (anchors 0..1).
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

    // Placement in the canvas, computed from the ancestors now (canvas units).
    Rect canvasRect() const;
    // Placement on the screen in pixels, origin bottom-left (as pointer positions).
    Rect screenRect() const;
    // The size of this rectangle (canvas units).
    Vector2 size() const;
    // The pivot point on the screen in pixels; setting it moves the element there by changing
    // anchoredPosition (what moving an interface object to another one's position means).
    Vector2 screenPosition() const;
    void SetScreenPosition(Vector2 pixels);

    // The canvas this element is drawn on (the outermost Canvas above it), or null.
    Canvas* canvas() const;
    // The rectangle of the parent element in canvas units; the canvas' own for its children.
    Rect parentCanvasRect() const;
};

}  // namespace ft
