// NetTypes.h -- small shared types of the client: call targets, connection states, room options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/PropertyTable.h"
#include "net/wire/ServiceAddress.h"
#include "net/wire/WriteRule.h"

namespace ft {

// The recipients of a remote call. `All` and `AllBuffered` run on the sender at once (before the
// call returns); the others run when the service delivers them. Buffered calls are also kept by
// the service and replayed to clients that join later, in the order sent.
// All and AllBuffered run at once on the sender; the ...ViaService ones run on the sender when the
// service sends the call back, in the order the service put every member's calls.
enum class RpcTarget : uint8_t {
    All = 0, Others = 1, MasterClient = 2, AllBuffered = 3, OthersBuffered = 4, AllViaService = 5,
    AllBufferedViaService = 6
};

// The coarse connection state the menu shows by name (ConnectionStateName).
enum class ConnectionState : uint8_t { InitializingApplication, Disconnected, Connecting, Connected, Disconnecting };
const char* ConnectionStateName(ConnectionState s);

// The client's detailed state; every value maps to one ConnectionState.
enum class ClientState : uint8_t {
    Initial,         // never connected
    Connecting,      // transport connecting or waiting for the service's Welcome
    Connected,       // welcomed; not in the lobby or a room
    JoiningLobby,
    InLobby,
    Joining,         // a create, join or random join is on its way
    InRoom,
    Leaving,         // LeaveRoom sent, LeftRoom not yet back
    Disconnecting,
    Disconnected,
};
ConnectionState ToConnectionState(ClientState s);
const char* ClientStateName(ClientState s);

struct RoomOptions {
    uint8_t maxPlayers = 0;                               // 0: the service's limit
    PropertyTable customRoomProperties;                   // the room's initial properties
    std::vector<std::string> customRoomPropertiesForLobby;  // the keys the lobby lists
    bool isVisible = true;                                // listed in the lobby and found by random join
    bool isOpen = true;                                   // others may join
    // Declared with the room; the service holds every later writer to them.
    std::vector<wire::WriteRule> writeRules;
    uint8_t maxSpectators = 4;                            // who may watch at once (0: nobody)
};

}  // namespace ft
