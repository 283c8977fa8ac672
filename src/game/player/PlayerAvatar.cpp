// PlayerAvatar.cpp -- the owner-only switch of an avatar.
#include "game/player/PlayerAvatar.h"

#include "engine/core/GameObject.h"
#include "game/player/PlayerStats.h"

namespace ft {

// Exposes three messages by name that set up an avatar after it spawns: waking its owner-only
// objects and components, storing its team in PlayerStats, and switching the first-person camera
// object.
PlayerAvatar::PlayerAvatar() {
    Expose("EnableOwnerComponents", &PlayerAvatar::EnableOwnerComponents);
    Expose("SetPlayerTeam", &PlayerAvatar::SetPlayerTeam);
    Expose("SetPlayerCameraActive", &PlayerAvatar::SetPlayerCameraActive);
}

void PlayerAvatar::EnableOwnerComponents() {
    // Empty or dead references are skipped, and nothing here switches the parts off again.
    for (auto& o : OwnerObjects)
        if (GameObject* g = o.get()) g->SetActive(true);
    for (auto& c : OwnerComponents)
        if (Component* comp = c.get()) comp->SetEnabled(true);
}

void PlayerAvatar::SetPlayerTeam(Team team) {
    if (auto* stats = gameObject()->GetComponent<PlayerStats>()) stats->PlayerTeam = team;
}

void PlayerAvatar::SetPlayerCameraActive(bool Toggle) {
    if (GameObject* cam = FirstPersonCamera.get()) cam->SetActive(Toggle);
}

}  // namespace ft
