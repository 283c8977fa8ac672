// WeaponContent.h -- what the weapon content files share: procedural weapon models by kind, their
// icons and sounds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Math.h"

#include "engine/core/Math.h"

namespace ft {

class AnimatorController;
class Context;
class GameObject;
class NetView;
class Rigidbody;
class Transform;
struct WeaponTuning;

namespace weaponcontent {

// One block of a model, in the weapon's side view: x along the barrel (forward), y up, z across.
struct ModelPart {
    const char* name;
    bool cylinder;      // a cylinder along the barrel axis, else a box
    Vector3 size;       // box: length, height, width; cylinder: length, diameter, (unused)
    Vector3 at;         // centre, side-view coordinates
    float pitchDegrees; // turn about the across axis (magazines, grips)
    int colour;         // 0 metal, 1 body, 2 accent, 3 grip
    bool skin;          // wears the player's weapon skin
};

// The parts of a model kind ("rifle", "sniper", "lmg", "shotgun", "launcher", "smg", "pistol", "knife").
const std::vector<ModelPart>& PartsOf(const std::string& kind);
// The muzzle (and the left hand's hold) in side-view coordinates.
Vector3 MuzzleOf(const std::string& kind);
Vector3 HandguardOf(const std::string& kind);
Vector3 GripOf(const std::string& kind);
// The magazine's part ("Magazine", or a machine gun's "Box"); false when the weapon has none.
bool MagazineOf(const std::string& kind, Vector3& sideAt);

// Where a model's sights put the line of aim, in side-view coordinates.
struct SightLine {
    enum class Rear : uint8_t { None, Aperture, Notch };
    float height;       // the line's height above the model's origin
    float rear, front;  // along the barrel: the rear sight and the front post
    float across;       // sideways offset (a launcher's sight sits to the left)
    float eyeDistance;  // from the eye to the rear sight while aiming
    Rear rearKind;
    float postBase;     // where the front post and the rear sight stand
};
const SightLine& SightOf(const std::string& kind);
// The scope overlay of a first-person weapon that aims through a scope.
void AddScopeView(GameObject& weapon);

// Builds the model under `parent` with +Z forward; returns the model's root. `distant`: the coarser
// copy a person carries for the others to see.
GameObject* BuildModel(Transform* parent, const std::string& kind, float scale, bool distant = false);
// Gloved hands on the grip and handguard with forearms in `sleeve` running out of view, under the
// weapon's model (so the clips that move the model move them too): "Hands/LeftArm", "Hands/RightArm".
void BuildHands(Transform* model, const std::string& kind, Color sleeve);
// Where the left hand holds the weapon, in the model's space.
Vector3 LeftHandOf(const std::string& kind);
// A round the left hand loads by itself (a shotgun's shells, one by one; a launcher's rocket at the
// muzzle): the part "Hands/LeftArm/<name>" that BuildHands makes, hidden until a reload shows it.
// The reload carries it from the hand's place so that it sits at `entry`, pushes it on to `seated`
// (model space) and hides it there, `count` times.
struct LoadedRound {
    const char* name;
    Vector3 inArm;   // its place under the left arm's group while held
    Vector3 entry;   // where it is offered to the weapon
    Vector3 seated;  // where it has gone in
    int count;
};
bool LoadedRoundOf(const std::string& kind, LoadedRound& out);
// The scale a loaded round keeps while out of sight.
inline constexpr float kHiddenRoundScale = 1e-3f;
// Draws the side view into an icon and registers it under `iconName`.
void RegisterWeaponIcon(const std::string& iconName, const std::string& kind);

struct WeaponSounds {
    AudioClipPtr fire, fireAlt, reload, draw, empty, modeSwitch;
};
// Generated once per weapon key.
const WeaponSounds& SoundsFor(const std::string& key, const WeaponTuning& tuning);
AudioClipPtr ImpactSound(int variant);
// The first-person rig's movement animator ("Movement": 0 still, 0.5 walking, 1 sprinting; layer 1
// the pistol's), shared by every avatar.
std::shared_ptr<AnimatorController> FirstPersonMovementController();
AudioClipPtr ExplosionSound();

// The look of an impact on `surface` ("Concrete", "Metal", "Wood", "Sand", "Water", "Flesh"): its
// particles and, on solid surfaces, a bullet hole that fades (the scene keeps at most 200 marks). On
// flesh, when the effect is a child of the body part hit, a blood mark rides on that part and fades
// after a few seconds (at most 8 per avatar, 64 in the scene).
void AddImpactLook(GameObject& root, const std::string& surface);
// Flash, fireball, smoke, debris and a scorch mark on the ground; `scale` 1 for a rocket.
void AddExplosionLook(GameObject& root, float scale);
// Bullet holes and scorch marks showing in the scene now.
size_t LiveMarks(Context& ctx);
// Blood marks on bodies now.
size_t LiveBodyMarks(Context& ctx);
// How far a "BulletTracer" object runs from where it was placed; 0 when `tracer` is none.
float TracerLength(GameObject& tracer);

// A flying round's body under `root`: its network view, a light rigid body on a sphere of
// `radius`, a cylinder of `bodyRadius` x `length` along the flight and a smoke trail behind it.
struct ProjectileBody {
    NetView* view;
    Rigidbody* body;
};
ProjectileBody BuildProjectileBody(GameObject& root, float radius, float bodyRadius, float length, Color colour,
                                   Color smoke);

}  // namespace weaponcontent
}  // namespace ft
