// PlayerWeaponManager.h -- the local player's loadout slots: gives, equips, takes and cycles weapons
// and tells every client which one the avatar holds.
//
// Lives on the avatar's root, disabled in the template; the hub's spawn step enables it on the local
// player's own avatar with the engine message "EnableOwnerComponents". Engine messages received
// (from the game modes): "GiveWeapon"(int id), "EquipWeapon"(int slot), "TakeWeapon"(int slot).
// Sends "SetThirdPersonWeapon"(int id, bool haveSkin, int skinId) AllBuffered on the avatar's view
// with every equip.
#pragma once

#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "game/player/WeaponCarrier.h"

namespace ft {

class Animation;
class Animator;
class AudioSource;
class CharacterController;
class NetView;
class PlayerMovementController;
class PlayerThirdPersonController;

class PlayerWeaponManager : public Component, public WeaponCarrier {
public:
    PlayerWeaponManager();
    static PlayerWeaponManager* instance();  // the most recently created manager of this context

    static constexpr int kStartWeapon = 10;  // given to every player first (the knife)

    Ref<CharacterController> PlayerCharacterController;         // carried
    Ref<ft::PlayerMovementController> PlayerMovementController;     // carried
    Ref<ft::PlayerThirdPersonController> ThirdPersonController;     // carried; the avatar's view sends
    Ref<NetView> PlayerVarnetView;                              // the avatar's network identity
    Ref<AudioSource> WeaponAudioSource;                         // plays draw sounds
    Ref<Animator> WeaponMovementAnimator;
    Ref<Transform> WeaponRecoilHolder;
    Ref<Transform> WeaponOffsetTransform;
    std::vector<Ref<GameObject>> PlayerInventory;               // slot n is element n
    Ref<Transform> WeaponHolder;                                // given weapons are created under it
    Ref<GameObject> CurrentWeapon;
    int CurrentWeaponInt = 1;
    Ref<Animation> CurrentWeaponAnimationComponent;
    AnimationClipPtr CurrentWeaponReload;
    AnimationClipPtr CurrentWeaponDraw;

    void GiveWeapon(int32_t WeaponID);
    void EquipWeapon(int32_t WeaponSlot);
    void TakeWeapon(int32_t WeaponSlot);
    void SwitchController();
    // "EnableOwnerComponents": the spawn step's message to the local player's own avatar.
    void EnableOwnerComponents();

    GameObject* CurrentWeaponObject() const override { return CurrentWeapon.get(); }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void DisableAllWeapons();
    Routine StartupRoutine();
    bool hasSlot(int slot) const { return slot >= 0 && size_t(slot) < PlayerInventory.size(); }
};

}  // namespace ft
