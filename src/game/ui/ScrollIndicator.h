// ScrollIndicator.h -- a scroll bar beside a ScrollRect: the thumb's length is the share of the
// content in view and its place follows the scroll position; hidden while everything fits.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace ft {

class ScrollIndicator : public Component {
public:
    Ref<ScrollRect> scroll;
    Ref<RectTransform> track;  // the bar's full length, parent of the thumb
    Ref<RectTransform> thumb;  // anchored along the track by the fractions it covers

    void LateUpdate() override;
};

}  // namespace ft
