// Aiming down the sights: the sight line meets the view's centre, the target stays visible there,
// and the sniper looks through a scope overlay with the rifle hidden.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/Content.h"
#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"
#include "game/weapons/PlayerWeapon.h"

namespace ft::test {
namespace {

class SightPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllContent(); }
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ctx.MakeCurrent();
        ctx.AddSubsystem<UiSystem>();
        RendererOptions o;
        o.width = 320;
        o.height = 240;
        o.vsync = false;
        renderer = &ctx.AddSubsystem<Renderer>(o);
        GameObject* c = ctx.CreateObject("Camera");
        c->SetTag("MainCamera");
        c->transform()->SetPosition({0, 1.6f, 0});
        camera = c->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
        camera->nearClipPlane = 0.02f;
        ctx.CreateObject("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({40, 20, 0});
        // A bright target 20 m ahead at eye height.
        GameObject* t = ctx.CreateObject("Target");
        t->transform()->SetPosition({0, 1.6f, 20});
        auto m = Material::Create({1, 0.2f, 0.2f, 1});
        m->unlit = true;
        t->AddComponent<MeshRenderer>(Mesh::Box({0.6f, 0.6f, 0.1f}), m);
        holder = ctx.CreateObject("WeaponHolder", c->transform());
    }
    // The weapon held at its aim position for a second (the draw clip done).
    PlayerWeapon* Aim(const char* key) {
        holder->transform()->SetLocalPosition({});
        GameObject* w = ctx.Instantiate(Template(std::string("FP_") + key), holder->transform()->position(),
                                        holder->transform()->rotation(), holder->transform());
        PlayerWeapon* weapon = w->GetComponent<PlayerWeapon>();
        // The weapon would steer the holder by the player's input; here it is held at the aim pose.
        weapon->SetEnabled(false);
        holder->transform()->SetLocalPosition(weapon->AimPosition);
        camera->fieldOfView = float(weapon->AimFov);
        for (int i = 0; i < 60; ++i) ctx.Step(1.0f / 60);
        return weapon;
    }
    Rgba8 At(int x, int y) {
        ctx.Step(1.0f / 60);
        shot_ = renderer->Capture();
        return shot_.At(x, y);
    }
    Context ctx{"sights"};
    Renderer* renderer = nullptr;
    Camera* camera = nullptr;
    GameObject* holder = nullptr;
    Bitmap shot_;
};

TEST_F(SightPicture, TheSightLineMeetsTheCentreWithTheTargetStillVisible) {
    if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
    for (const char* key : {"AR7", "Vex", "P9", "Breacher", "Hammer"}) {
        SCOPED_TRACE(key);
        Aim(key);
        const Rgba8 centre = At(160, 120);
        EXPECT_GT(centre.r, 200) << "the target at the centre is covered";
        EXPECT_LT(centre.g, 120);
        // The front sight's tip sits just under the centre: weapon, not target or background.
        bool sightBelow = false;
        for (int y = 122; y < 150 && !sightBelow; ++y) {
            const Rgba8 p = shot_.At(160, y);
            sightBelow = !(p.r > 200 && p.g < 120) && !(p.r < 40 && p.g < 40 && p.b < 40 && p.r == p.g);
        }
        EXPECT_TRUE(sightBelow) << "no sight under the centre";
        for (int i = 0; i < holder->transform()->childCount(); ++i) ctx.Destroy(holder->transform()->GetChild(i)->gameObject());
        ctx.Step(1.0f / 60);
    }
}

TEST_F(SightPicture, TheSniperLooksThroughAScopeWithTheRifleHidden) {
    if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
    Aim("Longbow");
    const Rgba8 centre = At(164, 116);  // beside the reticle's fine cross
    EXPECT_GT(centre.r, 200) << "the target is not in the scope's field";
    // Black beyond the field; the reticle's post crosses below the centre; no rifle in view.
    const Rgba8 corner = shot_.At(10, 10), post = shot_.At(160, 200), field = shot_.At(120, 160);
    EXPECT_LT(corner.r + corner.g + corner.b, 10);
    EXPECT_LT(post.r + post.g + post.b, 10);
    EXPECT_NEAR(field.r, 26, 6) << "the background, not the rifle, in the field";
    // Lowered: the overlay goes and the rifle is back.
    holder->transform()->SetLocalPosition(holder->transform()->localPosition() + Vector3{0.1f, -0.1f, 0});
    const Rgba8 after = At(10, 10);
    EXPECT_NEAR(after.r, 26, 6);
    EXPECT_TRUE(holder->GetComponentInChildren<MeshRenderer>());
}

}  // namespace
}  // namespace ft::test

