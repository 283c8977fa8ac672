// PointerTest.cpp -- hit order, hidden parts, the raycast filter, handler dispatch, buttons.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"

namespace ft {
namespace {

// Counts the pointer events its object receives.
class PointerProbe : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    // Only a press stores the pointer's id and position; releases and clicks are just counted.
    // Tests therefore read lastId and lastPosition as those of the latest press.
    void OnPointerDown(PointerEventData& e) override {
        ++downs;
        lastId = e.pointerId;
        lastPosition = e.position;
    }
    void OnPointerUp(PointerEventData&) override { ++ups; }
    void OnPointerClick(PointerEventData&) override { ++clicks; }
    int downs = 0, ups = 0, clicks = 0;
    // The starting 0 is also the id of the first touch, so the value means something only once
    // downs is above 0.
    int lastId = 0;
    Vector2 lastPosition;
};

// Refuses hits while `accept` is false, or on the left half of its object.
class Filter : public Component, public IRaycastFilter {
public:
    bool accept = true;
    bool leftHalfOnly = false;
    // The call is counted before any decision, so a test can tell that the filter was asked. While
    // leftHalfOnly is set, accept is not looked at: points left of the object's centre pass and
    // the rest are refused.
    bool IsRaycastLocationValid(Vector2 p, Camera*) override {
        ++calls;
        if (leftHalfOnly) {
            Rect r = ui::RectOf(this)->screenRect();
            return p.x < r.center().x;
        }
        return accept;
    }
    int calls = 0;
};

class PointerTest : public test::UiFixture {
protected:
    // The position is relative to the parent's bottom-left corner, so a box at 200 inside a parent
    // that starts at 100 lies at 300 on the canvas.
    Image* Box(Transform* parent, const char* name, float x, float y, float w, float h) {
        Image* i = ui::CreateImage(parent, name, {w, h});
        Place(i, x, y, w, h);
        return i;
    }
};

TEST_F(PointerTest, TopMostAcceptingGraphicTakesTheHit) {
    Image* back = Box(root(), "Back", 100, 100, 400, 400);
    Image* front = Box(root(), "Front", 150, 150, 100, 100);        // later sibling: on top of Back
    Image* child = Box(back->transform(), "Child", 200, 200, 100, 100);  // at 300..400: Back starts at 100
    // This and the next three elements cover all of Back and come later in the order, so each
    // would win nearly every point of the table if it were wrongly counted as a target.
    Image* hidden = Box(root(), "Hidden", 100, 100, 400, 400);
    hidden->gameObject()->SetActive(false);
    Image* disabled = Box(root(), "Disabled", 100, 100, 400, 400);
    disabled->SetEnabled(false);
    Image* noTarget = Box(root(), "NoTarget", 100, 100, 400, 400);
    noTarget->raycastTarget = false;
    Text* label = ui::CreateText(root(), "Label", "texts take no hits", 20);
    Place(label, 100, 100, 400, 400);
    Image* filtered = Box(root(), "Filtered", 140, 140, 50, 50);
    Filter* filter = filtered->gameObject()->AddComponent<Filter>();
    filter->accept = false;
    Frame();

    // Points are chosen by overlap. At 160, 160 both Filtered and Front are present, while 145,
    // 145 is inside Filtered (140..190) but short of Front (150..250), so the hit falls through to
    // Back. Back ends at 500, and that edge no longer belongs to it.
    struct Row {
        Vector2 p;
        Component* want;  // null: nothing
    } rows[] = {
        {{200, 200}, front}, {{320, 320}, child}, {{120, 120}, back}, {{50, 50}, nullptr},
        {{160, 160}, front},  // under the refusing filter: the next graphic below takes it
        {{145, 145}, back},
        {{500, 500}, nullptr},  // the right/top edges are outside
    };
    for (auto& r : rows)
        EXPECT_EQ(ui->Raycast(r.p), r.want ? r.want->gameObject() : nullptr) << r.p.x << "," << r.p.y;
    // Without this, the two filter rows could pass because the box was skipped for some other
    // reason.
    EXPECT_GT(filter->calls, 0);

    filter->accept = true;
    EXPECT_EQ(ui->Raycast({160, 160}), filtered->gameObject());
    // The filter is switched to refusing while disabled, so a hit shows that its answer was not
    // used.
    filter->SetEnabled(false);  // a disabled filter is not asked
    filter->accept = false;
    EXPECT_EQ(ui->Raycast({160, 160}), filtered->gameObject());
    filter->SetEnabled(true);

    // Showing the hidden part puts it on top after the next layout.
    hidden->gameObject()->SetActive(true);
    Frame();
    // Filtered is still later in the order than Hidden, but it ends at 190, so it does not compete
    // at this point.
    EXPECT_EQ(ui->Raycast({200, 200}), hidden->gameObject());
}

TEST_F(PointerTest, FilterOnAnAncestorAppliesToItsDescendants) {
    RectTransform* group = ui::CreateRect(root(), "Group", {800, 600});
    group->Stretch();
    // The group itself has no graphic; its filter matters only for what lies below it. The
    // button's point is accepted while x = 150 is left of 400, then refused once accept alone
    // decides.
    Filter* filter = group->gameObject()->AddComponent<Filter>();
    Image* button = Box(group->transform(), "Button", 100, 100, 200, 100);
    Frame();
    filter->leftHalfOnly = true;  // the group's centre is x = 400
    EXPECT_EQ(ui->Raycast({150, 150}), button->gameObject());
    filter->accept = false;
    filter->leftHalfOnly = false;
    EXPECT_EQ(ui->Raycast({150, 150}), nullptr);
}

TEST_F(PointerTest, CanvasSortingOrderAndMasks) {
    Canvas* overlay = ui::CreateCanvas("Overlay", {800, 600});
    overlay->sortingOrder = 5;
    Image* top = Box(overlay->transform(), "Top", 0, 0, 100, 100);
    Image* below = Box(root(), "Below", 0, 0, 100, 100);  // created later, but on the lower canvas
    RectTransform* clip = ui::CreateRect(root(), "Clip", {200, 200});
    Place(clip, 300, 300, 100, 100);
    clip->gameObject()->AddComponent<RectMask2D>();
    // The image covers 300..600 in both directions and the mask only 300..400. Hence 350 hits it,
    // while 450 is on the image but cut off.
    Image* inside = Box(clip->transform(), "Inside", 0, 0, 300, 300);  // pokes out of the mask
    Frame();
    EXPECT_EQ(ui->Raycast({50, 50}), top->gameObject());
    // Lowering the order below the other canvas reverses the winner at the same point, so it is
    // sortingOrder and not creation order that decides.
    overlay->sortingOrder = -1;
    Frame();
    EXPECT_EQ(ui->Raycast({50, 50}), below->gameObject());
    EXPECT_EQ(ui->Raycast({350, 350}), inside->gameObject());
    EXPECT_EQ(ui->Raycast({450, 450}), nullptr);  // inside the image, outside the mask
    // A disabled canvas must take no hits even when its order is the highest.
    overlay->SetEnabled(false);
    overlay->sortingOrder = 10;
    Frame();
    EXPECT_EQ(ui->Raycast({50, 50}), below->gameObject());
}

TEST_F(PointerTest, DownAndUpReachEveryHandlerOnTheObjectAndClickNeedsTheSameObject) {
    Image* box = Box(root(), "Box", 100, 100, 100, 100);
    // Two probes of the same type sit on one object, to show that an event goes to each handler
    // there and does not stop at the first.
    PointerProbe* a = box->gameObject()->AddComponent<PointerProbe>();
    PointerProbe* b = box->gameObject()->AddComponent<PointerProbe>();
    Image* inner = Box(box->transform(), "Inner", 120, 120, 20, 20);  // no handler: bubbles to Box
    Image* other = Box(root(), "Other", 300, 100, 100, 100);
    PointerProbe* o = other->gameObject()->AddComponent<PointerProbe>();
    Frame();

    Click({130, 130});  // on Inner
    EXPECT_EQ(a->downs, 1);
    EXPECT_EQ(b->downs, 1);
    EXPECT_EQ(a->ups, 1);
    EXPECT_EQ(b->ups, 1);
    EXPECT_EQ(a->clicks, 1);
    // The mouse is pointer -1, which keeps it apart from touches, whose ids start at 0.
    EXPECT_EQ(a->lastId, -1);
    EXPECT_EQ(a->lastPosition, (Vector2{130, 130}));

    // Pressed on Box, released over Other: up goes to Box, nobody clicks.
    MouseDown({150, 150});
    // The pointer moves while the button is still held, with a frame in between, so the press
    // target has to be remembered rather than looked up again at the release.
    bot->SetMousePosition({350, 150});
    Frame();
    MouseUp({350, 150});
    EXPECT_EQ(a->downs, 2);
    EXPECT_EQ(a->ups, 2);
    EXPECT_EQ(a->clicks, 1);
    EXPECT_EQ(o->downs, 0);
    EXPECT_EQ(o->ups, 0);
    EXPECT_EQ(o->clicks, 0);
    (void)inner;
}

// Like an on-screen fire button: the press is set by the event and read by game code in Update.
class HeldButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    void OnPointerDown(PointerEventData&) override { pressed = true; }
    void OnPointerUp(PointerEventData&) override { pressed = false; }
    // Records the flag as game code would see it, one entry per frame.
    void Update() override { seenInUpdate.push_back(pressed); }
    bool pressed = false;
    std::vector<bool> seenInUpdate;
};

TEST_F(PointerTest, UpdateSeesThePressOfTheSameFrame) {
    Image* box = Box(root(), "Fire", 100, 100, 100, 100);
    HeldButton* b = box->gameObject()->AddComponent<HeldButton>();
    Frame();
    MouseDown({150, 150});
    Frame();
    MouseUp({150, 150});
    // The four entries are the four frames: idle, the frame of MouseDown, one held frame and the
    // frame of MouseUp. If Update ran before the pointer events, the result would be false, false,
    // true, true.
    EXPECT_EQ(b->seenInUpdate, (std::vector<bool>{false, true, true, false}));
}

TEST_F(PointerTest, TouchesArePointersOfTheirOwn) {
    Image* left = Box(root(), "Left", 0, 0, 200, 200);
    Image* right = Box(root(), "Right", 600, 0, 200, 200);
    PointerProbe* l = left->gameObject()->AddComponent<PointerProbe>();
    PointerProbe* r = right->gameObject()->AddComponent<PointerProbe>();
    // With no mouse present, the events counted below can come only from the touches.
    bot->SetHasMouse(false);
    bot->TouchDown(0, {100, 100});
    Frame();
    bot->TouchDown(1, {700, 100});
    Frame();
    EXPECT_EQ(l->downs, 1);
    EXPECT_EQ(r->downs, 1);
    EXPECT_EQ(r->lastId, 1);
    EXPECT_TRUE(ui->IsPointerOverUi(0));
    // Lifting one finger ends only that finger's press: Left gets its release and its click while
    // Right is still held.
    bot->TouchUp(0);
    Frame();
    EXPECT_EQ(l->ups, 1);
    EXPECT_EQ(l->clicks, 1);
    EXPECT_EQ(r->ups, 0);  // the other finger still holds
    bot->TouchUp(1);
    Frame();
    EXPECT_EQ(r->ups, 1);
}

TEST_F(PointerTest, LockedCursorDoesNotPressTheInterface) {
    Image* box = Box(root(), "Box", 350, 250, 100, 100);  // under the screen centre
    PointerProbe* p = box->gameObject()->AddComponent<PointerProbe>();
    bot->SetMousePosition({400, 300});
    Frame();
    EXPECT_TRUE(ui->IsPointerOverUi());
    input->SetCursorLockState(CursorLockMode::Locked);
    // The box lies under the screen centre and the same point was over it a moment ago, so only
    // the lock can explain the missing press. The same click after unlocking confirms it.
    Click({400, 300});
    EXPECT_EQ(p->downs, 0);
    EXPECT_FALSE(ui->IsPointerOverUi());
    input->SetCursorLockState(CursorLockMode::None);
    Click({400, 300});
    EXPECT_EQ(p->downs, 1);
}

TEST_F(PointerTest, ButtonClicksOnlyWhileInteractable) {
    Button* button = ui::CreateButton(root(), "Button", "Go");
    Place(button, 100, 100, 200, 50);
    PointerProbe* probe = button->gameObject()->AddComponent<PointerProbe>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Frame();
    Click({150, 120});  // on the label: texts take no hits, the button does
    EXPECT_EQ(clicks, 1);

    button->SetInteractable(false);
    Click({150, 120});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(probe->downs, 2);  // other handlers on the object still get the press
    EXPECT_EQ(button->currentState(), SelectionState::Disabled);
    // A click made from code obeys the interactable flag just as a pointer click does, so the
    // count stays at 1 here and rises to 2 once the flag is set again.
    button->Click();
    EXPECT_EQ(clicks, 1);

    button->SetInteractable(true);
    button->Click();
    EXPECT_EQ(clicks, 2);
    // Hidden buttons take no clicks.
    button->gameObject()->SetActive(false);
    Frame();
    Click({150, 120});
    EXPECT_EQ(clicks, 2);
}

TEST_F(PointerTest, ButtonTintFollowsItsState) {
    Button* button = ui::CreateButton(root(), "Button", "Go");
    Place(button, 100, 100, 200, 50);
    Image* bg = button->gameObject()->GetComponent<Image>();
    Frame();
    EXPECT_EQ(bg->tint(), button->colors.normalColor);
    bot->SetMousePosition({150, 120});
    Frame();
    EXPECT_EQ(button->currentState(), SelectionState::Highlighted);
    EXPECT_EQ(bg->tint(), button->colors.highlightedColor);
    bot->Press("Mouse0");
    Frame();
    EXPECT_EQ(button->currentState(), SelectionState::Pressed);
    EXPECT_EQ(bg->tint(), button->colors.pressedColor);
    // The release and the move away fall into the same frame, so the pointer is no longer over the
    // button when its state is read, and hovering cannot hide the selected state.
    bot->Release("Mouse0");
    bot->SetMousePosition({700, 500});
    Frame();
    EXPECT_EQ(button->currentState(), SelectionState::Selected);  // clicked: it keeps the focus
    button->SetInteractable(false);
    // No Frame() runs in between: SetInteractable applies the disabled tint at once.
    EXPECT_EQ(bg->tint(), button->colors.disabledColor);
}

TEST_F(PointerTest, ListenerOfADestroyedComponentIsSkipped) {
    Button* button = ui::CreateButton(root(), "Button", "Go");
    // The owner lives on an object of its own, so destroying it leaves the button and its listener
    // list in place.
    auto* owner = ctx.CreateObject("Owner")->AddComponent<PointerProbe>();
    int calls = 0;
    button->onClick.AddListener(owner, [&] { ++calls; });
    button->Click();
    ctx.Destroy(owner->gameObject());
    // A frame passes before the second click so that the destruction has taken effect. The first
    // click counted 1 and the second must add nothing.
    Frame();
    button->Click();
    EXPECT_EQ(calls, 1);
}

TEST_F(PointerTest, DestroyingTheButtonInItsOwnClickIsSafe) {
    Button* button = ui::CreateButton(root(), "Button", "Go");
    Place(button, 100, 100, 200, 50);
    // Destroy is called while onClick is still running its listeners and the click is still being
    // delivered. After one more frame the object must be gone from hit testing.
    button->onClick.AddListener([&] { ctx.Destroy(button->gameObject()); });
    Frame();
    Click({150, 120});
    Frame();
    EXPECT_EQ(ui->Raycast({150, 120}), nullptr);
}

}  // namespace
}  // namespace ft

namespace ft {
namespace {

class GroupTest : public test::UiFixture {};

TEST_F(GroupTest, ToggleFlipsOnClickAndShowsItsMark) {
    Toggle* t = ui::CreateToggle(root(), "Fullscreen", "Full screen");
    Place(t, 100, 100, 240, 40);
    // Keeps the values in order, so the test sees both how often the listener was called and with
    // what.
    std::vector<bool> seen;
    t->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    Frame();
    EXPECT_FALSE(t->graphic->enabled());
    // The row spans x 100..340, so both this point and 120, 120 belong to the toggle, and each
    // click flips it.
    Click({300, 120});  // on the label's part of the row
    EXPECT_TRUE(t->isOn());
    EXPECT_TRUE(t->graphic->enabled());
    Click({120, 120});
    EXPECT_FALSE(t->isOn());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Sets the state silently, so the following SetIsOn(true) finds nothing to change. The list
    // therefore stays at the two entries made by the clicks.
    t->SetIsOnWithoutNotify(true);
    t->SetIsOn(true);  // unchanged: no call
    EXPECT_EQ(seen.size(), 2u);
    t->SetInteractable(false);
    Click({120, 120});
    EXPECT_TRUE(t->isOn());
}

TEST_F(GroupTest, CanvasGroupFadesDisablesAndLetsHitsThrough) {
    Image* under = ui::CreateImage(root(), "Under", {200, 200}, Color::red());
    Place(under, 100, 100, 200, 200);
    RectTransform* panel = ui::CreateRect(root(), "Panel", {0, 0});
    panel->Stretch();
    CanvasGroup* group = panel->gameObject()->AddComponent<CanvasGroup>();
    // The empty label leaves the background as the button's only quad, so two quads are expected
    // in total. The button covers exactly the same area as Under.
    Button* button = ui::CreateButton(panel->transform(), "Button", "");
    Place(button, 100, 100, 200, 200);
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    group->alpha = 0.5f;
    Frame();
    const UiDrawList& list = ui->drawList();
    ASSERT_EQ(list.quads.size(), 2u);
    EXPECT_EQ(list.quads[0].color.a, 1.0f);    // outside the group
    // The group's alpha multiplies that of the elements below it: 1 * 0.5 = 0.5. Under is a
    // sibling of the panel and keeps 1.
    EXPECT_EQ(list.quads[1].color.a, 0.5f);

    // The button's own flag is not touched: the group alone disables it, and setting the group
    // back is enough to make it clickable again.
    group->SetInteractable(false);
    Click({150, 150});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->currentState(), SelectionState::Disabled);
    group->SetInteractable(true);
    Click({150, 150});
    EXPECT_EQ(clicks, 1);

    group->blocksRaycasts = false;
    Frame();
    // The button is still there and drawn on top, but its group lets hits pass, so the image
    // behind it is found.
    EXPECT_EQ(ui->Raycast({150, 150}), under->gameObject());
    // A nested group that ignores its parents blocks again.
    GameObject* inner = button->gameObject();
    // The new group sits on the button itself and cuts it off from the panel's setting, so its own
    // blocksRaycasts value decides.
    CanvasGroup* own = inner->AddComponent<CanvasGroup>();
    own->ignoreParentGroups = true;
    EXPECT_EQ(ui->Raycast({150, 150}), inner);
}

}  // namespace
}  // namespace ft
