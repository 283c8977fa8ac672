// What shots and blasts leave on screen: a bullet hole where the bullet hit, at most 200 marks that
// fade, blood marks that ride on the body part hit, an explosion visible in the next frames, and the
// mine's effect list filled.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "game/player/PlayerInputManager.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/ProjectileBehaviour.h"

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

TEST_F(EffectPixels, AHitOnABodyLeavesARedMarkOnIt) {
    if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
    ctx.FindObjectOfType<Camera>()->transform()->SetPosition({0, 1.5f, -0.8f});
    // A pale chest in front of the wall, its face at z = -0.2.
    GameObject* avatar = ctx.CreateObject("Avatar");
    GameObject* chest = ctx.CreateObject("Chest", avatar->transform());
    chest->transform()->SetPosition({0, 1.5f, 0});
    auto m = Material::Create({0.9f, 0.8f, 0.7f, 1});
    m->unlit = true;
    chest->AddComponent<MeshRenderer>(Mesh::Box({0.5f, 0.6f, 0.4f}), m);
    const Bitmap before = Frame(3);
    (void)ctx.Instantiate(Template("Impact_Flesh"), {0, 1.5f, -0.2f}, Quaternion::LookRotation({0, 0, -1}), chest->transform());
    // Past the spray: the mark remains, red and darker than the skin, and only there.
    const Bitmap& after = Frame(60);
    const Rgba8 centre = after.At(160, 120);
    EXPECT_LT(Luma(after, 160, 120), Luma(before, 160, 120) * 0.6f) << "no mark at the hit";
    EXPECT_GT(int(centre.r), 2 * int(centre.g)) << "the mark is not red";
    EXPECT_NEAR(Luma(after, 120, 60), Luma(before, 120, 60), 8.0f) << "the mark spreads far past the hit";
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

// An avatar root with one body part under it, as the hitscan code sees it.
Transform* BodyPart(Context& ctx, const Vector3& at) {
    GameObject* root = ctx.CreateObject("Avatar");
    root->transform()->SetPosition(at);
    GameObject* part = ctx.CreateObject("Chest", root->transform());
    part->transform()->SetLocalPosition({0, 1.2f, 0});
    return part->transform();
}

void HitFlesh(Context& ctx, Transform* part, const Vector3& point, const Vector3& normal) {
    (void)ctx.Instantiate(Template("Impact_Flesh"), point, Quaternion::LookRotation(normal), part);
}

std::vector<GameObject*> BloodMarksUnder(Transform* t) {
    std::vector<GameObject*> out;
    for (Transform* c : t->children())
        if (c->gameObject()->name() == "BloodMark" && c->gameObject()->alive()) out.push_back(c->gameObject());
    return out;
}

TEST(EffectMarks, AHitOnABodyLeavesADarkRedMarkOnThePartFacingTheNormalThatFollowsIt) {
    RegisterAllContent();
    Context ctx("blood");
    ctx.MakeCurrent();
    Transform* part = BodyPart(ctx, {0, 0, 0});
    const Vector3 point{0, 1.3f, -0.15f}, normal{0, 0, -1};
    HitFlesh(ctx, part, point, normal);
    ctx.Step(1.0f / 60);
    const auto marks = BloodMarksUnder(part);
    ASSERT_EQ(marks.size(), 1u) << "no mark on the part hit";
    EXPECT_EQ(weaponcontent::LiveBodyMarks(ctx), 1u);
    EXPECT_EQ(weaponcontent::LiveMarks(ctx), 0u) << "blood went to the scene's bullet holes";
    Transform* m = marks[0]->transform();
    EXPECT_LT(Vector3::Distance(m->position(), point), 0.02f);
    // The quad shows its face along -Z, so its back looks into the body.
    EXPECT_LT(Vector3::Dot(m->forward(), normal), -0.99f) << "not facing along the normal";
    EXPECT_GT(m->lossyScale().x, 0.03f);
    EXPECT_LT(m->lossyScale().x, 0.12f);
    const Color c = marks[0]->GetComponent<MeshRenderer>()->material().color;
    EXPECT_GT(c.r, 3 * c.g) << "not red";
    EXPECT_LT(c.r, 0.6f) << "not dark";
    // The avatar walks and turns: the mark keeps its place on the chest.
    const Vector3 local = part->InverseTransformPoint(m->position());
    part->root()->SetPosition({3, 0, 5});
    part->root()->SetRotation(Quaternion::Euler(0, 90, 0));
    EXPECT_LT(Vector3::Distance(m->position(), part->TransformPoint(local)), 1e-3f);
    EXPECT_GT(Vector3::Distance(m->position(), point), 1.0f);
}

TEST(EffectMarks, BloodMarksAreCappedPerAvatarAndInAllFadeAndGoWithTheAvatar) {
    RegisterAllContent();
    Context ctx("blood");
    ctx.MakeCurrent();
    Transform* one = BodyPart(ctx, {0, 0, 0});
    for (int i = 0; i < 12; ++i) HitFlesh(ctx, one, {float(i) * 0.01f, 1.2f, -0.15f}, {0, 0, -1});
    ctx.Step(1.0f / 60);
    EXPECT_EQ(BloodMarksUnder(one).size(), 8u) << "per avatar";
    // Many avatars: no more than 64 in the scene.
    std::vector<Transform*> crowd;
    for (int a = 0; a < 12; ++a) {
        crowd.push_back(BodyPart(ctx, {float(a) * 2, 0, 4}));
        for (int i = 0; i < 8; ++i) HitFlesh(ctx, crowd.back(), crowd.back()->position(), {0, 0, -1});
    }
    ctx.Step(1.0f / 60);
    EXPECT_EQ(weaponcontent::LiveBodyMarks(ctx), 64u) << "in all";
    const auto newest = BloodMarksUnder(crowd.back());
    ASSERT_EQ(newest.size(), 8u) << "the newest are kept";
    float smallest = 1, largest = 0;
    for (GameObject* g : newest) {
        smallest = std::min(smallest, g->transform()->lossyScale().x);
        largest = std::max(largest, g->transform()->lossyScale().x);
    }
    EXPECT_GT(largest - smallest, 0.005f) << "every mark the same size";
    // Removing an avatar removes its marks with it.
    const size_t before = weaponcontent::LiveBodyMarks(ctx);
    ctx.Destroy(crowd.back()->root()->gameObject());
    ctx.Step(1.0f / 60);
    EXPECT_EQ(weaponcontent::LiveBodyMarks(ctx), before - 8);
    // A few seconds on they have faded out.
    for (int i = 0; i < 20; ++i) ctx.Step(0.1f);
    EXPECT_EQ(weaponcontent::LiveBodyMarks(ctx), before - 8) << "gone before their life";
    for (int i = 0; i < 60; ++i) ctx.Step(0.1f);
    EXPECT_EQ(weaponcontent::LiveBodyMarks(ctx), 0u);
    EXPECT_TRUE(BloodMarksUnder(one).empty());
}

// Where there is no body to mark (an effect in the open), a flesh hit leaves nothing behind.
TEST(EffectMarks, AFleshEffectWithoutAPartLeavesNoMark) {
    RegisterAllContent();
    Context ctx("blood");
    ctx.MakeCurrent();
    (void)ctx.Instantiate(Template("Impact_Flesh"), {0, 1, 0}, Quaternion::LookRotation({0, 0, -1}));
    ctx.Step(1.0f / 60);
    EXPECT_EQ(weaponcontent::LiveBodyMarks(ctx), 0u);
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

// Through the weapon path: the launcher in hand fires a real rocket, which flies to the wall, and the
// blast shows in the frames right after it lands, where it landed.
TEST_F(EffectPixels, ALauncherRocketFlyingIntoTheWallShowsItsExplosionWhereItLands) {
    if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
    // The trigger as the input manager hands it to the weapon (no match runs here to sample keys).
    PlayerInputManager* input = ctx.CreateObject("Input")->AddComponent<PlayerInputManager>();
    // Held off to the right behind the camera, aimed at the wall left of the middle.
    GameObject* launcher = ctx.Instantiate(Template("FP_Thumper"), {1.2f, 1.4f, -5});
    ASSERT_TRUE(launcher);
    const Vector3 aimAt{-0.8f, 1.4f, 0};
    launcher->transform()->LookAt(aimAt);
    auto* weapon = launcher->GetComponent<PlayerWeapon>();
    ASSERT_TRUE(weapon && weapon->Projectile.isSet());
    const Bitmap before = Frame(60);  // the draw clip ends
    ASSERT_EQ(weapon->Ammoleft, 1);
    input->Attack = true;
    Frame(2);
    input->Attack = false;
    ASSERT_EQ(weapon->Ammoleft, 0) << "the launcher fired";
    GameObject* rocket = nullptr;
    for (GameObject* g : ctx.AllObjects())
        if (g->alive() && g->GetComponent<ProjectileBehaviour>()) rocket = g;
    ASSERT_TRUE(rocket) << "no rocket in flight";
    Ref<GameObject> flying = rocket;
    GameObject* blast = nullptr;
    for (int i = 0; i < 120 && !blast; ++i) {
        ctx.Step(1.0f / 60);
        for (GameObject* g : ctx.AllObjects())
            if (g->alive() && g->name() == "RocketExplosion") blast = g;
    }
    ASSERT_TRUE(blast) << "the rocket never exploded";
    EXPECT_FALSE(flying.get() && flying->alive()) << "the rocket is gone when it explodes";
    const Vector3 at = blast->transform()->position();
    EXPECT_NEAR(at.z, 0.0f, 0.2f) << "on the wall's face";
    EXPECT_LT(Vector3::Distance(at, aimAt), 0.5f) << "where the launcher was aimed";
    const Bitmap& frame = Frame(3);
    // The blast's point on screen, and how much brighter its surroundings are than before.
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    const Vector3 screen = cam->WorldToScreenPoint(at);
    const int cx = int(screen.x), cy = 240 - int(screen.y);
    int near = 0, far = 0;
    for (int y = 0; y < 240; y += 4)
        for (int x = 0; x < 320; x += 4) {
            if (Luma(frame, x, y) <= Luma(before, x, y) + 30) continue;
            (std::abs(x - cx) < 60 && std::abs(y - cy) < 60 ? near : far) += 1;
        }
    EXPECT_GT(near, 60) << "the flash and fireball barely show at the blast";
    EXPECT_GT(near, far) << "the brightening is around the point the rocket landed";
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
