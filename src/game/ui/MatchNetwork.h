// MatchNetwork.h -- the few network steps of the in-game interface: chat, seat release, leaving.
//
// Behind an interface so that the interface logic runs the same with the service client
// (the default) or with a recorder in a test.
#pragma once

#include <memory>
#include <string>

namespace ft {

class GameObject;

class InGameNetwork {
public:
    virtual ~InGameNetwork() = default;
    // "AddChatMessage"(message, local participant) to All on the hub's network view.
    virtual void SendChatMessage(const std::string& message) = 0;
    // "OnPlayerExit"(local participant, seat index) to AllBuffered on the vehicle's network view.
    virtual void ReleaseSeatForEverybody(GameObject* vehicle) = 0;
    // Destroys the local participant's networked objects and disconnects from the service.
    virtual void LeaveMatchNetwork() = 0;
    // The connection was lost in the room and the client is getting back in.
    virtual bool Reconnecting() const { return false; }
};

// Over the current context's service client.
std::shared_ptr<InGameNetwork> MakeServiceInGameNetwork();

}  // namespace ft
