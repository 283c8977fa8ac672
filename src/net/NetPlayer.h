// NetPlayer.h -- a participant of the current room: actor number, nick name, properties, tag object.
//
// The client owns every NetPlayer. A pointer stays valid while the client lives: a participant who
// leaves is kept (marked `hasLeft`) until the local client leaves the room, so a pointer held by
// game code never dangles within a match.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Value.h"
#include "net/wire/PropertyTable.h"

namespace ft {

class NetClient;

class NetPlayer {
public:
    NetPlayer(NetClient* client, int32_t actor, std::string nickName, bool isLocal)
        : client_(client), actor_(actor), nickName_(std::move(nickName)), isLocal_(isLocal) {}

    int32_t actorNumber() const { return actor_; }
    PlayerRef ref() const { return PlayerRef{actor_}; }
    const std::string& nickName() const { return nickName_; }
    bool isLocal() const { return isLocal_; }
    bool isMasterClient() const;
    bool hasLeft() const { return hasLeft_; }
    const PropertyTable& customProperties() const { return props_; }

    // Writes only the given keys (a null value removes one). Any participant may write any
    // participant's properties. The local copy changes and OnVarnetPlayerPropertiesChanged runs
    // before this returns; the others see it on arrival. False, writing nothing, outside a room
    // or for a player who has left.
    bool SetCustomProperties(const PropertyTable& changes);
    // Local player only (false otherwise): changes the nick name, in or out of a room.
    bool SetNickName(const std::string& name);

    // The scene object of this player's avatar, set by game code; null when none or destroyed.
    GameObject* tagObject() const { return tagObject_.get(); }
    void SetTagObject(GameObject* object) { tagObject_.reset(object); }

private:
    friend class NetClient;
    NetClient* client_;
    int32_t actor_;
    std::string nickName_;
    bool isLocal_;
    bool hasLeft_ = false;
    PropertyTable props_;
    Ref<GameObject> tagObject_;
};

// Exposed methods may take `NetPlayer*`: it travels as the actor number and arrives as the
// receiving client's player of that number (null when unknown, e.g. already gone).
template <>
struct ValueTraits<NetPlayer*> {
    static constexpr ValueType type = ValueType::Player;
    static Value To(NetPlayer* const& p) { return Value(PlayerRef{p ? p->actorNumber() : 0}); }
    static bool From(const Value& v, NetPlayer*& out);
};

}  // namespace ft
