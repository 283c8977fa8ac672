// Meshes, particles, cameras and the headless renderer: everything that needs no GPU.
#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffects.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/Renderer.h"

using namespace ft;

namespace {

// expectedExtents holds half sizes, as bounds().extents does, so a box of 2 by 1 by 4 expects {1,
// 0.5, 2}. make is a plain function pointer, so a case can only use a lambda that captures
// nothing.
struct ShapeCase {
    const char* name;
    std::shared_ptr<Mesh> (*make)();
    Vector3 expectedExtents;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShapeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

// Front faces must wind so that the renderer's back-face culling keeps the outside: the normal
// the winding implies (see Mesh.h) has to agree with the stored vertex normals.
TEST_P(Shapes, WindOutwardAndFitTheirBounds) {
    auto m = GetParam().make();
    ASSERT_TRUE(m);
    ASSERT_GT(m->triangleCount(), 0u);
    const auto& v = m->vertices();
    const auto& idx = m->indices();
    for (size_t t = 0; t < idx.size(); t += 3) {
        // Checked before the indices are used, and as an ASSERT, because indexing the vector with
        // a bad value is undefined behaviour, not a test failure.
        ASSERT_LT(std::max({idx[t], idx[t + 1], idx[t + 2]}), v.size());
        const Vector3 &a = v[idx[t]].position, &b = v[idx[t + 1]].position, &c = v[idx[t + 2]].position;
        // The cross product is negated because of the winding convention. For (-1,-1,0), (1,-1,0),
        // (1,1,0) the edges are (2,0,0) and (2,2,0), their cross product is (0,0,4), and the face
        // must point to -Z.
        const Vector3 implied = -Vector3::Cross(b - a, c - a);
        // On curved shapes the three corner normals differ, so their sum stands for the face. It
        // isn't normalized because only the sign of the dot product counts. A triangle without
        // area gives zero and fails too, so shapes may not emit collapsed triangles.
        const Vector3 stored = v[idx[t]].normal + v[idx[t + 1]].normal + v[idx[t + 2]].normal;
        ASSERT_GT(Vector3::Dot(implied, stored), 0.0f) << "triangle " << t / 3 << " faces inwards";
    }
    const Vector3 e = m->bounds().extents;
    EXPECT_NEAR(e.x, GetParam().expectedExtents.x, 1e-4f);
    EXPECT_NEAR(e.y, GetParam().expectedExtents.y, 1e-4f);
    EXPECT_NEAR(e.z, GetParam().expectedExtents.z, 1e-4f);
}

// A capsule's height includes its caps: 1.8 gives a half height of 0.9. A height below twice the
// radius, such as 0.2 with radius 0.5, falls back to the sphere, hence 0.5 on each axis. The plane
// lies in XZ and the quad in XY, so each has one zero extent. The last lambda turns the names into
// test name suffixes, which must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Mesh, Shapes, ::testing::Values(
    ShapeCase{"Box", [] { return Mesh::Box({2, 1, 4}); }, {1, 0.5f, 2}},
    ShapeCase{"Cylinder", [] { return Mesh::Cylinder(0.5f, 3.0f, 16); }, {0.5f, 1.5f, 0.5f}},
    ShapeCase{"Capsule", [] { return Mesh::Capsule(0.4f, 1.8f); }, {0.4f, 0.9f, 0.4f}},
    ShapeCase{"ShortCapsuleIsASphere", [] { return Mesh::Capsule(0.5f, 0.2f); }, {0.5f, 0.5f, 0.5f}},
    ShapeCase{"Sphere", [] { return Mesh::Sphere(2.0f); }, {2, 2, 2}},
    ShapeCase{"Plane", [] { return Mesh::Plane(6, 4, 3); }, {3, 0, 2}},
    ShapeCase{"Quad", [] { return Mesh::Quad(2, 1); }, {1, 0.5f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mesh, TriangleListsTakeTheirWindingAndRejectBrokenInput) {
    // Counter-clockwise on screen for a camera looking along +Z: faces the camera (-Z).
    auto m = Mesh::FromTriangles({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}});
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->vertices()[0].normal.z, -1.0f, 1e-6f);
    LogCapture quiet;
    // Two points don't make a triangle. The next call has three points but a second list with a
    // single entry, and that mismatch is refused as well. Each refusal returns null and logs one
    // error, which gives the count of 2.
    EXPECT_EQ(Mesh::FromTriangles({{0, 0, 0}, {1, 0, 0}}), nullptr);
    EXPECT_EQ(Mesh::FromTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}}), nullptr);
    EXPECT_EQ(quiet.Count(LogLevel::Error), 2);
}

TEST(Mesh, IndexedMeshesFillMissingNormalsAndRejectBadIndices) {
    // The normals are left at zero, which FromIndexed takes as missing and computes from the
    // winding. Both triangles, 0-1-2 and 0-2-3, turn the same way, so the shared corners 0 and 2
    // also come out at -Z.
    std::vector<MeshVertex> quad = {{{-1, -1, 0}, {}, {}}, {{1, -1, 0}, {}, {}}, {{1, 1, 0}, {}, {}}, {{-1, 1, 0}, {}, {}}};
    auto m = Mesh::FromIndexed(quad, {0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(m);
    for (const auto& v : m->vertices()) EXPECT_NEAR(v.normal.z, -1.0f, 1e-5f);
    EXPECT_EQ(m->triangleCount(), 2u);
    LogCapture quiet;
    // Index 4 is the first one out of range for four vertices. The call after it uses valid
    // indices, but two of them don't fill a triangle.
    EXPECT_EQ(Mesh::FromIndexed(quad, {0, 1, 4}), nullptr);
    EXPECT_EQ(Mesh::FromIndexed(quad, {0, 1}), nullptr);
    EXPECT_EQ(quiet.Count(LogLevel::Error), 2);
}

TEST(MeshRenderer, OwnMaterialChangesOnlyThatRenderer) {
    Context ctx;
    auto shared = Material::Create(Color::red());
    auto* a = ctx.CreateObject("a")->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    auto* b = ctx.CreateObject("b")->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    // The first call to material() gives this renderer its own copy, and the write goes into that
    // copy. From then on sharedMaterial() of this renderer returns the copy too, while the other
    // renderer keeps the original.
    a->material().mainTexture = Texture::Solid(Color::blue());  // a skin on one weapon
    a->material().color = Color::green();
    EXPECT_TRUE(a->hasOwnMaterial());
    EXPECT_EQ(b->sharedMaterial(), shared);
    EXPECT_EQ(shared->color, Color::red());
    EXPECT_EQ(shared->mainTexture, nullptr);
    EXPECT_NE(a->sharedMaterial(), shared);
    // A second call keeps the same copy.
    Material* first = &a->material();
    EXPECT_EQ(first, &a->material());
}

TEST(Camera, MainPrefersTheTaggedActiveCamera) {
    Context ctx;
    // Camera::main() takes no context argument and looks in the current one, which this scope
    // sets. It stays in force when a second context is created below, so the camera made there
    // must not show up.
    ContextScope scope(ctx);
    EXPECT_EQ(Camera::main(), nullptr);
    auto* first = ctx.CreateObject("first")->AddComponent<Camera>();
    GameObject* taggedObj = ctx.CreateObject("tagged");
    taggedObj->SetTag("MainCamera");
    auto* tagged = taggedObj->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), tagged);
    // With the tagged camera inactive the untagged one takes over. Disabling that component as
    // well leaves no candidate, and the result is null.
    taggedObj->SetActive(false);
    EXPECT_EQ(Camera::main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    // Another context's cameras are not this one's.
    Context other;
    auto* otherCam = other.CreateObject("c")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);
    (void)otherCam;
}

TEST(Camera, AllCamerasComeInDepthOrder) {
    Context ctx;
    ContextScope scope(ctx);
    // Created in the order 5, -1, default, so a list in creation order would fail. The last camera
    // keeps its default depth, which has to lie between -1 and 5.
    auto* late = ctx.CreateObject("late")->AddComponent<Camera>();
    late->depth = 5;
    auto* early = ctx.CreateObject("early")->AddComponent<Camera>();
    early->depth = -1;
    auto* mid = ctx.CreateObject("mid")->AddComponent<Camera>();
    auto cams = Camera::allCameras();
    ASSERT_EQ(cams.size(), 3u);
    EXPECT_EQ(cams[0], early);
    EXPECT_EQ(cams[1], mid);
    EXPECT_EQ(cams[2], late);
}

// Each context lists only its own, in the order they were enabled; a leaver takes only its own
// place (a re-enabled one comes last), and the end of one context leaves the others' lists whole.
TEST(RenderRegistry, EachContextListsItsOwnInEnableOrder) {
    using Cams = std::vector<Camera*>;
    // Held by pointer so that this context can be destroyed while the other lives on.
    auto a = std::make_unique<Context>("a");
    Context b("b");
    Cams made;
    for (int i = 0; i < 4; ++i) made.push_back(a->CreateObject("a" + std::to_string(i))->AddComponent<Camera>());
    Camera* inB = b.CreateObject("b")->AddComponent<Camera>();
    GameObject* hidden = a->CreateObject("hidden");
    hidden->SetActive(false);
    Camera* neverEnabled = hidden->AddComponent<Camera>();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The camera on the inactive object is not listed yet.
    EXPECT_EQ(RenderRegistry<Camera>::In(*a), (Cams{made[0], made[1], made[2], made[3]}));
    EXPECT_EQ(RenderRegistry<Camera>::In(b), Cams{inB});

    made[1]->SetEnabled(false);
    EXPECT_EQ(RenderRegistry<Camera>::In(*a), (Cams{made[0], made[2], made[3]}));
    // The list goes from 0,2,3 to 0,2,3,1 when camera 1 returns, and to 0,3,1 once camera 2 is
    // destroyed. The Step before the check gives the destruction a frame to take effect.
    made[1]->SetEnabled(true);
    a->Destroy(made[2]->gameObject());
    a->Step(0.02f);
    EXPECT_EQ(RenderRegistry<Camera>::In(*a), (Cams{made[0], made[3], made[1]}));
    hidden->SetActive(true);
    EXPECT_EQ(RenderRegistry<Camera>::In(*a).back(), neverEnabled);

    // From here on the pointers in made, hidden and neverEnabled dangle and must not be used.
    a.reset();
    EXPECT_EQ(RenderRegistry<Camera>::In(b), Cams{inB});
    b.Step(0.02f);
    ContextScope scope(b);
    EXPECT_EQ(Camera::main(), inB);
}

TEST(Camera, ScreenPointsRoundTripThroughRays) {
    Context ctx;
    ContextScope scope(ctx);
    GameObject* g = ctx.CreateObject("cam");
    // An offset and a turn on two axes, so that mixing up world and camera space would show. No
    // renderer exists in this context, so the default screen size applies. The point 10 units
    // ahead must land at the centre, with z as its distance in front of the camera.
    g->transform()->SetPosition({1, 2, 3});
    g->transform()->SetEulerAngles({10, 30, 0});
    auto* cam = g->AddComponent<Camera>();
    const Vector3 ahead = g->transform()->position() + g->transform()->forward() * 10.0f;
    const Vector3 s = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, Renderer::kDefaultWidth / 2.0f, 0.01f);
    EXPECT_NEAR(s.y, Renderer::kDefaultHeight / 2.0f, 0.01f);
    EXPECT_NEAR(s.z, 10.0f, 1e-3f);
    // A point up and to the right lands up and to the right on screen (origin bottom left).
    const Vector3 ur = cam->WorldToScreenPoint(ahead + g->transform()->right() + g->transform()->up());
    EXPECT_GT(ur.x, s.x);
    EXPECT_GT(ur.y, s.y);
    const Ray r = cam->ScreenPointToRay({ur.x, ur.y});
    const Vector3 target = ahead + g->transform()->right() + g->transform()->up();
    // Measured from the ray's own origin, so the check holds wherever along the line of sight the
    // ray starts. For unit vectors a dot product above 0.99999 allows an error of about a quarter
    // of a degree.
    const Vector3 toTarget = (target - r.origin).normalized();
    EXPECT_GT(Vector3::Dot(toTarget, r.direction), 0.99999f);
}

// Particles -----------------------------------------------------------------------------------

ParticleSystem* MakeEffect(Context& ctx) {
    auto* ps = ctx.CreateObject("fx")->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    // Clearing playOnAwake after AddComponent can come too late, since an enabled system may
    // already have started. Stop(true) ends that run and drops its particles, so tests start from
    // zero.
    ps->Stop(true);
    ps->duration = 0.2f;
    ps->startLifetime = 0.5f;
    ps->bursts = {{0.0f, 8}, {0.1f, 4}};
    return ps;
}

TEST(ParticleSystem, PlaysUntilTheLastParticleOfACycleDies) {
    Context ctx;
    auto* ps = MakeEffect(ctx);
    EXPECT_FALSE(ps->isPlaying());
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 8);  // the burst at time zero leaves at once
    ps->Simulate(0.15f);
    EXPECT_EQ(ps->particleCount(), 12);
    ps->Simulate(0.1f);  // past the duration: no more emission, particles still alive
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());
    ps->Simulate(0.3f);  // the first burst has died (0.55 s), the second not yet
    EXPECT_EQ(ps->particleCount(), 4);
    EXPECT_TRUE(ps->isPlaying());
    // The total is now 0.75 s, past the 0.6 s at which the second burst (0.1 s plus 0.5 s of life)
    // dies.
    ps->Simulate(0.2f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
}

TEST(ParticleSystem, StopEndsPlayingAndLeavesOrClearsParticles) {
    Context ctx;
    auto* ps = MakeEffect(ctx);
    ps->Play();
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 8);  // fade out on their own
    ps->Simulate(0.15f);
    EXPECT_EQ(ps->particleCount(), 8);  // no burst after Stop
    ps->Stop(true);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST(ParticleSystem, LoopsEmitAtTheirRateAndRepeatBursts) {
    Context ctx;
    auto* ps = MakeEffect(ctx);
    ps->loop = true;
    ps->bursts = {{0.0f, 3}};
    ps->emissionRate = 100;
    // Long life and a high cap keep deaths and the limit out of the count, so it shows emission
    // alone.
    ps->startLifetime = 10.0f;
    ps->maxParticles = 1000;
    ps->Play();
    for (int i = 0; i < 10; ++i) ps->Simulate(0.05f);  // 0.5 s: 2.5 cycles
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());
    // 3 bursts of 3 (at 0, 0.2, 0.4) plus 100/s for 0.5 s.
    EXPECT_NEAR(ps->particleCount(), 9 + 50, 2);
}

TEST(ParticleSystem, GravityPullsAndTheCapHolds) {
    Context ctx;
    auto* ps = MakeEffect(ctx);
    ps->shape = ParticleShape::Cone;
    ps->shapeAngle = 0;
    ps->startSpeed = 0.0f;
    ps->gravityModifier = 1.0f;
    // The burst of 8 is cut to 5. The full cap also keeps out the burst at 0.1 s, whose particles
    // would be too young for the expected speed of 9.81 * 0.1 = 0.981.
    ps->maxParticles = 5;
    ps->Play();
    EXPECT_EQ(ps->particleCount(), 5);
    ps->Simulate(0.1f);
    for (const Particle& p : ps->particles()) {
        EXPECT_NEAR(p.velocity.y, -0.981f, 1e-4f);
        EXPECT_LT(p.position.y, 0.0f);
    }
}

TEST(ParticleSystem, PlayOnAwakeStartsWhenEnabled) {
    Context ctx;
    GameObject* g = ctx.CreateObject("fx");
    // Inactive before the component is added, so the burst can be set before the automatic start
    // reads it.
    g->SetActive(false);
    auto* ps = g->AddComponent<ParticleSystem>();
    ps->bursts = {{0.0f, 2}};
    EXPECT_FALSE(ps->isPlaying());
    g->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 2);
}

struct EffectCase {
    const char* name;
    void (*apply)(ParticleSystem&, Color);
    bool endsByItself;
};
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class Effects : public ::testing::TestWithParam<EffectCase> {};

// One-shot effects must end on their own (templates destroy themselves later, but isPlaying must
// still turn false); smoke keeps going until stopped.
TEST_P(Effects, ShowAtOnceAndEndAsTheirKindShould) {
    Context ctx;
    auto* ps = ctx.CreateObject("fx")->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->Stop(true);
    // The effect must be applied before Play, because a burst at time zero is emitted inside Play.
    GetParam().apply(*ps, Color::white());
    ps->Play();
    // An effect without bursts emits by rate and has nothing to show at time zero, so it gets a
    // moment to run.
    if (ps->bursts.empty()) ps->Simulate(0.1f);
    EXPECT_GT(ps->particleCount(), 0);
    for (int i = 0; i < 300; ++i) ps->Simulate(1.0f / 60);  // 5 s
    EXPECT_EQ(ps->isPlaying(), !GetParam().endsByItself);
    if (GetParam().endsByItself) {
        EXPECT_EQ(ps->particleCount(), 0);
    }
    // Stop leaves live particles to fade, so the loop after it gives a continuous effect another 5
    // s to empty.
    ps->Stop();
    for (int i = 0; i < 300; ++i) ps->Simulate(1.0f / 60);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(ParticleEffects, Effects, ::testing::Values(
    EffectCase{"MuzzleFlash", effects::MuzzleFlash, true}, EffectCase{"ShellEject", effects::ShellEject, true},
    EffectCase{"Impact", effects::Impact, true}, EffectCase{"Smoke", effects::Smoke, false},
    EffectCase{"Explosion", effects::Explosion, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Headless renderer ---------------------------------------------------------------------------

TEST(Renderer, HeadlessKeepsScreenAndQualitySettingsWithoutAWindow) {
    Context ctx;
    RendererOptions o;
    o.headless = true;
    o.width = 1024;
    o.height = 768;
    auto& r = ctx.AddSubsystem<Renderer>(o);
    EXPECT_TRUE(r.isHeadless());
    EXPECT_TRUE(r.startError().empty());
    EXPECT_EQ(r.width(), 1024);
    ASSERT_EQ(r.supportedResolutions().size(), 1u);
    EXPECT_TRUE(r.SetResolution(800, 600, true));
    EXPECT_EQ(r.currentResolution(), (Resolution{800, 600, 0}));
    EXPECT_TRUE(r.fullScreen());
    LogCapture quiet;
    // A zero width is refused and the earlier 800 by 600 stays in force.
    EXPECT_FALSE(r.SetResolution(0, 600, false));
    EXPECT_EQ(r.width(), 800);

    ASSERT_GE(r.qualityLevels().size(), 3u);
    EXPECT_EQ(r.qualityLevel(), kDefaultQualityLevel);
    // Levels out of range are clamped: 99 becomes the last index and -3 becomes 0.
    r.SetQualityLevel(99);
    EXPECT_EQ(r.qualityLevel(), int(r.qualityLevels().size()) - 1);
    r.SetQualityLevel(-3);
    EXPECT_EQ(r.qualityLevel(), 0);
    // Levels differ in real settings, from cheapest to dearest.
    const auto& q = r.qualityLevels();
    for (size_t i = 1; i < q.size(); ++i) {
        EXPECT_GE(q[i].renderScale, q[i - 1].renderScale);
        EXPECT_GE(q[i].shadowMapSize, q[i - 1].shadowMapSize);
        EXPECT_GE(q[i].particleDetail, q[i - 1].particleDetail);
        // The comparisons above would accept two identical levels, so at least one setting has to
        // differ.
        EXPECT_TRUE(q[i].renderScale != q[i - 1].renderScale || q[i].shadowMapSize != q[i - 1].shadowMapSize ||
                    q[i].particleDetail != q[i - 1].particleDetail);
    }

    ctx.RunFrames(3, 1.0f / 60);  // Render is a no-op
    EXPECT_TRUE(r.Capture().empty());
    EXPECT_FALSE(r.SaveScreenshot("unused.png"));
}

TEST(Renderer, EachSceneStartsFromDefaultLightAndFog) {
    SceneRegistry::Register("RenderSettingsScene", [](Context&) {});
    Context ctx;
    RendererOptions o;
    o.headless = true;
    auto& r = ctx.AddSubsystem<Renderer>(o);
    // Values that differ from the defaults, so that a reset by the scene load can be seen.
    r.renderSettings().fog = true;
    r.renderSettings().ambientLight = Color::red();
    ctx.LoadScene("RenderSettingsScene");
    ctx.Step(0.02f);
    EXPECT_FALSE(r.renderSettings().fog);
    EXPECT_EQ(r.renderSettings().ambientLight, RenderSettings{}.ambientLight);
}

TEST(Renderer, ParticleDetailOfTheQualityLevelScalesEmission) {
    Context ctx;
    RendererOptions o;
    o.headless = true;
    auto& r = ctx.AddSubsystem<Renderer>(o);
    r.SetQualityLevel(0);
    auto* ps = MakeEffect(ctx);
    ps->bursts = {{0.0f, 100}};
    // Above the burst size, so that the detail factor alone reduces the count. A factor of 0.5,
    // for example, would give 50.
    ps->maxParticles = 1000;
    ps->Play();
    EXPECT_EQ(ps->particleCount(), int(std::lround(100 * r.quality().particleDetail)));
    // Clears the first burst, which would otherwise be counted again. The burst of one must still
    // emit one particle, even with a factor that would round it down to zero.
    ps->Stop(true);
    ps->bursts = {{0.0f, 1}};
    ps->Play();
    EXPECT_EQ(ps->particleCount(), 1);  // a single shell still shows
}

}  // namespace
