// NetClientRooms.cpp -- lobby, rooms, players and properties asked of the service.
#include "net/NetClient.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "net/OutgoingChecks.h"

namespace ft {

using namespace ft::wire;

// --- lobby and rooms ------------------------------------------------------------------------------------------

void NetClient::SetLobbyQuery(const wire::LobbyQuery& query) {
    // Stored in any state; outside the lobby it is not sent until JoinLobby does so.
    lobbyQuery_ = query;
    if (state_ == ClientState::InLobby || state_ == ClientState::JoiningLobby) Send(lobbyQuery_);
}

bool NetClient::JoinLobby() {
    // Already in or on the way in counts as success, and nothing is sent twice.
    if (state_ == ClientState::InLobby || state_ == ClientState::JoiningLobby) return true;
    if (state_ != ClientState::Connected) {
        Log::Warning("varnet: JoinLobby needs a connection outside rooms (state {})", ClientStateName(state_));
        return false;
    }
    if (!(lobbyQuery_ == wire::LobbyQuery{})) Send(lobbyQuery_);  // so that the first list follows it
    Send(wire::JoinLobby{});
    EnterState(ClientState::JoiningLobby);
    return true;
}

bool NetClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    std::string why;
    if (state_ != ClientState::Connected && state_ != ClientState::InLobby && state_ != ClientState::JoiningLobby) {
        Log::Warning("varnet: CreateRoom '{}' needs a connection outside rooms (state {})", name, ClientStateName(state_));
        return false;
    }
    // Both the number of listed keys and each key's own length must fit.
    bool keysFit = options.customRoomPropertiesForLobby.size() <= kMaxTableEntries;
    for (auto& k : options.customRoomPropertiesForLobby) keysFit = keysFit && FitsName(k);
    // An empty name is allowed here, unlike in EnterByName. The properties are measured twice: the
    // full table against the room limit, and the part shown in the lobby against its own limit.
    if ((!name.empty() && !FitsName(name)) || !FitsWire(options.customRoomProperties, &why) || !keysFit ||
        !FitsTableBytes({}, options.customRoomProperties, kMaxRoomTableBytes, &why) ||
        !FitsTableBytes({}, options.customRoomProperties.Filtered(options.customRoomPropertiesForLobby), kMaxListedBytes,
                        &why)) {
        Log::Warning("varnet: CreateRoom '{}' refused here: {}", name, why.empty() ? "name or key list too long" : why);
        return false;
    }
    // The request and its rules are kept as members, not just sent, so they outlast this call.
    lastCreate_ = wire::CreateRoom{name, options.maxPlayers, options.isVisible, options.isOpen,
                                   options.customRoomProperties, options.customRoomPropertiesForLobby,
                                   options.maxSpectators};
    lastCreateRules_ = options.writeRules;
    Send(lastCreate_);
    // In the same batch, so the service holds the room to them before anyone else is in it.
    if (!lastCreateRules_.empty()) Send(wire::DeclareWriteRules{lastCreateRules_});
    // While this is set, LoadLevel keeps the scene in pendingLevel_, because the client's role in
    // the room is not known yet.
    joinPending_ = true;
    EnterState(ClientState::Joining);
    return true;
}

bool NetClient::JoinRoom(const std::string& name) { return EnterByName("JoinRoom", name, wire::JoinRoom{name}); }

bool NetClient::SpectateRoom(const std::string& name) {
    return EnterByName("SpectateRoom", name, wire::SpectateRoom{name});
}

// A join or a watch of a room by its name: from outside rooms, with a name the service takes.
bool NetClient::EnterByName(const char* what, const std::string& name, const wire::Message& request) {
    // A client still waiting to enter the lobby may already ask for a room; one that is joining,
    // leaving or in a room may not.
    if (state_ != ClientState::Connected && state_ != ClientState::InLobby && state_ != ClientState::JoiningLobby) {
        Log::Warning("varnet: {} '{}' needs a connection outside rooms (state {})", what, name, ClientStateName(state_));
        return false;
    }
    if (!FitsName(name)) {
        Log::Warning("varnet: {} needs a room name of 1..{} bytes of UTF-8", what, kMaxName);
        return false;
    }
    // True means only that the request was sent. The room may still refuse, which arrives later.
    Send(request);
    joinPending_ = true;
    EnterState(ClientState::Joining);
    return true;
}

bool NetClient::JoinRandomRoom() {
    if (state_ != ClientState::Connected && state_ != ClientState::InLobby && state_ != ClientState::JoiningLobby) {
        Log::Warning("varnet: JoinRandomRoom needs a connection outside rooms (state {})", ClientStateName(state_));
        return false;
    }
    Send(wire::JoinRandomRoom{});
    joinPending_ = true;
    EnterState(ClientState::Joining);
    return true;
}

bool NetClient::LeaveRoom() {
    if (!inRoom()) {
        Log::Warning("varnet: LeaveRoom outside a room (state {})", ClientStateName(state_));
        return false;
    }
    Send(wire::LeaveRoom{});
    // From here RequireRoom refuses room operations, although the service has not answered yet.
    EnterState(ClientState::Leaving);
    return true;
}

// The shared guard of the room operations; op is the name the caller wants to see in the warning.
bool NetClient::RequireRoom(const char* op) const {
    if (inRoom()) return true;
    Log::Warning("varnet: {} needs the client in a room (state {})", op, ClientStateName(state_));
    return false;
}

std::vector<NetPlayer*> NetClient::playerListOthers() const {
    std::vector<NetPlayer*> out;
    for (NetPlayer* p : players_)
        if (!p->isLocal()) out.push_back(p);
    return out;
}

// Number 0 stands for no player. The local player is held apart from allPlayers_ and is checked
// first. Participants who have left are found too, so callers that need a present one must also
// test hasLeft().
NetPlayer* NetClient::FindPlayer(int32_t actor) const {
    if (actor == 0) return nullptr;
    if (local_->actorNumber() == actor) return local_.get();
    for (auto& p : allPlayers_)
        if (p->actorNumber() == actor) return p.get();
    return nullptr;
}

bool NetClient::SetMasterClient(NetPlayer* player) {
    if (!RequireRoom("SetMasterClient")) return false;
    if (!isMasterClient() || !player || player->hasLeft()) {
        Log::Warning("varnet: SetMasterClient needs the master client and a participant");
        return false;
    }
    // Only a request: room_.masterActor_ is not changed here, so isMasterClient() does not switch
    // by this call itself.
    Send(wire::SetMasterClient{player->actorNumber()});
    return true;
}

void NetClient::SetNickName(const std::string& name) {
    // Cut by bytes, then shortened until it is valid UTF-8: if the limit falls after the first
    // byte of a two-byte character, that byte is removed as well. An invalid byte inside the name
    // cuts off everything from there on.
    std::string n = name.size() > kMaxName ? name.substr(0, kMaxName) : name;
    while (!n.empty() && !IsValidUtf8(n)) n.pop_back();  // never cut inside a character
    local_->nickName_ = n;
    // Without a connection the name is only stored in the local player.
    if (isConnected()) Send(wire::SetNickName{n});
}

bool NetClient::SetRoomProperties(const PropertyTable& changes) {
    std::string why;
    if (!RequireRoom("SetCustomProperties (room)")) return false;
    // The changes are measured together with the properties the room already has, so a small write
    // can still be refused when the table is nearly full.
    if (!FitsWire(changes, &why) || !FitsTableBytes(room_.props_, changes, kMaxRoomTableBytes, &why)) {
        Log::Warning("varnet: room property write refused: {}", why);
        return false;
    }
    // Applied here without waiting for the service, so the caller reads the new values at once and
    // the callback runs before this returns.
    room_.props_.Merge(changes);
    // Actor 0 addresses the room's table; SetPlayerProperties sends the player's number instead.
    Send(SetProperties{0, changes});
    Notify([&](NetCallbacks& c) { c.OnVarnetCustomRoomPropertiesChanged(changes); });
    return true;
}

bool NetClient::AddRoomProperty(const std::string& key, int32_t delta, PropertyAddDone done) {
    if (!RequireRoom("AddRoomProperty")) return false;
    if (!FitsName(key)) {
        Log::Warning("varnet: room property add refused: key '{}' is empty, too long or not UTF-8", key);
        return false;
    }
    // The queue is bounded, so the oldest entry makes room for the new one and its callback is
    // dropped without being called.
    if (pendingAdds_.size() >= kMaxPendingAdds) pendingAdds_.pop_front();  // long unanswered: forget it
    // Queued in the order the adds are sent, with the key beside the callback.
    pendingAdds_.emplace_back(key, std::move(done));
    // Only the delta is sent and room_.props_ stays untouched, because the sum depends on what
    // others add at the same time.
    Send(wire::AddProperty{0, key, delta});
    return true;
}

bool NetClient::AddPlayerProperty(NetPlayer* player, const std::string& key, int32_t delta) {
    if (!RequireRoom("AddPlayerProperty")) return false;
    // The pointer comparison rejects an object that is not this client's player of that number;
    // hasLeft() is needed because FindPlayer also returns those who have gone.
    if (!player || player->hasLeft() || FindPlayer(player->actorNumber()) != player) {
        Log::Warning("varnet: player property add for a player who is not in the room");
        return false;
    }
    if (!FitsName(key)) {
        Log::Warning("varnet: player property add refused: key '{}' is empty, too long or not UTF-8", key);
        return false;
    }
    // As with the room, the local copy is not changed here; there is no completion callback for
    // this form.
    Send(wire::AddProperty{player->actorNumber(), key, delta});
    return true;
}

bool NetClient::SetPlayerProperties(NetPlayer* player, const PropertyTable& changes) {
    std::string why;
    if (!RequireRoom("SetCustomProperties (player)")) return false;
    if (!player || player->hasLeft() || FindPlayer(player->actorNumber()) != player) {
        Log::Warning("varnet: player property write for a player who is not in the room");
        return false;
    }
    // Checked against the player's present table before anything changes, so a refused write
    // leaves both the local copy and the service as they were.
    if (!FitsWire(changes, &why) || !FitsTableBytes(player->props_, changes, kMaxPlayerTableBytes, &why)) {
        Log::Warning("varnet: player property write refused: {}", why);
        return false;
    }
    // The merge comes before the callback, so a listener that reads the player's properties sees
    // the new values.
    player->props_.Merge(changes);
    Send(SetProperties{player->actorNumber(), changes});
    Notify([&](NetCallbacks& c) { c.OnVarnetPlayerPropertiesChanged(player, changes); });
    return true;
}

bool NetClient::SetRoomFlags(bool isOpen, bool isVisible) {
    if (!RequireRoom("SetRoomFlags")) return false;
    // Both flags are always written together; to change one, the caller passes the present value
    // of the other. The local values change at once, without waiting for an answer.
    room_.isOpen_ = isOpen;
    room_.isVisible_ = isVisible;
    Send(wire::SetRoomFlags{isOpen, isVisible});
    return true;
}

}  // namespace ft
