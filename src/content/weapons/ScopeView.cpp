// ScopeView.cpp -- the sniper rifle's scope: once the rifle is up at its aim pose, the view is the
// scope's picture (a round field with a reticle, black around it) and the rifle itself is hidden.
#include "content/weapons/WeaponContent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiBuilder.h"
#include "game/weapons/PlayerWeapon.h"

namespace ft::weaponcontent {
namespace {

// Clear inside the field, black outside, a dark rim, the reticle's fine centre and thick outer posts.
uint32_t ScopeSprite() {
    static uint32_t id = [] {
        constexpr int n = 512;
        Bitmap bmp(n, n, Rgba8{0, 0, 0, 255});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float dx = (float(x) + 0.5f) / n * 2 - 1, dy = (float(y) + 0.5f) / n * 2 - 1;
                const float r = std::sqrt(dx * dx + dy * dy);
                float a = std::clamp((r - 0.9f) / 0.08f, 0.0f, 1.0f);  // the rim darkens into the tube
                const float ax = std::fabs(dx), ay = std::fabs(dy);
                const bool fine = (ax < 0.003f || ay < 0.003f) && r < 0.9f;
                const bool post = ((ax < 0.012f && ay > 0.3f) || (ay < 0.012f && ax > 0.3f)) && r < 0.95f;
                if (fine || post) a = 1;
                bmp.Set(x, y, Rgba8{0, 0, 0, uint8_t(a * 255)});
            }
        auto tex = Texture::FromBitmap(bmp);
        tex->name = "ScopeReticle";
        tex->repeat = false;
        return Renderer::RegisterTexture(tex);
    }();
    return id;
}

class ScopeView : public Component {
public:
    void Update() override {
        auto* weapon = gameObject()->GetComponent<PlayerWeapon>();
        Transform* holder = transform()->parent();  // aiming moves the holder the weapon hangs from
        const bool scoped = weapon && holder && Vector3::Distance(holder->localPosition(), weapon->AimPosition) < 0.01f;
        Show(scoped);
    }
    void OnDisable() override { Show(false); }
    void OnDestroy() override {
        if (GameObject* o = overlay_.get()) context().Destroy(o);
    }

private:
    void Show(bool on) {
        if (on == shown_) return;
        shown_ = on;
        if (on && !overlay_.get()) Build();
        if (GameObject* o = overlay_.get()) o->SetActive(on);
        // The rifle and the hands would fill the scope's field from behind the eye.
        for (int i = 0; i < transform()->childCount(); ++i)
            if (GameObject* g = transform()->GetChild(i)->gameObject(); g->name() == "Model" || g->name() == "Hands")
                g->SetActive(!on);
    }
    void Build() {
        Canvas* canvas = ui::CreateCanvas("ScopeOverlay");
        canvas->sortingOrder = -10;  // under the HUD's texts
        Transform* root = canvas->transform();
        // Short of the clock above and the health and weapon boxes below.
        constexpr float kField = 540;
        Image* field = ui::CreateImage(root, "Reticle", {kField, kField}, Color::white());
        field->sprite = Sprite::FromTexture(ScopeSprite(), {512, 512}, "ScopeReticle");
        for (float side : {-1.0f, 1.0f}) {
            Image* black = ui::CreateImage(root, "Tube", {2000, 2000}, Color::black());
            ui::RectOf(black)->SetAnchoredPosition({side * (kField / 2 + 1000), 0});
            Image* cap = ui::CreateImage(root, "Tube", {kField, 2000}, Color::black());
            ui::RectOf(cap)->SetAnchoredPosition({0, side * (kField / 2 + 1000)});
        }
        overlay_ = canvas->gameObject();
    }

    Ref<GameObject> overlay_;
    bool shown_ = false;
};

}  // namespace

void AddScopeView(GameObject& weapon) { weapon.AddComponent<ScopeView>(); }

}  // namespace ft::weaponcontent
