// VarnetNetworkManager.h -- the game's listener for the service's connection and room notifications.
//
// One persistent instance (VarnetNetworkManager::instance()); a second one destroys itself. The
// handlers are public and exposed by name, so the client can reach them either way. It keeps the
// team roster (ZellTeams, on the same object) current on every membership or property change.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "net/wire/PropertyTable.h"

namespace ft {

class NetPlayer;

class VarnetNetworkManager : public Component {
public:
    VarnetNetworkManager();
    static VarnetNetworkManager* instance();

    std::string GameVersion;  // clients are matched only with the same version; set by the scene

    void OnJoinedLobby();
    void OnJoinedRoom();
    void OnVarnetRandomJoinFailed();
    void OnVarnetCustomRoomPropertiesChanged(const PropertyTable& propertiesThatChanged);
    void OnVarnetPlayerConnected(NetPlayer* player);
    void OnVarnetPlayerDisconnected(NetPlayer* player);
    void OnVarnetPlayerPropertiesChanged(NetPlayer* player, const PropertyTable& changed);
    void OnLeftRoom();
    // Leaves the match after a fatal connection problem: frees a vehicle seat, clears, disconnects.
    void OnGameError(std::string reason);

    void Awake() override;

private:
    Routine WaitTillGameTypeDeclared();
    void UpdateRoster();
};

}  // namespace ft
