// ScrollTest.cpp -- content fitted to its rows, scrolled by wheel and drag, kept in bounds.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"

namespace ft {
namespace {

// Puts five 40-unit rows in a 200 x 100 masked viewport and checks where the content's top edge
// lands after wheel, drag and direct positioning. The content is 200 high, so 100 units are hidden
// and its top can travel from y = 200 to y = 300. Bot input is read when a frame is stepped, and
// row clicks collect in a shared list that tells a drag from a click.
class ScrollTest : public test::UiFixture {
protected:
    void SetUp() override {
        Image* viewport = ui::CreateImage(root(), "Viewport", {200, 100}, {0, 0, 0, 0.2f});
        Place(viewport, 100, 100, 200, 100);  // y 100..200
        viewport->gameObject()->AddComponent<RectMask2D>();
        scroll = viewport->gameObject()->AddComponent<ScrollRect>();
        content = ui::CreateRect(viewport->transform(), "Content", {0, 0});
        // Pinned to the viewport's top edge and stretched across its width. With the pivot on top
        // as well, added height grows downwards and row 0 stays in place.
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 0});
        auto* group = content->gameObject()->AddComponent<VerticalLayoutGroup>();
        group->childControlWidth = true;
        // Rows keep their own 40 units instead of sharing spare height, so the fitter arrives at 5
        // x 40 = 200.
        group->childForceExpandHeight = false;
        content->gameObject()->AddComponent<ContentSizeFitter>();
        scroll->content = content;
        for (int i = 0; i < 5; ++i) {
            Button* b = ui::CreateButton(content->transform(), "Row", "Row " + std::to_string(i), {200, 40});
            b->onClick.AddListener([this, i] { clicked.push_back(i); });
            rows.push_back(b);
        }
        Frame();
    }
    float ContentTop() { return content->canvasRect().yMax(); }
    void Wheel(float notches) {
        bot->SetMousePosition({200, 150});
        bot->Scroll({0, notches});
        Frame();
    }

    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    std::vector<Button*> rows;
    std::vector<int> clicked;
};

TEST_F(ScrollTest, ContentFitsItsRows) {
    EXPECT_NEAR(content->canvasRect().height, 200, 1e-3f);
    EXPECT_NEAR(ContentTop(), 200, 1e-3f);
    EXPECT_NEAR(ui::RectOf(rows[4])->canvasRect().y, 0, 1e-3f);  // below the viewport, masked
    EXPECT_EQ(scroll->verticalNormalizedPosition(), 1.0f);
}

TEST_F(ScrollTest, WheelScrollsWithinBounds) {
    // Each step starts where the last one ended, at 30 units a notch: 290 + 30 would be 320 but
    // stops at 300, and nine notches back from 270 stop at 200.
    struct Step {
        float notches;
        float top;  // content top after the step; the viewport's top is 200, 100 more is hidden
    } steps[] = {{-1, 230}, {-2, 290}, {-1, 300}, {-5, 300}, {1, 270}, {9, 200}};
    for (auto& s : steps) {
        Wheel(s.notches);
        EXPECT_NEAR(ContentTop(), s.top, 1e-3f) << s.notches;
    }
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(ContentTop(), 300, 1e-3f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-5f);
    // 1 is the top and 0 the bottom, so 0.5 hides half of the 100 spare units: 200 + 50.
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(ContentTop(), 250, 1e-3f);
}

TEST_F(ScrollTest, DragScrollsAndCancelsTheButtonPressedFirst) {
    MouseDown({200, 180});  // on row 0
    for (float y = 185; y <= 240; y += 5) {
        bot->SetMousePosition({200, y});
        Frame();
    }
    MouseUp({200, 240});
    EXPECT_TRUE(clicked.empty());
    // The pointer rose 60 units in all; the check asks for more than 40 of them, not for exact
    // tracking.
    EXPECT_GT(ContentTop(), 240);
    // A plain click still clicks.
    Click({200, 150});
    ASSERT_EQ(clicked.size(), 1u);
}

TEST_F(ScrollTest, ShorterContentStaysAtTheTop) {
    // Two rows make 80 units in a view of 100, so there is nothing to scroll and three notches
    // down must not move the top.
    for (int i = 2; i < 5; ++i) rows[size_t(i)]->gameObject()->SetActive(false);
    Frame();
    Frame();
    EXPECT_NEAR(content->canvasRect().height, 80, 1e-3f);
    Wheel(-3);
    EXPECT_NEAR(ContentTop(), 200, 1e-3f);
}

TEST_F(ScrollTest, LongDropdownListScrolls) {
    Dropdown* d = ui::CreateDropdown(root(), "D", {200, 40});
    Place(d, 500, 300, 200, 40);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("Option " + std::to_string(i));
    d->AddOptions(names);
    d->RefreshShownValue();
    Frame();
    d->Show();
    Frame();
    // 30 items of 40 do not fit below (300) or above (260): the list takes the space below.
    GameObject* panel = d->listObject()->transform()->Find("Panel")->gameObject();
    EXPECT_NEAR(ui::RectOf(panel)->canvasRect().height, 300, 1e-3f);
    bot->SetMousePosition({600, 150});
    bot->Scroll({0, -40});  // 1200 units down: clamped at the last item (900)
    Frame();
    // At the end of the list the last item covers y 0..40, so a click at y = 10 picks index 29.
    Click({600, 10});
    EXPECT_EQ(d->value(), 29);
}

}  // namespace
}  // namespace ft
