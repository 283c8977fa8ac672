// NetTypes.cpp -- state names and address parsing.
#include "net/NetTypes.h"

#include <charconv>

namespace ft {

const char* ConnectionStateName(ConnectionState s) {
    switch (s) {
        case ConnectionState::InitializingApplication: return "InitializingApplication";
        case ConnectionState::Disconnected: return "Disconnected";
        case ConnectionState::Connecting: return "Connecting";
        case ConnectionState::Connected: return "Connected";
        case ConnectionState::Disconnecting: return "Disconnecting";
    }
    return "Disconnected";
}

ConnectionState ToConnectionState(ClientState s) {
    switch (s) {
        case ClientState::Initial: return ConnectionState::InitializingApplication;
        case ClientState::Connecting: return ConnectionState::Connecting;
        case ClientState::Disconnecting: return ConnectionState::Disconnecting;
        case ClientState::Disconnected: return ConnectionState::Disconnected;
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

bool ParseServiceAddress(std::string_view text, ServiceAddress& out, std::string* error) {
    auto fail = [&](std::string msg) {
        if (error) *error = "bad service address '" + std::string(text) + "': " + msg + " (expected HOST:PORT)";
        return false;
    };
    std::string_view host = text, port;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return fail("missing ']'");
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return fail("text after ']'");
            port = rest.substr(1);
            if (port.empty()) return fail("empty port");
        }
    } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        if (text.find(':') != colon) return fail("IPv6 addresses need brackets");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) return fail("empty port");
    }
    if (host.empty()) return fail("empty host");
    ServiceAddress a;
    a.host = std::string(host);
    if (!port.empty()) {
        unsigned v = 0;
        auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
        if (ec != std::errc() || ptr != port.data() + port.size()) return fail("port is not a number");
        if (v == 0 || v > 65535) return fail("port outside 1..65535");
        a.port = uint16_t(v);
    }
    out = a;
    return true;
}

}  // namespace ft
