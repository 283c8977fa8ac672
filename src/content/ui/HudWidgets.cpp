// HudWidgets.cpp -- builders and procedural pictures of the match HUD.
#include "content/ui/HudWidgets.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "content/ui/UiStyle.h"
#include "engine/core/Context.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace ft::hud {

// Builds the HUD's basic widgets and paints its three flash pictures. The widget builders share
// one path: a `ui::` call creates the object under its parent, then `Place` pins it to an anchor
// point, and the caller gets a pointer for further changes. The pictures are computed pixel by
// pixel on the first call, registered as a texture, and kept in a function-local static, so later
// calls return the same sprite without drawing again.
GameObject* Group(Transform* parent, const std::string& name, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    RectTransform* rt = ui::CreateRect(parent, name, size);
    Place(rt, anchor, pivot, pos, size);
    return rt->gameObject();
}

Image* Box(Transform* parent, const std::string& name, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size,
           Color color) {
    Image* i = ui::CreateImage(parent, name, size, color);
    i->raycastTarget = false;
    Place(i, anchor, pivot, pos, size);
    return i;
}

Text* Label(Transform* parent, const std::string& name, const std::string& text, int fontSize, Vector2 anchor,
            Vector2 pivot, Vector2 pos, Vector2 size, TextAnchor align, Color color) {
    Text* t = ui::CreateText(parent, name, text, fontSize, color, size);
    t->alignment = align;
    t->wrap = false;
    Place(t, anchor, pivot, pos, size);
    return t;
}

Button* MenuButton(Transform* parent, const std::string& name, const std::string& label, Vector2 anchor, Vector2 pivot,
                   Vector2 pos, Vector2 size, Component* owner, std::function<void()> onClick, int fontSize) {
    Button* b = ui::CreateButton(parent, name, label, size, fontSize);
    Place(b, anchor, pivot, pos, size);
    style::StyleButton(b);
    // An empty `onClick` adds no listener, so a caller may pass a null `owner` with it and attach
    // its own click handling, as the chat buttons do.
    if (onClick) b->onClick.AddListener(owner, std::move(onClick));
    return b;
}

GameObject* MenuWindow(Transform* parent, const std::string& name, const std::string& title, Vector2 size) {
    Image* window = ui::CreateImage(parent, name, size, style::kMenuWindow);  // opaque: nothing shows through
    Place(window, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
    style::AccentBar(window->transform(), size.x);
    // The title is centred and 40 units narrower than the window, which leaves a margin of 20 on
    // either side.
    Label(window->transform(), "Title", title, 34, {0.5f, 1}, {0.5f, 1}, {0, -18}, {size.x - 40, 48},
          TextAnchor::MiddleCenter, kAccent);
    return window->gameObject();
}

namespace {

// The sprite's size is the bitmap's size in pixels. Repeat is off so that sampling at the border
// does not pick up colour from the opposite edge.
Sprite Register(const Bitmap& bmp, const char* name) {
    auto tex = Texture::FromBitmap(bmp);
    tex->name = name;
    tex->repeat = false;
    return Sprite::FromTexture(Renderer::RegisterTexture(tex), {float(bmp.width()), float(bmp.height())}, name);
}

}  // namespace

Sprite VignetteSprite() {
    static const Sprite sprite = [] {
        const int w = 128, h = 72;
        Bitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Distance from the centre in a box metric, so the edges (not the corners only) glow.
                float dx = std::abs((x + 0.5f) / w * 2 - 1), dy = std::abs((y + 0.5f) / h * 2 - 1);
                float d = std::max(dx, dy);
                // Clear up to 0.55 of the way to the edge, then rising to 1 at the border.
                // Squaring it in the alpha softens the start: d = 0.91 gives a = 0.8 and alpha
                // 0.64 * 190, rounded to 122.
                float a = std::clamp((d - 0.55f) / 0.45f, 0.0f, 1.0f);
                bmp.Set(x, y, Rgba8{200, 20, 20, uint8_t(std::lround(a * a * 190))});
            }
        return Register(bmp, "hud-vignette");
    }();
    return sprite;
}

Sprite HitmarkerSprite() {
    static const Sprite sprite = [] {
        const int n = 33;
        Bitmap bmp(n, n, Rgba8{255, 255, 255, 0});
        // The odd side puts the centre on a whole pixel (16), so the four arms come out symmetric.
        const float c = (n - 1) / 2.0f;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = x - c, dy = y - c;
                float r = std::max(std::abs(dx), std::abs(dy));
                // Offsets are whole numbers, so the limit 1.6 accepts a difference of 0 or 1: (8,
                // 7) is drawn, (8, 6) is not. The range on `r` keeps 6 to 15, leaving the middle
                // open and the outermost pixels clear.
                bool onDiagonal = std::abs(std::abs(dx) - std::abs(dy)) < 1.6f;
                if (onDiagonal && r > 5 && r < 15.5f) bmp.Set(x, y, Rgba8{255, 255, 255, 255});
            }
        return Register(bmp, "hud-hitmarker");
    }();
    return sprite;
}

Sprite RingSprite() {
    static const Sprite sprite = [] {
        const int n = 33;
        Bitmap bmp(n, n, Rgba8{255, 255, 255, 0});
        const float c = (n - 1) / 2.0f;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float r = std::hypot(x - c, y - c);
                // Full strength within half a pixel of radius 13, fading to nothing at 1.5 pixels,
                // which smooths both rims. At r = 14 the value is 0.5, stored as alpha 128.
                const float a = std::clamp(1.5f - std::abs(r - 13.0f), 0.0f, 1.0f);
                bmp.Set(x, y, Rgba8{255, 255, 255, uint8_t(std::lround(a * 255))});
            }
        return Register(bmp, "hud-ring");
    }();
    return sprite;
}

}  // namespace ft::hud
