// WeaponNet.h -- the few network steps the weapons take: the avatar's view, the local player,
// networked instantiate and destroy, with a local fallback when no room is joined (offline tests,
// the weapon preview).
#pragma once

#include <string>

#include "engine/core/Math.h"

namespace ft {

class GameObject;
class NetPlayer;
class NetView;

namespace weaponnet {

// The avatar root's NetView for any object of the avatar; null when none.
NetView* AvatarView(GameObject* anyPartOfAvatar);
// The local participant; null without a client.
NetPlayer* LocalPlayer();
// The local client controls this view, or there is no room to share it with.
bool IsMineOrOffline(NetView* view);
bool IsMasterOrOffline();
// Networked instantiate when in a room, else a local copy.
GameObject* Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation);
GameObject* InstantiateRoomObject(const std::string& templateName, const Vector3& position, const Quaternion& rotation);
// Networked destroy when in a room and allowed, else a local destroy.
void Destroy(GameObject* object);

}  // namespace weaponnet
}  // namespace ft
