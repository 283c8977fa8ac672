// NetClientRejoin.cpp -- a lost connection in a room: reconnect, rejoin with the ticket, or give up.
#include "net/NetClient.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace ft {

using namespace ft::wire;

// --- rejoin -----------------------------------------------------------------------------------------------

void NetClient::LostInRoom(const std::string& reason) {
    // The old transport and everything still queued are dropped, so nothing meant for the lost
    // connection goes out on the next one.
    if (transport_) transport_.reset();
    transportUp_ = false;
    refusedReason_.clear();
    out_[0].clear();
    out_[1].clear();
    // Returning here also keeps the first startMs, so failed attempts do not extend the rejoin
    // window.
    if (reconnect_.active) return;  // a failed attempt; the next one is due
    reconnect_.active = true;
    reconnect_.startMs = NowMs();
    reconnect_.nextAttemptMs = NowMs() + 200;
    reconnect_.reason = reason;
    Log::Warning("varnet: {} in room '{}'; reconnecting (up to {} s)", reason, room_.name_, rejoinWindowMs / 1000);
}

void NetClient::TryReconnect() {
    uint64_t now = NowMs();
    // The window is tested first, so it also ends an attempt that has a transport but has not got
    // back into the room.
    if (now - reconnect_.startMs > rejoinWindowMs) return GiveUpReconnect(reconnect_.reason);
    if (transport_ || now < reconnect_.nextAttemptMs) return;
    // Set before the attempt, so a failing factory is not called again on the next pass. With a
    // loss at 0 ms, attempts fall due at about 200, 1200 and 2200 ms.
    reconnect_.nextAttemptMs = now + 1000;
    std::string error;
    transport_ = factory_(address_, &error);
    if (!transport_) Log::Info("varnet: reconnect attempt failed: {}", error);
}

void NetClient::GiveUpReconnect(std::string reason) {
    // Taken by value: the caller may pass reconnect_.reason, which is cleared here.
    reconnect_ = {};
    rejoinTicket_.clear();
    Log::Warning("varnet: could not get back into the room: {}", reason);
    Refused(reason);
}

// Back in the room with the same actor: own objects stayed on every client and here; everything
// else is rebuilt from the replay that follows, as for a late joiner.
void NetClient::RejoinedRoom(JoinedRoom& m) {
    reconnect_.replaying = true;
    room_.props_ = m.props;
    room_.scene_ = m.scene;
    if (room_.masterActor_ != m.masterActor) {
        room_.masterActor_ = m.masterActor;
        NetPlayer* p = FindPlayer(m.masterActor);
        Notify([p](NetCallbacks& c) { c.OnMasterClientSwitched(p); }, "OnMasterClientSwitched", {Value(PlayerRef{m.masterActor})});
    }
    // Collects the participants in the order the service lists them; whoever is in players_ but
    // not in here has left in the meantime.
    std::vector<NetPlayer*> still;
    for (auto& ps : m.players) {
        if (ps.actor == local_->actorNumber()) {
            local_->props_ = ps.props;
            still.push_back(local_.get());
            continue;
        }
        NetPlayer* p = FindPlayer(ps.actor);
        // A number that is unknown, or known only as departed, gets a new player object.
        // allPlayers_ owns it, while players_ holds plain pointers.
        if (!p || p->hasLeft()) {
            auto np = std::make_unique<NetPlayer>(this, ps.actor, ps.nickName, false);
            p = np.get();
            allPlayers_.push_back(std::move(np));
            p->props_ = ps.props;
            still.push_back(p);
            // Added before the callback, so game code already finds the newcomer in the player
            // list.
            players_.push_back(p);
            Notify([p](NetCallbacks& c) { c.OnVarnetPlayerConnected(p); }, "OnVarnetPlayerConnected", {Value(p->ref())});
            continue;
        }
        p->nickName_ = ps.nickName;
        p->props_ = ps.props;
        still.push_back(p);
    }
    // Walks a copy because players_ is changed inside the loop. The player object itself stays in
    // allPlayers_, so pointers held by game code remain valid.
    for (NetPlayer* p : std::vector<NetPlayer*>(players_))
        if (std::find(still.begin(), still.end(), p) == still.end()) {
            p->hasLeft_ = true;
            players_.erase(std::remove(players_.begin(), players_.end(), p), players_.end());
            Notify([p](NetCallbacks& c) { c.OnVarnetPlayerDisconnected(p); }, "OnVarnetPlayerDisconnected", {Value(p->ref())});
        }
    players_ = still;
    const int32_t me = local_->actorNumber();
    // Roots are collected first, since destroying objects during the walk could change views_. For
    // actor 3, ids 3N+1 to 4N-1 stay, as do scene views.
    std::vector<GameObject*> others;
    for (auto& [id, ref] : views_)
        if (NetView* v = ref.get(); v && !v->isSceneView() && id / kViewIdsPerActor != me)
            if (GameObject* g = v->gameObject(); g && g->alive()) others.push_back(g->transform()->root()->gameObject());
    for (GameObject* g : others)
        if (g->alive()) ctx().Destroy(g);
    // Scene view entries go too, so OwnerOf falls back to 0 for them until a new entry is stored.
    std::erase_if(owners_, [me](const auto& kv) { return kv.first / kViewIdsPerActor != me; });
    Log::Info("varnet: back in room '{}' as actor {}", room_.name_, me);
}

}  // namespace ft
