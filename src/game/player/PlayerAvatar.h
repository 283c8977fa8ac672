// PlayerAvatar.h -- wakes the owner-only parts of a freshly spawned avatar and holds its team and camera.
//
// Engine messages received (sent by the hub's spawn step): "EnableOwnerComponents"(),
// "SetPlayerTeam"(byte team), "SetPlayerCameraActive"(bool).
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "game/match/ZellTeams.h"

namespace ft {

class PlayerAvatar : public Component {
public:
    PlayerAvatar();

    // Disabled in the template, enabled on the owner's avatar only.
    std::vector<Ref<Component>> OwnerComponents;
    std::vector<Ref<GameObject>> OwnerObjects;  // first-person camera rig, legs
    Ref<GameObject> FirstPersonCamera;

    void EnableOwnerComponents();
    void SetPlayerTeam(Team team);
    void SetPlayerCameraActive(bool Toggle);
};

}  // namespace ft
