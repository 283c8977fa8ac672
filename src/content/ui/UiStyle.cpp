// UiStyle.cpp -- placing widgets.
#include "content/ui/UiStyle.h"

namespace ft::style {

RectTransform* Place(GameObject* g, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    RectTransform* rt = ui::RectOf(g);
    if (!rt) return nullptr;
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot(pivot);
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    return rt;
}

RectTransform* Place(Component* c, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    return Place(c ? c->gameObject() : nullptr, anchor, pivot, pos, size);
}

RectTransform* Place(Component* c, Vector2 pos) {
    RectTransform* rt = ui::RectOf(c);
    if (rt) rt->SetAnchoredPosition(pos);
    return rt;
}

}  // namespace ft::style
