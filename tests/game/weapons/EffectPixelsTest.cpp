// What shots and blasts leave on screen: a bullet hole where the bullet hit, at most 200 marks that
// fade, an explosion visible in the next frames, and the mine's effect list filled.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/Content.h"
#include "content/weapons/WeaponContent.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "game/match/GameManager.h"

namespace ft::test {
namespace {

class EffectPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllContent(); }
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ctx.MakeCurrent();
        ctx.AddSubsystem<PhysicsWorld>();
        RendererOptions o;
        o.width = 320;
        o.height = 240;
        o.vsync = false;
        renderer = &ctx.AddSubsystem<Renderer>(o);
        GameObject* c = ctx.CreateObject("Camera");
        c->SetTag("MainCamera");
        c->transform()->SetPosition({0, 1.5f, -4});
        c->transform()->LookAt({0, 1.5f, 0});
        auto* cam = c->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
        ctx.CreateObject("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({40, 20, 0});
        // A pale wall facing the camera, and the ground.
        Solid({0, 1.5f, 0.25f}, {8, 3, 0.5f}, {0.85f, 0.85f, 0.82f, 1});
        Solid({0, -0.05f, 0}, {20, 0.1f, 20}, {0.6f, 0.6f, 0.55f, 1});
    }
    void Solid(Vector3 at, Vector3 size, Color c) {
        GameObject* g = ctx.CreateObject("Solid");
        g->transform()->SetPosition(at);
        auto m = Material::Create(c);
        m->unlit = true;
        g->AddComponent<MeshRenderer>(Mesh::Box(size), m);
        g->AddComponent<BoxCollider>(size);
    }
    float Luma(const Bitmap& b, int x, int y) {
        const Rgba8 p = b.At(x, y);
        return (float(p.r) + float(p.g) + float(p.b)) / 3.0f;
    }
    const Bitmap& Frame(int steps = 1) {
        for (int i = 0; i < steps; ++i) ctx.Step(1.0f / 60);
        shot_ = renderer->Capture();
        return shot_;
    }
    Context ctx{"effects"};
    Renderer* renderer = nullptr;
    Bitmap shot_;
};

TEST_F(EffectPixels, ABulletLeavesAHoleWhereItHitAndMarksStayCapped) {
    if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
    // Half a metre from the wall, a hit at the centre of the view facing back along the shot.
    ctx.FindObjectOfType<Camera>()->transform()->SetPosition({0, 1.5f, -0.5f});
    const float before = Luma(Frame(3), 160, 120);
    (void)ctx.Instantiate(Template("Impact_Concrete"), {0, 1.5f, 0}, Quaternion::LookRotation({0, 0, -1}));
    // Past the dust: the hole remains, and only there.
    const Bitmap& after = Frame(90);
    EXPECT_LT(Luma(after, 160, 120), before * 0.5f) << "no mark at the hit";
    EXPECT_GT(Luma(after, 40, 120), before * 0.9f) << "the mark spreads far past the hole";
    EXPECT_EQ(weaponcontent::LiveMarks(ctx), 1u);
}

// Without a window the marks are kept the same way: at most 200, each gone some time after its life.
TEST(EffectMarks, AtMostTwoHundredAndTheyFade) {
    RegisterAllContent();
    Context ctx("marks");
    ctx.MakeCurrent();
    for (int i = 0; i < 260; ++i)
        (void)ctx.Instantiate(Template(i % 2 ? "Impact_Metal" : "Impact_Wood"), {float(i % 20) * 0.35f, float(i / 20) * 0.2f, 0},
                              Quaternion::LookRotation({0, 0, -1}));
    ctx.Step(1.0f / 60);
    ctx.Step(1.0f / 60);
    EXPECT_EQ(weaponcontent::LiveMarks(ctx), 200u);
    for (int i = 0; i < 400; ++i) ctx.Step(0.05f);
    EXPECT_EQ(weaponcontent::LiveMarks(ctx), 200u) << "gone before their life";
    for (int i = 0; i < 200; ++i) ctx.Step(0.05f);
    EXPECT_EQ(weaponcontent::LiveMarks(ctx), 0u);
}

TEST_F(EffectPixels, AnExplosionShowsInTheNextFramesAndScorchesTheGround) {
    if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
    const Bitmap before = Frame();
    (void)ctx.Instantiate(Template("RocketExplosion"), {0, 0.3f, -1.5f}, Quaternion::LookRotation({0, 1, 0}));
    const Bitmap& blast = Frame(3);
    int brighter = 0;
    for (int y = 40; y < 240; y += 4)
        for (int x = 60; x < 260; x += 4) brighter += Luma(blast, x, y) > Luma(before, x, y) + 30;
    EXPECT_GT(brighter, 200) << "the flash and fireball barely show";
    // Once the smoke has gone, a dark scorch lies on the ground under the blast.
    const Bitmap& later = Frame(200);
    int darker = 0;
    for (int y = 120; y < 240; y += 4)
        for (int x = 60; x < 260; x += 4) darker += Luma(later, x, y) < Luma(before, x, y) - 40;
    EXPECT_GT(darker, 20) << "no scorch mark";
}

TEST(MineEffect, TheHubsEffectListHoldsTheExplosion) {
    RegisterAllContent();
    Context ctx("menu");
    ctx.MakeCurrent();
    ctx.LoadScene("MainMenu");
    ctx.Step(0.02f);
    GameManager* hub = GameManager::instance();
    ASSERT_TRUE(hub);
    ASSERT_FALSE(hub->IngameEffectsReferences.empty());
    GameObject* fx = ctx.Instantiate(hub->IngameEffectsReferences[0], {0, 0, 0});
    ASSERT_TRUE(fx);
    EXPECT_TRUE(fx->GetComponentInChildren<ParticleSystem>());
}

}  // namespace
}  // namespace ft::test
