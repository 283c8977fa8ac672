// UiBuilder.cpp -- the widget trees.
#include "engine/ui/UiBuilder.h"

#include "engine/core/Context.h"
#include "engine/ui/RectMask2D.h"

namespace ft::ui {

namespace {
// Builds each widget as a small tree of objects in the current context: a root with a
// RectTransform of the requested size, child images and texts placed by anchors, and the
// controlling component wired to those children by reference. Composite widgets reuse the simpler
// creators and then adjust the anchors these left. A widget's root image doubles as the area the
// pointer can hit, because hit testing looks at graphics. A current context must exist before any
// of the creators is called.
GameObject* Make(Transform* parent, const std::string& name, Vector2 size) {
    GameObject* g = Context::current().CreateObject(name, parent);
    g->AddComponent<RectTransform>()->SetSizeDelta(size);
    return g;
}
}  // namespace

// Null passes through, and an object without a RectTransform also gives null, so the result needs
// a check for objects not created here.
RectTransform* RectOf(GameObject* g) { return g ? g->GetComponent<RectTransform>() : nullptr; }
RectTransform* RectOf(Component* c) { return c ? RectOf(c->gameObject()) : nullptr; }

Canvas* CreateCanvas(const std::string& name, Vector2 reference, float match) {
    GameObject* g = Context::current().CreateObject(name);
    g->AddComponent<RectTransform>();
    Canvas* c = g->AddComponent<Canvas>();
    c->referenceResolution = reference;
    c->matchWidthOrHeight = match;
    return c;
}

RectTransform* CreateRect(Transform* parent, const std::string& name, Vector2 size) {
    return RectOf(Make(parent, name, size));
}

Image* CreatePanel(Transform* parent, const std::string& name, Color color) {
    GameObject* g = Make(parent, name, {0, 0});
    // Replaces the zero size given above by anchors spanning the whole parent.
    RectOf(g)->Stretch();
    Image* i = g->AddComponent<Image>();
    i->color = color;
    return i;
}

Image* CreateImage(Transform* parent, const std::string& name, Vector2 size, Color color, Sprite sprite) {
    Image* i = Make(parent, name, size)->AddComponent<Image>();
    i->color = color;
    i->sprite = std::move(sprite);
    return i;
}

Text* CreateText(Transform* parent, const std::string& name, const std::string& text, int fontSize, Color color,
                 Vector2 size) {
    Text* t = Make(parent, name, size)->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    return t;
}

Button* CreateButton(Transform* parent, const std::string& name, const std::string& label, Vector2 size, int fontSize) {
    GameObject* g = Make(parent, name, size);
    g->AddComponent<Image>()->color = {0.9f, 0.9f, 0.9f, 1};
    Button* b = g->AddComponent<Button>();
    // Text turns off its raycastTarget, so a press over the label reaches the button's image
    // behind it.
    Text* t = CreateText(g->transform(), "Text", label, fontSize, {0.1f, 0.1f, 0.1f, 1});
    RectOf(t)->Stretch();
    t->alignment = TextAnchor::MiddleCenter;
    return b;
}

Slider* CreateSlider(Transform* parent, const std::string& name, Vector2 size, float minValue, float maxValue, float value) {
    GameObject* g = Make(parent, name, size);
    // The slider's own hit area: a clear image over its whole rectangle.
    g->AddComponent<Image>()->color = Color::clear();
    Image* bg = CreatePanel(g->transform(), "Background", {0.25f, 0.25f, 0.25f, 1});
    // Narrows the stretched panel to the middle half of the height: a slider 30 high gets a bar 15
    // high.
    RectOf(bg)->SetAnchors({0, 0.25f}, {1, 0.75f});
    RectTransform* fillArea = CreateRect(g->transform(), "Fill Area", {0, 0});
    // The same band as the background, so the fill covers the bar exactly. The Slider moves the
    // fill's anchors inside this area, and a zero size delta adds nothing to the span between
    // them.
    fillArea->SetAnchors({0, 0.25f}, {1, 0.75f});
    fillArea->SetSizeDelta({0, 0});
    Image* fill = CreateImage(fillArea->transform(), "Fill", {0, 0}, {0.3f, 0.6f, 1.0f, 1});
    RectOf(fill)->SetSizeDelta({0, 0});
    RectTransform* handleArea = CreateRect(g->transform(), "Handle Slide Area", {0, 0});
    handleArea->Stretch();
    Image* handle = CreateImage(handleArea->transform(), "Handle", {size.y, 0}, Color::white());
    // Anchored over the full height with no extra height, and as wide as the slider is high: a
    // square of 30 by 30 for the default size. The Slider places it along the bar by its anchors.
    RectOf(handle)->SetAnchors({0, 0}, {0, 1});
    RectOf(handle)->SetSizeDelta({size.y, 0});
    Slider* s = g->AddComponent<Slider>();
    s->targetGraphic = handle;
    s->fillRect = RectOf(fill);
    s->handleRect = RectOf(handle);
    s->SetMinValue(minValue);
    s->SetMaxValue(maxValue);
    // Comes after the range because setting a value clamps it: 15 on a slider from 10 to 20 would
    // become 1 under the default range of 0 to 1.
    s->SetValueWithoutNotify(value);
    return s;
}

Toggle* CreateToggle(Transform* parent, const std::string& name, const std::string& label, Vector2 size, int fontSize) {
    GameObject* g = Make(parent, name, size);
    // The whole row takes the click.
    g->AddComponent<Image>()->color = Color::clear();
    Image* box = CreateImage(g->transform(), "Background", {size.y, size.y}, {0.95f, 0.95f, 0.95f, 1});
    // Anchor and pivot both sit at the middle of the left edge, so the square box starts flush
    // with the row. In a row 40 high the box is 40 wide and its mark 24.
    RectOf(box)->SetAnchors({0, 0.5f}, {0, 0.5f});
    RectOf(box)->SetPivot({0, 0.5f});
    Image* mark = CreateImage(box->transform(), "Checkmark", {size.y * 0.6f, size.y * 0.6f}, {0.2f, 0.5f, 1.0f, 1});
    mark->raycastTarget = false;
    Text* t = CreateText(g->transform(), "Label", label, fontSize, Color::white());
    // Starts 10 units right of the box, so at 50 in a row 40 high.
    RectOf(t)->Stretch(size.y + 10, 0, 0, 0);
    t->alignment = TextAnchor::MiddleLeft;
    t->wrap = false;
    Toggle* toggle = g->AddComponent<Toggle>();
    toggle->targetGraphic = box;
    toggle->graphic = mark;
    // The state is already off, so SetIsOn(false) would return early; this call still applies it
    // to the mark assigned just above.
    toggle->SetIsOnWithoutNotify(false);
    return toggle;
}

Dropdown* CreateDropdown(Transform* parent, const std::string& name, Vector2 size, int fontSize) {
    GameObject* g = Make(parent, name, size);
    g->AddComponent<Image>()->color = {0.95f, 0.95f, 0.95f, 1};
    Dropdown* d = g->AddComponent<Dropdown>();
    Text* label = CreateText(g->transform(), "Label", "", fontSize, {0.1f, 0.1f, 0.1f, 1});
    // The 30 units kept free on the right hold the 25 wide arrow and a gap of 5.
    RectOf(label)->Stretch(10, 0, 30, 0);
    label->alignment = TextAnchor::MiddleLeft;
    label->wrap = false;
    Text* arrow = CreateText(g->transform(), "Arrow", "v", fontSize, {0.1f, 0.1f, 0.1f, 1}, {25, 0});
    RectOf(arrow)->SetAnchors({1, 0}, {1, 1});
    // With the pivot on the right edge the strip extends inward from the dropdown's side instead
    // of straddling it.
    RectOf(arrow)->SetPivot({1, 0.5f});
    arrow->alignment = TextAnchor::MiddleCenter;
    d->captionText = label;
    // Rows of the open list are as high as the closed control.
    d->itemHeight = size.y;
    d->itemFontSize = fontSize;
    return d;
}

InputField* CreateInputField(Transform* parent, const std::string& name, const std::string& placeholder, Vector2 size,
                             int fontSize) {
    GameObject* g = Make(parent, name, size);
    g->AddComponent<Image>()->color = Color::white();
    // The text does not wrap, so a long entry runs past the field; the mask clips the children to
    // this rectangle but not the field's own background.
    g->AddComponent<RectMask2D>();
    InputField* f = g->AddComponent<InputField>();
    Text* ph = CreateText(g->transform(), "Placeholder", placeholder, fontSize, {0.5f, 0.5f, 0.5f, 1});
    RectOf(ph)->Stretch(8, 2, 8, 2);
    ph->alignment = TextAnchor::MiddleLeft;
    ph->wrap = false;
    Text* t = CreateText(g->transform(), "Text", "", fontSize, {0.1f, 0.1f, 0.1f, 1});
    // The same insets and alignment as the placeholder, so typed text begins where the hint stood.
    RectOf(t)->Stretch(8, 2, 8, 2);
    t->alignment = TextAnchor::MiddleLeft;
    t->wrap = false;
    f->textComponent = t;
    f->placeholder = ph;
    f->SetTextWithoutNotify("");
    return f;
}

Joystick* CreateJoystick(Transform* parent, const std::string& name, float diameter) {
    GameObject* g = Make(parent, name, {diameter, diameter});
    g->AddComponent<Image>()->color = {1, 1, 1, 0.3f};
    // The knob is 40% of the base, 80 units for the default diameter of 200. It takes no raycasts,
    // so a press on it lands on the base image, whose object carries the Joystick.
    Image* handle = CreateImage(g->transform(), "Handle", {diameter * 0.4f, diameter * 0.4f}, {1, 1, 1, 0.7f});
    handle->raycastTarget = false;
    Joystick* j = g->AddComponent<Joystick>();
    j->handle = RectOf(handle);
    return j;
}

}  // namespace ft::ui
