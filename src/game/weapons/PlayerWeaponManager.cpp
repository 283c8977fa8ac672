// PlayerWeaponManager.cpp -- loadout slots, equipping with the third-person announcement, cycling.
#include "game/weapons/PlayerWeaponManager.h"

#include <algorithm>

#include "engine/anim/Animation.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/core/SingleInstance.h"
#include "game/economy/Inventory.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerInputManager.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/match/Weapon.h"
#include "game/weapons/WeaponNet.h"
#include "net/NetView.h"

namespace ft {


// Keeps the loadout as a list in which a weapon's position is its slot number. GiveWeapon appends
// an inactive weapon, EquipWeapon makes one slot the active one and announces it over the network,
// and TakeWeapon removes one. SwitchController steps through the slots on input, using the draw
// clip that EquipWeapon stored. The four methods registered here can be called by name, so those
// strings have to match what the senders use.
PlayerWeaponManager::PlayerWeaponManager() {
    Expose("GiveWeapon", &PlayerWeaponManager::GiveWeapon);
    Expose("EquipWeapon", &PlayerWeaponManager::EquipWeapon);
    Expose("TakeWeapon", &PlayerWeaponManager::TakeWeapon);
    Expose("EnableOwnerComponents", &PlayerWeaponManager::EnableOwnerComponents);
}

PlayerWeaponManager* PlayerWeaponManager::instance() { return CurrentInstance<PlayerWeaponManager>(); }

void PlayerWeaponManager::Awake() { context().SetInstance(this); }

void PlayerWeaponManager::EnableOwnerComponents() {
    // Update, and with it the weapon cycling, belongs to the owner's avatar only, so both the
    // component and the weapon holder are switched on here.
    SetEnabled(true);
    if (Transform* holder = WeaponHolder.get()) holder->gameObject()->SetActive(true);
}

void PlayerWeaponManager::Start() { StartRoutine(StartupRoutine()); }

Routine PlayerWeaponManager::StartupRoutine() {
    GiveWeapon(kStartWeapon);
    co_await NextFrame();
    // The mode's weapons normally arrive 0.1 s after the spawn, so slot 1 is usually missing here;
    // EquipWeapon then equips nothing and the mode's own equip of slot 0 decides.
    EquipWeapon(1);
}

// The id is an index into the hub's weapon list. An id out of range, an empty entry, a missing hub
// or a banned weapon is logged and leaves the inventory as it was. Owning the same weapon already
// is no obstacle: it gets a second slot.
void PlayerWeaponManager::GiveWeapon(int32_t WeaponID) {
    GameManager* hub = GameManager::instance();
    std::shared_ptr<Weapon> entry;
    if (hub && WeaponID >= 0 && size_t(WeaponID) < hub->AllGameWeapons.size()) entry = hub->AllGameWeapons[size_t(WeaponID)];
    const bool disallowed = hub && std::find(hub->NotAllowedWeapons.begin(), hub->NotAllowedWeapons.end(), WeaponID) !=
                                       hub->NotAllowedWeapons.end();
    if (entry && !disallowed) {
        Transform* parent = WeaponHolder.get();
        // At the holder's pose, so the weapon sits at the holder's origin.
        GameObject* weapon = context().Instantiate(entry->FirstPersonTemplate, parent ? parent->position() : Vector3{},
                                                   parent ? parent->rotation() : Quaternion{}, parent);
        if (!weapon) {
            Log::Error("Cant find: {} of type weaponfile with that name!", entry->FirstPersonTemplate.name);
            return;
        }
        // The new weapon takes the next slot, so slots follow the order of giving. It is switched
        // off until EquipWeapon chooses it.
        PlayerInventory.push_back(Ref<GameObject>(weapon));
        weapon->SetActive(false);
        return;
    }
    if (!entry) Log::Error("Cant find: unknown of type weaponfile with that name!");
    else Log::Error("This weapon is disabled by the server!");
}

void PlayerWeaponManager::DisableAllWeapons() {
    for (auto& w : PlayerInventory)
        if (GameObject* g = w.get()) g->SetActive(false);
}

void PlayerWeaponManager::EquipWeapon(int32_t WeaponSlot) {
    // Checked before anything changes, so a bad slot leaves the current weapon in hand.
    if (!hasSlot(WeaponSlot) || !PlayerInventory[size_t(WeaponSlot)].get()) {
        Log::Debug("Weapons: no weapon in slot {} to equip", WeaponSlot);
        return;
    }
    CurrentWeaponInt = WeaponSlot;
    // Everything is switched off before the chosen weapon goes on, so at most one is active. This
    // also holds for equipping the current slot again, which drops a reload in progress through
    // PlayerWeapon::OnDisable.
    DisableAllWeapons();
    GameObject* weaponObject = PlayerInventory[size_t(WeaponSlot)].get();
    CurrentWeapon = weaponObject;
    weaponObject->SetActive(true);
    PlayerWeapon* weapon = weaponObject->GetComponent<PlayerWeapon>();
    if (!weapon) {
        Log::Error("Weapons: the object in slot {} carries no PlayerWeapon", WeaponSlot);
        return;
    }
    if (Transform* offset = WeaponOffsetTransform.get()) offset->SetLocalPosition(weapon->WeaponOffset);
    CurrentWeaponAnimationComponent = weapon->WeaponAnimationComponent;
    weapon->Bursting = false;
    // Needed at each equip: a flag left over from a cut-off burst or mode change would keep the
    // weapon from firing.
    weapon->ClearInterruptedRoutines();
    CurrentWeaponReload = weapon->WeaponReloadAnimation;
    CurrentWeaponDraw = weapon->WeaponDrawAnimation;
    if (AudioSource* source = WeaponAudioSource.get())
        if (weapon->WeaponDrawSound) source->PlayOneShot(weapon->WeaponDrawSound, 0.05f);

    // Without an inventory the call goes out with no skin and id 0.
    bool haveSkin = false;
    int32_t skinId = 0;
    if (Inventory* inv = Inventory::instance()) skinId = int32_t(inv->GetSkin(weapon->WeaponID, haveSkin).id);
    NetView* view = PlayerVarnetView.get() ? PlayerVarnetView.get() : weaponnet::AvatarView(gameObject());
    if (view) view->RPC("SetThirdPersonWeapon", RpcTarget::AllBuffered, int32_t(weapon->WeaponID), haveSkin, skinId);
}

// Later slots move down by one: taking slot 1 of 0, 1 and 2 turns the old slot 2 into slot 1. All
// weapons are switched off first, so none is in hand until the next EquipWeapon.
void PlayerWeaponManager::TakeWeapon(int32_t WeaponSlot) {
    if (!hasSlot(WeaponSlot)) return;
    GameObject* weapon = PlayerInventory[size_t(WeaponSlot)].get();
    if (!weapon) return;
    DisableAllWeapons();
    context().Destroy(weapon);
    PlayerInventory.erase(PlayerInventory.begin() + WeaponSlot);
}

void PlayerWeaponManager::SwitchController() {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (!input || !input->NextWeapon) return;
    Animation* anim = CurrentWeaponAnimationComponent.get();
    // The draw clip has to finish first, so a held key can't race through the slots.
    if (anim && CurrentWeaponDraw && anim->IsPlaying(CurrentWeaponDraw->name)) return;
    if (input->Aim) return;
    if (PlayerInventory.size() <= 1) return;
    // Wraps at the end: with three weapons the order is 0, 1, 2, 0.
    const int next = CurrentWeaponInt + 1 == int(PlayerInventory.size()) ? 0 : CurrentWeaponInt + 1;
    EquipWeapon(next);
}

void PlayerWeaponManager::Update() { SwitchController(); }

}  // namespace ft
