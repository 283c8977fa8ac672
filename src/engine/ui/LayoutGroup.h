// LayoutGroup.h -- components that place their children: in a column, a row, or a grid.
//
// Children are the active child objects with a RectTransform, in sibling order, unless a
// LayoutElement on them says ignoreLayout. A group sets each child's anchors to its own top-left
// corner and writes its anchoredPosition and sizeDelta every layout pass. A child's preferred
// size is its LayoutElement's preferred size where set (>= 0), else its current sizeDelta.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiSystem.h"

namespace ft {

struct RectPadding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutElement final : public Component {
public:
    bool ignoreLayout = false;
    float preferredWidth = -1;   // < 0: not set
    float preferredHeight = -1;
    float flexibleWidth = -1;    // share of the leftover space when the group expands children
    float flexibleHeight = -1;
};

class LayoutGroup : public Component, public ILayoutController {
public:
    RectPadding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // The size that holds every child with padding and spacing, for a group now at `rect`.
    virtual Vector2 PreferredSize(const Rect& rect) const = 0;

protected:
    struct Child {
        RectTransform* rt;
        Vector2 preferred;
        Vector2 flexible;
    };
    std::vector<Child> LayoutChildren() const;
    // Places `rt` with its top-left corner at `topLeft` (relative to the group's top-left, y down)
    // and the given size.
    static void Place(RectTransform* rt, Vector2 topLeft, Vector2 size);
};

// A column (vertical) or a row of children separated by `spacing`.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false;   // set the children's widths (else keep theirs)
    bool childControlHeight = false;
    bool childForceExpandWidth = true;   // with control: grow children to fill the group
    bool childForceExpandHeight = true;

    void ApplyLayout(const Rect& rect) override;
    Vector2 PreferredSize(const Rect& rect) const override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    bool vertical_;
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

enum class GridAxis : uint8_t { Horizontal, Vertical };
enum class GridConstraint : uint8_t { Flexible, FixedColumnCount, FixedRowCount };

// Cells of `cellSize` filled row by row (Horizontal start axis) or column by column, from the
// upper left.
class GridLayoutGroup final : public LayoutGroup {
public:
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    GridAxis startAxis = GridAxis::Horizontal;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    void ApplyLayout(const Rect& rect) override;
    Vector2 PreferredSize(const Rect& rect) const override;
    // Columns and rows for `count` children in a group of `innerSize`.
    void GridShape(int count, Vector2 innerSize, int& columns, int& rows) const;
};

}  // namespace ft
