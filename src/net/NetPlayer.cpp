// NetPlayer.cpp -- a participant's writes go through the client; its value conversion for calls.
#include "net/NetPlayer.h"

#include "net/NetClient.h"

namespace ft {

// Forwards a participant's property and nick name writes to the client, and resolves an actor
// number received in a call to the current client's player.
bool NetPlayer::isMasterClient() const {
    return client_ && client_->inRoom() && client_->masterClient() == this;
}

bool NetPlayer::SetCustomProperties(const PropertyTable& changes) {
    return client_ && client_->SetPlayerProperties(this, changes);
}

bool NetPlayer::SetNickName(const std::string& name) {
    if (!isLocal_ || !client_) return false;
    client_->SetNickName(name);
    return true;
}

bool ValueTraits<NetPlayer*>::From(const Value& v, NetPlayer*& out) {
    auto* ref = v.tryGet<PlayerRef>();
    if (!ref) return false;
    NetClient* client = NetClient::Current();
    // An unknown actor still converts, to null; only a value without a PlayerRef fails.
    out = client ? client->FindPlayer(ref->actorNumber) : nullptr;
    return true;
}

}  // namespace ft
