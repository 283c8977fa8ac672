// MatchNetwork.h -- the few network steps of the in-game interface: chat, seat release, leaving.
#pragma once

#include <string>

namespace ft {

class GameObject;

// "AddChatMessage"(message, local participant) to All on the hub's network view.
void SendChatMessage(const std::string& message);
// "OnPlayerExit"(local participant, seat index) to AllBuffered on the vehicle's network view.
void ReleaseSeatForEverybody(GameObject* vehicle);
// Destroys the local participant's networked objects and disconnects from the service.
void LeaveMatchNetwork();

}  // namespace ft
