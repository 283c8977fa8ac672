// NetTypes.h -- small shared types of the client: call targets, connection states, room options,
// service addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/PropertyTable.h"

namespace ft {

// The recipients of a remote call. `All` and `AllBuffered` run on the sender at once (before the
// call returns); the others run when the service delivers them. Buffered calls are also kept by
// the service and replayed to clients that join later, in the order sent.
enum class RpcTarget : uint8_t { All = 0, Others = 1, MasterClient = 2, AllBuffered = 3, OthersBuffered = 4 };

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
};

// Where the service is. The default is the embedded service's port on this machine.
struct ServiceAddress {
    static constexpr uint16_t kDefaultPort = 47800;
    std::string host = "127.0.0.1";
    uint16_t port = kDefaultPort;
    std::string ToString() const { return host + ":" + std::to_string(port); }
    bool operator==(const ServiceAddress&) const = default;
};

// Parses "HOST:PORT", "HOST" (the default port) or "[v6]:PORT". False, with a message naming
// the problem in `error`, for an empty host, a port outside 1..65535 or trailing text.
[[nodiscard]] bool ParseServiceAddress(std::string_view text, ServiceAddress& out, std::string* error = nullptr);

}  // namespace ft
