// Renders known scenes and checks their pixels. Runs with SDL's offscreen driver (no X server);
// set SDL_VIDEODRIVER=x11 under Xvfb to try a real window. Skips when no GL context can be made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldText.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiSystem.h"

using namespace ft;

namespace {

constexpr int kW = 320, kH = 240;
const Color kBackground{0.1f, 0.1f, 0.1f, 1};

class Pixels : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        RendererOptions o;
        o.width = kW;
        o.height = kH;
        o.vsync = false;
        o.title = "render test";
        renderer = &ctx.AddSubsystem<Renderer>(o);
        if (renderer->isHeadless()) GTEST_SKIP() << "no GL context: " << renderer->startError();
        ctx.MakeCurrent();
        GameObject* c = ctx.CreateObject("Camera");
        c->SetTag("MainCamera");
        c->transform()->SetPosition({0, 1, -6});
        camera = c->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = kBackground;
        GameObject* s = ctx.CreateObject("Sun");
        sun = s->AddComponent<Light>();
        s->transform()->SetRotation(Quaternion::LookRotation(Vector3{1, -1, 0.3f}.normalized()));
    }

    MeshRenderer* AddBox(Vector3 at, Color c, bool unlit = true, Vector3 size = Vector3::one()) {
        GameObject* g = ctx.CreateObject("Box");
        g->transform()->SetPosition(at);
        auto m = Material::Create(c);
        m->unlit = unlit;
        return g->AddComponent<MeshRenderer>(Mesh::Box(size), m);
    }

    const Bitmap& Frame() {
        ctx.Step(1.0f / 60);
        image = renderer->Capture();
        EXPECT_EQ(image.width(), kW);
        EXPECT_EQ(image.height(), kH);
        return image;
    }
    // Pixel of a world point, via the camera's screen mapping (origin bottom left).
    Rgba8 At(const Vector3& world) const {
        const Vector3 s = camera->WorldToScreenPoint(world);
        return image.At(std::clamp(int(s.x), 0, kW - 1), std::clamp(kH - 1 - int(s.y), 0, kH - 1));
    }
    static int Brightness(Rgba8 p) { return p.r + p.g + p.b; }
    int CountBright(int x0 = 0, int x1 = kW, int y0 = 0, int y1 = kH) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgba8 p = image.At(x, y);
                if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
            }
        return n;
    }

    Context ctx;
    Renderer* renderer = nullptr;
    Camera* camera = nullptr;
    Light* sun = nullptr;
    Bitmap image;
};

void ExpectNear(Rgba8 got, Color want, int tolerance = 3) {
    const Rgba8 w = Rgba8::From(want);
    EXPECT_NEAR(got.r, w.r, tolerance);
    EXPECT_NEAR(got.g, w.g, tolerance);
    EXPECT_NEAR(got.b, w.b, tolerance);
}

TEST_F(Pixels, BoxShowsItsColourUnlessHiddenOrDisabled) {
    MeshRenderer* box = AddBox({0, 1, 0}, {0.9f, 0.2f, 0.1f});
    Frame();
    ExpectNear(At({0, 1, 0}), {0.9f, 0.2f, 0.1f});
    ExpectNear(image.At(5, 5), kBackground);
    box->hidden = true;
    Frame();
    ExpectNear(At({0, 1, 0}), kBackground);
    box->hidden = false;
    box->SetEnabled(false);
    Frame();
    ExpectNear(At({0, 1, 0}), kBackground);
}

// Past its distance a renderer draws its distant form, or nothing when it has none; the main
// camera's distance decides, in every pass.
TEST_F(Pixels, ADistantFormReplacesTheMeshPastItsDistance) {
    struct Case {
        const char* what;
        float lodDistance;
        bool hasFar;
        bool centre, edge;  // red where the near box and the small far one both cover; red only where the near one does
    };
    MeshRenderer* box = AddBox({0, 1, 0}, Color::red());  // 6 m from the camera
    const auto near = box->mesh;
    const auto far = Mesh::Box({0.3f, 0.3f, 0.3f});
    for (const Case c : {Case{"no distance", 0, true, true, true}, Case{"closer than the distance", 10, true, true, true},
                         Case{"past the distance", 4, true, true, false}, Case{"past it with no far form", 4, false, false, false}}) {
        SCOPED_TRACE(c.what);
        box->lodDistance = c.lodDistance;
        box->lodMesh = c.hasFar ? far : nullptr;
        Frame();
        ExpectNear(At({0, 1, 0}), c.centre ? Color::red() : kBackground);
        ExpectNear(At({0.4f, 1.4f, -0.5f}), c.edge ? Color::red() : kBackground);
        EXPECT_EQ(box->mesh, near) << "the renderer's own mesh is left as it was";
    }
}

TEST_F(Pixels, LitSphereIsBrightTowardsTheSun) {
    GameObject* g = ctx.CreateObject("Ball");
    g->transform()->SetPosition({0, 1, 0});
    g->AddComponent<MeshRenderer>(Mesh::Sphere(1.0f), Material::Create(Color::white()));
    Frame();
    // The sun travels right and down: the upper left of the ball faces it.
    const Rgba8 lit = At({-0.6f, 1.5f, -0.6f}), dark = At({0.6f, 0.5f, -0.6f});
    EXPECT_GT(Brightness(lit), Brightness(dark) + 200);
    // The dark side still gets the ambient light.
    EXPECT_GT(Brightness(dark), 3 * 20);
}

TEST_F(Pixels, OwnMaterialRecoloursOneOfTwoBoxes) {
    auto shared = Material::Create(Color::red());
    shared->unlit = true;
    GameObject* a = ctx.CreateObject("a");
    a->transform()->SetPosition({-1.2f, 1, 0});
    auto* ra = a->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    GameObject* b = ctx.CreateObject("b");
    b->transform()->SetPosition({1.2f, 1, 0});
    b->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    ra->material().color = Color::green();
    Frame();
    ExpectNear(At({-1.2f, 1, 0}), Color::green());
    ExpectNear(At({1.2f, 1, 0}), Color::red());
}

TEST_F(Pixels, ShadowsFollowTheQualityLevel) {
    camera->transform()->SetPosition({0, 5, -7});
    camera->transform()->LookAt({0, 0, 0});
    sun->transform()->SetEulerAngles({90, 0, 0});  // straight down
    GameObject* floor = ctx.CreateObject("Floor");
    floor->AddComponent<MeshRenderer>(Mesh::Plane(20, 20), Material::Create(Color::white()));
    AddBox({0, 1.5f, 0}, Color::red(), false);
    // An open, two-sided surface facing the sun casts too.
    GameObject* sheet = ctx.CreateObject("Sheet");
    sheet->transform()->SetPosition({-3, 1.5f, 0});
    sheet->transform()->SetEulerAngles({90, 0, 0});
    auto sheetMat = Material::Create(Color::white());
    sheetMat->doubleSided = true;
    sheet->AddComponent<MeshRenderer>(Mesh::Quad(1.5f, 1.5f), sheetMat);
    renderer->SetQualityLevel(1);
    ASSERT_GT(renderer->quality().shadowMapSize, 0);
    Frame();
    const int shadowed = Brightness(At({0, 0, 0})), open = Brightness(At({3, 0, 0}));
    EXPECT_LT(shadowed + 150, open) << "no shadow under the box";
    EXPECT_LT(Brightness(At({-3, 0, 0.4f})) + 150, open) << "no shadow under the two-sided sheet";
    renderer->SetQualityLevel(0);
    ASSERT_EQ(renderer->quality().shadowMapSize, 0);
    Frame();
    EXPECT_NEAR(Brightness(At({0, 0, 0})), Brightness(At({3, 0, 0})), 6);
}

// Casters that stand still keep their depth between frames; what moves is drawn over it each
// frame. The picture must not tell the two apart, and a kept caster that moves, goes or is lit
// from elsewhere must take its shadow with it.
TEST_F(Pixels, KeptShadowsMatchRedrawnOnesAndFollowWhatChanges) {
    camera->transform()->SetPosition({0, 5, -7});
    camera->transform()->LookAt({0, 0, 0});
    sun->transform()->SetEulerAngles({90, 0, 0});  // straight down
    GameObject* floor = ctx.CreateObject("Floor");
    floor->AddComponent<MeshRenderer>(Mesh::Plane(20, 20), Material::Create(Color::white()));
    MeshRenderer* box = AddBox({-2, 1.5f, 0}, Color::red(), false);
    MeshRenderer* ball = AddBox({2, 1.5f, 0}, Color::green(), false);
    renderer->SetQualityLevel(1);
    auto shaded = [&](Vector3 p) { return Brightness(At(p)) + 150 < Brightness(At({0, 0, 2})); };
    auto sameAsRedrawn = [&] {
        const Bitmap kept = image;
        renderer->SetShadowCache(false);
        Frame();
        EXPECT_EQ(renderer->stats().shadowCastersDrawn, 3);
        renderer->SetShadowCache(true);
        int differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) differing += !(kept.At(x, y) == image.At(x, y));
        return differing;
    };
    for (int i = 0; i < 40; ++i) {
        ball->transform()->SetPosition({2 + 0.01f * float(i % 2), 1.5f, 0});
        Frame();
    }
    EXPECT_EQ(renderer->stats().shadowCasters, 3);
    EXPECT_EQ(renderer->stats().shadowCastersDrawn, 1) << "the floor and the box should come from the kept depth";
    EXPECT_TRUE(shaded({-2, 0, 0}));
    EXPECT_TRUE(shaded({2, 0, 0}));
    EXPECT_EQ(sameAsRedrawn(), 0) << "the kept depth changed the picture";
    // A step and a turn move the map inside the kept margin: copied from elsewhere in it, the
    // same shadows.
    camera->transform()->SetPosition({1.5f, 5, -7.5f});
    camera->transform()->LookAt({0.5f, 0, 0.5f});
    Frame();
    EXPECT_EQ(renderer->stats().shadowCastersDrawn, 1);
    // Copied at the wrong offset, a few hundred pixels differ; at the right one, none here.
    EXPECT_LT(sameAsRedrawn(), kW * kH / 2000) << "the kept depth changed the picture";
    // Where a moving caster was drawn last frame the kept depth must come back.
    Frame();
    ball->transform()->SetPosition({0, 1.5f, -2});
    Frame();
    EXPECT_EQ(renderer->stats().shadowCastersDrawn, 1);
    EXPECT_FALSE(shaded({2, 0, 0})) << "the moving caster left its shadow behind";
    EXPECT_TRUE(shaded({0, 0, -2}));
    EXPECT_LT(sameAsRedrawn(), kW * kH / 2000) << "the kept depth changed the picture";
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_EQ(renderer->stats().shadowCastersDrawn, 0) << "everything has settled";

    box->transform()->SetPosition({-2, 1.5f, 2.5f});
    Frame();
    EXPECT_FALSE(shaded({-2, 0, 0})) << "the moved box left its shadow behind";
    EXPECT_TRUE(shaded({-2, 0, 2.5f}));
    Destroy(ball->gameObject());
    Frame();
    Frame();
    EXPECT_FALSE(shaded({2, 0, 0})) << "a destroyed caster left its shadow";
    for (int i = 0; i < 40; ++i) Frame();
    sun->transform()->SetRotation(Quaternion::LookRotation(Vector3{0, -1, -1}.normalized()));
    Frame();
    EXPECT_FALSE(shaded({-2, 0, 2.5f})) << "the shadow stayed where the old sun put it";
    EXPECT_TRUE(shaded({-2, 0, 1.0f}));
}

// World-mapped materials: on High the texture comes from three projections of the world position
// blended by the normal; a face along an axis must show what its projected UVs show on Medium.
TEST_F(Pixels, HighLaysWorldMappedTexturesFromTheWorldPosition) {
    camera->transform()->SetPosition({0, 3, -5});
    camera->transform()->LookAt({0, 0.5f, 2});
    constexpr float kTile = 2.0f;
    auto mat = Material::Create(Color::white(), Texture::Checker(64, 8, {0.9f, 0.9f, 0.9f}, {0.1f, 0.2f, 0.8f}));
    mat->unlit = true;
    mat->doubleSided = true;
    mat->worldTile = kTile;
    // The floor, the back wall and the right wall, each with UVs projected onto its own axis plane.
    const Vector3 corners[3][4] = {{{-4, 0, -2}, {4, 0, -2}, {4, 0, 2}, {-4, 0, 2}},
                                   {{-4, 0, 2}, {4, 0, 2}, {4, 3, 2}, {-4, 3, 2}},
                                   {{2.5f, 0, -2}, {2.5f, 0, 2}, {2.5f, 3, 2}, {2.5f, 3, -2}}};
    const Vector3 normals[3] = {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}};
    std::vector<MeshRenderer*> faces;
    for (int f = 0; f < 3; ++f) {
        std::vector<MeshVertex> v;
        for (const Vector3& p : corners[f]) {
            const Vector2 uv = f == 0 ? Vector2{p.x, p.z} : f == 1 ? Vector2{p.x, -p.y} : Vector2{p.z, -p.y};
            v.push_back(MeshVertex{p, normals[f], uv * (1.0f / kTile)});
        }
        auto mesh = Mesh::FromIndexed(std::move(v), {0, 1, 2, 0, 2, 3});
        ASSERT_TRUE(mesh);
        faces.push_back(ctx.CreateObject("Face")->AddComponent<MeshRenderer>(mesh, mat));
    }
    auto differing = [](const Bitmap& a, const Bitmap& b) {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Rgba8 p = a.At(x, y), q = b.At(x, y);
                n += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 40;
            }
        return n;
    };
    auto blueCells = [&](Vector3 from, Vector3 to) {  // along a line on a face
        int blue = 0;
        for (int i = 0; i <= 20; ++i) {
            const Rgba8 p = At(Vector3::Lerp(from, to, float(i) / 20));
            blue += p.b > p.r + 100;
        }
        return blue;
    };
    renderer->SetQualityLevel(1);
    const Bitmap medium = Frame();
    renderer->SetQualityLevel(2);
    const Bitmap high = Frame();
    EXPECT_LT(differing(medium, high), kW * kH / 200) << "the projections do not match the faces' UVs";
    EXPECT_GT(blueCells({-2, 0.1f, 1.9f}, {2, 2.9f, 1.9f}), 3);

    // With the UVs gone, Medium shows one texel; High still lays the checker on every face.
    for (MeshRenderer* r : faces) {
        for (MeshVertex& v : r->mesh->vertices()) v.uv = {0.01f, 0.01f};
        r->mesh->MarkChanged();
    }
    renderer->SetQualityLevel(1);
    Frame();
    EXPECT_EQ(blueCells({-3, 0, -1}, {3, 0, 1}), 0);
    renderer->SetQualityLevel(2);
    Frame();
    EXPECT_GT(blueCells({-3, 0, -1}, {3, 0, 1}), 3) << "floor";
    EXPECT_GT(blueCells({-2, 0.1f, 2}, {2, 2.9f, 2}), 3) << "back wall";
    EXPECT_GT(blueCells({2.5f, 0.1f, -1}, {2.5f, 2.9f, 1.9f}), 3) << "right wall";
}

// A material's height (its texture's alpha) lights as relief on High only, whether it is laid on
// by the mesh's UVs or by world position.
TEST_F(Pixels, ReliefShowsOnHighOnly) {
    camera->transform()->SetPosition({0, 6, -4});
    camera->transform()->LookAt({0, 0, 0});
    sun->transform()->SetRotation(Quaternion::LookRotation(Vector3{1, -1, 0}.normalized()));
    Bitmap ridges(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ridges.Set(x, y, {200, 200, 200, uint8_t(128 + 120 * std::sin(float(x) * 6.2831853f / 16))});
    auto mat = Material::Create(Color::white(), Texture::FromBitmap(ridges));
    mat->bumpStrength = 4;
    renderer->renderSettings().toneMapping = false;  // the curve would flatten the highlights measured
    GameObject* floor = ctx.CreateObject("Floor");
    floor->AddComponent<MeshRenderer>(Mesh::Plane(10, 10), mat);
    // Spread of brightness along a line across the ridges.
    auto spread = [&] {
        int lo = 999, hi = 0;
        for (int i = 0; i <= 40; ++i) {
            const int b = Brightness(At({-2.5f + 5.0f * float(i) / 40, 0, 0}));
            lo = std::min(lo, b);
            hi = std::max(hi, b);
        }
        return hi - lo;
    };
    for (float worldTile : {0.0f, 2.5f}) {
        SCOPED_TRACE(worldTile > 0 ? "laid on by world position" : "laid on by UVs");
        mat->worldTile = worldTile;
        renderer->SetQualityLevel(1);
        Frame();
        EXPECT_LT(spread(), 12) << "relief on Medium";
        renderer->SetQualityLevel(2);
        Frame();
        EXPECT_GT(spread(), 60) << "no relief on High";
    }
}

TEST_F(Pixels, ReducedRenderScaleStillFillsTheWholePicture) {
    renderer->SetQualityLevel(0);
    ASSERT_LT(renderer->quality().renderScale, 1.0f);
    AddBox({0, 1, 0}, Color::blue());
    Frame();
    ExpectNear(At({0, 1, 0}), Color::blue());
    ExpectNear(image.At(kW - 2, kH - 2), kBackground);
}

TEST_F(Pixels, ActiveCamerasDrawInDepthOrderIntoTheirViewports) {
    GameObject* g = ctx.CreateObject("Overlay");
    auto* second = g->AddComponent<Camera>();
    second->depth = 1;
    second->rect = {0.5f, 0, 0.5f, 1};
    second->clearFlags = CameraClearFlags::SolidColor;
    second->backgroundColor = {0.2f, 0.7f, 0.3f, 1};
    Frame();
    ExpectNear(image.At(10, kH / 2), kBackground);
    ExpectNear(image.At(kW - 10, kH / 2), {0.2f, 0.7f, 0.3f});
    // Below the main camera in depth, it is painted over.
    second->depth = -1;
    Frame();
    ExpectNear(image.At(kW - 10, kH / 2), kBackground);
    second->depth = 1;
    g->SetActive(false);
    Frame();
    ExpectNear(image.At(kW - 10, kH / 2), kBackground);
}

TEST_F(Pixels, FogHidesFarObjects) {
    MeshRenderer* near = AddBox({-1, 1, 0}, Color::red());
    MeshRenderer* far = AddBox({0, 1, 80}, Color::red(), true, {20, 20, 1});
    auto& rs = renderer->renderSettings();
    rs.fog = true;
    rs.fogMode = FogMode::ExponentialSquared;
    rs.fogDensity = 0.04f;
    rs.fogColor = {0.5f, 0.5f, 0.6f, 1};
    Frame();
    ExpectNear(At({0, 1, 79}), rs.fogColor, 6);
    // A box six metres away keeps most of its colour.
    EXPECT_GT(At({-1, 1, 0}).r, 200);
    (void)near;
    (void)far;
}

TEST_F(Pixels, ParticlesShowWhilePlaying) {
    GameObject* g = ctx.CreateObject("Flash");
    g->transform()->SetPosition({0, 1, 0});
    auto* ps = g->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->Stop(true);
    ps->startSpeed = 0.0f;
    ps->startSize = 1.5f;
    ps->startLifetime = 1.0f;
    ps->startColor = Color::white();
    ps->colorAtDeath = Color::white();
    ps->bursts = {{0, 20}};
    Frame();
    const int before = Brightness(At({0, 1, 0}));
    ps->Play();
    Frame();
    EXPECT_GT(Brightness(At({0, 1, 0})), before + 300);
    ps->Stop(true);
    Frame();
    EXPECT_EQ(Brightness(At({0, 1, 0})), before);
}

TEST_F(Pixels, WorldTextShowsInBothScriptsFacingTheCamera) {
    if (!Font::Default()) GTEST_SKIP() << "DejaVu Sans is not installed";
    GameObject* g = ctx.CreateObject("NameTag");
    g->transform()->SetPosition({0, 1, 0});
    auto* text = g->AddComponent<WorldText>();
    text->anchor = TextAnchor::MiddleLeft;
    text->characterSize = 0.03f;
    text->text = "Hello";
    Frame();
    // Anchored at its left end on the centre line, readable text runs to the right.
    EXPECT_GT(CountBright(kW / 2, kW), 100);
    EXPECT_EQ(CountBright(0, kW / 2 - 4), 0);
    text->text = "Привет";
    Frame();
    const int cyrillic = CountBright();
    text->text = "??????";
    Frame();
    const int placeholders = CountBright();
    EXPECT_GT(cyrillic, 100);
    EXPECT_NE(cyrillic, placeholders) << "Cyrillic drew as placeholder glyphs";
    // Behind a wall the tag is hidden.
    AddBox({0, 1, -2}, Color::red(), true, {10, 10, 0.2f});
    text->text = "Hello";
    Frame();
    EXPECT_EQ(CountBright(), 0);
}

TEST_F(Pixels, ScreenshotRoundTripsThroughPng) {
    AddBox({0, 1, 0}, {0.2f, 0.4f, 0.8f});
    Frame();
    const std::string path = (std::filesystem::temp_directory_path() / ("ft_render_test_shot-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(renderer->SaveScreenshot(path));
    Bitmap back;
    ASSERT_TRUE(Bitmap::LoadFile(path, back));
    std::filesystem::remove(path);
    ASSERT_EQ(back.width(), kW);
    ASSERT_EQ(back.height(), kH);
    const Vector3 s = camera->WorldToScreenPoint({0, 1, 0});
    EXPECT_EQ(back.At(int(s.x), kH - 1 - int(s.y)), At({0, 1, 0}));
    LogCapture quiet;
    EXPECT_FALSE(renderer->SaveScreenshot((std::filesystem::temp_directory_path() / "no/such/dir/x.png").string()));
}

TEST_F(Pixels, InterfaceDrawsOverTheSceneWithTextAndRegisteredTextures) {
    ctx.AddSubsystem<UiSystem>();
    AddBox({0, 1, 0}, Color::red(), true, {20, 20, 1});  // fills the view behind the interface
    Canvas* canvas = ui::CreateCanvas("Canvas", {kW, kH});
    // A picture in the top-left corner showing a registered texture.
    const uint32_t tex = Renderer::RegisterTexture(Texture::Solid({0.1f, 0.8f, 0.2f}));
    EXPECT_EQ(Renderer::FindTexture(tex) != nullptr, true);
    EXPECT_EQ(tex, Renderer::RegisterTexture(std::shared_ptr<Texture>(Renderer::FindTexture(tex), [](Texture*) {})));
    Image* picture = ui::CreateImage(canvas->transform(), "Picture", {40, 40}, Color::white(), Sprite::FromTexture(tex, {1, 1}));
    ui::RectOf(picture)->SetAnchoredPosition({-kW / 2.0f + 30, kH / 2.0f - 30});
    Text* text = ui::CreateText(canvas->transform(), "Label", "Привет", 40, Color::white(), {300, 60});
    text->alignment = TextAnchor::MiddleCenter;
    Frame();
    ExpectNear(image.At(30, 30), {0.1f, 0.8f, 0.2f});
    ExpectNear(image.At(kW - 20, kH - 20), Color::red());
    const int withText = CountBright();
    EXPECT_GT(withText, 150);
    // Centred: the bright pixels sit around the middle row.
    EXPECT_EQ(CountBright(0, kW, kH / 2 - 30, kH / 2 + 30), withText);
    text->gameObject()->SetActive(false);
    Frame();
    EXPECT_EQ(CountBright(), 0);
}

TEST_F(Pixels, ResolutionChangesResizeTheWindowAndThePicture) {
    const auto modes = renderer->supportedResolutions();
    ASSERT_FALSE(modes.empty());
    for (size_t i = 1; i < modes.size(); ++i)
        EXPECT_TRUE(modes[i - 1].width < modes[i].width ||
                    (modes[i - 1].width == modes[i].width && modes[i - 1].height < modes[i].height));
    ASSERT_TRUE(renderer->SetResolution(400, 300, false));
    renderer->PumpEvents();
    EXPECT_EQ(renderer->width(), 400);
    EXPECT_EQ(renderer->height(), 300);
    EXPECT_EQ(renderer->currentResolution().width, 400);
    AddBox({0, 1, 0}, Color::blue());
    ctx.Step(1.0f / 60);
    const Bitmap shot = renderer->Capture();
    EXPECT_EQ(shot.width(), 400);
    EXPECT_EQ(shot.height(), 300);
    ExpectNear(shot.At(200, 150), Color::blue());
    EXPECT_FALSE(renderer->fullScreen());

    // Full screen and back: the picture keeps matching the drawable size whatever the display did.
    renderer->SetFullScreen(true);
    renderer->PumpEvents();
    ctx.Step(1.0f / 60);
    EXPECT_EQ(renderer->Capture().width(), renderer->width());
    renderer->SetFullScreen(false);
    renderer->PumpEvents();
    EXPECT_FALSE(renderer->fullScreen());
    ctx.Step(1.0f / 60);
    EXPECT_EQ(renderer->Capture().width(), renderer->width());
}

TEST_F(Pixels, InterfaceMasksClipTheirChildren) {
    ctx.AddSubsystem<UiSystem>();
    Canvas* canvas = ui::CreateCanvas("Canvas", {kW, kH});
    RectTransform* mask = ui::CreateRect(canvas->transform(), "Mask", {100, 60});
    mask->gameObject()->AddComponent<RectMask2D>();
    ui::CreateImage(mask->transform(), "Big", {300, 200}, Color::white());
    Frame();
    ExpectNear(image.At(kW / 2, kH / 2), Color::white());
    ExpectNear(image.At(kW / 2 - 45, kH / 2 - 25), Color::white());
    ExpectNear(image.At(kW / 2 - 55, kH / 2), kBackground);
    ExpectNear(image.At(kW / 2, kH / 2 + 35), kBackground);
    EXPECT_NEAR(CountBright(), 100 * 60, 100 + 60 + 4);
}

TEST_F(Pixels, AWeaponCameraDrawsItsLayerOverTheWorld) {
    constexpr int kWeaponLayer = 8;
    camera->cullingMask = ~(1u << kWeaponLayer);
    AddBox({0, 1, 3}, Color::red(), true, {20, 20, 0.5f});  // a wall filling the view
    MeshRenderer* gun = AddBox({0, 1, 5}, Color::blue(), true, {0.5f, 0.5f, 0.5f});  // behind the wall
    gun->gameObject()->SetLayer(kWeaponLayer);
    Frame();
    ExpectNear(At({0, 1, 5}), Color::red());  // the world camera skips the weapon layer
    GameObject* g = ctx.CreateObject("WeaponCamera");
    g->transform()->SetPosition(camera->transform()->position());
    auto* weaponCam = g->AddComponent<Camera>();
    weaponCam->depth = 1;
    weaponCam->clearFlags = CameraClearFlags::DepthOnly;
    weaponCam->cullingMask = 1u << kWeaponLayer;
    Frame();
    ExpectNear(At({0, 1, 5}), Color::blue());
    ExpectNear(image.At(5, 5), Color::red());  // the world stays where the weapon is not
}

TEST_F(Pixels, EditedMeshesAndTexturesAreUploadedAgain) {
    MeshRenderer* box = AddBox({0, 1, 0}, Color::white());
    auto tex = Texture::Solid(Color::red());
    box->material().mainTexture = tex;
    Frame();
    ExpectNear(At({0, 1, 0}), Color::red());
    tex->data() = {0, 255, 0, 255};
    tex->MarkChanged();
    Frame();
    ExpectNear(At({0, 1, 0}), Color::green());
    for (auto& v : box->mesh->vertices()) v.position.x += 3.0f;
    box->mesh->MarkChanged();
    Frame();
    ExpectNear(At({0, 1, 0}), kBackground);
    ExpectNear(At({3, 1, 0}), Color::green());

    // Broken edits are refused with a log line instead of letting the GPU read past the data.
    LogCapture log;
    tex->data().resize(2);
    tex->MarkChanged();
    Frame();
    ExpectNear(At({3, 1, 0}), Color::white());
    box->mesh->indices()[0] = 999;
    box->mesh->MarkChanged();
    Frame();
    ExpectNear(At({3, 1, 0}), kBackground);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
}

// The frame budget on a phone is read from these figures: an uploaded texture and mesh must show.
TEST_F(Pixels, GpuMemoryCountsTexturesTargetsAndMeshes) {
    Frame();
    const GpuMemory before = renderer->gpuMemory();
    EXPECT_GE(before.targetBytes, int64_t(kW) * kH * 8);
    MeshRenderer* box = AddBox({0, 1, 0}, Color::white(), true, {1, 1, 1});
    auto tex = std::make_shared<Texture>(64, 64);
    tex->data().assign(64 * 64 * 4, 200);
    tex->MarkChanged();
    box->material().mainTexture = tex;
    Frame();
    const GpuMemory after = renderer->gpuMemory();
    EXPECT_EQ(after.textureBytes - before.textureBytes, 64 * 64 * 4 + 64 * 64 * 4 / 3);
    EXPECT_EQ(after.meshBytes - before.meshBytes,
              int64_t(box->mesh->vertices().size() * sizeof(MeshVertex) + box->mesh->indices().size() * 4));
}

// A phone can lose its GL context in the background: a new one must draw the same picture,
// textures and meshes uploaded again from their CPU copies.
TEST_F(Pixels, ANewContextDrawsTheSamePicture) {
    AddBox({-1, 1, 0}, {0.9f, 0.2f, 0.1f});
    MeshRenderer* textured = AddBox({1, 1, 0}, Color::white());
    textured->material().mainTexture = Texture::Solid({20 / 255.f, 200 / 255.f, 40 / 255.f, 1});
    const Bitmap before = Frame();
    ASSERT_TRUE(renderer->RestoreContext());
    EXPECT_TRUE(renderer->RestoreContextIfLost());  // usable: nothing to do
    const Bitmap& after = Frame();
    ASSERT_EQ(after.width(), before.width());
    int differing = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgba8 a = before.At(x, y), b = after.At(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6) ++differing;
        }
    EXPECT_EQ(differing, 0);
    ExpectNear(At({1, 1, 0}), {20 / 255.f, 200 / 255.f, 40 / 255.f}, 4);
}

TEST_F(Pixels, SkyFadesFromHorizonUpAndStaysBehindSeeThroughThings) {
    camera->clearFlags = CameraClearFlags::Skybox;
    auto& rs = renderer->renderSettings();
    rs.toneMapping = false;  // the colours as given
    rs.skyColor = {0.1f, 0.2f, 0.9f, 1};
    rs.skyHorizonColor = {0.9f, 0.9f, 0.9f, 1};
    MeshRenderer* glass = AddBox({2, 1, 0}, {1, 0, 0, 0.5f});
    glass->material().blend = BlendMode::Transparent;
    Frame();
    ExpectNear(image.At(kW / 4, kH / 2), rs.skyHorizonColor, 6);
    const Rgba8 top = image.At(kW / 4, 2);
    EXPECT_LT(top.r, 120);
    EXPECT_GT(top.b, 200);
    // Half red over the horizon's grey.
    ExpectNear(At({2, 1, 0}), {0.95f, 0.45f, 0.45f}, 8);
    // With fog the horizon takes the fog's colour, so far ground melts into it.
    rs.fog = true;
    rs.fogColor = {0.3f, 0.6f, 0.3f, 1};
    Frame();
    ExpectNear(image.At(kW / 4, kH / 2), rs.fogColor, 6);
}

// The phone path: the same shaders as OpenGL ES 3.0 must compile and draw the same colours.
TEST(PixelsEs, OpenGlEsDrawsTheSameScene) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Context ctx;
    RendererOptions o;
    o.width = kW;
    o.height = kH;
    o.vsync = false;
    o.gles = true;
    auto& r = ctx.AddSubsystem<Renderer>(o);
    if (r.isHeadless()) GTEST_SKIP() << "no OpenGL ES context: " << r.startError();
    ctx.MakeCurrent();
    GameObject* c = ctx.CreateObject("Camera");
    c->transform()->SetPosition({0, 1, -6});
    auto* cam = c->AddComponent<Camera>();
    ctx.CreateObject("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({50, 30, 0});
    GameObject* box = ctx.CreateObject("Box");
    box->transform()->SetPosition({0, 1, 0});
    auto mat = Material::Create({0.9f, 0.2f, 0.1f});
    mat->unlit = true;
    box->AddComponent<MeshRenderer>(Mesh::Box(), mat);
    ctx.CreateObject("Floor")->AddComponent<MeshRenderer>(Mesh::Plane(20, 20), Material::Create(Color::white()));
    ctx.Step(1.0f / 60);
    const Bitmap shot = r.Capture();
    ASSERT_EQ(shot.width(), kW);
    const Vector3 s = cam->WorldToScreenPoint({0, 1, 0});
    ExpectNear(shot.At(int(s.x), kH - 1 - int(s.y)), {0.9f, 0.2f, 0.1f});
}

}  // namespace

// Shade is lit by a hemisphere: a face turned up takes the sky's colour, one turned down the
// ground's; the tone curve keeps a surface lit past white from clipping and keeps its order; the
// grade's gain tints per channel; unlit colours pass untouched.
TEST_F(Pixels, ShadeTakesTheSkyAboveAndTheGroundBelowAndTheToneCurveKeepsHighlights) {
    sun->intensity = 0;  // ambient alone
    auto& rs = renderer->renderSettings();
    rs.ambientLight = {0.1f, 0.2f, 0.9f, 1};
    rs.groundAmbient = {0.9f, 0.3f, 0.1f, 1};
    rs.toneMapping = false;
    // A box seen from above (its top faces up) and from below (its bottom faces down).
    MeshRenderer* box = AddBox({0, 0, 0}, Color::white(), false, {3, 0.2f, 3});
    camera->transform()->SetPosition({0, 5, -0.01f});
    camera->transform()->LookAt({0, 0, 0});
    Frame();
    const Rgba8 up = At({0, 0.1f, 0});
    camera->transform()->SetPosition({0, -5, -0.01f});
    camera->transform()->LookAt({0, 0, 0});
    Frame();
    const Rgba8 down = At({0, -0.1f, 0});
    EXPECT_GT(up.b, up.r + 120) << "a face turned up is not lit by the sky";
    EXPECT_GT(down.r, down.b + 120) << "a face turned down is not lit by the ground";
    ctx.Destroy(box->gameObject());

    // Lit past white: without the curve both clip to the same white; with it they stay apart and
    // below white, in order.
    sun->intensity = 1;
    sun->color = Color::white();
    rs.ambientLight = rs.groundAmbient = {0.2f, 0.2f, 0.2f, 1};
    camera->transform()->SetPosition({0, 1, -6});
    camera->transform()->LookAt({0, 1, 0});
    sun->transform()->SetRotation(Quaternion::LookRotation(Vector3{0, 0, 1}));  // straight onto the faces
    MeshRenderer* bright = AddBox({-1, 1, 0}, {1.6f, 1.6f, 1.6f}, false);
    MeshRenderer* brighter = AddBox({1, 1, 0}, {2.4f, 2.4f, 2.4f}, false);
    (void)bright;
    (void)brighter;
    Frame();
    EXPECT_EQ(At({-1, 1, -0.5f}).r, 255);
    EXPECT_EQ(At({1, 1, -0.5f}).r, 255);
    rs.toneMapping = true;
    rs.exposure = 0.6f;
    rs.gain = {1, 1, 1, 1};
    rs.saturation = 1;
    Frame();
    const Rgba8 a = At({-1, 1, -0.5f}), b = At({1, 1, -0.5f});
    EXPECT_LT(a.r, 250);
    EXPECT_LT(b.r, 254);
    EXPECT_GT(b.r, a.r + 4) << "the curve flattened two different brightnesses together";
    // The grade's gain tints the picture; an unlit surface keeps its colour.
    rs.gain = {1, 1, 0.6f, 1};
    MeshRenderer* flat = AddBox({0, 2.2f, 0}, {0.2f, 0.6f, 0.9f}, true, {0.6f, 0.3f, 0.6f});
    (void)flat;
    Frame();
    const Rgba8 tinted = At({-1, 1, -0.5f});
    EXPECT_LT(tinted.b, tinted.r - 20) << "the gain did not tint";
    ExpectNear(At({0, 2.2f, -0.3f}), {0.2f, 0.6f, 0.9f}, 4);
}
