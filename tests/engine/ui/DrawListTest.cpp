// DrawListTest.cpp -- what the renderer receives: pixel rectangles, order, texts, clipping.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectMask2D.h"

namespace ft {
namespace {

// Each test builds a small scene under a canvas, runs Frame() and then reads ui->drawList(), so
// the quads checked are those of the frame just run. Scenes are placed with y growing upwards from
// the bottom, while quads count pixel rows downwards from the top, which is why the expected y
// values look turned over.
class DrawListTest : public test::UiFixture {};

// Scaled coordinates are floats, so a thousandth of a pixel is allowed. EXPECT rather than ASSERT
// lets one failure report all four numbers, each tagged with `what`.
void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

TEST_F(DrawListTest, QuadsArePixelsFromTheTopLeftInDrawOrder) {
    // A 1280x720 design on an 800x600 screen following the width: scale 0.625.
    canvas->referenceResolution = {1280, 720};
    canvas->matchWidthOrHeight = 0;
    Image* bar = ui::CreateImage(root(), "Bar", {400, 80}, {0, 1, 0, 0.5f}, Sprite::FromTexture(7, {64, 64}));
    RectTransform* rt = ui::RectOf(bar);
    // Anchor and pivot are both the top-left corner, so {16, -16} means 16 units right and 16
    // down. At scale 0.625 that is pixel 10, 10, with a size of 400 * 0.625 = 250 by 80 * 0.625 =
    // 50.
    rt->SetAnchors({0, 1}, {0, 1});
    rt->SetPivot({0, 1});
    rt->SetAnchoredPosition({16, -16});
    Image* over = ui::CreateImage(bar->transform(), "Over", {40, 40}, Color::red());
    Image* hidden = ui::CreateImage(root(), "Hidden", {40, 40});
    hidden->gameObject()->SetActive(false);
    Image* invisible = ui::CreateImage(root(), "Invisible", {40, 40}, Color::clear());
    (void)invisible;
    Frame();
    const UiDrawList& list = ui->drawList();
    EXPECT_EQ(list.screenWidth, 800);
    EXPECT_EQ(list.screenHeight, 600);
    ASSERT_EQ(list.quads.size(), 2u);  // hidden and fully transparent ones are left out
    ExpectRect(list.quads[0].rect, {10, 10, 250, 50}, "bar");
    EXPECT_EQ(list.quads[0].texture, 7u);
    EXPECT_EQ(list.quads[0].color, (Color{0, 1, 0, 0.5f}));
    EXPECT_EQ(list.quads[0].uv0, (Vector2{0, 0}));
    EXPECT_EQ(list.quads[0].uv1, (Vector2{1, 1}));
    ExpectRect(list.quads[0].clip, {0, 0, 800, 600}, "full-screen clip");
    // The child is centred on the bar and drawn after it.
    ExpectRect(list.quads[1].rect, {122.5f, 22.5f, 25, 25}, "child");
    EXPECT_EQ(list.quads[1].texture, 0u);
    // The parent's alpha of 0.5 does not carry over: the child keeps its own opaque red.
    EXPECT_EQ(over->drawColor(), Color::red());
}

TEST_F(DrawListTest, TextBecomesFontAtlasQuadsInsideItsRect) {
    ASSERT_NE(Font::Default(), nullptr);
    Text* t = ui::CreateText(root(), "T", "Hi <color=#00FF00>Привет</color>", 32, Color::white(), {400, 60});
    Place(t, 100, 100, 400, 60);
    Frame();
    const UiDrawList& list = ui->drawList();
    ASSERT_EQ(list.quads.size(), 8u);  // "Hi" + six Cyrillic letters; spaces draw nothing
    for (const UiQuad& q : list.quads) {
        EXPECT_EQ(q.texture, kUiFontAtlasTexture);
        // The bounds are the placed rect, x 100..500, widened by one pixel on each side.
        EXPECT_GE(q.rect.x, 99.0f);
        EXPECT_LE(q.rect.xMax(), 501.0f);
        EXPECT_GE(q.rect.y, 600 - 160 - 1.0f);  // the rect spans pixel rows 440..500 from the top
        EXPECT_LE(q.rect.yMax(), 600 - 100 + 1.0f);
        EXPECT_GT(q.uv1.x, q.uv0.x);
    }
    EXPECT_EQ(list.quads[0].color, Color::white());
    // The space has no quad, so index 2 is the first Cyrillic letter and thus the first glyph
    // inside the colour tag.
    EXPECT_EQ(list.quads[2].color, (Color{0, 1, 0, 1}));
    // Glyphs go left to right.
    EXPECT_LT(list.quads[0].rect.x, list.quads[1].rect.x);
}

TEST_F(DrawListTest, MaskClipsDescendantsAndDropsWhatIsOutside) {
    RectTransform* mask = ui::CreateRect(root(), "Mask", {100, 100});
    Place(mask, 0, 500, 100, 100);  // top-left 100x100 pixels
    mask->gameObject()->AddComponent<RectMask2D>();
    Image* inside = ui::CreateImage(mask->transform(), "Inside", {150, 50});
    // Coordinates are relative to the mask's bottom-left corner: x runs 50..200 and y 550..600 on
    // the canvas, which is pixel rows 0..50. The right half sticks out of the mask, yet only the
    // clip is narrowed, not the rect.
    Place(inside, 50, 50, 150, 50);
    Image* outside = ui::CreateImage(mask->transform(), "Outside", {50, 50});
    Place(outside, 300, 0, 50, 50);
    Frame();
    const UiDrawList& list = ui->drawList();
    ASSERT_EQ(list.quads.size(), 1u);
    ExpectRect(list.quads[0].rect, {50, 0, 150, 50}, "inside keeps its rect");
    ExpectRect(list.quads[0].clip, {0, 0, 100, 100}, "clipped to the mask");
    (void)inside;
    (void)outside;
}

TEST_F(DrawListTest, CanvasesDrawBySortingOrderAndTintApplies) {
    Canvas* hud = ui::CreateCanvas("HUD", {800, 600});
    hud->sortingOrder = 1;
    ui::CreateImage(hud->transform(), "OnTop", {10, 10}, Color::blue());
    // The empty label adds no glyph quads, which leaves just the background and the HUD image in
    // the list.
    Button* b = ui::CreateButton(root(), "Button", "");
    b->SetInteractable(false);
    Frame();
    const UiDrawList& list = ui->drawList();
    ASSERT_EQ(list.quads.size(), 2u);
    EXPECT_EQ(list.quads.back().color, Color::blue());
    Color c = list.quads.front().color;  // the button's background, tinted as disabled
    EXPECT_NEAR(c.a, 0.5f, 1e-5f);
    EXPECT_NEAR(c.r, 0.9f * 0.78f, 1e-5f);
}

}  // namespace
}  // namespace ft
