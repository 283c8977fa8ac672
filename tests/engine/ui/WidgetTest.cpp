// WidgetTest.cpp -- slider, text field, drop-down and joystick behaviour.
#include <gtest/gtest.h>

#include "UiFixture.h"

namespace ft {
namespace {

// Drives sliders, text fields, drop-downs and joysticks with scripted mouse, key and touch input,
// and checks their values, listener calls and geometry. A test usually creates a widget, puts it
// at known pixels with Place, queues input on the bot and steps a frame, because that input takes
// effect only when a frame runs. Setters called directly are mostly checked at once, with no frame
// between. Listeners append to vectors, so a missing call shows as well as an extra one. The text
// field tests use their own fixture, which builds the field before each test.
class WidgetTest : public test::UiFixture {};

TEST_F(WidgetTest, SliderClampsRoundsAndNotifiesOnChange) {
    Slider* s = ui::CreateSlider(root(), "S", {300, 30}, 0, 10, 0);
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // The rows run in order on one slider, so each starts from the value the previous one left.
    // Clamping and rounding come before the comparison with the old value: 12 becomes 10, which is
    // already set, so no listener is called.
    struct Row {
        bool whole;
        float set;
        float value;
        bool notified;
    } rows[] = {
        {false, 2.5f, 2.5f, true},  {false, 2.5f, 2.5f, false},  // same value: no call
        {false, -4, 0, true},       {false, 99, 10, true},        {false, 12, 10, false},
        {true, 3.4f, 3, true},      {true, 3.6f, 4, true},        {true, 4.2f, 4, false},
    };
    for (auto& r : rows) {
        s->SetWholeNumbers(r.whole);
        // Cleared after the mode switch, so that only calls caused by SetValue are counted.
        seen.clear();
        s->SetValue(r.set);
        EXPECT_EQ(s->value(), r.value) << r.set;
        EXPECT_EQ(!seen.empty(), r.notified) << r.set;
        if (!seen.empty()) {
            EXPECT_EQ(seen.back(), r.value);
        }
    }
    seen.clear();
    s->SetValueWithoutNotify(7);
    EXPECT_EQ(s->value(), 7);
    EXPECT_TRUE(seen.empty());
    EXPECT_NEAR(s->normalizedValue(), 0.7f, 1e-6f);
    // The value 7 is above the new maximum, so it is pulled down to 5, and unlike
    // SetValueWithoutNotify this does call the listener.
    s->SetMaxValue(5);  // the range shrinks under the value
    EXPECT_EQ(s->value(), 5);
    EXPECT_EQ(seen.back(), 5);
}

TEST_F(WidgetTest, SliderFollowsPressAndDragAndMovesItsParts) {
    Slider* s = ui::CreateSlider(root(), "S", {200, 20}, 0, 1, 0);
    Place(s, 100, 100, 200, 20);
    Frame();
    // The bar spans x 100 to 300, so a press at 150 gives (150 - 100) / 200 = 0.25. The drag to
    // 250 then gives 0.75, and 400 is past the end and clamps to 1.
    MouseDown({150, 110});
    EXPECT_NEAR(s->value(), 0.25f, 1e-5f);
    bot->SetMousePosition({250, 90});  // dragging outside the bar vertically still counts
    Frame();
    EXPECT_NEAR(s->value(), 0.75f, 1e-5f);
    bot->SetMousePosition({400, 110});
    Frame();
    EXPECT_EQ(s->value(), 1.0f);
    MouseUp({400, 110});
    // The fill's right anchor and the handle's anchor both follow the normalized value, which is
    // how the parts move without being given pixel sizes.
    EXPECT_EQ(s->fillRect->anchorMax().x, 1.0f);
    EXPECT_EQ(s->handleRect->anchorMin().x, 1.0f);

    s->SetValue(0.5f);
    Frame();
    // At 0.5 the fill covers half of the 200 pixels, from 100 to 200, and the handle sits at its
    // right end.
    Rect fill = s->fillRect->screenRect();
    EXPECT_NEAR(fill.x, 100, 1e-3f);
    EXPECT_NEAR(fill.width, 100, 1e-3f);
    EXPECT_NEAR(s->handleRect->screenPosition().x, 200, 1e-3f);

    s->SetInteractable(false);
    // On an interactable slider this click would give 0.05, so an unchanged 0.5 shows that the
    // press was ignored.
    Click({110, 110});
    EXPECT_EQ(s->value(), 0.5f);
}

TEST_F(WidgetTest, VerticalSliderMapsFromTheBottom) {
    Slider* s = ui::CreateSlider(root(), "S", {20, 200}, 0, 100, 0);
    s->direction = SliderDirection::BottomToTop;
    Place(s, 100, 100, 20, 200);
    Frame();
    // The bar spans y 100 to 300, so the click lies (150 - 100) / 200 = 0.25 of the way up, which
    // is 25 in the range 0 to 100.
    Click({110, 150});
    EXPECT_NEAR(s->value(), 25, 1e-3f);
}

// Gives each test a fresh, empty field covering x 100 to 400 and y 100 to 140, and records in
// ended the text of every onEndEdit call. GoogleTest builds a new fixture object per test, so
// ended starts empty.
class InputFieldTest : public test::UiFixture {
protected:
    void SetUp() override {
        field = ui::CreateInputField(root(), "Field", "Enter name...");
        Place(field, 100, 100, 300, 40);
        field->onEndEdit.AddListener([this](const std::string& t) { ended.push_back(t); });
        Frame();
    }
    InputField* field = nullptr;
    std::vector<std::string> ended;
};

TEST_F(InputFieldTest, TypingEditingAndCaretTable) {
    Click({200, 120});
    ASSERT_TRUE(field->isFocused());
    EXPECT_TRUE(input->textInputWanted());
    // The steps build on each other, so changing one alters what all later ones expect. The caret
    // counts characters, not bytes: after Ж is typed it is 3, although four bytes lie before it.
    struct Step {
        const char* type;  // text to type, or null
        KeyCode key;
        const char* text;
        int caret;
    } steps[] = {
        {"Hello", KeyCode::None, "Hello", 5},
        {nullptr, KeyCode::Backspace, "Hell", 4},
        {nullptr, KeyCode::LeftArrow, "Hell", 3},
        {nullptr, KeyCode::LeftArrow, "Hell", 2},
        {"Ж", KeyCode::None, "HeЖll", 3},
        {nullptr, KeyCode::Delete, "HeЖl", 3},
        {nullptr, KeyCode::Home, "HeЖl", 0},
        {nullptr, KeyCode::Backspace, "HeЖl", 0},  // nothing before the caret
        {"\n\t>", KeyCode::None, ">HeЖl", 1},       // control characters are not typed
        {nullptr, KeyCode::End, ">HeЖl", 5},
        {nullptr, KeyCode::RightArrow, ">HeЖl", 5},
        {nullptr, KeyCode::Delete, ">HeЖl", 5},
    };
    for (auto& s : steps) {
        if (s.type) bot->Type(s.type);
        if (s.key != KeyCode::None) bot->TypeKey(s.key);
        Frame();
        EXPECT_EQ(field->text(), s.text) << (s.type ? s.type : "key");
        EXPECT_EQ(field->caretPosition(), s.caret) << s.text;
    }
    // The shown text is the typed text, never read as tags.
    bot->Type("<color=red>");
    Frame();
    Text* shown = field->textComponent.get();
    EXPECT_EQ(shown->text, field->text());
    EXPECT_FALSE(shown->supportRichText);
    // None of the typing, deleting or caret moves above ends the edit, not even the typed newline.
    EXPECT_TRUE(ended.empty());
}

TEST_F(InputFieldTest, CharacterLimitCountsCharacters) {
    field->characterLimit = 4;
    field->ActivateInputField();
    // The second burst would make six characters, so it is cut after the fourth instead of being
    // refused whole. "Прив" is eight bytes, which shows that bytes are not what is counted.
    // SetText obeys the same limit.
    bot->Type("Пр");
    Frame();
    bot->Type("ивет");
    Frame();
    EXPECT_EQ(field->text(), "Прив");
    field->SetText("abcdefgh");
    EXPECT_EQ(field->text(), "abcd");
}

TEST_F(InputFieldTest, ReturnEndsEditEscapeRestoresClickElsewhereEnds) {
    field->SetText("old");
    // The click lands to the right of the short text, so the caret goes to its end and "er" makes
    // "older". Text and Return queued for the same frame are both handled, the text first.
    Click({200, 120});
    bot->Type("er");
    bot->TypeKey(KeyCode::Return);
    Frame();
    EXPECT_FALSE(field->isFocused());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "older");
    EXPECT_FALSE(input->textInputWanted());

    Click({200, 120});
    bot->Type("xyz");
    // Escape puts back the text from when this edit began, and the listener is still called, with
    // the restored "older" and not the typed letters.
    bot->TypeKey(KeyCode::Escape);
    Frame();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1], "older");
    EXPECT_EQ(field->text(), "older");

    Click({200, 120});
    bot->Type("!");
    Frame();
    Click({700, 500});  // outside: focus leaves
    EXPECT_FALSE(field->isFocused());
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[2], "older!");
    // Typing without focus does nothing.
    bot->Type("zzz");
    Frame();
    EXPECT_EQ(field->text(), "older!");
}

TEST_F(InputFieldTest, PlaceholderClearAndCaretBlink) {
    Graphic* ph = field->placeholder.get();
    EXPECT_TRUE(ph->enabled());
    // The placeholder is switched inside SetText and Clear themselves, so no frame is needed
    // before checking it.
    field->SetText("x");
    EXPECT_FALSE(ph->enabled());
    field->Clear();
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(ph->enabled());

    field->ActivateInputField();
    Frame();
    EXPECT_TRUE(field->caretVisible());
    // Half of 0.85 s is 0.425 s, so 0.6 s lies past the visible half and before the next blink
    // starts.
    ctx.RunFrames(30, 0.02f);  // 0.6 s: in the dark half of the 0.85 s blink
    EXPECT_FALSE(field->caretVisible());
    field->DeactivateInputField();
    EXPECT_FALSE(field->caretVisible());
}

TEST_F(InputFieldTest, ClickPlacesTheCaretAtTheCharacter) {
    field->SetText("WWWWWWWW");
    Frame();
    Rect r = ui::RectOf(field->textComponent.get())->screenRect();
    // The eight letters are equally wide, so half the measured width is the boundary between the
    // fourth and fifth. Clicking one pixel past it must give caret 4.
    float end = field->textComponent->Layout({r.width, r.height}).contentWidth;
    Click({r.x + 1, 120});
    EXPECT_EQ(field->caretPosition(), 0);
    Click({r.x + end * 0.5f + 1, 120});
    EXPECT_EQ(field->caretPosition(), 4);
}

TEST_F(InputFieldTest, HidingEndsTheEditDestroyingCallsNoListener) {
    field->ActivateInputField();
    bot->Type("hi");
    Frame();
    // Hiding ends the edit inside the call, before any frame runs, and reports the typed text.
    field->gameObject()->SetActive(false);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "hi");
    field->gameObject()->SetActive(true);
    field->ActivateInputField();
    // The field is being edited again here, so destroying it could have added a second entry. The
    // listener must stay silent, but the request for text input still has to be withdrawn.
    ctx.Destroy(field->gameObject());
    Frame();
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_FALSE(input->textInputWanted());
}

TEST_F(InputFieldTest, LongTextSlidesToKeepTheCaretInView) {
    RectTransform* textRt = ui::RectOf(field->textComponent.get());
    const float home = textRt->canvasRect().x;
    field->ActivateInputField();
    // Sixty wide letters cannot fit the 300-pixel field, so the text rectangle has to slide left
    // until the caret at its end is inside the field.
    bot->Type(std::string(60, 'W'));
    Frame();
    Rect fieldRect = ui::RectOf(field)->canvasRect();
    Rect caret = ui::RectOf(field->textComponent->transform()->Find("Caret")->gameObject())->canvasRect();
    EXPECT_LT(textRt->canvasRect().x, home - 100);
    EXPECT_LE(caret.xMax(), fieldRect.xMax());
    EXPECT_GE(caret.x, fieldRect.x);
    bot->TypeKey(KeyCode::Home);
    // With the caret back at the start the text returns to its original position, so the slide
    // leaves no lasting offset.
    Frame();
    EXPECT_NEAR(textRt->canvasRect().x, home, 1e-3f);
}

TEST_F(WidgetTest, DropdownOptionsValueAndShownText) {
    Dropdown* d = ui::CreateDropdown(root(), "D", {200, 40});
    Place(d, 300, 300, 200, 40);
    std::vector<int> seen;
    d->onValueChanged.AddListener([&](int v) { seen.push_back(v); });
    d->AddOptions(std::vector<std::string>{"800 x 600", "1280 x 720", "1920 x 1080"});
    d->RefreshShownValue();
    EXPECT_EQ(d->captionText->text, "800 x 600");
    d->SetValue(2);
    EXPECT_EQ(d->captionText->text, "1920 x 1080");
    d->SetValue(7);  // clamped to the last
    EXPECT_EQ(d->value(), 2);
    // SetValue(7) clamps to 2, which is already selected, so the listener has been called only
    // once.
    EXPECT_EQ(seen, (std::vector<int>{2}));
    d->SetValueWithoutNotify(0);
    EXPECT_EQ(d->captionText->text, "800 x 600");
    d->options[0].text = "640 x 480";  // edited directly: shown after a refresh only
    EXPECT_EQ(d->captionText->text, "800 x 600");
    d->RefreshShownValue();
    EXPECT_EQ(d->captionText->text, "640 x 480");
    // Clearing also resets the selected index to 0, although no option is left for it to point at;
    // the caption is then empty.
    d->ClearOptions();
    d->RefreshShownValue();
    EXPECT_EQ(d->value(), 0);
    EXPECT_EQ(d->captionText->text, "");
}

TEST_F(WidgetTest, DropdownListPicksAnOptionOrClosesOnOutsidePress) {
    Dropdown* d = ui::CreateDropdown(root(), "D", {200, 40});
    Place(d, 300, 300, 200, 40);
    d->AddOptions(std::vector<std::string>{"Low", "Medium", "High"});
    d->RefreshShownValue();
    Frame();
    Click({400, 320});
    ASSERT_TRUE(d->isExpanded());
    Frame();
    // The list opens below: items of 40 from y = 300 down; "High" spans 180..220.
    Click({400, 200});
    EXPECT_FALSE(d->isExpanded());
    EXPECT_EQ(d->value(), 2);
    EXPECT_EQ(d->captionText->text, "High");

    Click({400, 320});
    ASSERT_TRUE(d->isExpanded());
    Frame();
    Click({50, 550});  // outside the list
    EXPECT_FALSE(d->isExpanded());
    // Closing the list by pressing outside keeps the earlier choice.
    EXPECT_EQ(d->value(), 2);
}

TEST_F(WidgetTest, DropdownListNearTheBottomOpensUpward) {
    Dropdown* d = ui::CreateDropdown(root(), "D", {200, 40});
    Place(d, 300, 20, 200, 40);
    d->AddOptions(std::vector<std::string>{"A", "B"});
    Frame();
    d->Show();
    Frame();
    GameObject* panel = d->listObject()->transform()->Find("Panel")->gameObject();
    // Two items of 40 need 80 pixels, but only 20 lie below the control. The panel therefore
    // starts at its top edge, 20 + 40 = 60, and grows upwards.
    Rect r = ui::RectOf(panel)->screenRect();
    EXPECT_NEAR(r.y, 60, 1e-3f);
    EXPECT_NEAR(r.height, 80, 1e-3f);
}

// Touches on a 200 x 200 stick centred at (150, 150): direction = offset / 100, at most length 1.
TEST_F(WidgetTest, JoystickMapsTouchesToDirections) {
    Joystick* j = ui::CreateJoystick(root(), "Stick", 200);
    Place(j, 50, 50, 200, 200);
    bot->SetHasMouse(false);
    Frame();
    struct Row {
        Vector2 touch;
        Vector2 want;
    } rows[] = {
        {{150, 150}, {0, 0}},       {{200, 150}, {0.5f, 0}},    {{249, 150}, {0.99f, 0}},
        {{150, 100}, {0, -0.5f}},   {{240, 240}, {0.7071f, 0.7071f}},
        {{600, 150}, {1, 0}},        // far outside: clamped to length 1
        {{150 - 300, 150 + 400}, {-0.6f, 0.8f}},
    };
    // The touch begins on the stick and is only moved afterwards, so the stick keeps following it
    // even when a row takes it far outside. The last row is offset by (-300, 400), length 500,
    // which scales to (-0.6, 0.8).
    bot->TouchDown(0, {150, 150});
    Frame();
    EXPECT_TRUE(j->isHeld());
    for (auto& r : rows) {
        bot->TouchMove(0, r.touch);
        Frame();
        EXPECT_NEAR(j->Direction().x, r.want.x, 1e-3f) << r.touch.x << "," << r.touch.y;
        EXPECT_NEAR(j->Direction().y, r.want.y, 1e-3f) << r.touch.x << "," << r.touch.y;
        EXPECT_LE(std::fabs(j->Horizontal()), 1.0f);
        EXPECT_LE(std::fabs(j->Vertical()), 1.0f);
        // The knob (80 across on a 200 base) keeps its rim on the base, pushed to the edge too.
        EXPECT_LE(j->handle->anchoredPosition().magnitude() + 40.0f, 100.0f + 1e-3f) << r.touch.x << "," << r.touch.y;
    }
    // The travel is the base radius less the knob radius, 100 - 40 = 60, and the last row left the
    // x direction at -0.6, so -0.6 * 60 = -36.
    EXPECT_NEAR(j->handle->anchoredPosition().x, -36, 1e-3f);  // the knob follows, 60 of travel
    bot->TouchUp(0);
    Frame();
    EXPECT_EQ(j->Direction(), (Vector2{0, 0}));
    EXPECT_EQ(j->handle->anchoredPosition(), (Vector2{0, 0}));
}

TEST_F(WidgetTest, JoystickDeadZoneAxesAndHiding) {
    Rect bg{0, 0, 200, 200};
    // The centre is (100, 100) and the radius 100, so this point gives 0.05, inside the dead zone
    // of 0.1. The next one gives 0.3 unchanged: the dead zone cuts small values but does not
    // rescale larger ones.
    EXPECT_EQ(Joystick::DirectionFor(bg, {105, 100}, 0.1f, JoystickAxes::Both), (Vector2{0, 0}));
    EXPECT_NEAR(Joystick::DirectionFor(bg, {130, 100}, 0.1f, JoystickAxes::Both).x, 0.3f, 1e-5f);
    EXPECT_EQ(Joystick::DirectionFor(bg, {150, 150}, 0, JoystickAxes::Horizontal), (Vector2{0.5f, 0}));
    EXPECT_EQ(Joystick::DirectionFor(bg, {150, 150}, 0, JoystickAxes::Vertical), (Vector2{0, 0.5f}));
    // An empty rectangle has no radius to divide by, so the result is zero, not infinity or NaN.
    EXPECT_EQ(Joystick::DirectionFor({0, 0, 0, 0}, {1, 1}, 0, JoystickAxes::Both), (Vector2{0, 0}));

    Joystick* j = ui::CreateJoystick(root(), "Stick", 200);
    Place(j, 50, 50, 200, 200);
    bot->SetHasMouse(false);
    Frame();
    bot->TouchDown(0, {245, 150});
    Frame();
    EXPECT_GT(j->Horizontal(), 0.9f);
    // The held touch reads (245 - 150) / 100 = 0.95. Hiding the stick must zero it at once,
    // without a frame or a touch release.
    j->gameObject()->SetActive(false);  // hidden while held
    EXPECT_EQ(j->Direction(), (Vector2{0, 0}));
}

TEST_F(WidgetTest, JoystickAndAButtonWithTwoFingers) {
    Joystick* j = ui::CreateJoystick(root(), "Stick", 200);
    Place(j, 0, 0, 200, 200);
    Button* fire = ui::CreateButton(root(), "Fire", "Fire", {100, 100});
    Place(fire, 600, 0, 100, 100);
    int shots = 0;
    fire->onClick.AddListener([&] { ++shots; });
    bot->SetHasMouse(false);
    Frame();
    bot->TouchDown(0, {100, 100});
    Frame();
    // Finger 0 moves to the top of the stick, 100 above its centre, in the same frame in which
    // finger 1 presses the button. Lifting finger 1 must fire one click and leave the stick held
    // at full deflection.
    bot->TouchMove(0, {100, 200});
    bot->TouchDown(1, {650, 50});
    Frame();
    bot->TouchUp(1);
    Frame();
    EXPECT_EQ(shots, 1);
    EXPECT_NEAR(j->Vertical(), 1.0f, 1e-4f);
    EXPECT_TRUE(j->isHeld());
}

}  // namespace
}  // namespace ft
