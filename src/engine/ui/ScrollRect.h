// ScrollRect.h -- a viewport whose content moves under the wheel or a drag, kept inside its bounds.
//
// Put it on the viewport (usually with an Image to catch the pointer and a RectMask2D to clip);
// `content` is a child, normally anchored to the viewport's top edge and sized by a
// ContentSizeFitter. Content smaller than the viewport sits at its top (left); larger content
// never leaves a gap at either end. A drag that starts on a button inside scrolls and cancels
// that button's press.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace ft {

class ScrollRect final : public Component, public IScrollHandler, public IDragHandler, public ILayoutController {
public:
    Ref<RectTransform> content;
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 30;  // canvas units per wheel notch

    // 1 shows the top of the content, 0 its bottom (1 when everything fits).
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float t);
    // Moves the content by `delta` canvas units (y up moves it up, showing what is below), clamped.
    void ScrollBy(Vector2 delta);

    void OnScroll(PointerEventData& e, Vector2 notches) override;
    void OnDrag(PointerEventData& e) override;
    void ApplyLayout(const Rect& rect) override;

private:
    void Clamp();
};

enum class FitMode : uint8_t { Unconstrained, PreferredSize };

// Sizes its own rectangle to what its layout group (or its Text) prefers, on the chosen axes.
class ContentSizeFitter final : public Component {
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::PreferredSize;

    // Called by the layout pass with the parent's rectangle, before this element lays out.
    void Fit(RectTransform& rt, const Rect& parentRect);
};

}  // namespace ft
