// AvatarTemplates.cpp -- the three player avatars: a procedural humanoid with hit boxes, its
// animator, the first-person rig, sounds and the network synchronisation.
//
// The root's origin is the centre of the standing capsule (1.8 m): spawn points sit 0.9 m or more
// above the floor. Owner-only parts (movement, controller, interactables, camera rig, legs) are
// disabled here and switched on by "EnableOwnerComponents" on the owner's client.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "content/Content.h"
#include "content/model/ModelKit.h"
#include "content/player/AvatarRig.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSynth.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/WorldText.h"
#include "game/match/DamageRules.h"
#include "game/player/NetAnimatorView.h"
#include "game/player/PlayerAvatar.h"
#include "game/player/PlayerInteractables.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/ui/CameraFacingBillboard.h"
#include "net/NetTransformView.h"
#include "net/NetView.h"

namespace ft {

namespace {

constexpr int kHitboxLayer = 9;  // the body's hit boxes: shots test it, the own controller ignores it
// Rest height of the hips above the body's origin (the feet). Clips key the hips' local position
// as this plus their own bob or drop.
constexpr float kHipsHeight = 0.95f;
// The dead body's last pose (see DeathClip).
constexpr float kDeadHipsHeight = 0.125f, kDeadSpine = 15, kDeadNeck = -30, kDeadThigh = 3, kDeadKnee = 2, kDeadArm = 17;

struct AvatarSounds {
    std::vector<AudioClipPtr> footsteps;
    AudioClipPtr wade, land;
    std::vector<AudioClipPtr> breaths;
};

// Built on the first call and kept for the life of the program, so the synthesis runs once and
// later avatars reuse the same clips. The reference stays valid, and callers must not expect the
// set to vary between avatars.
const AvatarSounds& Sounds() {
    static const AvatarSounds s = [] {
        AvatarSounds out;
        for (uint64_t i = 0; i < 4; ++i) out.footsteps.push_back(AudioSynth::Footstep("Footstep" + std::to_string(i), 11 + i));
        {
            // The helpers change the sample buffer in place, so their order is the order of
            // processing: noise, then the low-pass that dulls it, then the envelope. The buffer is
            // moved into the clip at the end and must not be used after that.
            AudioSynth::Samples w = AudioSynth::Noise(0.45f, 77, AudioSynth::kDefaultRate, 0.6f);
            AudioSynth::LowPass(w, 900.0f);
            AudioSynth::ApplyEnvelope(w, {0.05f, 0.15f, 0.5f, 0.2f});
            out.wade = AudioSynth::ToClip("WaterWade", std::move(w));
        }
        {
            AudioSynth::Samples l = AudioSynth::Noise(0.25f, 91, AudioSynth::kDefaultRate, 0.9f);
            AudioSynth::LowPass(l, 500.0f);
            AudioSynth::ApplyDecay(l, 0.05f);
            AudioSynth::MixInto(l, AudioSynth::Tone(AudioSynth::Wave::Sine, 70.0f, 0.2f, AudioSynth::kDefaultRate, 0.6f));
            // Adding the 70 Hz thump to the noise can push the sum past full scale, so the level
            // is set after the mix and not before.
            AudioSynth::Normalize(l);
            out.land = AudioSynth::ToClip("GearLand", std::move(l));
        }
        for (uint64_t i = 0; i < 2; ++i) {
            AudioSynth::Samples b = AudioSynth::Noise(0.7f, 300 + i, AudioSynth::kDefaultRate, 0.35f);
            // The two filters together leave a band from about 300 to 1800 Hz, which sounds like
            // air and not like rumble or hiss.
            AudioSynth::LowPass(b, 1800.0f);
            AudioSynth::HighPass(b, 300.0f);
            AudioSynth::ApplyEnvelope(b, {0.25f, 0.2f, 0.6f, 0.3f});
            out.breaths.push_back(AudioSynth::ToClip("SprintBreath" + std::to_string(i), std::move(b)));
        }
        return out;
    }();
    return s;
}

std::shared_ptr<Material> SharedMaterial(const Color& c) {
    return Material::Create(c);
}

// Body colours by team.
struct Palette {
    // PaletteFor fills this by position, so the order here (shirt, trousers, skin, boots, helmet)
    // must match its lists. All five are colours, so a swap would compile without a word and dress
    // the avatar wrongly.
    Color shirt, trousers, skin{0.86f, 0.68f, 0.55f}, boots{0.16f, 0.14f, 0.12f}, helmet;
};
Palette PaletteFor(Team team) {
    switch (team) {
        case Team::red: return {{0.72f, 0.16f, 0.14f}, {0.32f, 0.22f, 0.2f}, {0.86f, 0.68f, 0.55f}, {0.16f, 0.14f, 0.12f}, {0.5f, 0.12f, 0.1f}};
        case Team::blue: return {{0.16f, 0.3f, 0.72f}, {0.2f, 0.24f, 0.34f}, {0.86f, 0.68f, 0.55f}, {0.16f, 0.14f, 0.12f}, {0.12f, 0.2f, 0.5f}};
        // Team::none and every value without a case of its own get the green outfit.
        default: return {{0.36f, 0.42f, 0.3f}, {0.28f, 0.3f, 0.24f}, {0.86f, 0.68f, 0.55f}, {0.16f, 0.14f, 0.12f}, {0.3f, 0.34f, 0.26f}};
    }
}

GameObject* Part(const char* name, Transform* parent, const Vector3& localPos) {
    // The name is more than a label for bones: animation clips find them by their path of names,
    // so renaming or re-parenting a bone means changing the clip paths too.
    GameObject* g = GameObject::Create(name, parent);
    g->transform()->SetLocalPosition(localPos);
    return g;
}

// The body's shapes, built once with the modelling kit and shared by every avatar: for each bone,
// the uniform (drawn in the team's cloth) and the gear over it (webbing, pads, boots, helmet, skin),
// merged per finish. Coarse enough that twenty people stay inside the frame's triangle budget.
struct BodyShapes {
    std::map<std::string, std::shared_ptr<Mesh>> uniform;  // bone -> cloth in the team colour
    std::map<std::string, std::shared_ptr<Mesh>> gear;  // every finish in one mesh
};

// A limb segment of a lathe along -Y from the joint: `r0` at the top, `r1` at the bottom.
modelkit::Shape Segment(float length, float r0, float r1, float top = 0) {
    const float cap0 = r0 * 0.6f, cap1 = r1 * 0.6f;
    return modelkit::Lathe({{0, top + cap0 * 0.2f}, {r0 * 0.75f, top}, {r0, top - cap0}, {r1, top - length + cap1}, {r1 * 0.75f, top - length},
                            {0, top - length - cap1 * 0.2f}},
                           6);
}

const BodyShapes& Shapes() {
    using namespace modelkit;
    static const BodyShapes shapes = [] {
        BodyShapes out;
        const Color webbing{0.24f, 0.25f, 0.2f, 1}, pouch{0.3f, 0.3f, 0.24f, 1}, black{0.08f, 0.08f, 0.08f, 1};
        const Color skin{0.8f, 0.62f, 0.5f, 1}, helmet{0.26f, 0.28f, 0.22f, 1}, boot{0.12f, 0.1f, 0.08f, 1};
        std::map<std::string, ModelBuilder> uni, gear;
        auto front = [](float wTop, float wBottom, float h) {
            return std::vector<Vector2>{{-wBottom * 0.5f, -h * 0.5f}, {wBottom * 0.5f, -h * 0.5f}, {wTop * 0.5f, h * 0.5f}, {-wTop * 0.5f, h * 0.5f}};
        };
        // Hips: trousers with a belt.
        uni["Hips"].Add(Transformed(Extrude(front(0.34f, 0.3f, 0.2f), 0.21f, 0.04f), Place({0, -0.01f, 0})), Finish::Cloth, Color::white());
        gear["Hips"].Add(Transformed(Extrude(front(0.355f, 0.35f, 0.05f), 0.225f, 0.012f), Place({0, 0.07f, 0})), Finish::Rubber, black);
        // The abdomen and the chest: a torso wider at the shoulders, under a plate carrier with
        // pouches in front and straps over the shoulders.
        uni["Spine"].Add(Transformed(Extrude(front(0.36f, 0.33f, 0.3f), 0.2f, 0.05f), Place({0, 0.12f, 0})), Finish::Cloth, Color::white());
        uni["Chest"].Add(Transformed(Extrude(front(0.46f, 0.38f, 0.32f), 0.23f, 0.07f), Place({0, 0.02f, 0})), Finish::Cloth, Color::white());
        gear["Chest"].Add(Transformed(RoundedBox({0.36f, 0.3f, 0.27f}, 0.04f, 1, 0.015f), Place({0, -0.01f, 0})), Finish::Polymer, webbing);
        for (float x : {-0.12f, 0.0f, 0.12f})
            gear["Spine"].Add(Transformed(RoundedBox({0.095f, 0.11f, 0.06f}, 0.015f, 1, 0.008f), Place({x, 0.1f, 0.12f})), Finish::Cloth, pouch);
        for (float x : {-0.13f, 0.13f})
            gear["Chest"].Add(Sweep({{x, 0.12f, 0.13f}, {x, 0.19f, 0.06f}, {x, 0.2f, -0.06f}, {x, 0.12f, -0.13f}}, 0.022f, 6), Finish::Polymer, webbing);
        // A radio pouch on the back.
        gear["Chest"].Add(Transformed(RoundedBox({0.16f, 0.2f, 0.08f}, 0.02f, 1, 0.01f), Place({0.04f, 0.0f, -0.16f})), Finish::Cloth, pouch);
        // Neck and head.
        gear["Neck"].Add(Lathe({{0, -0.05f}, {0.05f, -0.05f}, {0.05f, 0.05f}, {0, 0.05f}}, 6), Finish::Skin, skin);
        {
            std::vector<Vector2> head;
            for (int i = 0; i <= 6; ++i) {
                const float a = -Mathf::PI * 0.5f + Mathf::PI * float(i) / 6;
                head.push_back({i == 0 || i == 6 ? 0.0f : std::cos(a) * 0.105f, 0.08f + std::sin(a) * 0.13f});
            }
            gear["Head"].Add(Lathe(head, 8), Finish::Skin, skin);
            // A helmet: a dome with a rim, and a dark visor across the eyes.
            std::vector<Vector2> dome{{0.0f, 0.265f}};
            for (int i = 4; i >= 0; --i) {
                const float a = Mathf::PI * 0.5f * float(i) / 4;
                dome.push_back({std::cos(a) * 0.145f, 0.115f + std::sin(a) * 0.15f});
            }
            dome.push_back({0.16f, 0.1f});
            dome.push_back({0.14f, 0.095f});
            dome.push_back({0.0f, 0.095f});
            gear["Head"].Add(Transformed(Lathe(dome, 10), Place({0, 0.0f, -0.01f}, {}, {1, 1, 1.08f})), Finish::Polymer, helmet);
            gear["Head"].Add(Transformed(RoundedBox({0.2f, 0.05f, 0.03f}, 0.015f, 1, 0.004f), Place({0, 0.1f, 0.11f})), Finish::Polymer,
                             Color{0.06f, 0.07f, 0.09f, 1});
        }
        // Arms: sleeves, elbow pads, gloved hands.
        uni["UpperArm"].Add(Segment(0.3f, 0.058f, 0.05f, 0.02f), Finish::Cloth, Color::white());
        uni["LowerArm"].Add(Segment(0.26f, 0.048f, 0.04f, 0.02f), Finish::Cloth, Color::white());
        gear["LowerArm"].Add(Transformed(RoundedBox({0.07f, 0.07f, 0.05f}, 0.02f, 1, 0.006f), Place({0, -0.01f, -0.035f})), Finish::Rubber, black);
        gear["Hand"].Add(Transformed(RoundedBox({0.05f, 0.09f, 0.085f}, 0.02f, 1, 0.006f), Place({0, -0.045f, 0.0f})), Finish::Cloth,
                         Color{0.18f, 0.15f, 0.12f, 1});
        gear["Hand"].Add(Sweep({{0.02f, -0.02f, 0.03f}, {0.03f, -0.05f, 0.05f}}, 0.011f, 6), Finish::Cloth, Color{0.18f, 0.15f, 0.12f, 1});
        // Legs: trousers, knee pads, boots.
        uni["UpperLeg"].Add(Segment(0.45f, 0.085f, 0.065f, 0.03f), Finish::Cloth, Color::white());
        uni["LowerLeg"].Add(Segment(0.38f, 0.065f, 0.052f, 0.02f), Finish::Cloth, Color::white());
        gear["LowerLeg"].Add(Transformed(RoundedBox({0.1f, 0.11f, 0.05f}, 0.025f, 1, 0.008f), Place({0, -0.02f, 0.055f})), Finish::Rubber, black);
        {
            // A boot in side view: heel, sole and a rounded toe, extruded across.
            const std::vector<Vector2> side{{-0.06f, 0.0f}, {0.16f, 0.0f}, {0.17f, 0.035f}, {0.12f, 0.07f}, {0.04f, 0.09f}, {0.03f, 0.16f},
                                            {-0.06f, 0.16f}};
            Shape b = Extrude(side, 0.11f, 0.015f);
            for (Vector3& p : b.positions) p = {p.z, p.y - 0.47f, p.x};  // side view to the bone's space
            for (size_t i = 0; i < b.positions.size(); i += 3) std::swap(b.positions[i + 1], b.positions[i + 2]);
            gear["LowerLeg"].Add(b, Finish::Rubber, boot, 40);
        }
        for (auto& [bone, b] : uni) out.uniform[bone] = b.Build("Body" + bone).front().mesh;
        for (auto& [bone, b] : gear) out.gear[bone] = b.BuildOne("Gear" + bone);
        return out;
    }();
    return shapes;
}

// The same body as seen from beyond kFarBodyDistance: square edges, four-sided limbs, the carrier,
// boots and helmet as plain solids, and the pouches, pads and straps (a pixel or two out there)
// left off. About a third of the near body's triangles.
constexpr float kFarBodyDistance = 14.0f;

const BodyShapes& FarShapes() {
    using namespace modelkit;
    static const BodyShapes shapes = [] {
        BodyShapes out;
        const Color webbing{0.24f, 0.25f, 0.2f, 1}, black{0.08f, 0.08f, 0.08f, 1}, skin{0.8f, 0.62f, 0.5f, 1};
        const Color helmet{0.26f, 0.28f, 0.22f, 1}, boot{0.12f, 0.1f, 0.08f, 1}, glove{0.18f, 0.15f, 0.12f, 1};
        std::map<std::string, ModelBuilder> uni, gear;
        auto front = [](float wTop, float wBottom, float h) {
            return std::vector<Vector2>{{-wBottom * 0.5f, -h * 0.5f}, {wBottom * 0.5f, -h * 0.5f}, {wTop * 0.5f, h * 0.5f}, {-wTop * 0.5f, h * 0.5f}};
        };
        auto block = [&](const Vector3& size) { return Extrude(front(size.x, size.x, size.y), size.z, 0); };
        auto limb = [](float length, float r0, float r1, float top) {
            return Lathe({{0, top}, {r0, top - r0 * 0.3f}, {r1, top - length + r1 * 0.3f}, {0, top - length}}, 4);
        };
        uni["Hips"].Add(Transformed(Extrude(front(0.34f, 0.3f, 0.2f), 0.21f, 0), Place({0, -0.01f, 0})), Finish::Cloth, Color::white());
        uni["Spine"].Add(Transformed(Extrude(front(0.36f, 0.33f, 0.3f), 0.2f, 0), Place({0, 0.12f, 0})), Finish::Cloth, Color::white());
        uni["Chest"].Add(Transformed(Extrude(front(0.46f, 0.38f, 0.32f), 0.23f, 0), Place({0, 0.02f, 0})), Finish::Cloth, Color::white());
        uni["UpperArm"].Add(Transformed(limb(0.32f, 0.058f, 0.05f, 0.02f), Place({}, {0, 45, 0})), Finish::Cloth, Color::white());
        uni["LowerArm"].Add(Transformed(limb(0.28f, 0.048f, 0.04f, 0.02f), Place({}, {0, 45, 0})), Finish::Cloth, Color::white());
        uni["UpperLeg"].Add(Transformed(limb(0.48f, 0.085f, 0.065f, 0.03f), Place({}, {0, 45, 0})), Finish::Cloth, Color::white());
        uni["LowerLeg"].Add(Transformed(limb(0.4f, 0.065f, 0.052f, 0.02f), Place({}, {0, 45, 0})), Finish::Cloth, Color::white());
        gear["Hips"].Add(Transformed(block({0.355f, 0.05f, 0.225f}), Place({0, 0.07f, 0})), Finish::Rubber, black);
        gear["Chest"].Add(Transformed(block({0.36f, 0.3f, 0.27f}), Place({0, -0.01f, 0})), Finish::Polymer, webbing);
        gear["Spine"].Add(Transformed(block({0.34f, 0.11f, 0.28f}), Place({0, 0.1f, 0.0f})), Finish::Cloth, webbing);
        gear["Neck"].Add(Lathe({{0, -0.05f}, {0.05f, -0.05f}, {0.05f, 0.05f}, {0, 0.05f}}, 4), Finish::Skin, skin);
        gear["Head"].Add(Lathe({{0, -0.05f}, {0.1f, 0.02f}, {0.1f, 0.14f}, {0, 0.2f}}, 5), Finish::Skin, skin);
        gear["Head"].Add(Transformed(Lathe({{0, 0.265f}, {0.12f, 0.23f}, {0.16f, 0.1f}, {0, 0.095f}}, 6), Place({0, 0, -0.01f}, {}, {1, 1, 1.08f})),
                         Finish::Polymer, helmet);
        gear["Hand"].Add(Transformed(block({0.05f, 0.09f, 0.085f}), Place({0, -0.045f, 0})), Finish::Cloth, glove);
        {
            const std::vector<Vector2> side{{-0.06f, 0.0f}, {0.17f, 0.0f}, {0.12f, 0.07f}, {0.03f, 0.16f}, {-0.06f, 0.16f}};
            Shape b = Extrude(side, 0.11f, 0);
            for (Vector3& p : b.positions) p = {p.z, p.y - 0.47f, p.x};  // side view to the bone's space
            for (size_t i = 0; i < b.positions.size(); i += 3) std::swap(b.positions[i + 1], b.positions[i + 2]);
            gear["LowerLeg"].Add(b, Finish::Rubber, boot, 40);
        }
        for (auto& [bone, b] : uni) out.uniform[bone] = b.Build("FarBody" + bone).front().mesh;
        for (auto& [bone, b] : gear) out.gear[bone] = b.BuildOne("FarGear" + bone);
        return out;
    }();
    return shapes;
}

// The uniform of `shape` on `bone` in `cloth` (named "Mesh": the sleeves of the first-person arms
// read its colour), and the gear of `shape` beside it.
void Dress(GameObject* bone, const std::string& shape, const std::shared_ptr<Material>& cloth, std::vector<Ref<MeshRenderer>>& out) {
    const BodyShapes& s = Shapes();
    const BodyShapes& far = FarShapes();
    auto farOf = [](const std::map<std::string, std::shared_ptr<Mesh>>& in, const std::string& key) {
        auto it = in.find(key);
        return it == in.end() ? nullptr : it->second;
    };
    if (auto it = s.uniform.find(shape); it != s.uniform.end()) {
        GameObject* m = Part("Mesh", bone->transform(), {});
        auto* r = m->AddComponent<MeshRenderer>(it->second, cloth);
        r->lodMesh = farOf(far.uniform, shape);
        r->lodDistance = r->lodMesh ? kFarBodyDistance : 0.0f;
        out.push_back(r);
    }
    if (auto it = s.gear.find(shape); it != s.gear.end() && it->second) {
        GameObject* g = Part(shape == "Chest" || shape == "Spine" ? "Webbing" : "Gear", bone->transform(), {});
        auto* r = g->AddComponent<MeshRenderer>(it->second, modelkit::GearMaterial());
        r->lodMesh = farOf(far.gear, shape);
        r->lodDistance = kFarBodyDistance;
        // The uniform's shadow carries the figure; pouches and pads would only add vertices to it.
        r->castShadows = shape == "Head";
        out.push_back(r);
    }
}

// A visible box under `bone` (the owner's own legs, seen only by him).
MeshRenderer* Limb(GameObject* bone, const Vector3& size, const Vector3& offset, const Color& c) {
    GameObject* m = Part("Mesh", bone->transform(), offset);
    return m->AddComponent<MeshRenderer>(Mesh::Box(size), SharedMaterial(c));
}

BoxCollider* Hitbox(GameObject* bone, const Vector3& size, const Vector3& offset, float modifier) {
    GameObject* h = Part("Hitbox", bone->transform(), {});
    h->SetTag("PlayerHitbox");
    h->SetLayer(kHitboxLayer);
    auto* box = h->AddComponent<BoxCollider>(size, offset);
    // Posed by the animation, they follow the body; the ball at the hips alone carries it when dead.
    box->SetJoinsBody(false);
    h->AddComponent<PlayerBodyPartMultiplier>()->DamageModifier = modifier;
    return box;
}

// Swinging limbs keyed on the bone paths under the animator's object.
AnimationClipPtr LocomotionClip(const char* name, float length, float swingDeg, float bob, float lean) {
    // Nine keys cover one stride, and the last repeats the first because the sine is back at zero,
    // so the loop has no jump. For "Walk" (0.9 s, 28 degrees) key 2 falls at 0.225 s with s = 1:
    // the left thigh is at 28 and the right at -28; key 6 is the mirror image.
    auto clip = std::make_shared<AnimationClip>(name, length, WrapMode::Loop);
    const int steps = 8;
    for (int i = 0; i <= steps; ++i) {
        float t = length * float(i) / float(steps);
        float s = std::sin(2.0f * Mathf::PI * float(i) / float(steps));
        clip->AddEulerKey("Body/Hips/LeftUpperLeg", t, {swingDeg * s, 0, 0});
        clip->AddEulerKey("Body/Hips/RightUpperLeg", t, {-swingDeg * s, 0, 0});
        // Each knee bends in one half of the stride only; max() holds it straight in the other. In
        // "Walk" the left knee reaches 28 * 0.6 = 16.8 degrees at key 6, while the left thigh is
        // at -28.
        clip->AddEulerKey("Body/Hips/LeftUpperLeg/LeftLowerLeg", t, {swingDeg * 0.6f * std::max(0.0f, -s), 0, 0});
        clip->AddEulerKey("Body/Hips/RightUpperLeg/RightLowerLeg", t, {swingDeg * 0.6f * std::max(0.0f, s), 0, 0});
        // The left arm swings against the left leg at half its angle. The right arm has no key
        // here because the "UpperAim" layer poses it to hold the weapon.
        clip->AddEulerKey("Body/Hips/Spine/Chest/LeftUpperArm", t, {-swingDeg * 0.5f * s, 0, 0});
        // The absolute value gives two rises per stride, one for each step. In "Walk" the hips
        // move between 0.93 and 0.96 m above the feet.
        clip->AddPositionKey("Body/Hips", t, {0, kHipsHeight - 0.02f + bob * std::fabs(s), 0});
        clip->AddEulerKey("Body/Hips/Spine", t, {lean, 0, 0});
    }
    return clip;
}

// A sprint, apart from the run: leaning well into it, the thighs driven high and the heels kicked
// up behind, the free arm pumping bent at the elbow, a longer bound at each stride.
AnimationClipPtr SprintClip() {
    const float length = 0.5f;
    auto clip = std::make_shared<AnimationClip>("Sprint", length, WrapMode::Loop);
    const int steps = 8;
    for (int i = 0; i <= steps; ++i) {
        const float t = length * float(i) / float(steps);
        const float s = std::sin(2.0f * Mathf::PI * float(i) / float(steps));
        clip->AddEulerKey("Body/Hips/LeftUpperLeg", t, {-25.0f - 40.0f * s, 0, 0});
        clip->AddEulerKey("Body/Hips/RightUpperLeg", t, {-25.0f + 40.0f * s, 0, 0});
        clip->AddEulerKey("Body/Hips/LeftUpperLeg/LeftLowerLeg", t, {20.0f + 80.0f * std::max(0.0f, s), 0, 0});
        clip->AddEulerKey("Body/Hips/RightUpperLeg/RightLowerLeg", t, {20.0f + 80.0f * std::max(0.0f, -s), 0, 0});
        clip->AddEulerKey("Body/Hips/Spine/Chest/LeftUpperArm", t, {-20.0f + 45.0f * s, 0, -8});
        clip->AddEulerKey("Body/Hips/Spine/Chest/LeftUpperArm/LeftLowerArm", t, {-75, 0, 0});
        clip->AddPositionKey("Body/Hips", t, {0, kHipsHeight - 0.06f + 0.07f * std::fabs(s), 0});
        clip->AddEulerKey("Body/Hips/Spine", t, {24, 0, 0});
    }
    return clip;
}

// A held pose. Only base-layer poses key the hips' height: an upper-body layer that keyed it
// would override the base layer's crouch.
AnimationClipPtr PoseClip(const char* name, float length, std::vector<std::pair<const char*, Vector3>> eulers,
                          std::optional<Vector3> hips = std::nullopt, WrapMode wrap = WrapMode::Loop) {
    auto clip = std::make_shared<AnimationClip>(name, length, wrap);
    // The same keys at both ends keep the pose still for the whole length, so the length matters
    // only for looping and for transitions that wait for an exit time.
    for (float t : {0.0f, length}) {
        for (auto& [path, e] : eulers) clip->AddEulerKey(path, t, e);
        // The caller gives the hips as an offset from the rest height, but the key holds the full
        // local position: the crouch's -0.45 becomes 0.50 m. Without the added height the body
        // would sink into the floor.
        if (hips) clip->AddPositionKey("Body/Hips", t, *hips + Vector3{0, kHipsHeight, 0});
    }
    return clip;
}
// Equals the lowest point of the walk cycle, 0.93 m, so going from standing to walking does not
// make the hips jump.
const Vector3 kStandingHips{0, -0.02f, 0};

// A body that falls: the knees give, it drops and tips back onto the ground, the arms thrown
// up, and lies there on its back, arms out to the sides on the ground (the clip holds its last pose
// until the body is taken away). The last pose rests every part on the floor under the body's frame:
// the hips' back and the carrier's pouch, the helmet, the heels and the arms touch it and nothing
// sinks into it.
AnimationClipPtr DeathClip() {
    auto clip = std::make_shared<AnimationClip>("Death", 1.1f, WrapMode::ClampForever);
    struct Key {
        float t;
        float hipsHeight, hipsPitch, spine, neck, thigh, knee, arm, spread;
    };
    const Key keys[] = {{0.0f, kHipsHeight - 0.02f, 0, 0, 0, 0, 0, 0, 0},
                        {0.25f, kHipsHeight - 0.25f, -10, 15, 10, -40, 70, -30, 6},
                        {0.55f, 0.45f, -45, -5, 0, -30, 50, -70, 14},
                        {0.85f, kDeadHipsHeight + 0.03f, -86, 4, -10, 5, 12, -90, 35},
                        {1.1f, kDeadHipsHeight, -90, kDeadSpine, kDeadNeck, kDeadThigh, kDeadKnee, kDeadArm, 60}};
    for (const Key& k : keys) {
        clip->AddPositionKey("Body/Hips", k.t, {0, k.hipsHeight, 0});
        clip->AddEulerKey("Body/Hips", k.t, {k.hipsPitch, 0, 0});
        clip->AddEulerKey("Body/Hips/Spine", k.t, {k.spine, 0, 0});
        clip->AddEulerKey("Body/Hips/Spine/Chest/Neck", k.t, {k.neck, 0, 0});
        for (const char* side : {"Left", "Right"}) {
            const float out = side[0] == 'L' ? -1.0f : 1.0f;
            const std::string leg = std::string("Body/Hips/") + side + "UpperLeg";
            clip->AddEulerKey(leg, k.t, {k.thigh, 0, 6.0f * out});
            clip->AddEulerKey(leg + "/" + side + "LowerLeg", k.t, {k.knee, 0, 0});
            clip->AddEulerKey(std::string("Body/Hips/Spine/Chest/") + side + "UpperArm", k.t, {k.arm, 0, k.spread * out});
        }
    }
    return clip;
}

AnimatorControllerPtr BodyController() {
    static AnimatorControllerPtr shared = [] {
        auto c = std::make_shared<AnimatorController>("AvatarBody");
        c->AddFloat("Aim");
        c->AddInt("WeaponType");
        c->AddTrigger("DrawWeapon");
        c->AddTrigger("Shoot");
        c->AddBool("Reloading");
        c->AddTrigger("Death");
        c->AddBool("Sprinting");
        c->AddBool("Grounded", true);
        c->AddFloat("Vertical");
        c->AddFloat("Horizontal");
        c->AddBool("Jump");
        c->AddBool("Crouched");

        // Layer 0: locomotion.
        int base = 0;
        c->AddLayer("Base", 1.0f, true);
        auto idle = PoseClip("Idle", 2.0f, {}, kStandingHips);
        auto walk = LocomotionClip("Walk", 0.9f, 28.0f, 0.03f, 4.0f);
        auto back = LocomotionClip("WalkBack", 0.9f, -22.0f, 0.03f, -2.0f);
        auto run = LocomotionClip("Run", 0.6f, 48.0f, 0.06f, 12.0f);
        AnimatorState& move = c->AddState(base, "Locomotion");
        move.blendParameter = "Vertical";
        move.AddBlendPoint(-1.0f, back).AddBlendPoint(0.0f, idle).AddBlendPoint(1.0f, walk).AddBlendPoint(2.0f, run);
        AnimatorState& sprint = c->AddState(base, "Sprint", SprintClip());
        sprint.AddHook<SprintBehaviour>();
        c->AddState(base, "Crouch", PoseClip("Crouch", 1.0f,
                                             {{"Body/Hips/LeftUpperLeg", {-70, 0, 0}}, {"Body/Hips/RightUpperLeg", {-70, 0, 0}},
                                              {"Body/Hips/LeftUpperLeg/LeftLowerLeg", {90, 0, 0}},
                                              {"Body/Hips/RightUpperLeg/RightLowerLeg", {90, 0, 0}},
                                              {"Body/Hips/Spine", {20, 0, 0}}},
                                             Vector3{0, -0.45f, 0}));
        c->AddState(base, "Jump", PoseClip("Jump", 0.5f,
                                           {{"Body/Hips/LeftUpperLeg", {-40, 0, 0}}, {"Body/Hips/RightUpperLeg", {10, 0, 0}},
                                            {"Body/Hips/LeftUpperLeg/LeftLowerLeg", {60, 0, 0}}},
                                           kStandingHips));
        c->AddState(base, "Death", DeathClip());
        c->AddTransition(base, "Locomotion", "Sprint", 0.15f).If("Sprinting").IfNot("Crouched");
        c->AddTransition(base, "Sprint", "Locomotion", 0.15f).IfNot("Sprinting");
        c->AddTransition(base, "Locomotion", "Crouch", 0.2f).If("Crouched");
        c->AddTransition(base, "Crouch", "Locomotion", 0.2f).IfNot("Crouched");
        for (const char* from : {"Locomotion", "Sprint", "Crouch"}) c->AddTransition(base, from, "Jump", 0.1f).If("Jump");
        c->AddTransition(base, "Jump", "Locomotion", 0.15f).IfNot("Jump");
        c->AddAnyStateTransition(base, "Death", 0.1f).If("Death");

        // Layer 1: the weapon pose, pitched by "Aim".
        int aim = c->AddLayer("UpperAim", 1.0f);
        AnimatorState& hold = c->AddState(aim, "Hold");
        hold.blendParameter = "Aim";
        hold.AddBlendPoint(-1.0f, PoseClip("AimDown", 1.0f, {{"Body/Hips/Spine/Chest/RightUpperArm", {-20, 0, 0}}}))
            .AddBlendPoint(0.0f, PoseClip("AimLevel", 1.0f, {{"Body/Hips/Spine/Chest/RightUpperArm", {-80, 0, 0}}}))
            .AddBlendPoint(1.0f, PoseClip("AimUp", 1.0f, {{"Body/Hips/Spine/Chest/RightUpperArm", {-140, 0, 0}}}));
        // Layer 2: actions.
        int act = c->AddLayer("UpperActions", 1.0f);
        c->AddState(act, "Empty", PoseClip("Empty", 1.0f, {}));
        auto shoot = PoseClip("Shoot", 0.12f, {{"Body/Hips/Spine/Chest", {-6, 0, 0}}}, std::nullopt, WrapMode::Once);
        c->AddState(act, "Shoot", shoot);
        auto reload = PoseClip("Reload", 1.0f, {{"Body/Hips/Spine/Chest/RightUpperArm", {-40, 20, 0}}});
        c->AddState(act, "Reload", reload);
        AnimatorState& draw = c->AddState(act, "Draw", PoseClip("Draw", 0.5f, {{"Body/Hips/Spine/Chest/RightUpperArm", {-10, 0, 0}}},
                                                                std::nullopt, WrapMode::Once));
        draw.AddHook<DrawBehaviour>();
        c->AddAnyStateTransition(act, "Shoot", 0.02f).If("Shoot");
        c->AddTransition(act, "Shoot", "Empty", 0.05f).ExitTime(1.0f);
        c->AddAnyStateTransition(act, "Reload", 0.1f).If("Reloading");
        c->AddTransition(act, "Reload", "Empty", 0.1f).IfNot("Reloading");
        c->AddAnyStateTransition(act, "Draw", 0.05f).If("DrawWeapon");
        c->AddTransition(act, "Draw", "Empty", 0.1f).ExitTime(1.0f);
        // Layer 3: sprinting lowers the weapon.
        int lower = c->AddLayer("UpperSprint", 1.0f);
        c->AddState(lower, "Ready", PoseClip("Ready", 1.0f, {}));
        c->AddState(lower, "Lowered", PoseClip("Lowered", 1.0f, {{"Body/Hips/Spine/Chest/RightUpperArm", {-20, 0, 0}}}));
        c->AddTransition(lower, "Ready", "Lowered", 0.15f).If("Sprinting");
        c->AddTransition(lower, "Lowered", "Ready", 0.15f).IfNot("Sprinting");
        return c;
    }();
    return shared;
}

// The humanoid under `root`; fills the third-person controller's lists.
void BuildBody(GameObject& root, Team team, PlayerThirdPersonController& tp, Animator& animator) {
    Palette pal = PaletteFor(team);
    GameObject* body = Part("Body", root.transform(), {0, -0.9f, 0});  // feet at the capsule's bottom
    GameObject* hips = Part("Hips", body->transform(), {0, kHipsHeight, 0});
    GameObject* spine = Part("Spine", hips->transform(), {0, 0.1f, 0});
    GameObject* chest = Part("Chest", spine->transform(), {0, 0.3f, 0});
    GameObject* neck = Part("Neck", chest->transform(), {0, 0.22f, 0});
    GameObject* head = Part("Head", neck->transform(), {0, 0.12f, 0});
    // Cloth of the team's colours, shared by every avatar of the team.
    auto cloth = [](Color c) {
        auto m = Material::Create(c);
        m->specular = modelkit::LookOf(modelkit::Finish::Cloth).specular;
        m->glossiness = modelkit::LookOf(modelkit::Finish::Cloth).glossiness;
        return m;
    };
    static std::map<int, std::pair<std::shared_ptr<Material>, std::shared_ptr<Material>>> teamCloth;
    auto& tc = teamCloth[int(team)];
    if (!tc.first) tc = {cloth(pal.shirt), cloth(pal.trousers)};
    const std::shared_ptr<Material> shirt = tc.first, trousers = tc.second;
    auto& rs = tp.ThirdPersonRenderers;
    Dress(hips, "Hips", trousers, rs);
    Dress(spine, "Spine", shirt, rs);
    Dress(chest, "Chest", shirt, rs);
    Dress(neck, "Neck", shirt, rs);
    Dress(head, "Head", shirt, rs);

    struct Side {
        const char* upperArm;
        const char* lowerArm;
        const char* hand;
        const char* upperLeg;
        const char* lowerLeg;
        float x;
    };
    std::vector<Ref<Collider>> arms, legs;
    for (Side s : {Side{"LeftUpperArm", "LeftLowerArm", "LeftHand", "LeftUpperLeg", "LeftLowerLeg", -1},
                   Side{"RightUpperArm", "RightLowerArm", "RightHand", "RightUpperLeg", "RightLowerLeg", 1}}) {
        GameObject* ua = Part(s.upperArm, chest->transform(), {0.27f * s.x, 0.1f, 0});
        GameObject* la = Part(s.lowerArm, ua->transform(), {0, -0.3f, 0});
        GameObject* hand = Part(s.hand, la->transform(), {0, -0.27f, 0});
        Dress(ua, "UpperArm", shirt, rs);
        Dress(la, "LowerArm", shirt, rs);
        Dress(hand, "Hand", shirt, rs);
        arms.push_back(Hitbox(ua, {0.14f, 0.32f, 0.14f}, {0, -0.15f, 0}, 0.75f));
        arms.push_back(Hitbox(la, {0.12f, 0.3f, 0.12f}, {0, -0.13f, 0}, 0.75f));
        GameObject* ul = Part(s.upperLeg, hips->transform(), {0.1f * s.x, -0.08f, 0});
        GameObject* ll = Part(s.lowerLeg, ul->transform(), {0, -0.43f, 0});
        Dress(ul, "UpperLeg", trousers, rs);
        Dress(ll, "LowerLeg", trousers, rs);
        legs.push_back(Hitbox(ul, {0.17f, 0.45f, 0.18f}, {0, -0.21f, 0}, 0.75f));
        legs.push_back(Hitbox(ll, {0.15f, 0.44f, 0.16f}, {0, -0.2f, 0}, 0.75f));
        if (s.x > 0) {
            GameObject* anchor = Part("ThirdPersonWeaponHolder", hand->transform(), {0, -0.06f, 0.02f});
            anchor->transform()->SetLocalRotation(Quaternion::Euler(90, 0, 0));
            tp.ThirdPersonWeaponHolder = anchor->transform();
        }
    }
    // Element 7 is the camera's anchor on death: the head.
    tp.PlayerThirdPersonColliders = {Hitbox(hips, {0.36f, 0.22f, 0.24f}, {}, 1.0f),
                                     Hitbox(spine, {0.36f, 0.3f, 0.24f}, {0, 0.12f, 0}, 1.0f),
                                     Hitbox(chest, {0.44f, 0.32f, 0.26f}, {0, 0.02f, 0}, 1.0f),
                                     arms[0], arms[1], arms[2], arms[3],
                                     Hitbox(head, {0.26f, 0.32f, 0.28f}, {0, 0.1f, 0}, kHeadDamageFactor),
                                     legs[0], legs[1], legs[2], legs[3]};
    // Explosions look for these; one per body is enough.
    GameObject* splash = Part("SplashHitbox", spine->transform(), {0, 0.1f, 0});
    splash->SetTag("PlayerSplashHitbox");
    splash->SetLayer(kHitboxLayer);
    splash->AddComponent<BoxCollider>(Vector3{0.5f, 1.0f, 0.3f})->SetTrigger(true);
    tp.Chest = chest->transform();

    // The body as one piece on death: kinematic and without its collider until then.
    auto* rb = body->AddComponent<Rigidbody>();
    rb->SetMass(70.0f);
    rb->SetIsKinematic(true);
    // The death clip lays the body down; the physics only carries it (off a ledge, down a slope), on
    // a ball at the hips that neither tips it a second time nor rolls it away.
    rb->SetAngularDrag(30.0f);
    auto* deathCollider = body->AddComponent<SphereCollider>(0.25f, Vector3{0, 0.25f, 0});
    deathCollider->SetEnabled(false);
    tp.ThirdPersonModelRigidbody = rb;
    tp.ThirdPersonModelCollider = deathCollider;

    animator.SetController(BodyController());
    animator.BindBonesByName();
}

AudioSource* SfxSource(GameObject& on, float spatial) {
    auto* src = on.AddComponent<AudioSource>();
    src->playOnAwake = false;
    // 1 places the sound in the world, so that it fades with distance; 0 plays it flat, as suits
    // sounds made at the listener's own ear.
    src->spatialBlend = spatial;
    src->maxDistance = 60.0f;
    // The audio system or its mixer can be absent; the source is then still created, only without
    // a mixer group.
    if (auto* audio = Context::current().TryGet<AudioSystem>())
        if (auto mixer = audio->mixer()) src->outputAudioMixerGroup = mixer->FindGroup("SFX");
    return src;
}

void BuildAvatar(GameObject& root, Team team) {
    root.SetTag("Player");
    AvatarRig rig;
    rig.root = &root;

    auto* view = root.AddComponent<NetView>();
    rig.view = view;
    root.AddComponent<NetTransformView>();

    auto* controller = root.AddComponent<CharacterController>();
    controller->height = 1.8f;
    controller->radius = 0.35f;
    controller->slopeLimit = 45.0f;
    controller->stepOffset = 0.35f;
    controller->SetEnabled(false);
    rig.controller = controller;

    auto* animator = root.AddComponent<Animator>();
    rig.bodyAnimator = animator;
    auto* tp = root.AddComponent<PlayerThirdPersonController>();
    rig.thirdPerson = tp;
    tp->ThirdPersonVarnetView = view;
    tp->PlayerThirdPersonAnimator = animator;
    tp->Offset = {0, 0, 0};
    BuildBody(root, team, *tp, *animator);
    GameObject* aimTarget = Part("AimTarget", root.transform(), {0, 0.55f, 8.0f});
    tp->Target = aimTarget->transform();

    auto* sync = root.AddComponent<NetAnimatorView>();
    sync->animator = animator;
    sync->parameters = {"Grounded", "Vertical", "Horizontal", "Jump", "Crouched", "Sprinting", "WeaponType", "Reloading"};

    // First-person rig: lean pivot -> pitch pivot -> camera -> weapons.
    GameObject* lean = Part("LeanPivot", root.transform(), {0, 0.0f, 0});
    GameObject* pivot = Part("PlayerWeaponHolder", lean->transform(), {0, 0.72f, 0});
    GameObject* camObj = Part("PlayerCamera", pivot->transform(), {});
    camObj->SetTag("MainCamera");
    {
        auto* cam = camObj->AddComponent<Camera>();
        cam->fieldOfView = 65.0f;
        // Sights sit a hand's width from the eye; the body's capsule keeps walls and other people
        // farther than this from the camera, so nothing is seen from inside.
        cam->nearClipPlane = 0.05f;
        cam->farClipPlane = 600.0f;
    }
    camObj->AddComponent<AudioListener>();
    auto* camAnim = camObj->AddComponent<Animation>();
    camAnim->playAutomatically = false;
    {
        auto land = std::make_shared<AnimationClip>("CameraLand", 0.35f, WrapMode::Once);
        land->AddPositionKey("", 0.0f, {0, 0, 0});
        land->AddPositionKey("", 0.1f, {0, -0.12f, 0});
        land->AddPositionKey("", 0.35f, {0, 0, 0});
        camAnim->AddClip(land);
        auto runBob = std::make_shared<AnimationClip>("CameraRun", 0.6f, WrapMode::Once);
        for (int i = 0; i <= 6; ++i)
            runBob->AddPositionKey("", 0.1f * float(i), {0.02f * std::sin(float(i) * Mathf::PI / 3.0f), 0.025f * std::fabs(std::sin(float(i) * Mathf::PI / 3.0f)), 0});
        camAnim->AddClip(runBob);
    }
    GameObject* fpWeapons = Part("FirstPersonWeapons", camObj->transform(), {});
    camObj->SetActive(false);
    tp->PlayerCamera = camObj->transform();
    tp->FirstPersonWeaponHolder = fpWeapons->transform();
    rig.leaningPivot = lean->transform();
    rig.weaponHolderPivot = pivot->transform();
    rig.playerCamera = camObj->transform();
    rig.firstPersonWeapons = fpWeapons->transform();
    rig.thirdPersonWeaponHolder = tp->ThirdPersonWeaponHolder.get();

    // First-person legs: seen only by the owner, below the camera. The eye stands at the body's
    // middle once the stance settles, so only the shins: full legs reach up to just under the
    // eye and, looking down, fill the view in front of the gun.
    GameObject* legs = Part("PlayerLegs", root.transform(), {0, -0.9f, -0.15f});
    Palette pal = PaletteFor(team);
    Limb(legs, {0.15f, 0.42f, 0.16f}, {-0.1f, 0.21f, 0}, pal.trousers);
    Limb(legs, {0.15f, 0.42f, 0.16f}, {0.1f, 0.21f, 0}, pal.trousers);
    legs->SetActive(false);

    // Sounds.
    GameObject* feet = Part("Footsteps", root.transform(), {0, -0.85f, 0});
    AudioSource* stepSource = SfxSource(*feet, 1.0f);
    AudioSource* gearSource = SfxSource(root, 1.0f);
    GameObject* weaponAudioObj = Part("WeaponAudio", camObj->transform(), {});
    rig.weaponAudio = SfxSource(*weaponAudioObj, 0.0f);

    // Name tag.
    GameObject* tagObj = Part("NameTag", root.transform(), {0, 1.25f, 0});
    auto* tagText = tagObj->AddComponent<WorldText>();
    tagText->fontSize = 32;
    tagText->characterSize = 0.008f;
    tagObj->AddComponent<CameraFacingBillboard>();

    // Spawn protection as the others see it: a faint shell around the body.
    GameObject* shieldObj = Part("SpawnShield", root.transform(), {0, 0.0f, 0});
    shieldObj->transform()->SetLocalScale({1.0f, 1.95f, 1.0f});
    auto shieldLook = std::make_shared<Material>();
    shieldLook->color = {0.35f, 0.65f, 1.0f, 0.28f};
    shieldLook->blend = BlendMode::Additive;
    shieldLook->unlit = true;
    auto* shield = shieldObj->AddComponent<MeshRenderer>(Mesh::Sphere(0.5f, 20, 12), shieldLook);
    shield->castShadows = false;
    shield->receiveShadows = false;
    shieldObj->SetActive(false);

    auto* stats = root.AddComponent<PlayerStats>();
    rig.stats = stats;
    stats->SpawnShield = shieldObj;
    const AvatarSounds& snd = Sounds();
    stats->FootstepAudiosource = stepSource;
    stats->FootstepSounds = snd.footsteps;
    stats->StepInterval = 3.0f;
    stats->PlayerWaterWadeSound = snd.wade;
    stats->GearPlayerLandSound = snd.land;
    stats->PlayerGearAudioSource = gearSource;
    stats->PlayerSprintBreathSounds = snd.breaths;
    stats->SprintBreathInterval = 1.6f;
    stats->PlayerNameText = tagText;
    stats->PlayerThirdPersonController = tp;
    stats->PlayerVarnetView = view;

    auto* move = root.AddComponent<PlayerMovementController>();
    rig.movement = move;
    move->PlayerCamera = camObj->transform();
    move->PlayerWeaponHolder = pivot->transform();
    move->PlayerThirdPersonController = tp;
    move->PlayerStatistics = stats;
    move->PlayerLegs = legs;
    move->PlayerVarnetView = view;
    move->controller = controller;
    move->NormalGravity = 20.0f;
    move->PlayerCenterOffset = {0, -0.5f, 0};
    move->PlayerCameraOffset = {0, -0.7f, 0};
    move->LeaningPivotTransform = lean->transform();
    move->PlayerCameraAnimationComponent = camAnim;
    move->PlayerCameraLand = "CameraLand";
    move->PlayerCameraRun = "CameraRun";
    move->SetEnabled(false);
    stats->PlayerMovementController = move;

    auto* interact = root.AddComponent<PlayerInteractables>();
    interact->PlayerVarnetView = view;
    interact->SetEnabled(false);
    rig.interactables = interact;

    auto* avatar = root.AddComponent<PlayerAvatar>();
    avatar->OwnerComponents = {controller, move, interact};
    avatar->OwnerObjects = {camObj};
    avatar->FirstPersonCamera = camObj;

    // The weapons content adds the weapon manager; it also sets stats/movement PlayerWeaponManager
    // and appends the manager to the avatar's OwnerComponents if it wants the spawn step to wake it.
    if (const AvatarWeaponsBuilder& weapons = GetAvatarWeaponsBuilder()) weapons(rig);
}

}  // namespace

// The three templates differ only in the team passed on, and BuildAvatar uses that for the colours
// alone. The team is not written to PlayerStats here; whoever spawns the avatar has to set it, as
// the preview scene does with SyncPlayerTeam.
FT_CONTENT_REGISTRAR(PlayerAvatars) {
    TemplateRegistry::Register("RedTeamPlayer", [](GameObject& root) { BuildAvatar(root, Team::red); });
    TemplateRegistry::Register("BlueTeamPlayer", [](GameObject& root) { BuildAvatar(root, Team::blue); });
    TemplateRegistry::Register("NoneTeamPlayer", [](GameObject& root) { BuildAvatar(root, Team::none); });
}

}  // namespace ft
