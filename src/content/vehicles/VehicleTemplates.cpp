// VehicleTemplates.cpp -- the armoured vehicle (eight wheels, hull, turret and gun, driver's and
// gunner's seats), its shell, the test mode, and the hooks that give the hub its vehicle templates
// and every map its vehicle manager.
#include <array>

#include "content/Content.h"
#include "content/match/MatchContent.h"
#include "content/weapons/WeaponContent.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffects.h"
#include "engine/render/ParticleSystem.h"
#include "game/match/GameManager.h"
#include "game/match/MatchCatalogue.h"
#include "game/modes/Test.h"
#include "game/vehicles/ShellPropDamage.h"
#include "game/vehicles/Stryker.h"
#include "game/vehicles/VehicleBodySync.h"
#include "game/vehicles/VehicleCamera.h"
#include "game/vehicles/VehicleManager.h"
#include "game/vehicles/VehicleStats.h"
#include "game/weapons/ProjectileBehaviour.h"
#include "net/NetView.h"

namespace ft {
namespace {

// Builds the armoured vehicle and its shell as templates, then hooks them into the game. The
// vehicle builder works outwards from the root: body and stats, hull, wheels, turret, the two
// seats, and last the seat table and the enter zone. Parts are placed in their parent's space, so
// turning the turret base carries the gun, its muzzles and the gunner's cameras along. Components
// are joined by pointers set here, so an object has to exist before the one that refers to it. The
// registrars at the end publish both builders by name, add the test mode and extend the scenes.
constexpr const char* kArmouredVehicle = "Stryker";
constexpr const char* kShell = "StrykerShell";

// Dimensions in metres; the root stands on the ground when the suspension is at rest.
constexpr float kHullBottom = 0.6f, kHullTop = 1.8f, kHullHalfWidth = 1.3f, kHullHalfLength = 3.4f;
constexpr float kWheelRadius = 0.5f;
constexpr float kWheelTop = 0.78f;  // suspension top; 6 t on eight 60 kN/m springs rests the root on the ground
// Shared by the turret, the gunner's hatch, his position and his exit, so they move together. The
// hatch's front edge, this plus 0.4, must stay behind the driver's hatch at z 1.6, or the middle
// hull slab has no length left.
constexpr float kTurretZ = -0.4f;
// Openings through the hull where the crew stand (x0, x1, z0, z1): the seated avatars' hit boxes
// must not touch the hull, or they would push the body.
constexpr std::array<float, 4> kDriverHatch{-1.0f, -0.2f, 1.6f, 2.4f};
constexpr std::array<float, 4> kGunnerHatch{-0.4f, 0.4f, kTurretZ - 0.4f, kTurretZ + 0.4f};

const Color kOlive{0.36f, 0.40f, 0.27f, 1};
const Color kDarkOlive{0.27f, 0.30f, 0.21f, 1};
const Color kTyre{0.10f, 0.10f, 0.10f, 1};
const Color kSteel{0.32f, 0.33f, 0.34f, 1};

// The pose is relative to the parent: the main muzzle, at z 3.25 under the gun, lies at -0.4 +
// 0.75 + 3.25 = 3.6 from the root while the turret faces ahead.
GameObject* Child(Transform* parent, const std::string& name, const Vector3& at, const Vector3& euler = {}) {
    GameObject* g = GameObject::Create(name, parent);
    g->transform()->SetLocalPosition(at);
    g->transform()->SetLocalEulerAngles(euler);
    return g;
}

// Adds a picture without a collider. The hull's physical shape comes from Solid, so the look can
// change without changing how the vehicle collides.
void Box(Transform* parent, const std::string& name, const Vector3& at, const Vector3& size, Color c,
         const Vector3& euler = {}) {
    GameObject* g = Child(parent, name, at, euler);
    g->AddComponent<MeshRenderer>(Mesh::Box(size), Material::Create(c));
}

// Takes edges rather than a centre and a size, and fills the full hull height. x0 and z0 must be
// the smaller values, or the size turns negative. HullFront, x -1.3 to 1.3 and z 2.4 to 3.4,
// becomes a box of 2.6 by 1.2 by 1.0 m centred at (0, 1.2, 2.9).
void Solid(Transform* parent, const std::string& name, float x0, float x1, float z0, float z1) {
    GameObject* g = Child(parent, name, {(x0 + x1) * 0.5f, (kHullBottom + kHullTop) * 0.5f, (z0 + z1) * 0.5f});
    // The collider sits on this child, so the child needs the tag as well as the root.
    g->SetTag("Vehicle");
    g->AddComponent<BoxCollider>(Vector3{x1 - x0, kHullTop - kHullBottom, z1 - z0});
}

// The hull's solid, cut into slabs around the two hatches.
void HullColliders(Transform* root) {
    const float w = kHullHalfWidth, l = kHullHalfLength;
    const auto& d = kDriverHatch;
    const auto& g = kGunnerHatch;
    // From front to rear the slabs meet at z 2.4, 1.6, 0.0 and -0.8. Neighbours share an edge
    // taken from the hatch arrays, so moving a hatch leaves neither gap nor overlap as long as the
    // driver's stays ahead of the gunner's. Beside the driver's hatch the left slab is 0.3 m wide
    // and the right one 1.5 m.
    Solid(root, "HullFront", -w, w, d[3], l);
    Solid(root, "HullDriverLeft", -w, d[0], d[2], d[3]);
    Solid(root, "HullDriverRight", d[1], w, d[2], d[3]);
    Solid(root, "HullMiddle", -w, w, g[3], d[2]);
    Solid(root, "HullGunnerLeft", -w, g[0], g[2], g[3]);
    Solid(root, "HullGunnerRight", g[1], w, g[2], g[3]);
    Solid(root, "HullRear", -w, w, -l, g[2]);
}

void HullModel(Transform* root) {
    const float h = kHullTop - kHullBottom, y = (kHullTop + kHullBottom) * 0.5f;
    // Drawn as one closed box: the hatch openings exist only in the colliders. The glacis and rear
    // deck reach past the hull's ends, where there is no solid.
    Box(root, "Hull", {0, y, 0}, {kHullHalfWidth * 2, h, kHullHalfLength * 2}, kOlive);
    // Sloped glacis and rear, side skirts, hatches, lights and stowage make it read as armour.
    Box(root, "Glacis", {0, y + 0.15f, kHullHalfLength + 0.25f}, {kHullHalfWidth * 2, 0.9f, 0.8f}, kDarkOlive, {35, 0, 0});
    Box(root, "RearDeck", {0, y + 0.2f, -kHullHalfLength - 0.1f}, {kHullHalfWidth * 2, 0.8f, 0.4f}, kDarkOlive, {-20, 0, 0});
    for (int side : {-1, 1}) {
        Box(root, side < 0 ? "SkirtLeft" : "SkirtRight", {side * (kHullHalfWidth + 0.05f), kHullTop - 0.25f, 0},
            {0.1f, 0.35f, kHullHalfLength * 2 - 0.2f}, kDarkOlive);
        Box(root, side < 0 ? "LightLeft" : "LightRight", {side * 0.9f, kHullTop - 0.2f, kHullHalfLength + 0.02f},
            {0.25f, 0.15f, 0.06f}, Color{0.9f, 0.85f, 0.6f, 1});
        Box(root, side < 0 ? "StowageLeft" : "StowageRight", {side * 0.85f, kHullTop + 0.15f, -2.4f}, {0.7f, 0.3f, 1.4f},
            kDarkOlive);
    }
    // The lid lies open behind its hole: centred at z 1.6 - 0.25 = 1.35 and 0.45 deep, it ends at
    // 1.575, just short of the opening.
    Box(root, "DriverHatch", {(kDriverHatch[0] + kDriverHatch[1]) * 0.5f, kHullTop + 0.04f, kDriverHatch[2] - 0.25f},
        {0.8f, 0.08f, 0.45f}, kDarkOlive);
}

// One of eight wheels: the physics wheel under the body, and the visible wheel that follows it.
WheelCollider* Wheel(Transform* root, int index, float x, float z) {
    GameObject* physics = Child(root, "WheelCollider" + std::to_string(index), {x, kWheelTop, z});
    auto* wc = physics->AddComponent<WheelCollider>();
    wc->radius = kWheelRadius;
    wc->suspensionDistance = 0.4f;
    wc->spring = 60000.0f;
    wc->damper = 7000.0f;
    wc->frictionSlip = 1.6f;
    // A sibling of the physics wheel, not its child, starting at y 0.48, close to the resting
    // height of 0.50, so it hardly jumps when it begins to follow.
    GameObject* visible = Child(root, "Wheel" + std::to_string(index), {x, kWheelTop - 0.3f, z});
    visible->AddComponent<WheelPosToColliderPos>()->TargetCollider = wc;
    // The cylinder mesh stands upright, so a quarter turn lays its axis across the vehicle. The
    // turn has its own child so that posing the visible wheel does not undo it.
    GameObject* tyre = Child(visible->transform(), "Tyre", {}, {0, 0, 90});
    tyre->AddComponent<MeshRenderer>(Mesh::Cylinder(kWheelRadius, 0.45f, 20), Material::Create(kTyre));
    // The hub and a spoke show the wheel turning.
    Box(visible->transform(), "Hub", {x < 0 ? -0.24f : 0.24f, 0, 0}, {0.04f, 0.42f, 0.42f}, kSteel);
    Box(visible->transform(), "Spoke", {x < 0 ? -0.27f : 0.27f, 0, 0}, {0.03f, 0.7f, 0.1f}, kDarkOlive);
    return wc;
}

GameObject* SeatCamera(Transform* parent, const std::string& name, const Vector3& at, const Vector3& euler) {
    GameObject* g = Child(parent, name, at, euler);
    auto* cam = g->AddComponent<Camera>();
    cam->fieldOfView = 65.0f;
    cam->depth = 2.0f;
    g->AddComponent<AudioListener>();
    // Camera and listener share this object, so they switch on and off together. It starts
    // inactive so that an unused seat neither draws a view nor listens.
    g->SetActive(false);
    return g;
}

void RouteToSfx(AudioSource& s) {
    // Without an audio system or a mixer the source keeps its default output.
    if (auto* audio = Context::current().TryGet<AudioSystem>())
        if (auto mixer = audio->mixer()) s.outputAudioMixerGroup = mixer->FindGroup("SFX");
}

void BuildArmouredVehicle(GameObject& root) {
    Transform* r = root.transform();
    root.SetTag("Vehicle");
    auto* vehicleView = root.AddComponent<NetView>();
    auto* body = root.AddComponent<Rigidbody>();
    body->SetMass(6000.0f);
    body->SetAngularDrag(0.8f);
    body->SetDrag(0.05f);
    auto* stats = root.AddComponent<VehicleStats>();
    stats->VehicleRigidbody = body;
    stats->VehicleVarnetView = vehicleView;

    HullColliders(r);
    HullModel(r);

    std::vector<Ref<WheelCollider>> all, steering;
    // Axle positions from front to rear; the first two axles steer and all four are powered.
    const float zs[] = {2.6f, 1.2f, -0.9f, -2.5f};
    int n = 0;
    for (int axle = 0; axle < 4; ++axle)
        for (float x : {-kHullHalfWidth + 0.05f, kHullHalfWidth - 0.05f}) {
            // Left comes before right on each axle, so the index is axle x 2, plus 1 on the right:
            // wheel 3 is the right wheel of the second axle.
            WheelCollider* w = Wheel(r, n++, x, zs[axle]);
            all.emplace_back(w);
            if (axle < 2) steering.emplace_back(w);
        }
    stats->VehicleWheels = all;

    // Turret: the ring turns about the vertical axis, the gun mount on it elevates.
    GameObject* base = Child(r, "TurretBase", {0, kHullTop, kTurretZ});
    GameObject* ring = Child(base->transform(), "Ring", {0, 0.12f, 0});
    ring->AddComponent<MeshRenderer>(Mesh::Cylinder(1.0f, 0.24f, 24), Material::Create(kDarkOlive));
    Box(base->transform(), "Turret", {0, 0.45f, -0.1f}, {1.6f, 0.5f, 1.9f}, kOlive);
    Box(base->transform(), "Cupola", {0.45f, 0.78f, -0.5f}, {0.45f, 0.2f, 0.45f}, kDarkOlive);
    // A child of the base, so it inherits the turn and needs only its own elevation.
    GameObject* gun = Child(base->transform(), "TurretGun", {0, 0.5f, 0.75f});
    Box(gun->transform(), "Mantlet", {0, 0, 0.1f}, {0.6f, 0.4f, 0.3f}, kDarkOlive);
    GameObject* barrel = Child(gun->transform(), "Barrel", {0, 0, 1.6f}, {90, 0, 0});
    barrel->AddComponent<MeshRenderer>(Mesh::Cylinder(0.08f, 2.9f, 12), Material::Create(kSteel));
    GameObject* brake = Child(gun->transform(), "MuzzleBrake", {0, 0, 3.0f}, {90, 0, 0});
    brake->AddComponent<MeshRenderer>(Mesh::Cylinder(0.12f, 0.25f, 12), Material::Create(kSteel));
    // The brake ends at 3.0 + 0.125 = 3.125, so this point is clear of the metal by 0.125 m.
    GameObject* muzzle = Child(gun->transform(), "MainBarrel", {0, 0, 3.25f});
    auto* flash = muzzle->AddComponent<ParticleSystem>();
    effects::MuzzleFlash(*flash);
    // Set after the effect helper has filled in the system, so this value stands and the flash
    // does not play on appearing.
    flash->playOnAwake = false;
    GameObject* coax = Child(gun->transform(), "SecBarrel", {0.35f, 0, 0.5f});
    auto* coaxFlash = coax->AddComponent<ParticleSystem>();
    effects::MuzzleFlash(*coaxFlash);
    coaxFlash->playOnAwake = false;

    // Damage effects are carried by the template; vehicles take no damage.
    GameObject* fx = Child(r, "DamageEffects", {0, kHullTop, -2.6f});
    auto* smoke = fx->AddComponent<ParticleSystem>();
    effects::Smoke(*smoke);
    smoke->playOnAwake = false;
    stats->VehicleDamageSmoke = smoke;

    // Seat 0: the driver. Its identity carries the body's stream.
    GameObject* driver = Child(r, "DriverSeat", {0, 0, 0});
    auto* driverView = driver->AddComponent<NetView>();
    auto* sync = driver->AddComponent<VehicleBodySync>();
    sync->Body = body;
    // The same view goes into the driver's seat entry below, while the root's own view goes to the
    // stats. Keep the sync and the seat on one view.
    sync->View = driverView;
    auto* move = driver->AddComponent<Stryker_Movement>();
    move->PoweredWheels = all;
    move->SteeringWheels = steering;
    GameObject* driverAnchor = Child(r, "DriverCameraAnchor", {0, kHullTop + 0.6f, 0});
    auto* driverCam = driver->AddComponent<VehicleCamera>();
    driverCam->CameraAnchor = driverAnchor->transform();
    // Hung from the anchor, so turning the anchor swings this camera round the vehicle; the
    // first-person camera hangs from the root instead.
    driverCam->TPCamera = SeatCamera(driverAnchor->transform(), "DriverTPCamera", {0, 2.2f, -6.5f}, {14, 0, 0});
    driverCam->FPCamera = SeatCamera(r, "DriverFPCamera", {-0.6f, kHullTop + 0.45f, 2.2f}, {5, 0, 0});
    driverCam->rotationRangeY = {-120, 120};
    driverCam->rotationRangeX = {-20, 40};
    // x follows the hatch constants but z 2.0 is written out, as it is for the exit. Moving the
    // hatch along the hull means changing these too.
    GameObject* driverPos = Child(r, "DriverPosition", {(kDriverHatch[0] + kDriverHatch[1]) * 0.5f, 1.45f, 2.0f});
    GameObject* driverExit = Child(r, "DriverExit", {-kHullHalfWidth - 1.2f, 1.0f, 2.0f});

    // Seat 1: the gunner. His identity carries the turret's stream; his camera aims the turret.
    GameObject* gunner = Child(r, "GunnerSeat", {0, 0, 0});
    auto* gunnerView = gunner->AddComponent<NetView>();
    auto* turret = gunner->AddComponent<Stryker_Turret>();
    turret->Stryker_VarnetView = gunnerView;
    turret->Stryker_Turret_Base = base->transform();
    turret->Stryker_Turret_Gun = gun->transform();
    auto* weapons = gunner->AddComponent<Stryker_Weapons>();
    weapons->Main_Projectile = Template(kShell);
    weapons->Stryker_Main_Barrel = muzzle->transform();
    weapons->Stryker_Muzzleflash_Main = flash;
    // On the gun rather than the seat, and fully spatial, so the shot is heard from where the gun
    // is.
    auto* gunSound = gun->AddComponent<AudioSource>();
    gunSound->playOnAwake = false;
    gunSound->spatialBlend = 1.0f;
    gunSound->maxDistance = 200.0f;
    RouteToSfx(*gunSound);
    weapons->Stryker_Main_Gun_Audiosource = gunSound;
    weapons->Stryker_Main_Gun_Sounds = {weaponcontent::ExplosionSound()};
    weapons->Stryker_Sec_Barrel = coax->transform();
    weapons->Stryker_Muzzleflash_Sec = coaxFlash;
    auto* gunnerCam = gunner->AddComponent<VehicleCamera>();
    // The anchor is the turret base itself and the separate object is the gun, so this camera
    // works directly on the parts that turn and elevate. The third-person camera under the base
    // turns without tilting; the first-person one under the gun does both.
    gunnerCam->CameraAnchor = base->transform();
    gunnerCam->SeperateObject = gun->transform();
    gunnerCam->TPCamera = SeatCamera(base->transform(), "GunnerTPCamera", {0, 2.2f, -6.5f}, {10, 0, 0});
    gunnerCam->FPCamera = SeatCamera(gun->transform(), "GunnerFPCamera", {0.45f, 0.3f, 0.4f}, {});
    gunnerCam->rotationRangeY = {-360, 360};
    gunnerCam->rotationRangeX = {-10, 40};  // the gun dips 5 degrees: lower, a shell would hit the glacis
    gunnerCam->autoZeroVerticalOnMobile = false;
    gunnerCam->rotationSpeed = 4.0f;
    gunnerCam->FPCameraStatic = false;
    GameObject* gunnerPos = Child(r, "GunnerPosition", {0, 1.45f, kTurretZ});
    GameObject* gunnerExit = Child(r, "GunnerExit", {kHullHalfWidth + 1.2f, 1.0f, kTurretZ});

    // These four are exactly the behaviours listed in the two seats below, so a new seat behaviour
    // belongs in both places. The body sync and the turret component are left enabled.
    for (Component* c : std::initializer_list<Component*>{move, driverCam, weapons, gunnerCam}) c->SetEnabled(false);

    Vehicle& v = stats->VehicleStatistics;
    v.VehicleName = "Armoured vehicle";
    v.Type = VehicleType::FourWheeled;
    v.Object = &root;
    VehicleSeat d;
    d.SeatName = "Driver";
    d.SeatBehaviours = {Ref<Component>(move), Ref<Component>(driverCam)};
    d.SeatPlayerPos = driverPos->transform();
    d.SeatExit = driverExit->transform();
    d.SeatVarnetView = driverView;
    VehicleSeat g;
    g.SeatName = "Gunner";
    g.SeatBehaviours = {Ref<Component>(weapons), Ref<Component>(gunnerCam)};
    g.SeatPlayerPos = gunnerPos->transform();
    g.SeatExit = gunnerExit->transform();
    g.SeatVarnetView = gunnerView;
    // The seats are copied in here, so they must be complete by now. The order gives the seat
    // numbers: 0 is the driver, 1 the gunner.
    v.Seats = {d, g};

    GameObject* trigger = Child(r, "EnterZone", {0, 1.2f, 0});
    trigger->SetTag("VehicleTrigger");
    // A trigger, so it detects without blocking. It reaches 2.2 m to each side, and the exits at
    // 2.5 m lie just outside it.
    trigger->AddComponent<BoxCollider>(Vector3{kHullHalfWidth * 2 + 1.8f, 2.6f, kHullHalfLength * 2 + 1.6f})->SetTrigger(true);
}

void BuildShell(GameObject& root) {
    const auto [view, body] = weaponcontent::BuildProjectileBody(root, 0.1f, 0.07f, 0.5f, Color{0.75f, 0.62f, 0.3f, 1},
                                                                 Color{0.8f, 0.8f, 0.8f, 0.5f});
    // Ahead of the projectile: its contact removes the shell, and a removed object hears no more.
    auto* props = root.AddComponent<ShellPropDamage>();
    auto* p = root.AddComponent<ProjectileBehaviour>();
    p->ProjectileName = "Main gun";
    p->ProjectileSpeed = 2500.0f;  // 50 m/s: a metre a physics step, so it cannot step over a crate
    p->ProjectileRigidbody = body;
    p->ProjectileVarnetView = view;
    p->ProjectileExplosion = Template("RocketExplosion");
    p->ExplosionRadius = 4.0f;
    p->ExplosionMaxDamage = 150.0f;
    // Copied from the projectile so that props and the blast share one radius and damage. This has
    // to follow the assignments above, although the component itself was added earlier.
    props->radius = p->ExplosionRadius;
    props->maxDamage = p->ExplosionMaxDamage;
}

}  // namespace

FT_CONTENT_REGISTRAR(Vehicles) {
    TemplateRegistry::Register(kArmouredVehicle, BuildArmouredVehicle);
    TemplateRegistry::Register(kShell, BuildShell);
    RegisterGameMode("Test", [](GameObject& hub) -> Component* { return hub.AddComponent<Test>(); });
}

// After the menu's and the maps' registrars: the hub gets its vehicle templates and every map a
// vehicle manager (the test mode spawns only where the map allows vehicles).
FT_CONTENT_REGISTRAR(ZzVehiclesSceneHooks) {
    ExtendScene("MainMenu", [](Context& ctx) {
        // Fills only an empty list, so a hub that already has templates keeps them.
        for (GameManager* hub : ctx.FindObjectsOfType<GameManager>(true))
            if (hub->VehicleTemplates.empty()) hub->VehicleTemplates = {Template(kArmouredVehicle)};
    });
    // With no match content there are no maps to extend, and the step is skipped.
    if (const MatchContentData* data = MatchContent())
        for (const MapLayout& layout : data->maps)
            ExtendScene(layout.name, [](Context& ctx) { ctx.CreateObject("VehicleManager")->AddComponent<VehicleManager>(); });
}

}  // namespace ft
