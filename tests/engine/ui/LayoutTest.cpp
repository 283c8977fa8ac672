// LayoutTest.cpp -- anchors, pivots, offsets, canvas scaling and layout groups.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/LayoutGroup.h"

namespace ft {
namespace {

// Canvas units and pixels come out of float scaling, hence the tolerance of 1e-3. The label tells
// which table row or element failed.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

TEST(RectMath, AnchorsPivotsAndSizes) {
    const Rect parent{0, 0, 1280, 720};
    // The five pairs in p are anchor min, anchor max, pivot, anchored position and size delta. The
    // size delta is added to the span between the anchors, so it is the plain size when the
    // anchors coincide and an inset when they are apart: 1280 - 20 = 1260 in the stretch row. The
    // pivot then says which point of the rect sits at the anchored position: pivot x 2 with width
    // 100 puts the left edge at 640 - 200 = 440.
    struct Row {
        const char* what;
        RectLayoutParams p;
        Rect want;
    } rows[] = {
        {"centred point anchor", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}}, {540, 310, 200, 100}},
        {"moved by anchoredPosition", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {200, 100}}, {550, 290, 200, 100}},
        {"top-left corner, pivot top-left", {{0, 1}, {0, 1}, {0, 1}, {20, -30}, {100, 50}}, {20, 640, 100, 50}},
        {"bottom-right, pivot bottom-right", {{1, 0}, {1, 0}, {1, 0}, {-5, 5}, {100, 50}}, {1175, 5, 100, 50}},
        {"stretch all with inset", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}}, {10, 20, 1260, 680}},
        {"stretch width, fixed height at top", {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 60}}, {0, 650, 1280, 60}},
        {"pivot outside the rect", {{0.5f, 0.5f}, {0.5f, 0.5f}, {2, 0}, {0, 0}, {100, 100}}, {440, 360, 100, 100}},
        {"stretch half", {{0.25f, 0.25f}, {0.75f, 0.75f}, {0, 0}, {0, 0}, {0, 0}}, {320, 180, 640, 360}},
    };
    for (auto& r : rows) ExpectRect(ComputeRect(parent, r.p), r.want, r.what);
    // The parent's origin carries through.
    ExpectRect(ComputeRect({100, 50, 200, 100}, rows[0].p), {100, 50, 200, 100}, "offset parent, stretched size");
    // The right edge of this parent is 100 + 400 = 500, so x = 500 - 5 - 100 = 395, and y = 50 + 5
    // = 55.
    ExpectRect(ComputeRect({100, 50, 400, 200}, rows[3].p), {395, 55, 100, 50}, "offset parent, corner");
}

TEST(RectMath, CanvasScaleFactorAt1280x720And800x600) {
    using M = CanvasScaleMode;
    // A match of 0 takes the width ratio and 1 the height ratio. Between them the blend is
    // geometric, not linear: for 800x600 at 0.5 it is sqrt(0.625 * 0.8333) = 0.7217, where a plain
    // average would give 0.7292 and miss the 1e-4 tolerance.
    struct Row {
        Vector2 screen, reference;
        float match;
        float want;
    } rows[] = {
        {{1280, 720}, {1280, 720}, 0.5f, 1.0f},
        {{800, 600}, {1280, 720}, 0.0f, 0.625f},               // follows width
        {{800, 600}, {1280, 720}, 1.0f, 600.0f / 720.0f},      // follows height
        {{800, 600}, {1280, 720}, 0.5f, std::sqrt(0.625f * 600.0f / 720.0f)},
        {{1280, 720}, {800, 600}, 0.0f, 1.6f},
        {{1280, 720}, {800, 600}, 1.0f, 1.2f},
        {{2560, 1440}, {1280, 720}, 0.3f, 2.0f},               // same aspect: any match
    };
    for (auto& r : rows)
        EXPECT_NEAR(CanvasScaleFactor(M::ScaleWithScreenSize, r.screen, r.reference, r.match, 1), r.want, 1e-4f)
            << r.screen.x << "x" << r.screen.y << " match " << r.match;
    // With a constant pixel size the last argument is the result, and neither screen nor reference
    // matters.
    EXPECT_EQ(CanvasScaleFactor(M::ConstantPixelSize, {800, 600}, {1280, 720}, 0.5f, 2.0f), 2.0f);
    // A screen of zero size must not lead to a factor of 0, because canvas sizes come from
    // dividing by it.
    EXPECT_EQ(CanvasScaleFactor(M::ScaleWithScreenSize, {0, 0}, {1280, 720}, 0.5f, 1.0f), 1.0f);
    // Expand: the canvas never gets smaller than the reference, so a reference layout always fits.
    for (Vector2 screen : {Vector2{800, 600}, Vector2{1280, 720}, Vector2{2560, 1080}, Vector2{2560, 1440}}) {
        // The smaller of the two ratios wins. For 800x600 that is 0.625 and a canvas of 1280x960;
        // for 2560x1080 it is 1080 / 720 = 1.5 and a canvas about 1706.7 wide and 720 high.
        const float f = CanvasScaleFactor(M::Expand, screen, {1280, 720}, 0.5f, 1);
        EXPECT_GE(screen.x / f, 1280 - 1e-3f) << screen.x;
        EXPECT_GE(screen.y / f, 720 - 1e-3f) << screen.x;
        // One axis has to match the reference exactly. Without this check any factor that is too
        // small would also pass the two above.
        EXPECT_TRUE(std::fabs(screen.x / f - 1280) < 1e-3f || std::fabs(screen.y / f - 720) < 1e-3f);
    }
}

class RectTransformTest : public test::UiFixture {};

TEST_F(RectTransformTest, NestedElementsOnScaledScreens) {
    // A 1280x720 reference canvas shown on 800x600 following the width: scale 0.625.
    canvas->referenceResolution = {1280, 720};
    canvas->matchWidthOrHeight = 0;
    RectTransform* panel = ui::CreateRect(root(), "Panel", {400, 200});
    panel->SetAnchors({1, 1}, {1, 1});
    panel->SetPivot({1, 1});
    panel->SetAnchoredPosition({-10, -10});
    RectTransform* child = ui::CreateRect(panel->transform(), "Child", {0, 0});
    // The arguments are the left, bottom, right and top insets, as the result below shows: x = 870
    // + 10, y = 750 + 20, width = 400 - 10 - 30 and height = 200 - 20 - 40.
    child->Stretch(10, 20, 30, 40);

    // No Frame() has run yet, so these getters have to give current values by themselves. The
    // canvas is the screen divided by the scale: 800 / 0.625 = 1280 and 600 / 0.625 = 960. The
    // panel's top-right corner is then at 1270, 950.
    ExpectRect(canvas->canvasRect(), {0, 0, 1280, 960}, "canvas units");
    ExpectRect(panel->canvasRect(), {870, 750, 400, 200}, "panel");
    ExpectRect(panel->screenRect(), {543.75f, 468.75f, 250, 125}, "panel on screen");
    ExpectRect(child->canvasRect(), {880, 770, 360, 140}, "stretched child");

    // The new size shows in screenRect() without a Frame(). The scale is now 1 and the canvas 720
    // high, so y = 720 - 10 - 200 = 510.
    ui->SetScreenSize(1280, 720);
    ExpectRect(panel->screenRect(), {870, 510, 400, 200}, "panel at reference size");
}

// Phones with a notch: what is laid out stays inside the safe area, at the scale that area gets;
// a full-bleed canvas still covers the whole screen; and a click under the notch reaches nothing.
TEST_F(RectTransformTest, SafeAreaInsetsKeepCanvasesOffTheNotch) {
    ui->SetScreenSize(2400, 1080);
    // The order is left, top, right, bottom: the safe area starts at x 120, y 40 and measures 2400
    // - 120 - 60 = 2220 by 1080 - 40 = 1040. The reference resolution is set to just that size so
    // that the scale must come out as 1.
    ui->SetSafeAreaInsets(120, 0, 60, 40);
    canvas->referenceResolution = {2220, 1040};
    Image* fill = ui::CreatePanel(root(), "Fill");
    Button* corner = ui::CreateButton(root(), "Corner", "X", {100, 100});
    RectTransform* c = ui::RectOf(corner);
    c->SetAnchors({0, 0}, {0, 0});
    c->SetPivot({0, 0});
    c->SetAnchoredPosition({0, 0});
    Canvas* backdrop = ui::CreateCanvas("Backdrop", {2400, 1080});
    // This canvas opts out of the safe area, so its panel should start at x 0 and span all 2400
    // pixels.
    backdrop->fitSafeArea = false;
    backdrop->sortingOrder = -1;  // behind the game's canvas
    Image* bleed = ui::CreatePanel(backdrop->transform(), "Bleed");
    Frame();
    const Rect safe = ui->safeArea();
    EXPECT_EQ(safe.x, 120);
    EXPECT_EQ(safe.y, 40);
    EXPECT_EQ(safe.width, 2220);
    EXPECT_EQ(safe.height, 1040);
    const Rect f = ui::RectOf(fill)->screenRect();
    EXPECT_NEAR(f.x, 120, 0.01f);
    EXPECT_NEAR(f.y, 40, 0.01f);
    EXPECT_NEAR(f.width, 2220, 0.01f);
    EXPECT_NEAR(f.height, 1040, 0.01f);
    EXPECT_NEAR(canvas->scaleFactor(), 1.0f, 1e-5f) << "scaled to the safe area, not the screen";
    const Rect k = c->screenRect();
    EXPECT_NEAR(k.x, 120, 0.01f) << "a corner anchor sits at the safe corner";
    EXPECT_NEAR(k.y, 40, 0.01f);
    const Rect b = ui::RectOf(bleed)->screenRect();
    EXPECT_NEAR(b.x, 0, 0.01f);
    EXPECT_NEAR(b.width, 2400, 0.01f);

    int clicks = 0;
    corner->onClick.AddListener([&] { ++clicks; });
    Click({60, 60});  // under the notch
    EXPECT_EQ(clicks, 0);
    // The button covers 120..220 by 40..140 on screen, so this is its centre.
    Click({170, 90});
    EXPECT_EQ(clicks, 1);

    // Insets that would leave almost nothing are ignored rather than laying out in a sliver.
    ui->SetSafeAreaInsets(2000, 0, 300, 0);
    // Insets of 2000 and 300 would leave 100 of 2400 pixels, so the safe area goes back to the
    // full width.
    EXPECT_EQ(ui->safeArea().width, 2400);
}

TEST_F(RectTransformTest, OffsetsRoundTripAndMoveTheRightCorner) {
    RectTransform* rt = ui::CreateRect(root(), "R", {100, 50});
    rt->SetAnchors({0.2f, 0.2f}, {0.6f, 0.4f});
    // An off-centre pivot makes the test stricter: changing an offset alters the size, and the
    // anchored position must be corrected by the pivot's share or the opposite corner would move.
    rt->SetPivot({0.25f, 0.75f});
    rt->SetOffsetMin({5, 6});
    rt->SetOffsetMax({-7, -8});
    // Both corners are read after both were set, so this also shows that setting the maximum left
    // the minimum alone.
    EXPECT_NEAR(rt->offsetMin().x, 5, 1e-4f);
    EXPECT_NEAR(rt->offsetMin().y, 6, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().x, -7, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().y, -8, 1e-4f);
    // anchors span (160..480) x (120..240) on the 800x600 canvas
    ExpectRect(rt->canvasRect(), {165, 126, 308, 106}, "rect from offsets");
}

TEST_F(RectTransformTest, ScreenPositionMovesThePivot) {
    RectTransform* a = ui::CreateRect(root(), "A", {50, 50});
    RectTransform* b = ui::CreateRect(root(), "B", {80, 20});
    a->SetAnchoredPosition({100, -40});
    // The two elements differ in anchors and size on purpose; equal anchored positions would not
    // put them at the same place. The shared pivot point is the canvas centre 400, 300 plus 100,
    // -40.
    b->SetAnchors({0, 0}, {0, 0});
    b->SetScreenPosition(a->screenPosition());
    EXPECT_EQ(b->screenPosition(), a->screenPosition());
    EXPECT_EQ(b->screenPosition(), (Vector2{500, 260}));
}

TEST_F(RectTransformTest, VerticalGroupStacksWithPaddingSpacingAndAlignment) {
    RectTransform* list = ui::CreateRect(root(), "List", {200, 300});
    list->SetAnchors({0, 0}, {0, 0});
    list->SetPivot({0, 0});
    auto* group = list->gameObject()->AddComponent<VerticalLayoutGroup>();
    // The order is left, right, top, bottom, which leaves an inner rect of x 10..190 and y 5..295.
    group->padding = {10, 10, 5, 5};
    group->spacing = 4;
    group->childControlWidth = true;
    group->childForceExpandWidth = true;
    group->childForceExpandHeight = false;
    group->childAlignment = TextAnchor::UpperCenter;
    RectTransform* rows[3];
    for (int i = 0; i < 3; ++i) rows[i] = ui::CreateRect(list->transform(), "Row", {50, 30.0f + 10 * i});
    // Neither this inactive child nor the one with ignoreLayout may take up room. Either one, at
    // height 1000, would shift the stack far out of the expected rects.
    RectTransform* hidden = ui::CreateRect(list->transform(), "Hidden", {50, 1000});
    hidden->gameObject()->SetActive(false);
    auto* ignored = ui::CreateRect(list->transform(), "Ignored", {50, 1000});
    ignored->gameObject()->AddComponent<LayoutElement>()->ignoreLayout = true;
    // The preferred height overrides the 50 the row was created with.
    rows[2]->gameObject()->AddComponent<LayoutElement>()->preferredHeight = 25;
    Frame();
    // Inner rect: x 10..190, from y = 295 downward.
    ExpectRect(rows[0]->canvasRect(), {10, 265, 180, 30}, "row 0");
    // Stacking goes downwards: row 0 ends at 265, the spacing leaves 261 as the top of row 1, and
    // 261 - 40 = 221.
    ExpectRect(rows[1]->canvasRect(), {10, 221, 180, 40}, "row 1");
    ExpectRect(rows[2]->canvasRect(), {10, 192, 180, 25}, "row 2 (preferred height)");

    group->childAlignment = TextAnchor::LowerRight;
    group->childControlWidth = false;  // children keep the width they have: give them 50 again
    for (RectTransform* r : rows) r->SetSizeDelta({50, r->sizeDelta().y});
    Frame();
    // Block of 30 + 40 + 25 + 2*4 = 103 sits at the bottom (y 5..108), right-aligned.
    ExpectRect(rows[2]->canvasRect(), {140, 5, 50, 25}, "row 2 at the bottom right");
    ExpectRect(rows[0]->canvasRect(), {140, 78, 50, 30}, "row 0 above it");
}

// Each child gets its preferred width plus an equal share of what is left, not an equal width: 50
// + 75 = 125 and 90 + 75 = 165. The second starts after the first and the spacing, at 135.
TEST_F(RectTransformTest, HorizontalGroupExpandsChildrenToFill) {
    RectTransform* bar = ui::CreateRect(root(), "Bar", {300, 40});
    bar->SetAnchors({0, 0}, {0, 0});
    bar->SetPivot({0, 0});
    auto* group = bar->gameObject()->AddComponent<HorizontalLayoutGroup>();
    group->childControlWidth = group->childControlHeight = true;
    group->spacing = 10;
    RectTransform* a = ui::CreateRect(bar->transform(), "A", {50, 10});
    RectTransform* b = ui::CreateRect(bar->transform(), "B", {90, 10});
    Frame();
    // 300 - 10 spacing - 140 preferred = 150 extra, shared equally.
    ExpectRect(a->canvasRect(), {0, 0, 125, 40}, "a");
    ExpectRect(b->canvasRect(), {135, 0, 165, 40}, "b");
}

TEST_F(RectTransformTest, GridFillsRowsOrColumns) {
    RectTransform* grid = ui::CreateRect(root(), "Grid", {330, 400});
    grid->SetAnchors({0, 1}, {0, 1});
    grid->SetPivot({0, 1});  // top-left corner of the canvas: y from 600 down to 200
    auto* g = grid->gameObject()->AddComponent<GridLayoutGroup>();
    // Three columns need 3 * 100 + 2 * 10 = 320 of the 330 units, and a fourth would need 430.
    // Downwards, seven cells need 7 * 50 + 6 * 5 = 380 of 400, and an eighth would need 435.
    g->cellSize = {100, 50};
    g->spacing = {10, 5};
    std::vector<RectTransform*> cells;
    // The cells start at 1x1, so the width of 100 checked below can only come from cellSize.
    for (int i = 0; i < 7; ++i) cells.push_back(ui::CreateRect(grid->transform(), "Cell", {1, 1}));
    // The start axis sets which way consecutive cells run. With two fixed columns, cell 3 is the
    // second in the second row; with three fixed rows running vertically, cell 4 is the second in
    // the second column. Both land at 110, 545.
    struct Row {
        GridAxis axis;
        GridConstraint constraint;
        int count;
        int cell;
        Vector2 topLeft;  // expected, canvas units
    } rows[] = {
        {GridAxis::Horizontal, GridConstraint::Flexible, 0, 0, {0, 600}},
        {GridAxis::Horizontal, GridConstraint::Flexible, 0, 2, {220, 600}},
        {GridAxis::Horizontal, GridConstraint::Flexible, 0, 3, {0, 545}},   // 3 fit per row
        {GridAxis::Horizontal, GridConstraint::Flexible, 0, 6, {0, 490}},
        {GridAxis::Horizontal, GridConstraint::FixedColumnCount, 2, 3, {110, 545}},
        {GridAxis::Vertical, GridConstraint::FixedRowCount, 3, 4, {110, 545}},
        {GridAxis::Vertical, GridConstraint::Flexible, 0, 6, {0, 600 - 6 * 55.0f}},  // 7 fit per column
    };
    for (auto& r : rows) {
        g->startAxis = r.axis;
        g->constraint = r.constraint;
        g->constraintCount = r.count;
        // The same grid is reused with new settings, so each row needs its own layout pass before
        // the cells are read.
        Frame();
        Rect got = cells[size_t(r.cell)]->canvasRect();
        EXPECT_NEAR(got.x, r.topLeft.x, 1e-3f) << "cell " << r.cell;
        // Rects have their origin at the bottom left, so yMax() is the top edge that the table
        // lists.
        EXPECT_NEAR(got.yMax(), r.topLeft.y, 1e-3f) << "cell " << r.cell;
        EXPECT_NEAR(got.width, 100, 1e-3f);
    }
    int columns, rowsCount;
    g->constraint = GridConstraint::Flexible;
    g->startAxis = GridAxis::Horizontal;
    // Seven cells in three columns fill two rows and start a third.
    g->GridShape(7, {330, 400}, columns, rowsCount);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rowsCount, 3);
}

}  // namespace
}  // namespace ft
