// EngineTestScene.cpp -- a scene that exercises the renderer and the widgets together.
#include "app/fireteam/EngineTestScene.h"

#include <fmt/format.h>

#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffects.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldText.h"
#include "engine/ui/UiBuilder.h"

namespace ft {

namespace {

// Turns its object about Y; the slider sets the speed.
class Spinner : public Component {
public:
    // Gives the slider its starting value and is then written by it; Update reads it afresh, so a
    // change takes effect at the next turn.
    float degreesPerSecond = 30.0f;
    // Scaling by the frame time keeps the speed independent of the frame rate: at 30 degrees per
    // second, a frame of 0.02 s turns the object by 0.6 degrees.
    void Update() override { transform()->Rotate({0, degreesPerSecond * context().time().delta(), 0}); }
};

GameObject* Box(Context& ctx, const char* name, Vector3 at, Vector3 size, Color c) {
    GameObject* g = ctx.CreateObject(name);
    g->transform()->SetPosition(at);
    g->AddComponent<MeshRenderer>(Mesh::Box(size), Material::Create(c));
    return g;
}

// Fills the two reference parameters with the components that BuildInterface wires to the slider
// and the button, so both are set when this returns.
void BuildWorld(Context& ctx, Spinner*& spinner, ParticleSystem*& explosion) {
    // Fog is set only when a Renderer is there; without one the rest of the scene is still built.
    if (Renderer* r = ctx.TryGet<Renderer>()) {
        r->renderSettings().fog = true;
        r->renderSettings().fogDensity = 0.012f;
    }
    GameObject* cam = ctx.CreateObject("SceneCamera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 4.5f, -11});
    cam->transform()->LookAt({0, 1, 2});
    cam->AddComponent<Camera>()->fieldOfView = 55;

    GameObject* sun = ctx.CreateObject("Sun");
    sun->transform()->SetEulerAngles({50, -35, 0});
    sun->AddComponent<Light>();

    GameObject* floor = ctx.CreateObject("Floor");
    auto floorMat = Material::Create({0.85f, 0.85f, 0.82f}, Texture::Checker(64, 8, {0.75f, 0.75f, 0.72f}, {0.55f, 0.57f, 0.55f}));
    floorMat->mainTextureScale = {6, 6};
    floor->AddComponent<MeshRenderer>(Mesh::Plane(60, 60), floorMat);

    Box(ctx, "CrateRed", {-3.5f, 0.75f, 1.5f}, {1.5f, 1.5f, 1.5f}, {0.80f, 0.22f, 0.18f});
    Box(ctx, "CrateBlue", {3.2f, 0.5f, 0.5f}, {1, 1, 1}, {0.20f, 0.38f, 0.80f});
    Box(ctx, "Wall", {0, 1.5f, 7}, {12, 3, 0.5f}, {0.62f, 0.60f, 0.55f});
    GameObject* spin = Box(ctx, "Spinner", {3.2f, 1.6f, 0.5f}, {0.6f, 0.6f, 0.6f}, {0.95f, 0.75f, 0.20f});
    spinner = spin->AddComponent<Spinner>();

    GameObject* figure = ctx.CreateObject("Figure");
    figure->transform()->SetPosition({0, 0.9f, 2});
    figure->AddComponent<MeshRenderer>(Mesh::Capsule(0.4f, 1.8f), Material::Create({0.30f, 0.62f, 0.35f}));
    GameObject* tag = ctx.CreateObject("NameTag", figure->transform());
    // Relative to the figure: its centre is at 0.9 and the capsule is 1.8 high, so its top is at
    // 1.8 and the tag floats at 0.9 + 1.25 = 2.15.
    tag->transform()->SetLocalPosition({0, 1.25f, 0});
    // Copies the camera's rotation once, so it has to come after the LookAt above; a later turn of
    // the camera would not carry over to the tag.
    tag->transform()->SetRotation(cam->transform()->rotation());
    auto* text = tag->AddComponent<WorldText>();
    text->text = "<color=yellow>Игрок</color> Player";
    text->characterSize = 0.012f;

    GameObject* smoke = ctx.CreateObject("Smoke");
    smoke->transform()->SetPosition({-3.5f, 1.6f, 1.5f});
    smoke->transform()->SetEulerAngles({-90, 0, 0});  // cones open along forward: up
    effects::Smoke(*smoke->AddComponent<ParticleSystem>());

    GameObject* blast = ctx.CreateObject("Explosion");
    blast->transform()->SetPosition({1.9f, 0.9f, -0.6f});
    auto* boom = blast->AddComponent<ParticleSystem>();
    effects::Explosion(*boom);
    boom->playOnAwake = false;  // the button sets it off
    explosion = boom;
}

void BuildInterface(Spinner* spinner, ParticleSystem* explosion) {
    Canvas* canvas = ui::CreateCanvas("Canvas");
    Transform* root = canvas->transform();
    Text* title = ui::CreateText(root, "Title", "Fireteam — engine test · Проверка движка", 34, Color::white(), {900, 50});
    title->alignment = TextAnchor::MiddleCenter;
    ui::RectOf(title)->SetAnchoredPosition({0, 300});

    Text* hint = ui::CreateText(root, "Hint", "<color=#9fd3ff>Esc</color> quits", 20, Color::white(), {300, 30});
    hint->alignment = TextAnchor::MiddleCenter;
    ui::RectOf(hint)->SetAnchoredPosition({0, 262});

    Button* button = ui::CreateButton(root, "Button", "Explode / Взрыв", {260, 56});
    ui::RectOf(button)->SetAnchoredPosition({-420, -280});
    Text* label = button->transform()->Find("Text")->gameObject()->GetComponent<Text>();
    // Shared, because the listener outlives this function and holds its captures by value; copies
    // of the lambda then still count on one number.
    auto clicks = std::make_shared<int>(0);
    // Each click asks the Ref again, and when it returns null the label still counts but no effect
    // plays.
    Ref<ParticleSystem> boom(explosion);
    button->onClick.AddListener([label, clicks, boom] {
        label->SetText(fmt::format("Boom {}× / Бум", ++*clicks));
        if (ParticleSystem* ps = boom.get()) {
            ps->Stop(true);
            ps->Play();
        }
    });

    Slider* slider = ui::CreateSlider(root, "Slider", {320, 28}, 0, 180, spinner->degreesPerSecond);
    ui::RectOf(slider)->SetAnchoredPosition({40, -280});
    Text* value = ui::CreateText(root, "SliderValue", "", 20, Color::white(), {200, 30});
    ui::RectOf(value)->SetAnchoredPosition({330, -280});
    // Both the first display and the later moves of the slider run through this, so speed and
    // label change together. The label rounds to whole degrees, while the spinner keeps the exact
    // value.
    auto show = [value, spinner](float v) {
        spinner->degreesPerSecond = v;
        value->SetText(fmt::format("Spin {:.0f}°/s", v));
    };
    // The label was created empty and would stay so until the slider first moved; this call makes
    // it start as "Spin 30°/s".
    show(slider->value());
    slider->onValueChanged.AddListener(show);
}

}  // namespace

void RegisterEngineTestScene() {
    SceneRegistry::Register(kEngineTestScene, [](Context& ctx) {
        Spinner* spinner = nullptr;
        ParticleSystem* explosion = nullptr;
        // The world comes first: BuildInterface reads the spinner's speed at once for the slider's
        // start value, so the pointer must be filled by then.
        BuildWorld(ctx, spinner, explosion);
        BuildInterface(spinner, explosion);
    });
}

}  // namespace ft
