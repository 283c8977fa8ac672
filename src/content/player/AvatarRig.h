// AvatarRig.h -- the parts of an avatar template that other modules attach their components to.
//
// The avatar templates ("RedTeamPlayer", "BlueTeamPlayer", "NoneTeamPlayer") are built in
// AvatarTemplates.cpp. The weapons content adds the weapon manager and first-person rig by
// registering a builder here; it runs inside the avatar's template builder, before anything wakes.
#pragma once

#include <functional>

#include "engine/core/Object.h"

namespace ft {

class GameObject;
class Transform;
class NetView;
class Animator;
class AudioSource;
class CharacterController;
class PlayerStats;
class PlayerMovementController;
class PlayerThirdPersonController;
class PlayerInteractables;

struct AvatarRig {
    GameObject* root = nullptr;
    NetView* view = nullptr;
    CharacterController* controller = nullptr;
    PlayerStats* stats = nullptr;
    PlayerMovementController* movement = nullptr;
    PlayerThirdPersonController* thirdPerson = nullptr;
    PlayerInteractables* interactables = nullptr;
    Transform* leaningPivot = nullptr;       // rolls when leaning
    Transform* weaponHolderPivot = nullptr;  // PlayerWeaponHolder: pitched by the look, lowered when crouching
    Transform* playerCamera = nullptr;       // the first-person camera (child of the pivot)
    Transform* firstPersonWeapons = nullptr; // parent of first-person weapon objects (under the camera)
    Transform* thirdPersonWeaponHolder = nullptr;  // right hand anchor of the body
    Animator* bodyAnimator = nullptr;
    AudioSource* weaponAudio = nullptr;      // plays draw sounds
};

// Set by the weapons content; null until then (avatars carry no weapons).
using AvatarWeaponsBuilder = std::function<void(const AvatarRig&)>;
void SetAvatarWeaponsBuilder(AvatarWeaponsBuilder builder);
const AvatarWeaponsBuilder& GetAvatarWeaponsBuilder();

}  // namespace ft
