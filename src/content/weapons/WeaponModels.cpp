// WeaponModels.cpp -- procedural weapon models by kind (first- and third-person), their icons and
// their generated sounds.
#include <cmath>
#include <map>

#include "content/weapons/WeaponContent.h"
#include "content/weapons/WeaponShapes.h"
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

// Turns a weapon kind's name into everything that can be seen and heard of it. This table of
// parts, in side-view coordinates, is what the lookups below measure: the muzzle comes from it,
// the handguard from the muzzle, the left hand from the handguard or a grip, and BuildHands puts
// the fists and loaded rounds at those places. BuildModel and the icon draw their pieces from
// ShapeOf instead, so a part moved here also shifts the hands and the muzzle point. Part names act
// as keys, since the lookups search for "Grip", "FrontGrip", "Handle", "Magazine" and "Box".
// Tables and sounds live in function statics, built on first use and kept.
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
          {"Magazine", false, {0.03f, 0.11f, 0.026f}, {-0.062f, -0.092f, 0}, 14, 0, false},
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

// Side view (x forward, y up, z across) to the model's space (+Z forward, +X right).
Vector3 ToModel(const Vector3& side) { return {side.z, side.y, side.x}; }

}  // namespace

// An unknown kind gets the rifle's parts, so callers need no check for a missing one. The
// reference stays good for the whole run, because the table is never changed after it is built.
const std::vector<ModelPart>& PartsOf(const std::string& kind) {
    auto it = Kinds().find(kind);
    return it != Kinds().end() ? it->second : Kinds().at("rifle");
}

// Takes the part whose front end, centre plus half its length, reaches farthest, and uses that
// part's height. On the rifle the barrel wins with 0.6 + 0.12 = 0.72, giving {0.72, 0.01, 0}. The
// shotgun's bead ends at 0.739, just short of the barrel's 0.74, so the muzzle keeps the barrel's
// height; moving the bead forward would lift it. Pitch is not counted, and a part ending at or
// behind 0 can't win.
Vector3 MuzzleOf(const std::string& kind) {
    float front = 0, y = 0;
    for (const ModelPart& p : PartsOf(kind))
        if (p.at.x + p.size.x * 0.5f > front) front = p.at.x + p.size.x * 0.5f, y = p.at.y;
    return {front, y, 0};
}

// The rows follow the order of SightLine's fields and are kept apart from the parts table, so
// moving a rail or scope there does not move the line of aim here. A kind without a row gets the
// rifle's sights.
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
    return it != sights.end() ? it->second : sights.at("rifle");
}

// Unlike GripOf and HandguardOf, the answer is already in model space. For the rifle, the
// handguard point {0.396, -0.03, 0} turns into {0, -0.03, 0.396} and drops to y -0.045. Converting
// it again would swap across and forward.
Vector3 LeftHandOf(const std::string& kind) {
    // Under the handguard, on a launcher's front grip, or cupping the right hand on a pistol.
    if (kind == "pistol") return ToModel(GripOf(kind)) + Vector3{-0.035f, -0.02f, 0.0f};
    for (const ModelPart& p : PartsOf(kind))
        if (std::string(p.name) == "FrontGrip") return ToModel(p.at);
    return ToModel(HandguardOf(kind)) + Vector3{0, -0.015f, 0};
}

// Fills `out` in model space and returns true for the two kinds loaded by hand; for the rest it
// returns false and leaves `out` untouched. The held place starts from LeftHandOf because the
// arm's group gets no offset of its own, so the round must carry the hand's full position.
bool LoadedRoundOf(const std::string& kind, LoadedRound& out) {
    if (kind == "shotgun") {
        // A shell held between the fingers, pushed up and forward through the port under the receiver.
        out = {"Shell", LeftHandOf(kind) + Vector3{0, 0.058f, 0.02f}, {0, -0.075f, 0.02f}, {0, -0.03f, 0.1f}, 3};
        return true;
    }
    if (kind == "launcher") {
        // The rocket held above the palm, brought to the muzzle and slid down the tube.
        const Vector3 muzzle = ToModel(MuzzleOf(kind));
        // With the muzzle at z 0.62, the rocket is offered at 0.82, clear of the tube, and ends at
        // 0.5, inside it.
        out = {"Rocket", LeftHandOf(kind) + Vector3{0, 0.1f, 0}, muzzle + Vector3{0, 0, 0.2f}, muzzle + Vector3{0, 0, -0.12f}, 1};
        return true;
    }
    return false;
}

// Gives the first matching part's centre and leaves `sideAt` alone when there is none, so callers
// must look at the result first. The names are C strings; wrapping them in std::string compares
// the text and not the pointers.
bool MagazineOf(const std::string& kind, Vector3& sideAt) {
    for (const ModelPart& p : PartsOf(kind))
        if (std::string(p.name) == "Magazine" || std::string(p.name) == "Box") {
            sideAt = p.at;
            return true;
        }
    return false;
}

// The match is on the whole name, so a launcher's "FrontGrip" is not taken for its "Grip".
Vector3 GripOf(const std::string& kind) {
    // The pistol grip where there is one (a machine gun's carry handle is not where the hand goes).
    Vector3 grip;
    bool found = false;
    for (const ModelPart& p : PartsOf(kind))
        if (std::string(p.name) == "Grip") grip = p.at, found = true;
    // The handle is tried only after every part has been checked for a grip. A machine gun has
    // both and must keep the grip; the knife has only the handle.
    if (!found)
        for (const ModelPart& p : PartsOf(kind))
            if (std::string(p.name) == "Handle") grip = p.at;
    return grip;
}

Vector3 HandguardOf(const std::string& kind) {
    Vector3 m = MuzzleOf(kind);
    return {m.x * 0.55f, m.y - 0.04f, 0};
}

// The scale sits on the model's root alone, so everything below it, and anything hung under it
// later, is placed in unscaled model units. The root's name matters: the scope view hides the
// weapon's children called "Model" and "Hands".
GameObject* BuildModel(Transform* parent, const std::string& kind, float scale, bool distant) {
    GameObject* model = GameObject::Create("Model", parent);
    model->transform()->SetLocalScale({scale, scale, scale});
    const ShapedWeapon& shaped = ShapeOf(kind, distant);
    modelkit::AddPieces(model->transform(), "Body", shaped.body);
    // Skinned pieces are built apart from the body so that the "SkinMesh" tag lands on them and
    // not on the plain metal and grips.
    for (GameObject* g : modelkit::AddPieces(model->transform(), "Skinned", shaped.skinned)) g->SetTag("SkinMesh");
    // Each moving part gets an object of its own at its seat, with the meshes one level below.
    // Moving that object carries all its pieces along, and their vertices stay relative to the
    // seat.
    for (const ShapedWeapon::Moving& m : shaped.moving) {
        GameObject* g = GameObject::Create(m.name, model->transform());
        g->transform()->SetLocalPosition(m.at);
        modelkit::AddPieces(g->transform(), m.name + "Mesh", m.pieces);
    }
    return model;
}

// The sleeves take the colour of the shirt on the body that carries the weapon (the team's), when
// there is one; on their own (menus, tests) they keep the colour they were built with.
class SleeveFromBody : public Component {
public:
    // Looks up from the weapon to the topmost object and down the body's fixed path to the shirt.
    // The colour is copied once, so a later change of shirt does not reach the sleeves. The search
    // includes inactive children, which lets hands that are hidden at this moment be coloured as
    // well.
    void Start() override {
        Transform* chest = transform()->root()->Find("Body/Hips/Spine/Chest/Mesh");
        MeshRenderer* shirt = chest ? chest->gameObject()->GetComponent<MeshRenderer>() : nullptr;
        if (!shirt || !shirt->sharedMaterial()) return;
        const Color c = shirt->sharedMaterial()->color;
        for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>(true))
            if (r->gameObject()->name() == "Forearm") r->material().color = c;
    }
};

namespace {

// A shape given in a frame (origin and three axes) moved into its parent's space; a frame that
// mirrors (a left hand from a right hand) keeps the triangles turned outwards.
modelkit::Shape InFrame(modelkit::Shape s, const Vector3& o, const Vector3& bx, const Vector3& by, const Vector3& bz) {
    for (Vector3& p : s.positions) p = o + bx * p.x + by * p.y + bz * p.z;
    // The triple product of the axes is negative when the frame mirrors. A left fist with X to the
    // left, Y up the grip and Z forward gives -1, while the same frame with X to the right gives
    // +1.
    if (Vector3::Dot(bx, Vector3::Cross(by, bz)) < 0)
        for (size_t i = 0; i < s.positions.size(); i += 3) {
            // Vertices come three to a triangle without sharing, so swapping the last two reverses
            // the winding. `wear` runs parallel to the positions and must be swapped with them, or
            // the values would end up on the wrong corners.
            std::swap(s.positions[i + 1], s.positions[i + 2]);
            std::swap(s.wear[i + 1], s.wear[i + 2]);
        }
    return s;
}

// A gloved right hand closed round a bar of radius `r` along its Y, in its own frame: the palm
// behind the bar (-Z), the knuckles on its right (+X), four fingers of two segments wrapping across
// its front to the left, the thumb over the top on the left.
void Fist(modelkit::ModelBuilder& b, float r, const Vector3& o, const Vector3& bx, const Vector3& by, const Vector3& bz, Color glove) {
    using namespace modelkit;
    // Every piece goes through the caller's frame, so the hand is described once, as a right hand,
    // and the axes alone turn it or mirror it.
    auto add = [&](const Shape& s, Finish f, Color c) { b.Add(InFrame(s, o, bx, by, bz), f, c, 50); };
    add(Transformed(RoundedBox({0.05f, 0.088f, 0.026f}, 0.011f, 2, 0.004f), Place({0.022f, -0.004f, -r - 0.012f}, {0, -25, 0})), Finish::Cloth, glove);
    // A padded knuckle guard across the back of the hand.
    add(Transformed(RoundedBox({0.018f, 0.078f, 0.022f}, 0.007f, 2, 0.003f), Place({0.04f, 0.0f, -r * 0.2f}, {0, -60, 0})), Finish::Rubber,
        Color{0.1f, 0.1f, 0.1f, 1});
    const float ys[4] = {0.031f, 0.011f, -0.009f, -0.028f}, radii[4] = {0.0088f, 0.009f, 0.0085f, 0.0075f};
    // The finger's middle joint lies 0.9 of its own radius outside the bar. With a bar of 0.02 and
    // the first finger's 0.0088 that is z 0.0279, so the finger's inner side just touches the bar
    // with no gap. Change `r` and the fingers follow, while the palm keeps its size.
    for (int i = 0; i < 4; ++i) {
        const float y = ys[i], fr = radii[i];
        const Vector3 knuckle{0.034f, y, -r * 0.25f}, mid{0.012f, y, r + fr * 0.9f}, tip{-r - fr * 0.4f, y, r * 0.2f};
        add(Sweep({knuckle, mid}, fr, 6), Finish::Cloth, glove);
        add(Sweep({mid, (mid + tip) * 0.5f + Vector3{-0.002f, 0, 0.004f}, tip}, fr * 0.92f, 6), Finish::Cloth, glove);
    }
    const Vector3 t0{0.0f, 0.03f, -r - 0.014f}, t1{-r - 0.008f, 0.046f, -r * 0.3f}, t2{-r - 0.006f, 0.05f, r * 0.9f};
    add(Sweep({t0, t1}, 0.0105f, 6), Finish::Cloth, glove);
    add(Sweep({t1, t2}, 0.0095f, 6), Finish::Cloth, glove);
}

}  // namespace

// Hands, elbows and rounds are all placed in the space of `weapon`, which should therefore be the
// model's root. The arms must be built before the loaded round, because the round hangs from the
// left one.
void BuildHands(Transform* weapon, const std::string& kind, Color sleeve) {
    using namespace modelkit;
    static const Color glove{0.2f, 0.17f, 0.13f, 1};
    auto sleeveMat = Material::Create(sleeve);
    sleeveMat->glossiness = 4;
    GameObject* hands = GameObject::Create("Hands", weapon);
    hands->AddComponent<SleeveFromBody>();
    const Vector3 grip = GripOf(kind);
    const Vector3 right = ToModel(grip);
    const Vector3 left = LeftHandOf(kind);
    const bool oneHanded = kind == "knife";
    // The grip's lean (its top forward), from the layout.
    float rake = 16;
    // The absolute value makes the lean point the same way whatever the sign in the table. The
    // knife has no grip part and keeps the default of 16 degrees.
    for (const ModelPart& p : PartsOf(kind))
        if (std::string(p.name) == "Grip") rake = std::fabs(p.pitchDegrees);
    const float rad = rake * Mathf::Deg2Rad;
    // Two unit axes at right angles in the up-forward plane, which keeps the fist from being
    // stretched. A launcher's 10 degrees gives up {0, 0.985, 0.174} and forward {0, -0.174,
    // 0.985}.
    const Vector3 gripUp{0, std::cos(rad), std::sin(rad)}, gripFwd{0, -std::sin(rad), std::cos(rad)};
    // Each arm is one group, so a clip moves hand and forearm together ("Hands/LeftArm").
    auto arm = [&](const char* name, const Vector3& hand, const Vector3& elbow, bool leftSide) {
        // The group stays at the model's origin, and the hand and forearm get their own positions
        // inside it. Names and nesting are what clips and reloads find the arms by.
        GameObject* group = GameObject::Create(leftSide ? "LeftArm" : "RightArm", hands->transform());
        GameObject* h = GameObject::Create(name, group->transform());
        h->transform()->SetLocalPosition(hand);
        ModelBuilder b;
        Vector3 wrist;
        if (!leftSide) {
            // `wrist` in each branch is measured from the hand's centre, not from the model's
            // origin, and has to be matched by eye to the fist's frame: turn the fist and the
            // wrist must move with it.
            if (kind == "knife") {
                // The handle runs forward: the palm on its right, the knuckles on top.
                Fist(b, 0.014f, {}, Vector3::up(), Vector3::forward(), Vector3::left(), glove);
                wrist = {0.03f, -0.01f, -0.07f};
            } else {
                Fist(b, 0.02f, {}, Vector3::right(), gripUp, gripFwd, glove);
                wrist = gripUp * -0.055f + gripFwd * -0.03f + Vector3{0.02f, 0, 0};
            }
        } else if (kind == "pistol" || kind == "launcher") {
            // Round the right hand (a pistol) or a front grip: a left fist round an upright bar.
            Fist(b, kind == "pistol" ? 0.035f : 0.02f, {}, Vector3::left(), gripUp, gripFwd, glove);
            wrist = gripUp * -0.055f + gripFwd * -0.03f + Vector3{-0.02f, 0, 0};
        } else {
            // Under the handguard: the palm on its left side, fingers round its right.
            const float r = kind == "shotgun" ? 0.03f : 0.034f;
            Fist(b, r, {}, Vector3::down(), Vector3::forward(), Vector3::right(), glove);
            wrist = {-0.05f, -0.045f, -0.035f};
        }
        const Vector3 along = elbow - hand;
        // The glove's cuff, then the sleeve out of view, rolled at the wrist.
        const Vector3 w0 = wrist, dir = (elbow - (hand + wrist)).normalized();
        // The cuff runs to 0.03 past the wrist and the sleeve starts at 0.02, so they overlap by
        // 0.01. At radius 0.034 the cuff fits inside the sleeve's opening of 0.037, and no gap
        // shows at the joint.
        b.Add(Sweep({w0 - dir * 0.015f, w0 + dir * 0.03f}, 0.034f, 10), Finish::Cloth, Color{0.14f, 0.13f, 0.11f, 1});
        for (const auto& piece : b.Build(std::string(name))) {
            GameObject* g = GameObject::Create(std::string(name) + FinishName(piece.finish), h->transform());
            g->AddComponent<MeshRenderer>(piece.mesh, MaterialOf(piece.finish));
        }
        ModelBuilder sleeveShape;
        const Vector3 s0 = hand + wrist + dir * 0.02f;
        // The profile is one unit long, so the forearm's length can come from its Y scale alone
        // while its thickness stays the same.
        sleeveShape.Add(Lathe({{0, 0}, {0.037f, 0}, {0.043f, 0.02f}, {0.04f, 0.05f}, {0.046f, 1}, {0, 1}}, 10), Finish::Cloth, Color::white(), 40);
        GameObject* f = GameObject::Create("Forearm", group->transform());
        f->transform()->SetLocalPosition(s0);
        f->transform()->SetLocalRotation(Quaternion::FromToRotation(Vector3::up(), (elbow - s0).normalized()));
        // The extra 0.05 carries the sleeve past the elbow point.
        f->transform()->SetLocalScale({1, (elbow - s0).magnitude() + 0.05f, 1});
        (void)along;
        // One mesh, built for the first arm, serves every later arm of every weapon. The profile
        // must therefore not depend on the hand or the kind; differences belong in the transform
        // or the material.
        static std::shared_ptr<Mesh> sleeveMesh = sleeveShape.Build("Sleeve").front().mesh;
        f->AddComponent<MeshRenderer>(sleeveMesh, sleeveMat);
    };
    // The forearms run back and down out of the view, so they never cover the sights.
    arm("RightHand", right, right + Vector3{0.07f, -0.16f, -0.3f}, false);
    if (!oneHanded) arm("LeftHand", left, left + Vector3{-0.14f, -0.18f, -0.26f}, true);
    LoadedRound round;
    Transform* leftArm = hands->transform()->Find("LeftArm");
    // The knife has no left arm, and most kinds have no round to load by hand, so both cases end
    // here.
    if (!leftArm || !LoadedRoundOf(kind, round)) return;
    GameObject* r = GameObject::Create(round.name, leftArm);
    r->transform()->SetLocalPosition(round.inArm);
    // The round stays active and is hidden by size alone, so showing it means restoring its scale,
    // not switching it on.
    r->transform()->SetLocalScale(Vector3::one() * kHiddenRoundScale);
    // Laid along the barrel (the meshes stand along y).
    auto piece = [&](const char* name, std::shared_ptr<Mesh> mesh, Color colour, float along) {
        GameObject* g = GameObject::Create(name, r->transform());
        g->transform()->SetLocalPosition({0, 0, along});
        // Turning 90 degrees about X lays the mesh's Y axis along the model's Z.
        g->transform()->SetLocalEulerAngles({90, 0, 0});
        g->AddComponent<MeshRenderer>(std::move(mesh), Material::Create(colour));
        return g;
    };
    if (kind == "shotgun") {
        // The hull covers -0.021 to 0.035 and the head -0.035 to -0.021, so they meet exactly and
        // the shell, 0.07 long, is centred on the round's own origin. Change one length and the
        // other's offset has to follow.
        piece("Hull", Mesh::Cylinder(0.0115f, 0.056f, 10), {0.62f, 0.1f, 0.08f, 1}, 0.007f);
        piece("Head", Mesh::Cylinder(0.0122f, 0.014f, 10), {0.78f, 0.62f, 0.28f, 1}, -0.028f);
    } else {
        // Lighter than the tube, so it reads against it.
        piece("Body", Mesh::Cylinder(0.032f, 0.3f, 12), {0.62f, 0.58f, 0.44f, 1}, -0.06f);
        piece("Fins", Mesh::Cylinder(0.045f, 0.05f, 12), {0.2f, 0.22f, 0.18f, 1}, -0.2f);
        GameObject* warhead = piece("Warhead", Mesh::Sphere(0.05f, 12, 8), {0.5f, 0.2f, 0.12f, 1}, 0.14f);
        // Scale applies before the turn, so stretching Y lengthens the warhead along the barrel.
        warhead->transform()->SetLocalScale({1, 2.2f, 1});
    }
}

// A small software renderer: it gathers the triangles, fits them to the bitmap, fills them with a
// depth test, draws the rim and registers the result. Forward runs to the right of the picture.
void RegisterWeaponIcon(const std::string& iconName, const std::string& kind) {
    constexpr int W = 128, H = 64;
    Bitmap bmp(W, H, Rgba8{0, 0, 0, 0});
    // The shaped weapon seen from its right side (model +X), every part at its seat.
    struct Tri {
        Vector3 p[3];
        Color c;
    };
    std::vector<Tri> tris;
    const ShapedWeapon& shaped = ShapeOf(kind);
    auto take = [&](const std::vector<modelkit::ModelBuilder::Piece>& pieces, const Vector3& at) {
        for (const auto& piece : pieces) {
            const auto& v = piece.mesh->vertices();
            const auto& idx = piece.mesh->indices();
            // Each triangle gets one flat colour, the mean of its corners. `at` moves a part's
            // pieces from their own origin to their seat.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                Tri tri;
                Color c{0, 0, 0, 0};
                for (int k = 0; k < 3; ++k) {
                    tri.p[k] = v[idx[t + k]].position + at;
                    c = c + v[idx[t + k]].color * (1.0f / 3);
                }
                tri.c = c;
                tris.push_back(tri);
            }
        }
    };
    take(shaped.body, {});
    take(shaped.skinned, {});
    for (const auto& m : shaped.moving) take(m.pieces, m.at);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Tri& t : tris)
        for (const Vector3& p : t.p) minX = std::min(minX, p.z), maxX = std::max(maxX, p.z), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    // The tighter direction decides, leaving at least 4 pixels on each side, enough for the
    // 3-pixel rim. A weapon 1.2 long and 0.3 high gets min(100, 186.7) = 100, so it is 120 by 30
    // pixels, with ox 4 and oy 17. The lower bound of 0.001 prevents division by zero for a flat
    // shape.
    const float scale = std::min((W - 8) / std::max(maxX - minX, 1e-3f), (H - 8) / std::max(maxY - minY, 1e-3f));
    const float ox = (W - (maxX - minX) * scale) * 0.5f, oy = (H - (maxY - minY) * scale) * 0.5f;
    std::vector<float> depth(size_t(W * H), -1e9f);
    for (const Tri& t : tris) {
        Vector2 q[3];
        // Height is measured down from the top, since the bitmap's rows run downwards.
        for (int k = 0; k < 3; ++k) q[k] = {ox + (t.p[k].z - minX) * scale, oy + (maxY - t.p[k].y) * scale};
        const float area = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (q[1].y - q[0].y);
        // Triangles seen edge-on have no area to divide by and would cover nothing.
        if (std::fabs(area) < 1e-6f) continue;
        const int x0 = std::max(0, int(std::floor(std::min({q[0].x, q[1].x, q[2].x})))), x1 = std::min(W - 1, int(std::ceil(std::max({q[0].x, q[1].x, q[2].x}))));
        const int y0 = std::max(0, int(std::floor(std::min({q[0].y, q[1].y, q[2].y})))), y1 = std::min(H - 1, int(std::ceil(std::max({q[0].y, q[1].y, q[2].y}))));
        const Rgba8 c = Rgba8::From(Color::Lerp({t.c.r, t.c.g, t.c.b, 1}, Color::white(), 0.5f));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const Vector2 p{x + 0.5f, y + 0.5f};
                float w[3];
                for (int k = 0; k < 3; ++k) {
                    const Vector2 &a = q[(k + 1) % 3], &b = q[(k + 2) % 3];
                    // Dividing by the signed area makes the weights positive inside for either
                    // winding, so triangles facing away are drawn too and the depth test sorts
                    // them out.
                    w[k] = ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / area;
                }
                if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
                const float d = w[0] * t.p[0].x + w[1] * t.p[1].x + w[2] * t.p[2].x;
                float& best = depth[size_t(y * W + x)];
                // The viewer is on the +X side, so the larger x is nearer. On a tie the later
                // triangle wins, which puts skinned pieces over the body and moving parts over
                // both.
                if (d < best) continue;
                best = d;
                bmp.Set(x, y, c);
            }
    }
    // A dark rim round the silhouette: the pale picture reads on a bright sky as on a dark panel.
    constexpr int kRim = 3;
    const Rgba8 rim{14, 16, 20, 235};
    // The rim is written to a copy while the tests read the original; in a single bitmap, rim
    // pixels would count as weapon and the rim would spread.
    Bitmap outlined = bmp;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (bmp.At(x, y).a != 0) continue;
            bool near = false;
            for (int dy = -kRim; dy <= kRim && !near; ++dy)
                for (int dx = -kRim; dx <= kRim && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // A round reach: an offset of 2, 2 counts (8 against 9), 3, 1 does not (10).
                    // The bounds are checked before the pixel is read.
                    near = dx * dx + dy * dy <= kRim * kRim && nx >= 0 && ny >= 0 && nx < W && ny < H && bmp.At(nx, ny).a != 0;
                }
            if (near) outlined.Set(x, y, rim);
        }
    auto tex = Texture::FromBitmap(outlined);
    tex->name = iconName;
    RegisterIcon(iconName, Sprite::FromTexture(Renderer::RegisterTexture(tex), {float(W), float(H)}, iconName));
}

// The cache goes by key alone, so the tuning of the first call settles the sounds and later
// tunings for that key are ignored. Returned references stay valid, since a std::map does not move
// its entries when it grows.
const WeaponSounds& SoundsFor(const std::string& key, const WeaponTuning& t) {
    static std::map<std::string, WeaponSounds> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    uint64_t seed = 7;
    // Makes the noise repeatable for each key: "ab" gives (7 * 131 + 97) * 131 + 98 = 132932.
    // Overflow simply wraps in an unsigned type, and the cast to uint8_t gives the same seed
    // whether char is signed or not. The sounds below add small offsets to it so that their noise
    // differs.
    for (char ch : key) seed = seed * 131 + uint64_t(uint8_t(ch));
    WeaponSounds s;
    if (t.model == "knife") {
        auto swish = AudioSynth::Noise(0.18f, seed, AudioSynth::kDefaultRate, 0.6f);
        AudioSynth::HighPass(swish, 1800.0f);
        AudioSynth::ApplyEnvelope(swish, {0.04f, 0.08f, 0.3f, 0.05f});
        // Both attacks share one swing clip.
        s.fire = s.fireAlt = AudioSynth::ToClip(key + "_Swing", std::move(swish));
    } else {
        s.fire = AudioSynth::Gunshot(key + "_Fire", t.soundWeight, seed);
        s.fireAlt = AudioSynth::Gunshot(key + "_FireAlt", t.soundWeight * 0.9f, seed + 1);
    }
    s.reload = AudioSynth::Reload(key + "_Reload", t.reloadSeconds, seed + 2);
    auto draw = AudioSynth::Sweep(AudioSynth::Wave::Triangle, 900.0f, 1500.0f, 0.12f, AudioSynth::kDefaultRate, 0.5f);
    AudioSynth::MixInto(draw, AudioSynth::Noise(0.12f, seed + 3, AudioSynth::kDefaultRate, 0.25f));
    AudioSynth::ApplyEnvelope(draw, {0.005f, 0.05f, 0.4f, 0.04f});
    s.draw = AudioSynth::ToClip(key + "_Draw", std::move(draw));
    s.empty = AudioSynth::Click(key + "_Empty", 2200.0f, seed + 4);
    s.modeSwitch = AudioSynth::Click(key + "_Mode", 3200.0f, seed + 5);
    return cache.emplace(key, std::move(s)).first->second;
}

AudioClipPtr ImpactSound(int variant) {
    static std::map<int, AudioClipPtr> cache;
    // A reference into the cache, so filling `c` below also stores the clip for the next call.
    auto& c = cache[variant];
    if (!c) {
        auto thud = AudioSynth::Noise(0.12f, uint64_t(100 + variant), AudioSynth::kDefaultRate, 0.7f);
        // Variants 0 to 3 cut off at 1200, 2100, 3000 and 3900, and then the series repeats.
        // Variant 5 sounds as bright as variant 1 but has noise from its own seed.
        AudioSynth::LowPass(thud, 1200.0f + 900.0f * float(variant % 4));
        AudioSynth::ApplyDecay(thud, 0.025f);
        c = AudioSynth::ToClip("Impact_" + std::to_string(variant), std::move(thud));
    }
    return c;
}

AudioClipPtr ExplosionSound() {
    // Made at the first call; every explosion then shares the one clip.
    static AudioClipPtr c = AudioSynth::Explosion("Explosion", 11);
    return c;
}

}  // namespace ft::weaponcontent
