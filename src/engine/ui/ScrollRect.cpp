// ScrollRect.cpp -- clamped scrolling and content fitting.
#include "engine/ui/ScrollRect.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace ft {

namespace {
// How far the content must move on one axis to sit inside the view (start aligned when smaller).
float Correction(float viewMin, float viewMax, float contentMin, float contentMax, bool alignMax) {
    float viewSize = viewMax - viewMin, contentSize = contentMax - contentMin;
    // Content that fits is pinned to one edge, whatever its current position: the maximum edge
    // with alignMax, otherwise the minimum.
    if (contentSize <= viewSize) return alignMax ? viewMax - contentMax : viewMin - contentMin;
    // Larger content moves only to close a gap. With a view of 0 to 100 and content of -150 to 50,
    // the result is 50, which puts the content at -100 to 100.
    if (contentMax < viewMax) return viewMax - contentMax;
    if (contentMin > viewMin) return viewMin - contentMin;
    return 0;
}
}  // namespace

void ScrollRect::Clamp() {
    RectTransform* c = content.get();
    RectTransform* view = gameObject()->GetComponent<RectTransform>();
    if (!c || !view) return;
    Rect v = view->canvasRect(), r = c->canvasRect();
    Vector2 fix{0, 0};
    // Horizontally the start is the left edge; vertically it is the top, which is yMax because y
    // grows up.
    if (horizontal) fix.x = Correction(v.x, v.xMax(), r.x, r.xMax(), false);
    if (vertical) fix.y = Correction(v.y, v.yMax(), r.y, r.yMax(), true);
    if (fix != Vector2{}) c->SetAnchoredPosition(c->anchoredPosition() + fix);
}

void ScrollRect::ScrollBy(Vector2 delta) {
    RectTransform* c = content.get();
    if (!c) return;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    // The move is applied in full first; Clamp then measures the new position and takes back any
    // overshoot.
    c->SetAnchoredPosition(c->anchoredPosition() + delta);
    Clamp();
}

void ScrollRect::OnScroll(PointerEventData&, Vector2 notches) {
    // Wheel away from the user shows what is above: the content moves down.
    ScrollBy({notches.x * scrollSensitivity, -notches.y * scrollSensitivity});
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* view = gameObject()->GetComponent<RectTransform>();
    Canvas* canvas = view ? view->canvas() : nullptr;
    // Pointer deltas are pixels while ScrollBy takes canvas units: at scale 2, a drag of 10 pixels
    // moves the content by 5.
    ScrollBy(e.delta / (canvas ? canvas->scaleFactor() : 1.0f));
}

// Ignores the given rectangle and measures afresh, so a position that no longer suits the current
// sizes is corrected.
void ScrollRect::ApplyLayout(const Rect&) { Clamp(); }

float ScrollRect::verticalNormalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* view = gameObject()->GetComponent<RectTransform>();
    if (!c || !view) return 1;
    Rect v = view->canvasRect(), r = c->canvasRect();
    float excess = r.height - v.height;
    // Content that fits counts as being at the top; returning here also keeps the division below
    // away from zero.
    if (excess <= 0) return 1;
    // With a view 100 high and content 300 high, the excess is 200; a content top 50 above the
    // view's top gives 1 - 50 / 200 = 0.75.
    return Mathf::Clamp01(1 - (r.yMax() - v.yMax()) / excess);
}

void ScrollRect::SetVerticalNormalizedPosition(float t) {
    RectTransform* c = content.get();
    RectTransform* view = gameObject()->GetComponent<RectTransform>();
    if (!c || !view) return;
    Rect v = view->canvasRect(), r = c->canvasRect();
    float excess = r.height - v.height;
    if (excess <= 0) return;
    // Inverse of the getter: 0.75 with an excess of 200 asks for a content top 50 above the view's
    // top.
    float wantTop = v.yMax() + (1 - Mathf::Clamp01(t)) * excess;
    c->SetAnchoredPosition(c->anchoredPosition() + Vector2{0, wantTop - r.yMax()});
    Clamp();
}

void ContentSizeFitter::Fit(RectTransform& rt, const Rect& parent) {
    Rect current = ComputeRect(parent, rt.layout);
    // The current size is the fallback when there is neither an enabled layout group nor a Text.
    // An enabled group takes precedence over a Text.
    Vector2 preferred{current.width, current.height};
    if (auto* group = gameObject()->GetComponent<LayoutGroup>(); group && group->enabled())
        preferred = group->PreferredSize(current);
    else if (auto* text = gameObject()->GetComponent<Text>())
        preferred = {text->preferredWidth(), text->preferredHeight(current.width)};
    Vector2 size = rt.sizeDelta();
    // sizeDelta is added to the anchor span, so the span is subtracted: anchors 0 and 1 in a
    // parent 400 wide with a preferred width of 250 need -150.
    Vector2 span{parent.width * (rt.anchorMax().x - rt.anchorMin().x), parent.height * (rt.anchorMax().y - rt.anchorMin().y)};
    if (horizontalFit == FitMode::PreferredSize) size.x = preferred.x - span.x;
    if (verticalFit == FitMode::PreferredSize) size.y = preferred.y - span.y;
    rt.SetSizeDelta(size);
}

}  // namespace ft
