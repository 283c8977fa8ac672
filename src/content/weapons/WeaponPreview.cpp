// WeaponPreview.cpp -- scenes for looking at weapons without a match:
//   "PeoplePreview": a group of people seen from 10 m, running, crouching, aiming and falling dead;
//   "WeaponPreview_RemoteShots": two avatars as another client sees them, a rifle firing bursts at a
//     wall and a third avatar and a shotgun firing shells at a wall, drawn from the landings their
//     fire calls carry;
//   "WeaponPreview_ShotgunReload", "WeaponPreview_LauncherReload": the first-person weapon in the
//     camera's hands playing its reload over and over (`--frames N` picks the moment);
//   "WeaponPreview_Hold_<key>", "WeaponPreview_Aim_<key>", "WeaponPreview_Reload_<key>": each
//     catalogue weapon held, aimed down its sights, or reloading.
#include <string>
#include <vector>

#include "content/Content.h"
#include "content/weapons/WeaponContent.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "net/NetView.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/player/ShotLandings.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {
namespace {

GameObject* PreviewCamera(Context& ctx, const Vector3& at, const Vector3& lookAt, float fov) {
    GameObject* cam = ctx.CreateObject("SceneCamera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition(at);
    cam->transform()->LookAt(lookAt);
    auto* c = cam->AddComponent<Camera>();
    c->fieldOfView = fov;
    c->nearClipPlane = 0.05f;
    GameObject* sun = ctx.CreateObject("Sun");
    sun->transform()->SetEulerAngles({50, -35, 0});
    sun->AddComponent<Light>();
    return cam;
}

void Block(Context& ctx, const char* name, const Vector3& at, const Vector3& size, Color colour, const char* tag) {
    GameObject* g = ctx.CreateObject(name);
    g->transform()->SetPosition(at);
    g->SetTag(tag);
    g->AddComponent<MeshRenderer>(Mesh::Box(size), Material::Create(colour));
    g->AddComponent<BoxCollider>(size);
}

// Stands in for the shooter's client: every so often it tells the avatar where a shot landed,
// as the fire call from the network would.
class RemoteFire : public Component {
public:
    ShotSurface surface = ShotSurface::Concrete;
    float interval = 0.1f;
    int pellets = 1;
    Vector3 target;
    float spread = 0.6f;
    int32_t bodyView = 0;  // every third bullet lands on this avatar's chest
    void Update() override {
        if ((wait_ -= context().time().delta()) > 0) return;
        wait_ = interval;
        auto* tp = gameObject()->GetComponent<PlayerThirdPersonController>();
        if (!tp) return;
        std::vector<ShotLanding> landings;
        if (bodyView != 0 && ++shots_ % 3 == 0) {
            // The chest box's front, in its own frame (the box is 0.26 m deep).
            landings.push_back({ShotSurface::Flesh, {rng_.Range(-0.12f, 0.12f), rng_.Range(-0.1f, 0.14f), 0.13f},
                                Vector3{0, 0, 1}, bodyView, 2});
        } else {
            for (int i = 0; i < pellets; ++i)
                landings.push_back({surface, target + Vector3{rng_.Range(-spread, spread), rng_.Range(-spread, spread) * 0.6f, 0},
                                    Vector3{0, 0, -1}});
        }
        tp->ThirdPersonFireWeapon(shotlandings::Encode(landings, pellets == 1));
    }

private:
    int shots_ = 0;
    float wait_ = 0.5f;
    Random rng_{0x5407};
};

// Puts a catalogue weapon in the avatar's hands once the scene is awake (the hub answers then).
class HoldWeapon : public Component {
public:
    int weapon = 0;
    void Start() override {
        if (auto* tp = gameObject()->GetComponent<PlayerThirdPersonController>()) tp->SetThirdPersonWeapon(weapon, false, 0);
    }
};

// The reload clip again and again.
class LoopReload : public Component {
public:
    void Update() override {
        auto* w = gameObject()->GetComponent<PlayerWeapon>();
        Animation* anim = w ? w->WeaponAnimationComponent.get() : nullptr;
        if (!anim || !w->WeaponReloadAnimation || !w->WeaponDrawAnimation) return;
        if (!anim->IsPlaying(w->WeaponReloadAnimation->name) && !anim->IsPlaying(w->WeaponDrawAnimation->name))
            anim->Play(w->WeaponReloadAnimation->name);
    }
};

enum class Pose { Hold, Aim, Reload, Sprint };

void BuildPose(Context& ctx, const std::string& weaponTemplate, Pose pose) {
    GameObject* cam = PreviewCamera(ctx, {0, 1.6f, 0}, {0, 1.6f, 5}, 65);
    GameObject* floor = ctx.CreateObject("Floor");
    floor->AddComponent<MeshRenderer>(Mesh::Plane(30, 30, 10), Material::Create(Color{0.5f, 0.5f, 0.46f}));
    Block(ctx, "Wall", {0, 1.5f, 6}, {12, 3, 0.4f}, {0.72f, 0.71f, 0.67f, 1}, "Concrete");
    // A sprint moves the weapon by the rig's movement animator, held at a sprint here.
    Transform* rig = cam->transform();
    Animator* movement = nullptr;
    if (pose == Pose::Sprint) {
        GameObject* bob = ctx.CreateObject("WeaponBob", cam->transform());
        movement = bob->AddComponent<Animator>();
        movement->SetController(weaponcontent::FirstPersonMovementController());
        movement->SetFloat("Movement", 1.0f);
        rig = bob->transform();
    }
    GameObject* holder = ctx.CreateObject("WeaponHolder", rig);
    GameObject* weapon = ctx.InstantiateIn(Template(weaponTemplate), holder->transform());
    if (!weapon) return;
    auto* w = weapon->GetComponent<PlayerWeapon>();
    if (!w) return;
    w->SetEnabled(false);  // nobody holds the trigger here: only the clips move it
    holder->transform()->SetLocalPosition(pose == Pose::Aim ? w->AimPosition : w->WeaponOffset);
    if (pose == Pose::Aim) cam->GetComponent<Camera>()->fieldOfView = w->AimFov > 0 ? w->AimFov : 50;
    if (pose == Pose::Reload) weapon->AddComponent<LoopReload>();
    if (movement) movement->SetLayerWeight(1, w->WeaponMovementType == PlayerWeapon::MovementType::Pistol ? 1.0f : 0.0f);
}

void BuildReload(Context& ctx, const char* weaponTemplate) { BuildPose(ctx, weaponTemplate, Pose::Reload); }

// Someone posed by the animator's own parameters, as a remote player's synchronised ones would.
class PeoplePose : public Component {
public:
    float vertical = 0, dieAfter = -1;
    bool crouched = false, sprinting = false;
    void Update() override {
        auto* tp = gameObject()->GetComponent<PlayerThirdPersonController>();
        Animator* a = tp ? tp->PlayerThirdPersonAnimator.get() : nullptr;
        if (!a) return;
        a->SetBool("Grounded", true);
        a->SetFloat("Vertical", vertical);
        a->SetBool("Crouched", crouched);
        a->SetBool("Sprinting", sprinting);
        if (dieAfter >= 0 && (dieAfter -= context().time().delta()) < 0) tp->OnThirdPersonDeath();
    }
};

// A group seen from 10 m: running, sprinting, crouching, aiming, falling dead.
void BuildPeople(Context& ctx) {
    GameManager* hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
    if (const WeaponCatalogue* catalogue = SharedWeaponCatalogue()) ApplyWeaponCatalogue(*catalogue, *hub);
    PreviewCamera(ctx, {1.5f, 1.7f, -10}, {0, 0.9f, 0}, 50);
    GameObject* floor = ctx.CreateObject("Floor");
    floor->AddComponent<MeshRenderer>(Mesh::Plane(40, 40, 10), Material::Create(Color{0.46f, 0.44f, 0.38f}));
    floor->AddComponent<BoxCollider>(Vector3{40, 0.02f, 40});
    struct Who {
        const char* tmpl;
        Vector3 at;
        float yaw, vertical;
        bool crouched, sprinting;
        int weapon;
        float dieAfter;
    } people[] = {{"RedTeamPlayer", {-3.0f, 0.9f, 0}, 150, 2, false, false, 0, -1},  {"RedTeamPlayer", {-1.2f, 0.9f, 1.5f}, 200, 0, true, false, 2, -1},
                  {"RedTeamPlayer", {0.4f, 0.9f, 0}, 180, 0, false, false, 3, -1},    {"BlueTeamPlayer", {2.0f, 0.9f, 1.0f}, 120, 2, false, true, 4, -1},
                  {"BlueTeamPlayer", {3.6f, 0.9f, 0}, 210, 0, false, false, 8, 0.4f}, {"BlueTeamPlayer", {-0.6f, 0.9f, 4.0f}, 170, 1, false, false, 5, -1}};
    for (const Who& w : people) {
        GameObject* avatar = ctx.Instantiate(w.tmpl, w.at, Quaternion::Euler(0, w.yaw, 0));
        if (!avatar) continue;
        auto* pose = avatar->AddComponent<PeoplePose>();
        pose->vertical = w.vertical;
        pose->crouched = w.crouched;
        pose->sprinting = w.sprinting;
        pose->dieAfter = w.dieAfter;
        avatar->AddComponent<HoldWeapon>()->weapon = w.weapon;
    }
}

void BuildRemoteShots(Context& ctx) {
    GameManager* hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
    if (const WeaponCatalogue* catalogue = SharedWeaponCatalogue()) ApplyWeaponCatalogue(*catalogue, *hub);
    PreviewCamera(ctx, {-3.4f, 1.8f, 1.8f}, {0.2f, 1.2f, 7}, 55);
    GameObject* floor = ctx.CreateObject("Floor");
    floor->AddComponent<MeshRenderer>(Mesh::Plane(30, 30, 10), Material::Create(Color{0.5f, 0.5f, 0.46f}));
    Block(ctx, "ConcreteWall", {-1.5f, 1.5f, 10}, {5, 3, 0.4f}, {0.72f, 0.71f, 0.67f, 1}, "Concrete");
    Block(ctx, "WoodWall", {3.5f, 1.5f, 10}, {4, 3, 0.4f}, {0.55f, 0.42f, 0.28f, 1}, "Wood");
    struct Shooter {
        const char* tmpl;
        float x;
        int weapon;
        ShotSurface surface;
        float interval;
        int pellets;
        Vector3 target;
    } shooters[] = {{"RedTeamPlayer", -1.2f, 0, ShotSurface::Concrete, 0.1f, 1, {-1.5f, 1.5f, 9.8f}},
                    {"BlueTeamPlayer", 2.8f, 5, ShotSurface::Wood, 0.9f, 10, {3.5f, 1.4f, 9.8f}}};
    // Someone in the rifle's line, facing it, to bleed where the bullets land.
    constexpr int32_t kTargetView = 900;
    if (GameObject* target = ctx.Instantiate(Template("NoneTeamPlayer"), {-0.2f, 0.9f, 6}, Quaternion::Euler(0, 180, 0))) {
        target->SetName("Target");
        if (NetView* view = target->GetComponent<NetView>()) view->viewId = kTargetView;
    }
    for (const Shooter& s : shooters) {
        GameObject* avatar = ctx.Instantiate(s.tmpl, {s.x, 0.9f, 0});
        if (!avatar) continue;
        auto* fire = avatar->AddComponent<RemoteFire>();
        fire->surface = s.surface;
        fire->interval = s.interval;
        fire->pellets = s.pellets;
        fire->target = s.target;
        if (s.pellets == 1) fire->bodyView = kTargetView;
        avatar->AddComponent<HoldWeapon>()->weapon = s.weapon;
    }
}

}  // namespace

FT_CONTENT_REGISTRAR(WeaponPreviewScenes) {
    SceneRegistry::Register("WeaponPreview_RemoteShots", BuildRemoteShots);
    SceneRegistry::Register("PeoplePreview", BuildPeople);
    SceneRegistry::Register("WeaponPreview_ShotgunReload", [](Context& ctx) { BuildReload(ctx, "FP_Breacher"); });
    SceneRegistry::Register("WeaponPreview_LauncherReload", [](Context& ctx) { BuildReload(ctx, "FP_Thumper"); });
    // Every weapon held, aimed, reloading and carried at a sprint ("WeaponPreview_Aim_AR7").
    if (const WeaponCatalogue* catalogue = SharedWeaponCatalogue())
        for (const WeaponCatalogueEntry& e : catalogue->entries)
            for (auto [name, pose] : {std::pair{"Hold", Pose::Hold}, std::pair{"Aim", Pose::Aim}, std::pair{"Reload", Pose::Reload},
                                      std::pair{"Sprint", Pose::Sprint}}) {
                const std::string tmpl = FirstPersonTemplateName(e.key);
                SceneRegistry::Register(std::string("WeaponPreview_") + name + "_" + e.key,
                                        [tmpl, pose](Context& ctx) { BuildPose(ctx, tmpl, pose); });
            }
}

}  // namespace ft
