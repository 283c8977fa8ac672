// Each first-person weapon as the player sees it at the hip: drawn in flat codes (hands green,
// magazine blue, the rest red) so the picture says what covers what. The hands show, the weapon
// sits low and right without filling the view, the magazine hangs under the receiver touching it,
// and a reload takes it away and brings it back.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>

#include "content/Content.h"
#include "engine/anim/Animation.h"
#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"
#include "game/weapons/PlayerWeapon.h"

namespace ft::test {
namespace {

constexpr int kW = 320, kH = 240;

struct Coverage {
    int hands = 0, magazine = 0, weapon = 0, touching = 0;
    float magX = 0, magY = 0, weaponX = 0, weaponY = 0, weaponTop = kH;
};

class WeaponSilhouette : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllContent(); }
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ctx.MakeCurrent();
        ctx.AddSubsystem<UiSystem>();
        RendererOptions o;
        o.width = kW;
        o.height = kH;
        o.vsync = false;
        renderer = &ctx.AddSubsystem<Renderer>(o);
        GameObject* c = ctx.CreateObject("Camera");
        c->SetTag("MainCamera");
        c->transform()->SetPosition({0, 1.6f, 0});
        camera = c->AddComponent<Camera>();
        camera->fieldOfView = 65;  // the player's
        camera->nearClipPlane = 0.05f;
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = Color::black();
        ctx.CreateObject("Sun")->AddComponent<Light>();
        holder = ctx.CreateObject("WeaponHolder", c->transform());
    }
    PlayerWeapon* Hold(const std::string& key) {
        GameObject* w = ctx.InstantiateIn(Template("FP_" + key), holder->transform());
        weapon = w;
        auto* pw = w->GetComponent<PlayerWeapon>();
        pw->SetEnabled(false);
        holder->transform()->SetLocalPosition(pw->WeaponOffset);
        auto flat = [](Color c) {
            auto m = Material::Create(c);
            m->unlit = true;
            return m;
        };
        static auto red = flat({1, 0, 0, 1}), green = flat({0, 1, 0, 1}), blue = flat({0, 0, 1, 1});
        Transform* hands = w->transform()->Find("Model/Hands");
        Transform* mag = w->transform()->Find("Model/Magazine");
        for (MeshRenderer* r : w->GetComponentsInChildren<MeshRenderer>(true)) {
            const Transform* t = r->transform();
            bool inHands = false, inMag = false;
            for (const Transform* p = t; p; p = p->parent()) inHands |= p == hands, inMag |= p == mag;
            r->SetSharedMaterial(inHands ? green : inMag ? blue : red);
        }
        for (int i = 0; i < 90; ++i) ctx.Step(1.0f / 60);  // the draw clip done
        return pw;
    }
    Coverage Look() {
        ctx.Step(1.0f / 60);
        const Bitmap shot = renderer->Capture();
        Coverage c;
        auto kind = [&](int x, int y) {
            const Rgba8 p = shot.At(x, y);
            // By the ruling channel: the parts' own shades darken the codes but keep their hue.
            auto rules = [](int a, int b, int c) { return a > 12 && a > 2 * b && a > 2 * c; };
            return rules(p.g, p.r, p.b) ? 1 : rules(p.b, p.r, p.g) ? 2 : rules(p.r, p.g, p.b) ? 3 : 0;
        };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int k = kind(x, y);
                if (k == 1) ++c.hands;
                if (k == 2) {
                    ++c.magazine, c.magX += float(x), c.magY += float(y);
                    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kW && ny < kH && kind(nx, ny) == 3) {
                            ++c.touching;
                            break;
                        }
                    }
                }
                if (k == 3) ++c.weapon, c.weaponX += float(x), c.weaponY += float(y), c.weaponTop = std::min(c.weaponTop, float(y));
            }
        if (c.magazine) c.magX /= float(c.magazine), c.magY /= float(c.magazine);
        if (c.weapon) c.weaponX /= float(c.weapon), c.weaponY /= float(c.weapon);
        return c;
    }
    Context ctx{"silhouette"};
    Renderer* renderer = nullptr;
    Camera* camera = nullptr;
    GameObject* holder = nullptr;
    GameObject* weapon = nullptr;
};

TEST_F(WeaponSilhouette, HandsShowTheWeaponSitsLowRightAndTheMagazineHangsUnderIt) {
    if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
    const struct Weapon {
        const char* key;
        enum Mag { None, Under, InGrip } magazine;  // under the receiver, or inside the hand's grip
        int share;                                  // the weapon covers at least 1/share of the frame
    } weapons[] = {{"AR7", Weapon::Under, 60},     {"Falcon", Weapon::Under, 60},      {"Longbow", Weapon::Under, 60},
                   {"Hammer", Weapon::Under, 60},  {"P9", Weapon::InGrip, 60},      {"Breacher", Weapon::None, 60},
                   {"Vex", Weapon::Under, 60},     {"Wasp", Weapon::Under, 60},     {"Thumper", Weapon::None, 60},
                   {"Magnum", Weapon::InGrip, 60}, {"Knife", Weapon::None, 150}};
    constexpr int frame = kW * kH;
    for (const auto& k : weapons) {
        SCOPED_TRACE(k.key);
        PlayerWeapon* w = Hold(k.key);
        const Coverage rest = Look();
        EXPECT_GT(rest.hands, frame / 250) << "the hands are out of sight";
        EXPECT_GT(rest.weapon, frame / k.share) << "too little of the weapon shows to name it";
        EXPECT_LT(rest.weapon + rest.hands + rest.magazine, frame * 2 / 5) << "the weapon fills the view";
        EXPECT_GT(rest.weaponX, kW * 0.5f) << "held to the right";
        EXPECT_GT(rest.weaponY, kH * 0.5f) << "held low";
        EXPECT_GT(rest.weaponTop, kH * 0.3f) << "the weapon rises into the aim point";
        if (k.magazine == Weapon::Under) {
            EXPECT_GT(rest.magazine, 40) << "no magazine in view";
            EXPECT_GT(rest.touching, 3) << "the magazine floats free of the weapon";
            EXPECT_GT(rest.magY, rest.weaponTop) << "the magazine is above the weapon";
            // Half-way through the reload it has left the weapon (dropped away out of the frame, or
            // the next one in the hand), and at the end it is back where it was.
            Animation* anim = w->WeaponAnimationComponent.get();
            anim->Play(w->WeaponReloadAnimation->name);
            const float r = w->WeaponReloadAnimation->length;
            for (float t = 0; t < r * 0.45f; t += 1.0f / 60) ctx.Step(1.0f / 60);
            const Coverage out = Look();
            EXPECT_TRUE(out.magazine < rest.magazine / 2 || std::hypot(out.magX - rest.magX, out.magY - rest.magY) > 8)
                << "the magazine stayed in";
            for (float t = 0; t < r * 0.7f; t += 1.0f / 60) ctx.Step(1.0f / 60);
            const Coverage back = Look();
            EXPECT_NEAR(back.magazine, rest.magazine, rest.magazine * 0.15f + 10);
            // The picture at rest is the draw's last frame, which stops a few millimetres short of
            // the hold; the reload's ends on it exactly.
            EXPECT_NEAR(back.magY, rest.magY, 4.0f);
        } else if (k.magazine == Weapon::None) {
            EXPECT_EQ(rest.magazine, 0);
        }
        ctx.Destroy(weapon);
        ctx.Step(1.0f / 60);
    }
}

}  // namespace
}  // namespace ft::test

