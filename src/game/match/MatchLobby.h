// MatchLobby.h -- what the hub and the network operations need of the lobby listener above them.
//
// VarnetNetworkManager (game/lobby) is the one implementation; it registers itself, so the hub
// can connect with the scene's game version and a disconnect asked for here is not mistaken
// for a lost connection.
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace ft {

class MatchLobby : public Component {
public:
    static MatchLobby* instance();

    std::string GameVersion;  // clients are matched only with the same version; set by the scene

    // This client asked for the disconnect that comes next.
    void NoteLocalDisconnect() { localDisconnect_ = true; }

protected:
    void RegisterLobby();

    bool localDisconnect_ = false;
};

}  // namespace ft
