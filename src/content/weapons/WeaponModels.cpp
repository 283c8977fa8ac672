// WeaponModels.cpp -- procedural weapon models by kind (first- and third-person), their icons and
// their generated sounds.
#include <cmath>
#include <map>

#include "content/weapons/WeaponContent.h"
#include "engine/audio/AudioSynth.h"
#include "engine/core/Context.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "game/ui/IconRegistry.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft::weaponcontent {
namespace {

using P = ModelPart;

// Built on the first call and kept for the program's life, so references into it stay valid. Part
// names are also keys: GripOf, LeftHandOf and MagazineOf search for "Grip", "Handle", "FrontGrip",
// "Magazine" and "Box", so renaming one of those moves a hand or loses a magazine. List order
// matters to the icon, where a later part paints over an earlier one.
const std::map<std::string, std::vector<ModelPart>>& Kinds() {
    static const std::map<std::string, std::vector<ModelPart>> kinds = {
        {"rifle",
         {{"Receiver", false, {0.42f, 0.09f, 0.06f}, {0, 0, 0}, 0, 1, true},
          {"Handguard", false, {0.28f, 0.07f, 0.065f}, {0.34f, 0.0f, 0}, 0, 1, true},
          {"Barrel", true, {0.24f, 0.026f, 0}, {0.6f, 0.01f, 0}, 0, 0, false},
          {"Stock", false, {0.26f, 0.09f, 0.05f}, {-0.34f, -0.02f, 0}, 4, 1, true},
          {"Magazine", false, {0.06f, 0.18f, 0.04f}, {0.09f, -0.12f, 0}, -12, 0, false},
          {"Grip", false, {0.05f, 0.12f, 0.045f}, {-0.1f, -0.09f, 0}, 16, 3, false},
          {"Rail", false, {0.3f, 0.012f, 0.022f}, {0.02f, 0.051f, 0}, 0, 0, false}}},
        {"sniper",
         {{"Receiver", false, {0.4f, 0.08f, 0.06f}, {0, 0, 0}, 0, 1, true},
          {"Barrel", true, {0.62f, 0.028f, 0}, {0.5f, 0.01f, 0}, 0, 0, false},
          {"Scope", true, {0.32f, 0.05f, 0}, {0.02f, 0.085f, 0}, 0, 0, false},
          {"ScopeMount", false, {0.05f, 0.04f, 0.03f}, {0.02f, 0.05f, 0}, 0, 0, false},
          {"Stock", false, {0.36f, 0.11f, 0.05f}, {-0.36f, -0.03f, 0}, 4, 1, true},
          {"Bolt", true, {0.05f, 0.02f, 0}, {-0.05f, 0.03f, 0.045f}, 0, 2, false},
          {"Magazine", false, {0.07f, 0.08f, 0.04f}, {0.06f, -0.07f, 0}, 0, 0, false},
          {"Grip", false, {0.05f, 0.11f, 0.045f}, {-0.14f, -0.08f, 0}, 20, 3, false},
          {"ScopeBell", true, {0.06f, 0.07f, 0}, {0.2f, 0.085f, 0}, 0, 0, false},
          {"ScopeEyepiece", true, {0.05f, 0.06f, 0}, {-0.16f, 0.085f, 0}, 0, 0, false},
          {"MuzzleBrake", true, {0.06f, 0.04f, 0}, {0.84f, 0.01f, 0}, 0, 0, false},
          {"TriggerGuard", false, {0.07f, 0.015f, 0.02f}, {-0.08f, -0.05f, 0}, 0, 0, false}}},
        {"lmg",
         {{"Receiver", false, {0.5f, 0.13f, 0.09f}, {0, 0, 0}, 0, 1, true},
          {"HeatShield", true, {0.4f, 0.06f, 0}, {0.44f, 0.01f, 0}, 0, 0, false},
          {"Barrel", true, {0.2f, 0.03f, 0}, {0.74f, 0.01f, 0}, 0, 0, false},
          {"Box", false, {0.14f, 0.14f, 0.12f}, {0.06f, -0.13f, 0}, 0, 2, false},
          {"Stock", false, {0.3f, 0.1f, 0.06f}, {-0.4f, -0.02f, 0}, 0, 1, true},
          {"Grip", false, {0.05f, 0.12f, 0.05f}, {-0.16f, -0.1f, 0}, 16, 3, false},
          {"BipodLeft", false, {0.02f, 0.22f, 0.02f}, {0.6f, -0.12f, 0.04f}, 20, 0, false},
          {"BipodRight", false, {0.02f, 0.22f, 0.02f}, {0.6f, -0.12f, -0.04f}, 20, 0, false},
          {"Handle", false, {0.12f, 0.03f, 0.02f}, {0.06f, 0.09f, 0}, 0, 0, false}}},
        {"shotgun",
         {{"Receiver", false, {0.3f, 0.09f, 0.06f}, {0, 0, 0}, 0, 1, true},
          {"Barrel", true, {0.6f, 0.035f, 0}, {0.44f, 0.02f, 0}, 0, 0, false},
          {"Tube", true, {0.46f, 0.03f, 0}, {0.36f, -0.025f, 0}, 0, 0, false},
          {"Pump", false, {0.16f, 0.055f, 0.06f}, {0.32f, -0.03f, 0}, 0, 3, false},
          {"Stock", false, {0.34f, 0.1f, 0.05f}, {-0.33f, -0.04f, 0}, 8, 1, true},
          {"Grip", false, {0.05f, 0.1f, 0.045f}, {-0.1f, -0.08f, 0}, 18, 3, false},
          {"TriggerGuard", false, {0.06f, 0.015f, 0.02f}, {-0.05f, -0.05f, 0}, 0, 0, false},
          {"Bead", true, {0.008f, 0.008f, 0}, {0.735f, 0.052f, 0}, 0, 2, false}}},
        {"launcher",
         {{"Tube", true, {1.0f, 0.13f, 0}, {0.1f, 0.02f, 0}, 0, 2, true},
          {"Muzzle", true, {0.08f, 0.16f, 0}, {0.58f, 0.02f, 0}, 0, 0, false},
          {"Rear", true, {0.08f, 0.16f, 0}, {-0.38f, 0.02f, 0}, 0, 0, false},
          {"Grip", false, {0.05f, 0.13f, 0.045f}, {0.0f, -0.1f, 0}, 10, 3, false},
          {"FrontGrip", false, {0.05f, 0.11f, 0.045f}, {0.26f, -0.09f, 0}, 0, 3, false},
          {"SightMount", false, {0.06f, 0.04f, 0.03f}, {0.0f, 0.09f, 0.07f}, 0, 0, false}}},
        {"smg",
         {{"Receiver", false, {0.28f, 0.09f, 0.055f}, {0, 0, 0}, 0, 1, true},
          {"Barrel", true, {0.12f, 0.024f, 0}, {0.2f, 0.01f, 0}, 0, 0, false},
          {"Magazine", false, {0.045f, 0.22f, 0.035f}, {0.02f, -0.14f, 0}, -4, 0, false},
          {"Grip", false, {0.045f, 0.11f, 0.04f}, {-0.1f, -0.09f, 0}, 14, 3, false},
          {"Stock", false, {0.2f, 0.03f, 0.03f}, {-0.24f, -0.01f, 0}, 0, 0, false},
          {"Rail", false, {0.2f, 0.01f, 0.02f}, {0.0f, 0.05f, 0}, 0, 0, false}}},
        {"pistol",
         {{"Slide", false, {0.2f, 0.05f, 0.035f}, {0.02f, 0.03f, 0}, 0, 1, true},
          {"Frame", false, {0.17f, 0.03f, 0.032f}, {0.0f, -0.01f, 0}, 0, 0, false},
          {"Grip", false, {0.05f, 0.12f, 0.034f}, {-0.06f, -0.08f, 0}, 14, 3, true},
          {"Guard", false, {0.05f, 0.02f, 0.012f}, {0.0f, -0.045f, 0}, 0, 0, false},
          {"Muzzle", true, {0.02f, 0.014f, 0}, {0.125f, 0.03f, 0}, 0, 0, false},
          {"Hammer", false, {0.015f, 0.02f, 0.012f}, {-0.085f, 0.06f, 0}, -20, 0, false},
          {"Trigger", false, {0.006f, 0.02f, 0.006f}, {0.005f, -0.035f, 0}, 10, 0, false}}},
        {"knife",
         {{"Blade", false, {0.18f, 0.035f, 0.006f}, {0.1f, 0, 0}, 0, 0, true},
          {"Tip", false, {0.04f, 0.026f, 0.006f}, {0.2f, 0.004f, 0}, 18, 0, true},
          {"Guard", false, {0.015f, 0.06f, 0.02f}, {0.0f, 0, 0}, 0, 2, false},
          {"Handle", false, {0.11f, 0.03f, 0.024f}, {-0.06f, 0, 0}, 0, 3, false}}},
    };
    return kinds;
}

// The mask wraps an index into the four colours, so 4 gives metal again rather than reading past
// the table.
Color ColourOf(int c) {
    static const Color colours[] = {{0.18f, 0.19f, 0.21f, 1}, {0.42f, 0.44f, 0.40f, 1}, {0.30f, 0.36f, 0.24f, 1}, {0.12f, 0.10f, 0.08f, 1}};
    return colours[c & 3];
}

// Side view (x forward, y up, z across) to the model's space (+Z forward, +X right).
Vector3 ToModel(const Vector3& side) { return {side.z, side.y, side.x}; }

}  // namespace

// An unknown kind gets the rifle's parts, so callers need no check for a missing model. The
// at("rifle") throws if that entry is ever removed.
const std::vector<ModelPart>& PartsOf(const std::string& kind) {
    auto it = Kinds().find(kind);
    return it != Kinds().end() ? it->second : Kinds().at("rifle");
}

// Finds the part reaching farthest forward and takes its end and its height. The sniper's barrel
// ends at 0.5 + 0.31 = 0.81 but its brake at 0.84 + 0.03 = 0.87, so the brake wins. Pitch is
// ignored, and a part that ends behind the origin can't win because the search starts at 0.
Vector3 MuzzleOf(const std::string& kind) {
    float front = 0, y = 0;
    for (const ModelPart& p : PartsOf(kind))
        if (p.at.x + p.size.x * 0.5f > front) front = p.at.x + p.size.x * 0.5f, y = p.at.y;
    return {front, y, 0};
}

// These numbers are tied to the part table by hand. The rifle's post base of 0.035 is the top of
// its handguard (height 0.07, centred on 0), and the sniper's height of 0.085 is the axis of its
// scope. Moving or resizing such a part means changing its row here too.
const SightLine& SightOf(const std::string& kind) {
    // height, rear, front, across, eye to rear, rear kind, post base
    static const std::map<std::string, SightLine> sights = {
        {"rifle", {0.085f, -0.12f, 0.45f, 0, 0.11f, SightLine::Rear::Aperture, 0.035f}},
        {"smg", {0.078f, -0.1f, 0.16f, 0, 0.12f, SightLine::Rear::Aperture, 0.045f}},
        {"lmg", {0.128f, -0.16f, 0.6f, 0, 0.13f, SightLine::Rear::Aperture, 0.065f}},
        {"shotgun", {0.056f, -0.1f, 0.72f, 0, 0.16f, SightLine::Rear::Notch, 0.0375f}},
        {"pistol", {0.068f, -0.07f, 0.11f, 0, 0.3f, SightLine::Rear::Notch, 0.055f}},
        {"launcher", {0.125f, 0.0f, 0.3f, 0.07f, 0.14f, SightLine::Rear::Aperture, 0.085f}},
        {"sniper", {0.085f, -0.13f, 0.17f, 0, 0.08f, SightLine::Rear::None, 0.085f}},
        {"knife", {0.0f, 0.0f, 0.1f, 0, 0.3f, SightLine::Rear::None, 0.0f}},
    };
    auto it = sights.find(kind);
    // Same fallback as PartsOf, so an unknown kind gets the rifle's sights on the rifle's model.
    return it != sights.end() ? it->second : sights.at("rifle");
}

// The result is in model space while GripOf and HandguardOf answer in side view, so ToModel comes
// first and the offsets are added in model axes.
Vector3 LeftHandOf(const std::string& kind) {
    // Under the handguard, on a launcher's front grip, or cupping the right hand on a pistol.
    if (kind == "pistol") return ToModel(GripOf(kind)) + Vector3{-0.035f, -0.02f, 0.0f};
    for (const ModelPart& p : PartsOf(kind))
        if (std::string(p.name) == "FrontGrip") return ToModel(p.at);
    // For the rifle the muzzle (0.72, 0.01) gives a handguard point of (0.396, -0.03), and so a
    // hand at (0, -0.045, 0.396) in model space.
    return ToModel(HandguardOf(kind)) + Vector3{0, -0.015f, 0};
}

// On false, `out` is left as it was, so callers must test the result before reading it. A kind
// added here also needs its meshes in BuildHands, which treats whatever isn't a shotgun as a
// launcher.
bool LoadedRoundOf(const std::string& kind, LoadedRound& out) {
    if (kind == "shotgun") {
        // A shell held between the fingers, pushed up and forward through the port under the receiver.
        out = {"Shell", LeftHandOf(kind) + Vector3{0, 0.058f, 0.02f}, {0, -0.075f, 0.02f}, {0, -0.03f, 0.1f}, 3};
        return true;
    }
    if (kind == "launcher") {
        // The rocket held above the palm, brought to the muzzle and slid down the tube.
        const Vector3 muzzle = ToModel(MuzzleOf(kind));
        // With the muzzle at z 0.62 the rocket is offered at 0.82, clear of the tube, and ends at
        // 0.5, inside it. The held place can be given in model coordinates because BuildHands
        // gives the arm groups no offset of their own.
        out = {"Rocket", LeftHandOf(kind) + Vector3{0, 0.1f, 0}, muzzle + Vector3{0, 0, 0.2f}, muzzle + Vector3{0, 0, -0.12f}, 1};
        return true;
    }
    return false;
}

// Gives the centre of the first match in side view, not in model space. When nothing matches,
// `sideAt` keeps its old value.
bool MagazineOf(const std::string& kind, Vector3& sideAt) {
    for (const ModelPart& p : PartsOf(kind))
        if (std::string(p.name) == "Magazine" || std::string(p.name) == "Box") {
            sideAt = p.at;
            return true;
        }
    return false;
}

Vector3 GripOf(const std::string& kind) {
    // The pistol grip where there is one (a machine gun's carry handle is not where the hand goes).
    Vector3 grip;
    bool found = false;
    for (const ModelPart& p : PartsOf(kind))
        if (std::string(p.name) == "Grip") grip = p.at, found = true;
    // Handles are searched only after the whole list has shown no "Grip", so the order of the
    // parts can't make the machine gun's carry handle win. The knife takes this path and is held
    // at (-0.06, 0, 0).
    if (!found)
        for (const ModelPart& p : PartsOf(kind))
            if (std::string(p.name) == "Handle") grip = p.at;
    return grip;
}

// Worked out from the muzzle, not from a part called "Handguard", so it also serves kinds without
// one: 55% of the way to the muzzle and 0.04 below its height. Lengthening a barrel therefore
// moves the left hand forward.
Vector3 HandguardOf(const std::string& kind) {
    Vector3 m = MuzzleOf(kind);
    return {m.x * 0.55f, m.y - 0.04f, 0};
}

GameObject* BuildModel(Transform* parent, const std::string& kind, float scale) {
    GameObject* model = GameObject::Create("Model", parent);
    // The scale sits on the root alone, so parts, sights and the hands hung under it later can use
    // the unscaled numbers of the tables.
    model->transform()->SetLocalScale({scale, scale, scale});
    for (const ModelPart& p : PartsOf(kind)) {
        GameObject* g = GameObject::Create(p.name, model->transform());
        g->transform()->SetLocalPosition(ToModel(p.at));
        std::shared_ptr<Mesh> mesh;
        if (p.cylinder) {
            // The table holds a diameter and the mesh takes a radius, hence the half.
            mesh = Mesh::Cylinder(p.size.y * 0.5f, p.size.x, 12);
            // The cylinder stands along y; lay it along the barrel, then pitch it.
            g->transform()->SetLocalEulerAngles({90.0f - p.pitchDegrees, 0, 0});
        } else {
            // Length, height and width become depth, height and width across, the same swap of
            // axes that ToModel makes for positions.
            mesh = Mesh::Box({p.size.z, p.size.y, p.size.x});
            // The sign is turned so that a positive pitch raises the forward end, as it does in
            // the icon. The cylinder's 90 minus pitch is the same turn, started from a mesh that
            // stands upright.
            g->transform()->SetLocalEulerAngles({-p.pitchDegrees, 0, 0});
        }
        g->AddComponent<MeshRenderer>(std::move(mesh), Material::Create(ColourOf(p.colour)));
        if (p.skin) g->SetTag("SkinMesh");
    }
    // Iron sights on the sight line: a front post whose tip touches it, a rear aperture (a ring
    // round it) or notch, so aiming shows the target through them rather than behind a block.
    const SightLine& s = SightOf(kind);
    // Takes size and place in side view, like a ModelPart, and does the axis swap itself. The
    // blocks aren't in the part table, so the icon and MuzzleOf don't see them.
    auto block = [&](const char* name, Vector3 size, Vector3 side) {
        GameObject* g = GameObject::Create(name, model->transform());
        g->transform()->SetLocalPosition(ToModel(side));
        g->AddComponent<MeshRenderer>(Mesh::Box({size.z, size.y, size.x}), Material::Create(ColourOf(0)));
    };
    // The knife is left out by its height of 0. The sniper has a height but aims through its
    // scope, so it is excluded by name.
    if (s.height > 0 && kind != "sniper") {
        // For the rifle the post is 0.085 - 0.035 = 0.05 tall and centred at 0.06, which puts its
        // tip exactly on the line at 0.085.
        const float postH = s.height - s.postBase;
        block("FrontPost", {0.008f, postH, 0.004f}, {s.front, s.postBase + postH * 0.5f, s.across});
        block("FrontBase", {0.02f, 0.012f, 0.02f}, {s.front, s.postBase + 0.006f, s.across});
        if (s.rearKind == SightLine::Rear::Aperture) {
            // `hole` is half the opening, so the eye looks through a square 0.015 wide, framed by
            // bars 0.006 thick.
            constexpr float hole = 0.0075f, bar = 0.006f;
            block("RearLeft", {0.008f, 2 * (hole + bar), bar}, {s.rear, s.height, s.across - hole - bar * 0.5f});
            block("RearRight", {0.008f, 2 * (hole + bar), bar}, {s.rear, s.height, s.across + hole + bar * 0.5f});
            block("RearTop", {0.008f, bar, 2 * hole}, {s.rear, s.height + hole + bar * 0.5f, s.across});
            // Fills the space from the post base up to the lower edge of the hole: 0.085 - 0.0075
            // - 0.035 = 0.0425 on the rifle. A sight line less than `hole` above its base would
            // make this size negative.
            const float under = s.height - hole - s.postBase;
            block("RearBottom", {0.008f, under, 2 * hole}, {s.rear, s.postBase + under * 0.5f, s.across});
        } else if (s.rearKind == SightLine::Rear::Notch) {
            constexpr float gap = 0.004f, blade = 0.008f;
            // The blades rise 0.002 above the line, so the front post's tip sits just inside the
            // notch. `gap` is half the opening, which is 0.008 wide.
            const float h = s.height + 0.002f - s.postBase;
            block("NotchLeft", {0.01f, h, blade}, {s.rear, s.postBase + h * 0.5f, s.across - gap - blade * 0.5f});
            block("NotchRight", {0.01f, h, blade}, {s.rear, s.postBase + h * 0.5f, s.across + gap + blade * 0.5f});
        }
    }
    return model;
}

// The sleeves take the colour of the shirt on the body that carries the weapon (the team's), when
// there is one; on their own (menus, tests) they keep the colour they were built with.
class SleeveFromBody : public Component {
public:
    void Start() override {
        // The search starts at the top of the hierarchy, since the body is not under the hands.
        // The shirt is read once, in Start, so this component doesn't follow a later change of
        // colour.
        Transform* chest = transform()->root()->Find("Body/Hips/Spine/Chest/Mesh");
        MeshRenderer* shirt = chest ? chest->gameObject()->GetComponent<MeshRenderer>() : nullptr;
        if (!shirt || !shirt->sharedMaterial()) return;
        const Color c = shirt->sharedMaterial()->color;
        for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>(true))
            if (r->gameObject()->name() == "Forearm") r->material().color = c;
    }
};

void BuildHands(Transform* weapon, const std::string& kind, Color sleeve) {
    // The glove material and palm mesh are made once and handed to the hands of each weapon, while
    // the sleeve material is made per call because its colour differs.
    static auto glove = Material::Create({0.16f, 0.13f, 0.1f, 1});
    static auto palm = Mesh::Sphere(0.045f, 12, 8);
    auto sleeveMat = Material::Create(sleeve);
    auto forearm = Mesh::Capsule(0.038f, 0.34f, 10, 4);
    GameObject* hands = GameObject::Create("Hands", weapon);
    hands->AddComponent<SleeveFromBody>();
    const Vector3 grip = GripOf(kind);
    const Vector3 right = ToModel(grip);
    const Vector3 left = LeftHandOf(kind);
    const bool oneHanded = kind == "knife";
    // Each arm is one group, so a clip moves hand and forearm together ("Hands/LeftArm").
    auto arm = [&](const char* name, const Vector3& hand, const Vector3& elbow) {
        // The hand's name picks the group, and the reload round below is hung on "LeftArm", so
        // these names have to agree.
        GameObject* group = GameObject::Create(std::string(name) == "LeftHand" ? "LeftArm" : "RightArm", hands->transform());
        GameObject* h = GameObject::Create(name, group->transform());
        h->transform()->SetLocalPosition(hand);
        h->transform()->SetLocalScale({1.0f, 1.1f, 1.5f});
        h->AddComponent<MeshRenderer>(palm, glove);
        const Vector3 along = elbow - hand;
        GameObject* f = GameObject::Create("Forearm", group->transform());
        f->transform()->SetLocalPosition(hand + along * 0.5f);
        // The capsule stands along y, so up is turned onto the line from hand to elbow. The two
        // points must differ, or the line has no direction.
        f->transform()->SetLocalRotation(Quaternion::FromToRotation(Vector3::up(), along.normalized()));
        // Stretches the capsule to span hand to elbow. The right arm's offset is about 0.347 long,
        // a stretch of 1.02. The 0.34 must match the length given to Mesh::Capsule above.
        f->transform()->SetLocalScale({1, along.magnitude() / 0.34f, 1});
        f->AddComponent<MeshRenderer>(forearm, sleeveMat);
    };
    // The forearms run back and down out of the view, so they never cover the sights.
    arm("RightHand", right, right + Vector3{0.07f, -0.16f, -0.3f});
    if (!oneHanded) arm("LeftHand", left, left + Vector3{-0.14f, -0.18f, -0.26f});
    LoadedRound round;
    Transform* leftArm = hands->transform()->Find("LeftArm");
    // A knife has no left arm, so this test comes first; for kinds that load no single rounds the
    // hands are finished here.
    if (!leftArm || !LoadedRoundOf(kind, round)) return;
    GameObject* r = GameObject::Create(round.name, leftArm);
    r->transform()->SetLocalPosition(round.inArm);
    // Hidden by shrinking, not by switching off, so the object stays active and its pieces vanish
    // with it. They are its children and take its scale.
    r->transform()->SetLocalScale(Vector3::one() * kHiddenRoundScale);
    // Laid along the barrel (the meshes stand along y).
    auto piece = [&](const char* name, std::shared_ptr<Mesh> mesh, Color colour, float along) {
        GameObject* g = GameObject::Create(name, r->transform());
        g->transform()->SetLocalPosition({0, 0, along});
        g->transform()->SetLocalEulerAngles({90, 0, 0});
        g->AddComponent<MeshRenderer>(std::move(mesh), Material::Create(colour));
        return g;
    };
    if (kind == "shotgun") {
        // The hull spans -0.021 to 0.035 along the barrel and the head -0.035 to -0.021, so they
        // meet without a gap and the shell is centred on its origin.
        piece("Hull", Mesh::Cylinder(0.0115f, 0.056f, 10), {0.62f, 0.1f, 0.08f, 1}, 0.007f);
        piece("Head", Mesh::Cylinder(0.0122f, 0.014f, 10), {0.78f, 0.62f, 0.28f, 1}, -0.028f);
    } else {
        // Lighter than the tube, so it reads against it.
        piece("Body", Mesh::Cylinder(0.032f, 0.3f, 12), {0.62f, 0.58f, 0.44f, 1}, -0.06f);
        piece("Fins", Mesh::Cylinder(0.045f, 0.05f, 12), {0.2f, 0.22f, 0.18f, 1}, -0.2f);
        GameObject* warhead = piece("Warhead", Mesh::Sphere(0.05f, 12, 8), {0.5f, 0.2f, 0.12f, 1}, 0.14f);
        // The stretch is along the mesh's own y, which `piece` has laid along the barrel, so the
        // sphere becomes a nose 0.22 long. It starts at 0.03, inside the body, which ends at 0.09.
        warhead->transform()->SetLocalScale({1, 2.2f, 1});
    }
}

// Works in three passes: measure the parts' bounds, paint each part as a flat rectangle, then add
// the rim. Cylinders need no case of their own, as their side view is a rectangle of length by
// diameter.
void RegisterWeaponIcon(const std::string& iconName, const std::string& kind) {
    constexpr int W = 128, H = 64;
    Bitmap bmp(W, H, Rgba8{0, 0, 0, 0});
    const auto& parts = PartsOf(kind);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const ModelPart& p : parts) {
        minX = std::min(minX, p.at.x - p.size.x * 0.5f), maxX = std::max(maxX, p.at.x + p.size.x * 0.5f);
        // An estimate of a turned part's height: the larger of its own height and the rise of its
        // length. Corners may stick out slightly, and the pixel loops clip whatever leaves the
        // picture.
        const float h = std::max(p.size.y, std::fabs(p.size.x * std::sin(p.pitchDegrees * Mathf::Deg2Rad)));
        minY = std::min(minY, p.at.y - h * 0.5f), maxY = std::max(maxY, p.at.y + h * 0.5f);
    }
    // One scale for both axes keeps the proportions. The rifle is 1.19 long and 0.267 high, so the
    // width decides: 120 / 1.19 is about 101 pixels per unit. The 8 pixels held back leave 4 on
    // each side, room for the rim of 3. The lower limit avoids dividing by zero.
    const float scale = std::min((W - 8) / std::max(maxX - minX, 1e-3f), (H - 8) / std::max(maxY - minY, 1e-3f));
    const float ox = (W - (maxX - minX) * scale) * 0.5f, oy = (H - (maxY - minY) * scale) * 0.5f;
    for (const ModelPart& p : parts) {
        const Rgba8 c = Rgba8::From(Color::Lerp(ColourOf(p.colour), Color::white(), 0.55f));
        const float s = std::sin(p.pitchDegrees * Mathf::Deg2Rad), co = std::cos(p.pitchDegrees * Mathf::Deg2Rad);
        // Fill the turned rectangle by testing each pixel in its own frame.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float wx = (x + 0.5f - ox) / scale + minX - p.at.x;
                // Rows count downwards while y points up, so the height is measured down from
                // maxY. Adding 0.5 samples the pixel's centre.
                const float wy = maxY - (y + 0.5f - oy) / scale - p.at.y;
                // Turns the point back by the part's pitch, after which the test is a plain
                // comparison with half the length and half the height.
                const float lx = wx * co + wy * s, ly = -wx * s + wy * co;
                if (std::fabs(lx) <= p.size.x * 0.5f && std::fabs(ly) <= p.size.y * 0.5f) bmp.Set(x, y, c);
            }
    }
    // A dark rim round the silhouette: the pale picture reads on a bright sky as on a dark panel.
    constexpr int kRim = 3;
    const Rgba8 rim{14, 16, 20, 235};
    // The rim is written to a copy while `bmp` is still read; writing into `bmp` would let fresh
    // rim pixels count as silhouette and spread the rim.
    Bitmap outlined = bmp;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (bmp.At(x, y).a != 0) continue;
            bool near = false;
            for (int dy = -kRim; dy <= kRim && !near; ++dy)
                for (int dx = -kRim; dx <= kRim && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // The distance test makes the brush round: (2, 2) gives 8 and counts, (3, 1)
                    // gives 10 and doesn't. The bounds are checked before At, so pixels outside
                    // the picture are not read.
                    near = dx * dx + dy * dy <= kRim * kRim && nx >= 0 && ny >= 0 && nx < W && ny < H && bmp.At(nx, ny).a != 0;
                }
            if (near) outlined.Set(x, y, rim);
        }
    auto tex = Texture::FromBitmap(outlined);
    tex->name = iconName;
    RegisterIcon(iconName, Sprite::FromTexture(Renderer::RegisterTexture(tex), {float(W), float(H)}, iconName));
}

// The cache looks at the key alone, so a second call with the same key and another tuning returns
// the first sounds. References stay valid, since a map doesn't move its entries when it grows.
const WeaponSounds& SoundsFor(const std::string& key, const WeaponTuning& t) {
    static std::map<std::string, WeaponSounds> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    uint64_t seed = 7;
    // Derives the seed from the key, so a weapon gets the same seed on each run: "a" gives 7 * 131
    // + 97 = 1014. Long keys simply wrap round. The cast to uint8_t keeps characters above 127
    // from becoming negative.
    for (char ch : key) seed = seed * 131 + uint64_t(uint8_t(ch));
    WeaponSounds s;
    if (t.model == "knife") {
        auto swish = AudioSynth::Noise(0.18f, seed, AudioSynth::kDefaultRate, 0.6f);
        AudioSynth::HighPass(swish, 1800.0f);
        AudioSynth::ApplyEnvelope(swish, {0.04f, 0.08f, 0.3f, 0.05f});
        // Both modes share one clip, so a change to it would be heard in each.
        s.fire = s.fireAlt = AudioSynth::ToClip(key + "_Swing", std::move(swish));
    } else {
        s.fire = AudioSynth::Gunshot(key + "_Fire", t.soundWeight, seed);
        // The second mode is a slightly lighter shot. Its seed is one higher, and the sounds below
        // go on up to seed + 5, so that no two start from the same seed.
        s.fireAlt = AudioSynth::Gunshot(key + "_FireAlt", t.soundWeight * 0.9f, seed + 1);
    }
    s.reload = AudioSynth::Reload(key + "_Reload", t.reloadSeconds, seed + 2);
    auto draw = AudioSynth::Sweep(AudioSynth::Wave::Triangle, 900.0f, 1500.0f, 0.12f, AudioSynth::kDefaultRate, 0.5f);
    // The noise lasts the same 0.12 seconds as the sweep, and the envelope is applied after mixing
    // so that it shapes both together.
    AudioSynth::MixInto(draw, AudioSynth::Noise(0.12f, seed + 3, AudioSynth::kDefaultRate, 0.25f));
    AudioSynth::ApplyEnvelope(draw, {0.005f, 0.05f, 0.4f, 0.04f});
    s.draw = AudioSynth::ToClip(key + "_Draw", std::move(draw));
    s.empty = AudioSynth::Click(key + "_Empty", 2200.0f, seed + 4);
    s.modeSwitch = AudioSynth::Click(key + "_Mode", 3200.0f, seed + 5);
    return cache.emplace(key, std::move(s)).first->second;
}

AudioClipPtr ImpactSound(int variant) {
    static std::map<int, AudioClipPtr> cache;
    // A new variant creates an empty entry here, which the block below fills; later calls return
    // the same clip.
    auto& c = cache[variant];
    if (!c) {
        auto thud = AudioSynth::Noise(0.12f, uint64_t(100 + variant), AudioSynth::kDefaultRate, 0.7f);
        // The cutoff cycles through 1200, 2100, 3000 and 3900, so variant 5 is as dull as variant
        // 1 but differs in its noise, seeded with 105 instead of 101.
        AudioSynth::LowPass(thud, 1200.0f + 900.0f * float(variant % 4));
        AudioSynth::ApplyDecay(thud, 0.025f);
        c = AudioSynth::ToClip("Impact_" + std::to_string(variant), std::move(thud));
    }
    return c;
}

AudioClipPtr ExplosionSound() {
    // Synthesised on the first call, and that one clip is shared by later callers.
    static AudioClipPtr c = AudioSynth::Explosion("Explosion", 11);
    return c;
}

}  // namespace ft::weaponcontent
