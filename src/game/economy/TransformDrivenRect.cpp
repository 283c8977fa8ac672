// TransformDrivenRect.cpp -- Transform to RectTransform.
#include "game/economy/TransformDrivenRect.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace ft {

// Copies the Transform's local x and y into the RectTransform's anchored position, dropping z;
// without a RectTransform it does nothing.
void TransformDrivenRect::Sync() {
    if (auto* rt = gameObject()->GetComponent<RectTransform>()) {
        const Vector3& p = transform()->localPosition();
        rt->SetAnchoredPosition({p.x, p.y});
    }
}

}  // namespace ft
