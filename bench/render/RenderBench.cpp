// RenderBench.cpp -- frame time at 1280x720 with 500 boxes or (--map) a shipped map, 20 animated
// capsule figures (on a map fighting: muzzle flashes, impact sparks and dust, smoke) and a full HUD;
// prints the median and 95th percentile over the measured frames as one JSON line.
//
// Run under Xvfb (DISPLAY=:99) for a real window, or with SDL_VIDEODRIVER=offscreen.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldText.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiSystem.h"
#include "content/Content.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/anim/Animator.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/WeaponCatalogue.h"

using namespace ft;

namespace {

// A figure of capsules that walks in a circle swinging its arms and legs.
class Walker : public Component {
public:
    // phase is an angle in radians and speed is in radians per second, so the ground speed also
    // depends on the radius: the defaults give 5 * 0.5 = 2.5 units per second.
    float phase = 0, radius = 5, speed = 0.5f;
    Vector3 centre;
    // Order matters: Update swings even entries one way and odd ones the other, and AddFigures
    // appends an arm pivot, then a leg pivot, for each side.
    std::vector<Transform*> limbs;
    void Update() override {
        // The angle on the circle. At speed 0.5 a full turn takes 2π / 0.5, about 12.6 seconds of
        // game time.
        const float t = context().time().timeSeconds() * speed + phase;
        const Vector3 pos = centre + Vector3{std::cos(t) * radius, 0, std::sin(t) * radius};
        transform()->SetPosition(pos);
        // The derivative of the position on the circle, so the figure faces along its path, not
        // towards the centre.
        transform()->SetRotation(Quaternion::LookRotation({-std::sin(t), 0, std::cos(t)}));
        // At most 35 degrees either way. It is tied to t, so a faster walker also swings faster:
        // at speed 0.5 the sine runs at 6 radians per second, about one full swing a second, and
        // phase keeps the figures out of step.
        const float swing = std::sin(t * 12.0f) * 35.0f;
        // Even entries are arms and odd ones legs, so the arms always swing against the legs.
        for (size_t i = 0; i < limbs.size(); ++i) limbs[i]->SetLocalEulerAngles({(i % 2 ? swing : -swing), 0, 0});
    }
};

// Turns a name tag to the main camera's orientation after its figure has turned, as the game's
// tags do: text riding the figure's rotation reads mirrored from behind.
class FacesCamera : public Component {
public:
    // Without a main camera the tag keeps its last rotation.
    void LateUpdate() override {
        const Camera* cam = Camera::main();
        if (!cam) return;
        const Quaternion r = cam->transform()->rotation();
        // The target is one unit from the tag along the camera's own forward axis, not the
        // camera's position. All tags therefore lie parallel to the view plane, and the camera's
        // up vector keeps them level with the screen even when the camera is tilted.
        transform()->LookAt(transform()->position() + r * Vector3::forward(), r * Vector3::up());
    }
};

// Declared early because BuildWorld calls it above its definition.
void AddFigures(Context& ctx, int figures, const Vector3& around, std::vector<Transform*>* out);

// The scene used without --map. Everything in it is computed from loop indices, with no random
// numbers, so runs with the same options start from the same layout.
void BuildWorld(Context& ctx, int boxes, int figures) {
    GameObject* cam = ctx.CreateObject("Camera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 12, -38});
    cam->transform()->LookAt({0, 0, 5});
    cam->AddComponent<Camera>()->fieldOfView = 60;
    GameObject* sun = ctx.CreateObject("Sun");
    sun->transform()->SetEulerAngles({50, 160, 0});  // shadows fall towards the camera, in view
    sun->AddComponent<Light>();
    ctx.CreateObject("Floor")->AddComponent<MeshRenderer>(
        Mesh::Plane(120, 120), Material::Create(Color::white(), Texture::Checker(64, 8, {0.7f, 0.7f, 0.7f}, {0.5f, 0.5f, 0.5f})));

    // One mesh and eight materials are shared by all the boxes, so the box count raises the number
    // of renderers without adding meshes or materials.
    auto box = Mesh::Box();
    std::vector<std::shared_ptr<Material>> mats;
    for (int i = 0; i < 8; ++i) mats.push_back(Material::Create({0.3f + 0.08f * i, 0.8f - 0.07f * i, 0.4f + (i % 3) * 0.2f}));
    for (int i = 0; i < boxes; ++i) {
        GameObject* g = ctx.CreateObject("Box");
        // Rows of 25, spaced 3 apart and centred on x = 0. Box 26 is column 1 of row 1, at x =
        // -33, z = -17; the default 500 boxes fill 20 rows, from z = -20 to 37.
        const int x = i % 25, z = i / 25;
        // The remainder cycles through 0, 2, 4, 1, 3, giving heights 0.5, 1.5, 2.5, 1.0 and 2.0.
        // Half of h is then used as the y position, so the base stays at floor level whatever the
        // height.
        const float h = 0.5f + float((i * 7) % 5) * 0.5f;
        g->transform()->SetPosition({float(x) * 3.0f - 36.0f, h * 0.5f, float(z) * 3.0f - 20.0f});
        g->transform()->SetLocalScale({1.2f, h, 1.2f});
        g->transform()->SetEulerAngles({0, float(i * 13 % 90), 0});
        g->AddComponent<MeshRenderer>(box, mats[size_t(i) % mats.size()]);
    }

    // No list is passed because nothing here attaches effects to the figures; only the map scene
    // runs AddFirefight.
    AddFigures(ctx, figures, {0, 0, 0}, nullptr);
    GameObject* smoke = ctx.CreateObject("Smoke");
    smoke->transform()->SetEulerAngles({-90, 0, 0});
    auto* ps = smoke->AddComponent<ParticleSystem>();
    ps->loop = true;
    // With lifetimes averaging 2 seconds, this settles at about 120 live particles, which takes up
    // to 2.5 seconds of game time to build up. The default 30 warm-up frames cover only half a
    // second of it.
    ps->emissionRate = 60;
    ps->startLifetime = {1.5f, 2.5f};
    ps->startSize = {0.5f, 1.0f};
    ps->startColor = {0.6f, 0.6f, 0.6f, 0.5f};
    ps->blend = BlendMode::Transparent;
}

// Figures walking in circles around `around`.
void AddFigures(Context& ctx, int figures, const Vector3& around, std::vector<Transform*>* out) {
    // Tessellated as the game's avatars are: a few hundred triangles per part.
    auto body = Mesh::Capsule(0.35f, 1.2f, 12, 4), limb = Mesh::Capsule(0.12f, 0.8f, 8, 3), head = Mesh::Sphere(0.22f, 12, 8);
    // Meshes and materials are made once and shared by every figure; each MeshRenderer receives
    // its own shared_ptr to them.
    auto skin = Material::Create({0.85f, 0.7f, 0.55f}), suit = Material::Create({0.25f, 0.35f, 0.6f});
    for (int i = 0; i < figures; ++i) {
        GameObject* f = ctx.CreateObject("Figure");
        auto* w = f->AddComponent<Walker>();
        // 0.314 is about a twentieth of a full turn, so the default 20 figures start spread around
        // the whole circle.
        w->phase = float(i) * 0.314f;
        // Radii cycle through 4, 7, 10 and 13.
        w->radius = 4.0f + float(i % 4) * 3.0f;
        // Centres form a grid five wide, 4 apart in x and 3 apart in z. Figure 7 is column 2 of
        // row 1, so its centre is (0, 0, -7) from `around`.
        w->centre = around + Vector3{float(i % 5) * 4.0f - 8.0f, 0.0f, float(i / 5) * 3.0f - 10.0f};
        // The caller may pass null when it has no use for the transforms.
        if (out) out->push_back(f->transform());
        // Adds one rendered child at a fixed offset from the figure. The mesh and material come in
        // by value, so moving them on gives up only the lambda's copies and the shared ones stay
        // usable for the next part.
        auto part = [&](const char* name, std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat, Vector3 at) {
            GameObject* p = ctx.CreateObject(name, f->transform());
            p->transform()->SetLocalPosition(at);
            p->AddComponent<MeshRenderer>(std::move(m), std::move(mat));
            return p->transform();
        };
        part("Body", body, suit, {0, 1.3f, 0});
        part("Head", head, skin, {0, 2.15f, 0});
        for (float side : {-1.0f, 1.0f}) {
            // Pivots at the shoulder and hip so the limbs swing from their top ends.
            GameObject* arm = ctx.CreateObject("ArmPivot", f->transform());
            arm->transform()->SetLocalPosition({side * 0.5f, 1.75f, 0});
            GameObject* a = ctx.CreateObject("Arm", arm->transform());
            // Half the limb's 0.8 length, which brings its top end to the pivot. The leg below
            // uses the same offset from a pivot at 0.8, so its lower end reaches the figure's
            // origin.
            a->transform()->SetLocalPosition({0, -0.4f, 0});
            a->AddComponent<MeshRenderer>(limb, suit);
            GameObject* leg = ctx.CreateObject("LegPivot", f->transform());
            leg->transform()->SetLocalPosition({side * 0.18f, 0.8f, 0});
            GameObject* l = ctx.CreateObject("Leg", leg->transform());
            l->transform()->SetLocalPosition({0, -0.4f, 0});
            l->AddComponent<MeshRenderer>(limb, suit);
            // Arm before leg, on both sides: Walker::Update tells them apart by even and odd
            // index.
            w->limbs.push_back(arm->transform());
            w->limbs.push_back(leg->transform());
        }
        GameObject* tag = ctx.CreateObject("NameTag", f->transform());
        tag->transform()->SetLocalPosition({0, 2.7f, 0});
        auto* text = tag->AddComponent<WorldText>();
        // Every tag gets a different number, for example 1111 for figure 3, so no two tags share
        // the same string.
        text->text = fmt::format("Player:{}", 1000 + i * 37);
        text->characterSize = 0.012f;
        tag->AddComponent<FacesCamera>();
    }
}

// A match's person (the avatar template as another client sees it) walking in a circle with a
// weapon in hand.
class PersonWalker : public Component {
public:
    float phase = 0, radius = 5, speed = 0.5f;
    Vector3 centre;
    // Read once, in Start, so it has to be set before the component starts; AddPeople does so
    // right after adding it. Later changes have no effect.
    int weapon = 0;
    void Start() override {
        if (auto* tp = gameObject()->GetComponent<PlayerThirdPersonController>()) tp->SetThirdPersonWeapon(weapon, false, 0);
    }
    void Update() override {
        const float t = context().time().timeSeconds() * speed + phase;
        // The same circle as Walker's, but with the origin held 0.9 above the centre's height.
        transform()->SetPosition(centre + Vector3{std::cos(t) * radius, 0.9f, std::sin(t) * radius});
        transform()->SetRotation(Quaternion::LookRotation({-std::sin(t), 0, std::cos(t)}));
        if (auto* tp = gameObject()->GetComponent<PlayerThirdPersonController>())
            if (Animator* a = tp->PlayerThirdPersonAnimator.get()) {
                // The transform is written directly above, so the animator is given its walking
                // state by hand, again on every frame. A person without a controller or an
                // animator still circles, only without this.
                a->SetBool("Grounded", true);
                a->SetFloat("Vertical", 1);
            }
    }
};

// Twenty of the match's people in place of the capsule figures, and the player's own rifle and
// hands in front of the camera.
void AddPeople(Context& ctx, int people, const Vector3& around, std::vector<Transform*>* out, Transform* camera) {
    GameManager* hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
    // The catalogue is applied before any person is created, as each one picks a weapon by number
    // when it starts. Without a catalogue the manager stays as constructed.
    if (const WeaponCatalogue* catalogue = SharedWeaponCatalogue()) ApplyWeaponCatalogue(*catalogue, *hub);
    for (int i = 0; i < people; ++i) {
        // Even indices take the red template and odd ones the blue. A template that fails to
        // instantiate is skipped, so `out` can end up shorter than `people`.
        GameObject* p = ctx.Instantiate(Template(i % 2 ? "BlueTeamPlayer" : "RedTeamPlayer"), around, Quaternion::identity());
        if (!p) continue;
        auto* w = p->AddComponent<PersonWalker>();
        w->phase = float(i) * 0.314f;
        w->radius = 4.0f + float(i % 4) * 3.0f;
        w->centre = around + Vector3{float(i % 5) * 4.0f - 8.0f, 0.0f, float(i / 5) * 3.0f - 10.0f};
        // Every fourth person (3, 7, 11 and so on) carries weapon 5 and the others weapon 0, which
        // makes five of the default twenty.
        w->weapon = i % 4 == 3 ? 5 : 0;
        if (out) out->push_back(p->transform());
    }
    if (!camera) return;
    GameObject* holder = ctx.CreateObject("WeaponHolder", camera);
    if (GameObject* fp = ctx.InstantiateIn(Template("FP_AR7"), holder->transform()))
        if (auto* pw = fp->GetComponent<PlayerWeapon>()) {
            // Only the component is disabled, not the object it sits on. Its WeaponOffset is still
            // read to place the holder relative to the camera.
            pw->SetEnabled(false);
            holder->transform()->SetLocalPosition(pw->WeaponOffset);
        }
}

// Each figure fires: a flash at its hands and, where its shot lands, sparks and dust, with smoke
// drifting over the fight.
void AddFirefight(Context& ctx, const std::vector<Transform*>& figures) {
    // The effects follow the list's length, not the requested figure count, so people who were
    // skipped get none.
    for (size_t i = 0; i < figures.size(); ++i) {
        // A child of the figure, so the flash travels with it. The impact below has no parent and
        // stays at a fixed spot on the map.
        GameObject* muzzle = ctx.CreateObject("Muzzle", figures[i]);
        muzzle->transform()->SetLocalPosition({0.25f, 1.45f, 0.7f});
        auto* flash = muzzle->AddComponent<ParticleSystem>();
        flash->loop = true;
        // Twelve a second, each living about 0.065 seconds, averages less than one live particle,
        // so the flash flickers instead of glowing steadily.
        flash->emissionRate = 12;
        flash->startLifetime = {0.05f, 0.08f};
        flash->startSize = {0.25f, 0.4f};
        flash->startColor = {1.0f, 0.8f, 0.4f, 1.0f};
        flash->blend = BlendMode::Additive;
        GameObject* hit = ctx.CreateObject("Impact");
        // Impacts lie in rows of seven, 3 apart in x and 4 apart in z. Figure 9 is column 2 of row
        // 1, at (-3, 0.6, 2).
        hit->transform()->SetPosition({float(i % 7) * 3.0f - 9.0f, 0.6f, float(i / 7) * 4.0f - 2.0f});
        hit->transform()->SetEulerAngles({-70, float(i) * 40.0f, 0});
        auto* sparks = hit->AddComponent<ParticleSystem>();
        sparks->loop = true;
        // About 12 live sparks per impact at an average life of 0.3 seconds; the dust below adds
        // about 8. Twenty figures therefore keep roughly 400 impact particles alive.
        sparks->emissionRate = 40;
        sparks->startLifetime = {0.2f, 0.4f};
        sparks->startSpeed = {3.0f, 6.0f};
        sparks->startSize = {0.04f, 0.08f};
        sparks->startColor = {1.0f, 0.85f, 0.5f, 1.0f};
        sparks->blend = BlendMode::Additive;
        // A separate system because its blend mode differs from the sparks'. As a child with no
        // offset of its own, it shares their position and tilt.
        auto* dust = ctx.CreateObject("Dust", hit->transform())->AddComponent<ParticleSystem>();
        dust->loop = true;
        dust->emissionRate = 10;
        dust->startLifetime = {0.6f, 1.0f};
        dust->startSize = {0.3f, 0.6f};
        dust->startColor = {0.7f, 0.65f, 0.55f, 0.5f};
        dust->blend = BlendMode::Transparent;
    }
    GameObject* smoke = ctx.CreateObject("Smoke");
    smoke->transform()->SetPosition({4, 0, 6});
    smoke->transform()->SetEulerAngles({-90, 0, 0});
    auto* ps = smoke->AddComponent<ParticleSystem>();
    ps->loop = true;
    ps->emissionRate = 60;
    ps->startLifetime = {1.5f, 2.5f};
    ps->startSize = {0.8f, 1.6f};
    ps->startColor = {0.6f, 0.6f, 0.6f, 0.5f};
    ps->blend = BlendMode::Transparent;
}

// Nothing here changes the HUD once it is built, so its share of the frame time comes from
// handling and drawing a fixed set of elements.
void BuildHud() {
    Canvas* canvas = ui::CreateCanvas("HUD");
    Transform* root = canvas->transform();
    auto place = [](Component* c, Vector2 at) { ui::RectOf(c)->SetAnchoredPosition(at); };
    place(ui::CreateText(root, "Health", "<color=#ff5050>+</color> 100", 36, Color::white(), {200, 50}), {-520, -310});
    place(ui::CreateText(root, "Ammo", "30 / 120", 36, Color::white(), {200, 50}), {520, -310});
    place(ui::CreateImage(root, "HealthBar", {300, 14}, {0.2f, 0.9f, 0.3f, 0.9f}), {-460, -270});
    place(ui::CreateText(root, "Timer", "04:59", 30, Color::white(), {140, 40}), {0, 320});
    place(ui::CreateText(root, "Score", "<color=red>12</color> : <color=#4080ff>9</color>", 30, Color::white(), {200, 40}), {0, 285});
    // Bars 0 and 1 are horizontal, 2 and 3 vertical. Each is 18 long and centred 14 from the
    // middle, so it spans 5 to 23 and leaves a gap at the aim point.
    for (int i = 0; i < 4; ++i) {
        place(ui::CreateImage(root, "Crosshair", i < 2 ? Vector2{18, 2} : Vector2{2, 18}, {1, 1, 1, 0.9f}),
              {i == 0 ? -14.0f : i == 1 ? 14.0f : 0.0f, i == 2 ? -14.0f : i == 3 ? 14.0f : 0.0f});
    }
    // The feed names the game's own weapons, as a match's does.
    std::vector<std::string> weapons;
    if (const WeaponCatalogue* catalogue = SharedWeaponCatalogue())
        for (const WeaponCatalogueEntry& e : catalogue->entries) weapons.push_back(e.weapon.WeaponName);
    // Keeps the list non-empty, since the feed below takes an index modulo its size.
    if (weapons.empty()) weapons.push_back("Rifle");
    // Five lines, 26 apart, from y = 300 down to 196. Latin and Cyrillic are mixed in one string,
    // so text drawing has to cover both scripts.
    for (int i = 0; i < 5; ++i)
        place(ui::CreateText(root, "KillFeed",
                             fmt::format("Player:{} [{}] Игрок:{}", 100 + i, weapons[size_t(i) % weapons.size()], 200 + i), 18,
                             Color::white(), {360, 24}),
              {440, 300 - 26.0f * float(i)});
    for (int i = 0; i < 6; ++i)
        place(ui::CreateText(root, "Chat", fmt::format("<color=#4080ff>Player:{}</color>: привет, go go go", 300 + i), 18,
                             Color::white(), {420, 24}),
              {-420, -120 - 24.0f * float(i)});
    Image* minimap = ui::CreateImage(root, "Minimap", {180, 180}, {0, 0, 0, 0.45f});
    place(minimap, {-540, 250});
    // Parented to the minimap, so its zero offset is relative to that image and it moves along
    // with it.
    place(ui::CreatePanel(minimap->transform(), "MinimapBorder", {1, 1, 1, 0.15f}), {0, 0});
    // Buttons 60 wide at x = -70, 0 and 70, which leaves 10 between neighbours.
    for (int i = 0; i < 3; ++i) place(ui::CreateButton(root, "Slot", fmt::format("{}", i + 1), {60, 60}, 24), {-70.0f + 70.0f * i, -310});
}

// CPU time of the calling thread: the software renderer's vertex stage runs on this thread, so
// this is the frame's critical path even when other processes take the machine's cores.
double ThreadCpuMs() {
    // Only the difference between two readings taken on the same thread is meaningful. Seconds and
    // nanoseconds are joined into milliseconds: 2 s and 500,000,000 ns give 2500.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// CPU time of every thread of the process: the software renderer's pixel work on all cores, a
// measure of the frame's work that other load on the machine changes less than wall time.
double ProcessCpuMs() {
    // Time on all threads is added up, so a frame can show more CPU time than wall time: four
    // threads busy for 5 ms count as 20 ms.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// Takes the nearest sample without interpolating. The vector is passed by value, so sorting leaves
// the caller's order alone, and it must not be empty because size() - 1 would wrap round.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Adding 0.5 before truncating rounds to the nearest index. For 300 samples, 0.95 * 299 + 0.5
    // = 284.55 picks index 284, and the median picks index 150.
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

// Exit codes set here: 1 when there is no window or the screenshot cannot be saved, 2 for an
// unknown map. The scene must be complete before the timing loop starts, and the JSON line is
// printed last.
int main(int argc, char** argv) {
    CLI::App app{"Renderer frame-time benchmark"};
    int frames = 300, warmup = 30, quality = kDefaultQualityLevel, width = 1280, height = 720;
    // At least one frame is required, which guarantees Percentile a sample to pick.
    app.add_option("--frames", frames, "Frames measured")->check(CLI::PositiveNumber);
    app.add_option("--warmup", warmup, "Frames run before measuring")->check(CLI::NonNegativeNumber);
    // The upper bound comes from the table of levels itself, so adding a level widens the accepted
    // range.
    app.add_option("--quality", quality, "Quality level")->check(CLI::Range(0, int(QualityLevels().size()) - 1));
    app.add_option("--width", width)->check(CLI::Range(64, 8192));
    app.add_option("--height", height)->check(CLI::Range(64, 8192));
    int boxes = 500, figures = 20;
    app.add_option("--boxes", boxes, "Boxes in the scene")->check(CLI::NonNegativeNumber);
    app.add_option("--figures", figures, "Walking figures in the scene")->check(CLI::NonNegativeNumber);
    bool noHud = false;
    app.add_flag("--no-hud", noHud, "Leave the HUD out");
    bool noShadowCache = false;
    app.add_flag("--no-shadow-cache", noShadowCache, "Draw every shadow caster into the shadow map every frame");
    std::string screenshot;
    app.add_option("--screenshot", screenshot, "Save the last frame to this PNG file");
    std::string map;
    app.add_option("--map", map, "Build this shipped map (e.g. Outpost) instead of the box field, with the figures fighting on it");
    bool capsules = false;
    app.add_flag("--capsules", capsules, "With --map: capsule figures instead of the match's people, and no weapon in view");
    // Both stay empty unless given, and the camera setup below tests for exactly three values
    // before using them.
    std::vector<float> at, lookAt;
    app.add_option("--at", at, "With --map: the camera's position (x y z)")->expected(3);
    app.add_option("--look-at", lookAt, "With --map: the point the camera looks at (x y z)")->expected(3);
    // Returns from main on a bad option or --help, before any window is created.
    CLI11_PARSE(app, argc, argv);

    Context ctx("bench");
    ctx.MakeCurrent();
    ctx.AddSubsystem<UiSystem>();
    RendererOptions o;
    o.width = width;
    o.height = height;
    // With vsync on, a frame would wait for the display, and on a 60 Hz screen faster frames would
    // all read as about 16.7 ms.
    o.vsync = false;
    o.qualityLevel = quality;
    // Waiting keeps each frame's GPU work inside the step that is being timed, instead of letting
    // it spill into a later one.
    o.waitForGpu = true;
    o.cacheStaticShadows = !noShadowCache;
    o.title = "bench-render";
    Renderer& r = ctx.AddSubsystem<Renderer>(o);
    if (r.isHeadless()) {
        std::fprintf(stderr, "bench-render: no window (%s); run under Xvfb or with SDL_VIDEODRIVER=offscreen\n",
                     r.startError().c_str());
        return 1;
    }
    if (!map.empty()) {
        ctx.AddSubsystem<Input>();
        ctx.AddSubsystem<PhysicsWorld>();
        ctx.AddSubsystem<AnimationSystem>();
        ctx.AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Silent));
        // Must come before the lookup below, which can only find registered scenes.
        RegisterAllContent();
        if (!SceneRegistry::Find(map)) {
            std::fprintf(stderr, "bench-render: no map named '%s'\n", map.c_str());
            return 2;
        }
        ctx.LoadScene(map);
        // One step before the camera is placed, so anything the scene does to its camera in that
        // first frame cannot override the pose set below.
        ctx.Step(1.0f / 60.0f);
        // A player's view from the fort's south gate, at eye height, into the fight.
        for (Camera* cam : ctx.FindObjectsOfType<Camera>()) {
            if (!cam->gameObject()->CompareTag("MainCamera")) continue;
            cam->transform()->SetPosition(at.size() == 3 ? Vector3{at[0], at[1], at[2]} : Vector3{-6, 1.7f, -24});
            cam->transform()->LookAt(lookAt.size() == 3 ? Vector3{lookAt[0], lookAt[1], lookAt[2]} : Vector3{0, 1.2f, 2});
            cam->fieldOfView = 70;
        }
        std::vector<Transform*> people;
        Transform* view = nullptr;
        // If several cameras carry the tag, the last one found is used. If none does, view stays
        // null and AddPeople leaves out the weapon in hand.
        for (Camera* cam : ctx.FindObjectsOfType<Camera>())
            if (cam->gameObject()->CompareTag("MainCamera")) view = cam->transform();
        // Either call fills `people`, so it has to run before AddFirefight, which hangs a muzzle
        // flash on each entry.
        if (capsules) AddFigures(ctx, figures, {0, 0, 4}, &people);
        else AddPeople(ctx, figures, {0, 0, 4}, &people, view);
        AddFirefight(ctx, people);
    }
    // --boxes has an effect only here; a map brings its own geometry. The HUD is added to either
    // scene.
    if (map.empty()) BuildWorld(ctx, boxes, figures);
    if (!noHud) BuildHud();

    std::vector<double> ms, submit, present, mainCpu, allCpu, drawCpu;
    ms.reserve(size_t(frames));
    // Warm-up frames run the full step but are not recorded, so the defaults make 330 steps for
    // 300 samples.
    for (int i = 0; i < warmup + frames; ++i) {
        // Outside the timed span, so handling window events does not count towards the frame.
        r.PumpEvents();
        const auto t0 = std::chrono::steady_clock::now();
        // The wall clock is read first here and last after the step, so the CPU readings lie
        // within the wall-time span.
        const double c0 = ThreadCpuMs(), p0 = ProcessCpuMs();
        // The step is fixed, not taken from the clock, so frame N shows the same moment of game
        // time on a fast machine and a slow one.
        ctx.Step(1.0f / 60.0f);
        const double c1 = ThreadCpuMs(), p1 = ProcessCpuMs();
        const auto t1 = std::chrono::steady_clock::now();
        if (i < warmup) continue;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        mainCpu.push_back(c1 - c0);
        allCpu.push_back(p1 - p0);
        // The renderer's figures for the step that has just run, read before the next one replaces
        // them.
        submit.push_back(r.stats().submitMs);
        present.push_back(r.stats().presentMs);
        drawCpu.push_back(r.stats().drawCpuMs);
    }
    // A failed save ends the run before any results are printed.
    if (!screenshot.empty() && !r.SaveScreenshot(screenshot)) return 1;
    // These counts describe the last frame alone, while the times below are medians over all
    // measured frames.
    const RenderStats& s = r.stats();
    std::printf("device: %s\n", r.deviceDescription().c_str());
    std::printf("quality %s: %d draw calls, %lld triangles, %d renderers drawn, %d shadow casters (%d drawn this "
                "frame, the rest kept), %d particles\n",
                r.quality().name.c_str(), s.drawCalls, static_cast<long long>(s.triangles), s.meshRenderers,
                s.shadowCasters, s.shadowCastersDrawn, s.particles);
    const double mib = 1024.0 * 1024.0;
    const GpuMemory mem = r.gpuMemory();
    std::printf("GPU memory: %.1f MiB of textures, %.1f MiB of render targets and shadow map, %.1f MiB of meshes\n",
                double(mem.textureBytes) / mib, double(mem.targetBytes) / mib, double(mem.meshBytes) / mib);
    // Each median is taken over its own series, so the parts may come from different frames and
    // need not add up to the median frame time.
    std::printf("median per frame: %.2f ms building and sending draw commands, %.2f ms presenting and waiting "
                "for the GPU, the rest is game update and interface layout; %.2f ms of CPU on the main thread (%.2f ms "
                "of it drawing), %.2f ms on all threads\n",
                Percentile(submit, 0.5), Percentile(present, 0.5), Percentile(mainCpu, 0.5), Percentile(drawCpu, 0.5),
                Percentile(allCpu, 0.5));
    // The times are wall time for the whole step. Width and height are read back from the
    // renderer, not from the options.
    std::printf("{\"median_ms\": %.3f, \"p95_ms\": %.3f, \"frames\": %d, \"width\": %d, \"height\": %d, \"quality\": \"%s\"}\n",
                Percentile(ms, 0.5), Percentile(ms, 0.95), frames, r.width(), r.height(), r.quality().name.c_str());
    return 0;
}
