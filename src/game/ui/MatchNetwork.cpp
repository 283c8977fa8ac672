// MatchNetwork.cpp -- network steps of the in-game interface.
#include "game/ui/MatchNetwork.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/match/GameManager.h"

namespace ft {

void SendChatMessage(const std::string& message) {
    Log::Warning("Chat: no network layer in this build; '{}' not sent", message);
}

void ReleaseSeatForEverybody(GameObject* vehicle) {
    Log::Warning("Leaving: no network layer in this build; seat of '{}' not released", vehicle ? vehicle->name() : "");
}

void LeaveMatchNetwork() { Log::Warning("Leaving: no network layer in this build"); }

}  // namespace ft
