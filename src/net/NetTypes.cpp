// NetTypes.cpp -- state names.
#include "net/NetTypes.h"

namespace ft {

// Gives the connection states their display names and folds the client's detailed state into the
// coarse one. The two name functions return string literals, so callers may keep the pointers
// without freeing them.
const char* ConnectionStateName(ConnectionState s) {
    switch (s) {
        case ConnectionState::InitializingApplication: return "InitializingApplication";
        case ConnectionState::Disconnected: return "Disconnected";
        case ConnectionState::Connecting: return "Connecting";
        case ConnectionState::Connected: return "Connected";
        case ConnectionState::Disconnecting: return "Disconnecting";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "Disconnected";
}

ConnectionState ToConnectionState(ClientState s) {
    switch (s) {
        case ClientState::Initial: return ConnectionState::InitializingApplication;
        case ClientState::Connecting: return ConnectionState::Connecting;
        case ClientState::Disconnecting: return ConnectionState::Disconnecting;
        case ClientState::Disconnected: return ConnectionState::Disconnected;
        // Takes every state from Connected through Leaving, so Joining or InRoom reads as
        // Connected. An enumerator added later also lands here unless it gets its own case.
        default: return ConnectionState::Connected;
    }
}

const char* ClientStateName(ClientState s) {
    switch (s) {
        case ClientState::Initial: return "Initial";
        case ClientState::Connecting: return "Connecting";
        case ClientState::Connected: return "Connected";
        case ClientState::JoiningLobby: return "JoiningLobby";
        case ClientState::InLobby: return "InLobby";
        case ClientState::Joining: return "Joining";
        case ClientState::InRoom: return "InRoom";
        case ClientState::Leaving: return "Leaving";
        case ClientState::Disconnecting: return "Disconnecting";
        case ClientState::Disconnected: return "Disconnected";
    }
    return "?";
}

}  // namespace ft
