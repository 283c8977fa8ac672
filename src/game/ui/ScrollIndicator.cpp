// ScrollIndicator.cpp -- placing the thumb from the content and viewport heights.
#include "game/ui/ScrollIndicator.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace ft {

// Recomputes the bar each late update from the current heights and scroll position, so nothing has
// to report a resize.
void ScrollIndicator::LateUpdate() {
    ScrollRect* s = scroll.get();
    RectTransform* bar = track.get();
    RectTransform* t = thumb.get();
    if (!s || !bar || !t) return;
    RectTransform* content = s->content.get();
    auto* viewport = s->gameObject()->GetComponent<RectTransform>();
    if (!content || !viewport) return;
    const float view = viewport->canvasRect().height;
    const float total = content->canvasRect().height;
    const bool needed = total > view + 0.5f && view > 0;
    if (bar->gameObject()->activeSelf() != needed) bar->gameObject()->SetActive(needed);
    if (!needed) return;
    // The lower bound keeps the thumb visible beside very long content.
    const float share = std::clamp(view / total, 0.1f, 1.0f);
    // With view 200 and total 800 the share is 0.25: position 1 puts the thumb at 0.75 to 1,
    // position 0 at 0 to 0.25.
    const float top = 1.0f - (1.0f - s->verticalNormalizedPosition()) * (1.0f - share);
    t->SetAnchors({0, top - share}, {1, top});
    t->SetSizeDelta({0, 0});
    t->SetAnchoredPosition({0, 0});
}

}  // namespace ft
