// NetRoom.h -- the room the client is in (NetRoom) and a room as the lobby lists it (NetRoomInfo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/wire/PropertyTable.h"

namespace ft {

class NetClient;

struct NetRoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;   // 0: no limit
    bool isOpen = true;
    PropertyTable customProperties;  // only the keys the creator listed in the lobby
};

class NetRoom {
public:
    explicit NetRoom(NetClient* client) : client_(client) {}

    const std::string& name() const { return name_; }
    const PropertyTable& customProperties() const { return props_; }
    int playerCount() const;
    int maxPlayers() const { return maxPlayers_; }
    bool isOpen() const { return isOpen_; }
    bool isVisible() const { return isVisible_; }
    const std::vector<std::string>& lobbyKeys() const { return lobbyKeys_; }
    // The master's last networked level load; empty before the first.
    const std::string& scene() const { return scene_; }

    // Writes only the given keys (null removes). The local copy changes and
    // OnVarnetCustomRoomPropertiesChanged runs before this returns; others see it on arrival.
    // False outside a room.
    bool SetCustomProperties(const PropertyTable& changes);
    bool SetIsOpen(bool open);
    bool SetIsVisible(bool visible);

private:
    friend class NetClient;
    NetClient* client_;
    std::string name_;
    PropertyTable props_;
    int maxPlayers_ = 0;
    bool isOpen_ = true;
    bool isVisible_ = true;
    std::vector<std::string> lobbyKeys_;
    std::string scene_;
    int32_t masterActor_ = 0;
};

}  // namespace ft
