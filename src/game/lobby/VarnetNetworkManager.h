// VarnetNetworkManager.h -- the game's listener for the service's connection and room notifications.
//
// One persistent instance (VarnetNetworkManager::instance()); a second one destroys itself. The
// client calls the handlers (NetCallbacks) on the main thread in the service's order. It keeps the
// team roster (ZellTeams, on the same object) current on every membership or property change.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/match/MatchLobby.h"
#include "net/NetCallbacks.h"
#include "net/wire/PropertyTable.h"

namespace ft {

class NetPlayer;

class VarnetNetworkManager : public MatchLobby, public NetCallbacks {
public:
    VarnetNetworkManager();
    static VarnetNetworkManager* instance();

    void OnJoinedLobby() override;
    void OnJoinedRoom() override;
    void OnVarnetRandomJoinFailed() override;
    // A refused create or join would leave the loading screen up (a created room's map is loaded
    // at once): back to a fresh menu with the service's reason in the error box.
    void OnCreateRoomFailed() override;
    void OnJoinRoomFailed() override;
    void OnVarnetCustomRoomPropertiesChanged(const PropertyTable& propertiesThatChanged) override;
    void OnVarnetPlayerConnected(NetPlayer* player) override;
    void OnVarnetPlayerDisconnected(NetPlayer* player) override;
    void OnVarnetPlayerPropertiesChanged(NetPlayer* player, const PropertyTable& changed) override;
    void OnLeftRoom() override;
    // A connection lost in a map (not one this client closed) is a game error: the match is left
    // and the menu, which reconnects, shows the reason.
    void OnDisconnected(const std::string& reason) override;
    // Leaves the match after a fatal connection problem: frees a vehicle seat, clears, disconnects.
    void OnGameError(std::string reason);

    void Awake() override;

private:
    Routine WaitTillGameTypeDeclared();
    void UpdateRoster();
    void BackToMenuWithError(const std::string& text);
};

}  // namespace ft
