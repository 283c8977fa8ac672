// Slider.cpp -- value clamping, pointer mapping and visuals.
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/core/GameObject.h"

namespace ft {

// Keeps a value inside a range and mirrors it in the anchors of a fill and a handle. Pointer input
// becomes a fraction of the track, then a value, and goes through Set like other changes. Set
// stores the value and moves the visuals before it notifies listeners, so a callback sees the
// slider already up to date.
float Slider::Clamped(float v) const {
    // The bounds may be given in reverse order; Clamp gets them sorted.
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = Mathf::Clamp(v, lo, hi);
    if (whole_) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    v = Clamped(v);
    if (v == value_) {
        // The visuals are refreshed even for an equal value, because a changed bound moves the
        // fraction. Listeners are not called.
        UpdateVisuals();
        return;
    }
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetMinValue(float v) {
    min_ = v;
    Set(value_, true);
}
void Slider::SetMaxValue(float v) {
    max_ = v;
    // Setting the value again applies the new bound: with a value of 5, lowering the maximum from
    // 10 to 3 stores 3 and notifies.
    Set(value_, true);
}
void Slider::SetWholeNumbers(bool v) {
    whole_ = v;
    Set(value_, true);
}

// Equal bounds have no usable fraction, so the slider reads as 0.
float Slider::normalizedValue() const { return min_ == max_ ? 0.0f : Mathf::InverseLerp(min_, max_, value_); }

void Slider::SetNormalizedValue(float t) { SetValue(min_ + (max_ - min_) * Mathf::Clamp01(t)); }

void Slider::Awake() {
    Selectable::Awake();
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    int axis = vertical ? 1 : 0;
    // Writes only the slider's own axis, leaving the anchors across it as they were laid out.
    auto setAxis = [&](Vector2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
    if (RectTransform* fill = fillRect.get()) {
        Vector2 mn = fill->anchorMin(), mx = fill->anchorMax();
        // A reversed fill grows from the far end: at t = 0.25 it covers 0.75 to 1.
        setAxis(mn, reversed ? 1 - t : 0);
        setAxis(mx, reversed ? 1 : t);
        fill->SetAnchors(mn, mx);
    }
    if (RectTransform* handle = handleRect.get()) {
        Vector2 mn = handle->anchorMin(), mx = handle->anchorMax();
        float at = reversed ? 1 - t : t;
        // Both anchors get the same fraction, so the handle keeps its own size along the axis
        // instead of stretching.
        setAxis(mn, at);
        setAxis(mx, at);
        handle->SetAnchors(mn, mx);
    }
}

void Slider::SetFromPointer(Vector2 p) {
    // The handle moves inside its parent (the handle area); without a handle, the bar itself.
    Rect area;
    RectTransform* container = nullptr;
    if (RectTransform* h = handleRect.get()) container = h->gameObject()->parentObject() ? h->gameObject()->parentObject()->GetComponent<RectTransform>() : nullptr;
    if (!container) container = gameObject()->GetComponent<RectTransform>();
    if (!container) return;
    area = container->screenRect();
    bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    // Position and area are both in screen pixels. For an area starting at 100 and 200 wide, a
    // pointer at 150 gives 0.25, or 0.75 when reversed. An area without extent gives 0 before any
    // reversal.
    float t = vertical ? (area.height > 0 ? (p.y - area.y) / area.height : 0) : (area.width > 0 ? (p.x - area.x) / area.width : 0);
    t = Mathf::Clamp01(t);
    SetNormalizedValue(reversed ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    // The base class records the press and tints first; the value then jumps to the pointer
    // without waiting for a drag.
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    // Checked on each drag event, so a slider disabled in mid-drag stops following the pointer.
    if (IsInteractable()) SetFromPointer(e.position);
}

}  // namespace ft
