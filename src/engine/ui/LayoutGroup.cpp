// LayoutGroup.cpp -- column, row and grid placement.
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"

namespace ft {

std::vector<LayoutGroup::Child> LayoutGroup::LayoutChildren() const {
    std::vector<Child> out;
    for (Transform* t : transform()->children()) {
        GameObject* g = t->gameObject();
        if (!g->activeSelf()) continue;
        RectTransform* rt = g->GetComponent<RectTransform>();
        if (!rt) continue;
        LayoutElement* le = g->GetComponent<LayoutElement>();
        if (le && le->enabled() && le->ignoreLayout) continue;
        // Place writes sizeDelta, so a child without a preferred size starts the next pass from
        // the size this pass gave it.
        Vector2 pref = rt->sizeDelta(), flex{0, 0};
        if (le && le->enabled()) {
            // Zero is a valid preferred size, while a flexible share of zero or less counts as no
            // share.
            if (le->preferredWidth >= 0) pref.x = le->preferredWidth;
            if (le->preferredHeight >= 0) pref.y = le->preferredHeight;
            if (le->flexibleWidth > 0) flex.x = le->flexibleWidth;
            if (le->flexibleHeight > 0) flex.y = le->flexibleHeight;
        }
        out.push_back({rt, pref, flex});
    }
    return out;
}

void LayoutGroup::Place(RectTransform* rt, Vector2 topLeft, Vector2 size) {
    Vector2 pivot = rt->pivot();
    rt->SetAnchors({0, 1}, {0, 1});
    rt->SetSizeDelta(size);
    // Turns a top-left corner with y down into a pivot position with y up. Corner (10, 20), size
    // 100x40 and a centred pivot give (60, -40).
    rt->SetAnchoredPosition({topLeft.x + size.x * pivot.x, -topLeft.y - size.y * (1 - pivot.y)});
}

void HorizontalOrVerticalLayoutGroup::ApplyLayout(const Rect& rect) {
    std::vector<Child> children = LayoutChildren();
    // Also protects the `size() - 1` below, which is unsigned and would wrap for an empty list.
    if (children.empty()) return;
    Vector2 inner{rect.width - padding.left - padding.right, rect.height - padding.top - padding.bottom};
    // Along the main axis (a) and across it (c).
    int a = vertical_ ? 1 : 0, c = 1 - a;
    auto get = [](Vector2 v, int i) { return i == 0 ? v.x : v.y; };
    bool controlMain = vertical_ ? childControlHeight : childControlWidth;
    bool controlCross = vertical_ ? childControlWidth : childControlHeight;
    bool expandMain = vertical_ ? childForceExpandHeight : childForceExpandWidth;
    bool expandCross = vertical_ ? childForceExpandWidth : childForceExpandHeight;

    std::vector<float> mainSize(children.size()), crossSize(children.size());
    float total = spacing * float(children.size() - 1), flexTotal = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        mainSize[i] = get(children[i].preferred, a);
        float cross = get(children[i].preferred, c);
        // A controlled child fills the cross axis when expanding, else is only cut down to fit. An
        // uncontrolled child keeps its size even if it sticks out.
        crossSize[i] = controlCross ? (expandCross ? get(inner, c) : std::min(cross, get(inner, c))) : cross;
        total += mainSize[i];
        // Force expand gives every child a weight of at least 1. The share loop below must use the
        // same weights, or the shares would not add up to the leftover.
        flexTotal += controlMain ? (expandMain ? std::max(1.0f, get(children[i].flexible, a)) : get(children[i].flexible, a)) : 0;
    }
    float leftover = get(inner, a) - total;
    // Example: 300 inside, children of 50 and 100, spacing 10, weights 1 and 3. The leftover 140
    // splits into 35 and 105, giving 85 and 205, which fill 300 with the spacing. Without leftover
    // space children keep their preferred sizes.
    if (controlMain && leftover > 0 && flexTotal > 0) {
        for (size_t i = 0; i < children.size(); ++i) {
            float f = expandMain ? std::max(1.0f, get(children[i].flexible, a)) : get(children[i].flexible, a);
            mainSize[i] += leftover * f / flexTotal;
        }
        total = get(inner, a);
        leftover = 0;
    }
    int col = int(childAlignment) % 3, row = int(childAlignment) / 3;
    // Row or column 0, 1, 2 becomes a fraction 0, 0.5, 1 of the free space placed before the
    // children.
    float mainAlign = vertical_ ? row * 0.5f : col * 0.5f;
    float crossAlign = vertical_ ? col * 0.5f : row * 0.5f;
    // Negative leftover counts as 0, so children that overflow start at the padding and run past
    // the far end only.
    float pos = (vertical_ ? padding.top : padding.left) + std::max(0.0f, leftover) * mainAlign;
    for (size_t i = 0; i < children.size(); ++i) {
        float crossPos = (vertical_ ? padding.left : padding.top) + (get(inner, c) - crossSize[i]) * crossAlign;
        Vector2 topLeft = vertical_ ? Vector2{crossPos, pos} : Vector2{pos, crossPos};
        Vector2 size = vertical_ ? Vector2{crossSize[i], mainSize[i]} : Vector2{mainSize[i], crossSize[i]};
        Place(children[i].rt, topLeft, size);
        pos += mainSize[i] + spacing;
    }
}

// Sums sizes along the main axis and takes the largest across it. A column of 100x20 and 80x30
// with spacing 5 needs 100x55 plus padding; an empty group needs just the padding.
Vector2 HorizontalOrVerticalLayoutGroup::PreferredSize(const Rect&) const {
    std::vector<Child> children = LayoutChildren();
    float along = 0, across = 0;
    for (const Child& c : children) {
        along += vertical_ ? c.preferred.y : c.preferred.x;
        across = std::max(across, vertical_ ? c.preferred.x : c.preferred.y);
    }
    if (!children.empty()) along += spacing * float(children.size() - 1);
    float padX = padding.left + padding.right, padY = padding.top + padding.bottom;
    return vertical_ ? Vector2{across + padX, along + padY} : Vector2{along + padX, across + padY};
}

Vector2 GridLayoutGroup::PreferredSize(const Rect& rect) const {
    int count = int(LayoutChildren().size());
    Vector2 inner{rect.width - padding.left - padding.right, rect.height - padding.top - padding.bottom};
    int columns, rows;
    GridShape(count, inner, columns, rows);
    // GridShape reports 1x1 for no children; zeroing it leaves only the padding as the size of an
    // empty grid.
    if (count == 0) columns = rows = 0;
    float w = columns * cellSize.x + std::max(0, columns - 1) * spacing.x;
    float h = rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
    return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

void GridLayoutGroup::GridShape(int count, Vector2 inner, int& columns, int& rows) const {
    columns = rows = 1;
    if (count <= 0) return;
    int n = std::max(1, constraintCount);
    if (constraint == GridConstraint::FixedColumnCount) {
        columns = n;
        // Division rounded up: 7 children in 3 columns take 3 rows.
        rows = (count + columns - 1) / columns;
    } else if (constraint == GridConstraint::FixedRowCount) {
        rows = n;
        columns = (count + rows - 1) / rows;
    } else {
        // n cells have n - 1 gaps, so adding one spacing to the width allows a plain division: 320
        // wide with cells of 100 and spacing 10 gives 330 / 110 = 3. The small addition keeps
        // rounding from losing a cell that just fits, and at least one is used however narrow the
        // group.
        int fitX = std::max(1, int(std::floor((inner.x + spacing.x + 1e-3f) / (cellSize.x + spacing.x))));
        int fitY = std::max(1, int(std::floor((inner.y + spacing.y + 1e-3f) / (cellSize.y + spacing.y))));
        if (startAxis == GridAxis::Horizontal) {
            // Capped at the child count so that alignment works on the occupied columns, not on
            // empty ones.
            columns = std::min(fitX, count);
            rows = (count + columns - 1) / columns;
        } else {
            rows = std::min(fitY, count);
            columns = (count + rows - 1) / rows;
        }
    }
}

void GridLayoutGroup::ApplyLayout(const Rect& rect) {
    std::vector<Child> children = LayoutChildren();
    if (children.empty()) return;
    Vector2 inner{rect.width - padding.left - padding.right, rect.height - padding.top - padding.bottom};
    int columns, rows;
    GridShape(int(children.size()), inner, columns, rows);
    Vector2 block{columns * cellSize.x + (columns - 1) * spacing.x, rows * cellSize.y + (rows - 1) * spacing.y};
    int col = int(childAlignment) % 3, row = int(childAlignment) / 3;
    // The block is aligned as a whole, so a partly filled last row still starts at the block's
    // left edge. A 320 wide block centred in 400 starts 40 past the padding.
    Vector2 origin{padding.left + (inner.x - block.x) * col * 0.5f, padding.top + (inner.y - block.y) * row * 0.5f};
    for (int i = 0; i < int(children.size()); ++i) {
        int cx, cy;
        // Child 5 lands in column 2, row 1 when filling 3 columns row by row, and in column 1, row
        // 2 when filling 3 rows column by column.
        if (startAxis == GridAxis::Horizontal) {
            cx = i % columns;
            cy = i / columns;
        } else {
            cy = i % rows;
            cx = i / rows;
        }
        Vector2 topLeft{origin.x + cx * (cellSize.x + spacing.x), origin.y + cy * (cellSize.y + spacing.y)};
        Place(children[size_t(i)].rt, topLeft, cellSize);
    }
}

}  // namespace ft
