// NetCallbacks.h -- the notifications of the client, for components (and other listeners) to implement.
//
// The client calls these on the main thread, in the order the service sent the underlying
// messages, on every living, active and enabled component of its context that derives from
// NetCallbacks, and on listeners added with NetClient::AddCallbackTarget. While the context loads
// a scene, incoming messages and their notifications are held and delivered after the load.
// A component that does not derive from NetCallbacks but exposes a method of the same name
// (Component::Expose) with matching parameters gets the notifications whose arguments are plain
// values (those without a PropertyTable).
#pragma once

#include <string>

#include "net/wire/PropertyTable.h"

namespace ft {

class NetPlayer;
class NetView;

class NetCallbacks {
public:
    virtual ~NetCallbacks() = default;

    virtual void OnConnectedToMaster() {}
    // The reason is the service's (a refusal, a timeout) or the local Disconnect's.
    virtual void OnDisconnected(const std::string& /*reason*/) {}
    virtual void OnJoinedLobby() {}
    virtual void OnRoomListUpdate() {}
    virtual void OnCreatedRoom() {}
    // NetClient::lastError() holds the reason of the three failures below.
    virtual void OnCreateRoomFailed() {}
    virtual void OnJoinRoomFailed() {}
    virtual void OnVarnetRandomJoinFailed() {}
    // After create or join; the room's scene (with automaticallySyncScene) is loaded already.
    virtual void OnJoinedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnVarnetPlayerConnected(NetPlayer* /*player*/) {}
    virtual void OnVarnetPlayerDisconnected(NetPlayer* /*player*/) {}
    // Only the changed keys with their new values; a removed key has a null value.
    virtual void OnVarnetCustomRoomPropertiesChanged(const PropertyTable& /*propertiesThatChanged*/) {}
    virtual void OnVarnetPlayerPropertiesChanged(NetPlayer* /*player*/, const PropertyTable& /*changed*/) {}
    virtual void OnMasterClientSwitched(NetPlayer* /*newMaster*/) {}
    virtual void OnOwnershipTransferred(NetView* /*view*/, NetPlayer* /*previousOwner*/) {}
};

}  // namespace ft
