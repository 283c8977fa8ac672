// UiStyle.cpp -- placing and styling widgets, and the menu backdrop picture.
#include "content/ui/UiStyle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace ft::style {

// Positions widgets, gives the stock controls their colours, and paints the menu backdrop. `Place`
// sets both anchors to one point, which makes the size delta the widget's real size. The style
// functions change a control that already exists and do nothing when handed null. The backdrop is
// drawn once, on first use, and the same sprite is returned from then on.
RectTransform* Place(GameObject* g, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    RectTransform* rt = ui::RectOf(g);
    if (!rt) return nullptr;
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot(pivot);
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    return rt;
}

// A null component is passed on as a null object rather than dereferenced here.
RectTransform* Place(Component* c, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    return Place(c ? c->gameObject() : nullptr, anchor, pivot, pos, size);
}

RectTransform* Place(Component* c, Vector2 pos) {
    RectTransform* rt = ui::RectOf(c);
    if (rt) rt->SetAnchoredPosition(pos);
    return rt;
}

void StyleButton(Button* b, bool primary) {
    if (!b) return;
    if (auto* bg = b->gameObject()->GetComponent<Image>()) bg->color = primary ? kAccent : kButton;
    // The tint multiplies the colour: brighter under the pointer, darker when pressed, faded off.
    b->colors.normalColor = Color::white();
    // Factors above 1 brighten the base colour: the slate's red of 0.19 becomes about 0.28. The
    // accent is already bright, so it gets a smaller lift.
    b->colors.highlightedColor = primary ? Color{1.12f, 1.12f, 1.12f, 1} : Color{1.45f, 1.40f, 1.30f, 1};
    b->colors.pressedColor = {0.70f, 0.70f, 0.70f, 1};
    b->colors.selectedColor = b->colors.highlightedColor;
    b->colors.disabledColor = {0.6f, 0.6f, 0.6f, 0.45f};
    // Applies the new colours to the button's present state instead of waiting for the next state
    // change.
    b->RefreshTint();
    if (Text* t = b->gameObject()->GetComponentInChildren<Text>(true)) t->color = primary ? kPrimaryText : kButtonText;
}

void StyleSlider(Slider* s) {
    if (!s) return;
    Transform* t = s->transform();
    // A slider without one of these parts is accepted, but a part that exists must carry an
    // `Image`.
    if (Transform* bg = t->Find("Background")) bg->gameObject()->GetComponent<Image>()->color = kPanelRaised;
    if (RectTransform* fill = s->fillRect.get()) fill->gameObject()->GetComponent<Image>()->color = kAccent;
    if (RectTransform* handle = s->handleRect.get()) handle->gameObject()->GetComponent<Image>()->color = kText;
}

void StyleInput(InputField* f) {
    if (!f) return;
    if (auto* bg = f->gameObject()->GetComponent<Image>()) bg->color = kPanelRaised;
    if (Text* t = f->textComponent.get()) t->color = kText;
    // The placeholder need not be a `Text`; the cast gives null for another kind, which is then
    // left as it is.
    if (auto* ph = dynamic_cast<Text*>(f->placeholder.get())) ph->color = kDimText;
}

void StyleDropdown(Dropdown* d) {
    if (!d) return;
    if (auto* bg = d->gameObject()->GetComponent<Image>()) bg->color = kButton;
    for (Text* t : d->gameObject()->GetComponentsInChildren<Text>(true)) t->color = kButtonText;
    // The list's colours are stored on the dropdown itself, apart from the colours of the closed
    // control set above.
    d->listColor = kPanelRaised;
    d->itemTextColor = kText;
    d->checkedItemColor = {0.45f, 0.32f, 0.12f, 1};
    d->colors.highlightedColor = {1.4f, 1.35f, 1.25f, 1};
    d->RefreshTint();
}

void AccentBar(Transform* window, float width, Color color) {
    Image* bar = ui::CreateImage(window, "AccentBar", {width, 4}, color);
    RectTransform* rt = ui::RectOf(bar);
    rt->SetAnchors({0.5f, 1}, {0.5f, 1});
    // With the pivot on its top edge the bar lies inside the window. Its width is fixed, so it
    // does not follow a later resize.
    rt->SetPivot({0.5f, 1});
    rt->SetAnchoredPosition({0, 0});
    bar->raycastTarget = false;
}

GameObject* ModalWindow(Transform* parent, const std::string& name, Vector2 size, Transform** window) {
    Image* scrim = ui::CreatePanel(parent, name, kScrim);  // takes every pointer hit behind the window
    // The window is a child of the scrim, so showing or hiding the scrim takes both along.
    Image* w = ui::CreateImage(scrim->transform(), "Window", size, kMenuWindow);
    AccentBar(w->transform(), size.x);
    if (window) *window = w->transform();
    return scrim->gameObject();
}

Sprite BackdropSprite() {
    static const Sprite sprite = [] {
        const int w = 320, h = 180;
        Bitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;  // v = 0 at the top
                // The first half of each period is lighter by 0.012, about 3 steps of 255. At the
                // centre the sum is 1.4 * 9 = 12.6, whose fraction 0.6 falls in the darker half.
                const float band = std::fmod((u * 1.8f + v) * 9.0f, 1.0f) < 0.5f ? 0.012f : 0.0f;
                const float gx = u - 0.18f, gy = v - 0.85f;
                // Peaks at 0.16 near the lower left and fades faster vertically than sideways.
                // Half a screen width to the right about 0.036 is left.
                const float glow = std::exp(-(gx * gx * 6 + gy * gy * 9)) * 0.16f;
                const float shade = 0.045f + 0.035f * (1 - v) + band;
                // Clamped before narrowing, since a value above 255 would wrap round to a dark
                // one.
                auto c = [](float f) { return uint8_t(std::clamp(std::lround(f * 255), 0L, 255L)); };
                // The shade is weighted towards blue and the glow towards red, which gives a cool
                // background with a warm light.
                bmp.Set(x, y, Rgba8{c(shade + glow), c(shade * 1.1f + glow * 0.55f), c(shade * 1.45f + glow * 0.2f), 255});
            }
        auto tex = Texture::FromBitmap(bmp);
        tex->name = "menu-backdrop";
        tex->repeat = false;
        return Sprite::FromTexture(Renderer::RegisterTexture(tex), {float(w), float(h)}, "menu-backdrop");
    }();
    return sprite;
}

}  // namespace ft::style
