// NetClientMessages.cpp -- what the service sends, applied to the client's room state.
#include "net/NetClient.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace ft {

using namespace ft::wire;

// --- service messages --------------------------------------------------------------------------------------

void NetClient::On(Welcome& m) {
    // A first estimate that ignores travel time: a stamp of 10000 at local time 4000 gives an
    // offset of 6000. The unsigned subtraction stays correct across wraparound, and later pongs
    // replace the value in OnDatagram.
    clockOffset_ = m.serverTimeMs - uint32_t(NowMs());
    clockKnown_ = true;
    // NetworkDispatch spends one of these per call through SyncClockNow before it falls back to
    // pings at the regular interval.
    syncPingsLeft_ = 5;
    // While reconnecting, the welcome leads straight to the rejoin: no state change and no
    // OnConnectedToMaster, since the game still counts itself in the room.
    if (reconnect_.active) {
        Send(wire::RejoinRoom{rejoinTicket_});
        return;
    }
    if (redirect_.active) {
        // The lobby first, so that a failed join leaves the client where it was: in the lobby.
        if (autoJoinLobby) {
            // The lobby join is a step on the way to the room, so its JoinedLobby answer is
            // swallowed and the state stays Joining.
            redirect_.quietLobby = true;
            Send(wire::JoinLobby{});
        }
        if (!redirect_.failure.empty()) {
            // The reason and the operation are taken out before redirect_ is cleared. With
            // redirect_ inactive, OperationFailed reports the operation as given here.
            std::string why = std::move(redirect_.failure);
            wire::Operation op = redirect_.op;
            redirect_ = {};
            return FailOperation(op, ErrorCode::DirectoryUnavailable, why);
        }
        if (redirect_.op == Operation::CreateRoom) {
            // A create is sent again in full to the new node, its write rules right behind it; the
            // joins need just the ticket they were redirected with.
            Send(lastCreate_);
            if (!lastCreateRules_.empty()) Send(wire::DeclareWriteRules{lastCreateRules_});
        } else {
            Send(JoinWithTicket{redirect_.ticket});
        }
        return;
    }
    EnterState(ClientState::Connected);
    lastError_.clear();
    Notify([](NetCallbacks& c) { c.OnConnectedToMaster(); }, "OnConnectedToMaster");
    // The state is checked again because a handler of the callback above may already have moved
    // the client on.
    if (autoJoinLobby && state_ == ClientState::Connected) JoinLobby();
}

void NetClient::On(wire::Refused& m) {
    // The transport's close follows (maybe in a later frame); keep the service's reason for it.
    refusedReason_ = m.reason;
    Log::Warning("varnet: the service closed the connection: {}", m.reason);
}

void NetClient::On(JoinedLobby&) {
    if (redirect_.quietLobby) {
        redirect_.quietLobby = false;
        return;
    }
    if (state_ == ClientState::JoiningLobby) EnterState(ClientState::InLobby);
    Notify([](NetCallbacks& c) { c.OnJoinedLobby(); }, "OnJoinedLobby");
}

void NetClient::On(RoomListPage& m) {
    // Pages collect here until the closing RoomList message publishes them together, so roomList_
    // is not replaced by a half-received list.
    for (auto& r : m.rooms) pendingRooms_.push_back({r.name, r.playerCount, r.maxPlayers, r.isOpen, r.props});
}

void NetClient::On(wire::RoomListInfo& m) {
    roomListTotal_ = m.total;
    roomListOffset_ = m.offset;
}

void NetClient::On(RoomPlayersPage& m) {
    for (auto& p : m.players) pendingPlayers_.push_back(std::move(p));
}

void NetClient::On(RoomList& m) {
    // The earlier pages come first and the rooms of the closing message are appended, which keeps
    // the order in which they were sent.
    roomList_ = std::move(pendingRooms_);
    pendingRooms_.clear();
    for (auto& r : m.rooms) roomList_.push_back({r.name, r.playerCount, r.maxPlayers, r.isOpen, r.props});
    if (redirect_.active) return;  // the other node's lobby, entered on the way: kept, not announced
    Notify([](NetCallbacks& c) { c.OnRoomListUpdate(); }, "OnRoomListUpdate");
}

void NetClient::On(OperationFailed& m) {
    // A rejoin is answered as a JoinRoom operation, so its failure ends the reconnect instead of
    // reaching OnJoinRoomFailed.
    if (reconnect_.active && m.op == Operation::JoinRoom) return GiveUpReconnect("the room kept no seat: " + m.message);
    // A refused watch is a refused join to the game.
    if (m.op == Operation::Spectate) m.op = Operation::JoinRoom;
    if (m.op == Operation::CreateRoom || m.op == Operation::JoinRoom || m.op == Operation::JoinRandomRoom) {
        // The other node answers a ticket as a join; the game hears of the operation it started.
        if (redirect_.active) m.op = redirect_.op;
        redirect_ = {};
    }
    lastError_ = m.message;
    lastErrorCode_ = m.code;
    Log::Info("varnet: {} failed: {}", OperationName(m.op), m.message);
    if (m.op == Operation::CreateRoom || m.op == Operation::JoinRoom || m.op == Operation::JoinRandomRoom) {
        joinPending_ = false;
        pendingLevel_.clear();
        // Only a client still in Joining falls back; in another state the failure is reported
        // without moving it.
        if (state_ == ClientState::Joining) EnterState(autoJoinLobby ? ClientState::InLobby : ClientState::Connected);
    }
    switch (m.op) {
        case Operation::CreateRoom: Notify([](NetCallbacks& c) { c.OnCreateRoomFailed(); }, "OnCreateRoomFailed"); break;
        case Operation::JoinRoom: Notify([](NetCallbacks& c) { c.OnJoinRoomFailed(); }, "OnJoinRoomFailed"); break;
        case Operation::JoinRandomRoom:
            Notify([](NetCallbacks& c) { c.OnVarnetRandomJoinFailed(); }, "OnVarnetRandomJoinFailed");
            break;
        default: Log::Warning("varnet: {}", m.message); break;
    }
}

// PollTransport treats a lost connection in a room as recoverable only while a ticket is held, so
// the latest one is kept.
void NetClient::On(RejoinTicket& m) { rejoinTicket_ = m.ticket; }

// Builds the room state from the service's snapshot, then settles the scene before the game hears
// of the join. A rejoin takes the shorter path through RejoinedRoom and does not reset the room
// here.
void NetClient::On(JoinedRoom& m) {
    if (reconnect_.active) {
        if (!pendingPlayers_.empty()) {
            m.players.insert(m.players.begin(), std::make_move_iterator(pendingPlayers_.begin()),
                             std::make_move_iterator(pendingPlayers_.end()));
            pendingPlayers_.clear();
        }
        return RejoinedRoom(m);
    }
    redirect_ = {};
    // Must come before the fields below are filled, since it clears the player lists, the local
    // actor and the room. It leaves pendingPlayers_ alone, which the next step still needs.
    ResetRoom();
    if (!pendingPlayers_.empty()) {
        // Players from earlier pages go in front: pages holding A and B followed by a message
        // holding C give A, B, C.
        m.players.insert(m.players.begin(), std::make_move_iterator(pendingPlayers_.begin()),
                         std::make_move_iterator(pendingPlayers_.end()));
        pendingPlayers_.clear();
    }
    room_.name_ = m.name;
    room_.props_ = m.props;
    room_.maxPlayers_ = m.maxPlayers;
    room_.isOpen_ = m.isOpen;
    room_.isVisible_ = m.isVisible;
    room_.lobbyKeys_ = m.lobbyKeys;
    room_.scene_ = m.scene;
    room_.masterActor_ = m.masterActor;
    local_->actor_ = m.localActor;
    // A watcher has no actor: it is in no player list, its own player included.
    spectating_ = m.localActor == 0;
    for (auto& p : m.players) {
        if (p.actor == m.localActor) {
            local_->props_ = p.props;
            // players_ holds plain pointers in room order; the local player is owned by local_ and
            // the others by allPlayers_.
            players_.push_back(local_.get());
            continue;
        }
        auto np = std::make_unique<NetPlayer>(this, p.actor, p.nickName, false);
        np->props_ = p.props;
        players_.push_back(np.get());
        allPlayers_.push_back(std::move(np));
    }
    joinPending_ = false;
    roomList_.clear();
    EnterState(ClientState::InRoom);
    bool created = m.created;
    if (!pendingLevel_.empty() && isMasterClient()) {
        // The creator loaded its map before the room existed; now it becomes the room's scene.
        room_.scene_ = pendingLevel_;
        Send(LoadScene{pendingLevel_});
    } else if (automaticallySyncScene && !m.scene.empty() && m.scene != ctx().activeSceneName()) {
        pendingLevel_.clear();
        ctx().LoadScene(m.scene);
        if (ctx().isLoadingScene()) {
            // The callbacks wait for the load. HandleItems stops while a scene is loading, and the
            // front of the queue puts them ahead of messages that arrived after the join. The flag
            // is copied because m is gone by then.
            queue_.push_front(Deferred([this, created] { NotifyJoinedRoom(created); }));
            return;
        }
    }
    pendingLevel_.clear();
    NotifyJoinedRoom(created);
}

void NetClient::NotifyJoinedRoom(bool created) {
    // The deferred path can run after a scene load, by which time the room may have been left.
    if (!inRoom()) return;
    if (created) Notify([](NetCallbacks& c) { c.OnCreatedRoom(); }, "OnCreatedRoom");
    Notify([](NetCallbacks& c) { c.OnJoinedRoom(); }, "OnJoinedRoom");
    if (!room_.props_.empty()) {
        // A copy, so that a handler writing room properties does not change the table while it is
        // being handed out.
        PropertyTable all = room_.props_;
        Notify([&](NetCallbacks& c) { c.OnVarnetCustomRoomPropertiesChanged(all); });
    }
}

void NetClient::On(CacheReplayed& m) {
    // The list is flat pairs of view and owner: 7, 2, 9, 3 makes actor 2 the owner of view 7 and
    // actor 3 the owner of view 9. A trailing id without an owner is ignored.
    for (size_t i = 0; i + 1 < m.ownedViews.size(); i += 2) owners_[m.ownedViews[i]] = m.ownedViews[i + 1];
    // The end of the replay also ends the reconnect: from here on own calls and existing objects
    // are no longer filtered out.
    if (reconnect_.replaying) reconnect_ = {};
}

void NetClient::On(LeftRoom&) {
    // InRoom is accepted as well as Leaving, so a departure this client did not ask for is handled
    // the same way.
    if (state_ != ClientState::Leaving && state_ != ClientState::InRoom) return;
    ResetRoom();
    EnterState(autoJoinLobby ? ClientState::InLobby : ClientState::Connected);
    Notify([](NetCallbacks& c) { c.OnLeftRoom(); }, "OnLeftRoom");
}

// Returns the client to its roomless state. On(JoinedRoom) and On(LeftRoom) both rely on it, so
// state that belongs to one room needs to be cleared here.
void NetClient::ResetRoom() {
    // Waiting callbacks are dropped without being run. A late pong for one of them matches
    // nothing, as newer barriers carry higher values.
    barriers_.clear();
    // Networked objects belong to the room; scene views stay with their scene.
    for (auto& [id, ref] : views_)
        if (NetView* v = ref.get(); v && !v->isSceneView())
            if (GameObject* g = v->gameObject(); g && g->alive()) ctx().Destroy(g->transform()->root()->gameObject());
    owners_.clear();
    players_.clear();
    allPlayers_.clear();
    spectating_ = false;
    local_->actor_ = 0;
    local_->props_.Clear();
    room_ = NetRoom(this);
    nextViewSuffix_ = 1;
    pendingAdds_.clear();
}

void NetClient::On(PlayerJoined& m) {
    // Until the service confirms a leave, the room's player list is still kept up to date.
    if (!inRoom() && state_ != ClientState::Leaving) return;
    auto np = std::make_unique<NetPlayer>(this, m.player.actor, m.player.nickName, false);
    np->props_ = m.player.props;
    NetPlayer* p = np.get();
    players_.push_back(p);
    allPlayers_.push_back(std::move(np));
    Notify([p](NetCallbacks& c) { c.OnVarnetPlayerConnected(p); }, "OnVarnetPlayerConnected", {Value(p->ref())});
}

void NetClient::On(PlayerLeft& m) {
    NetPlayer* p = FindPlayer(m.actor);
    if (!p || p->isLocal()) return;
    // The player leaves players_ but its object stays in allPlayers_ until ResetRoom, so pointers
    // the game still holds remain valid for the rest of the stay in the room.
    p->hasLeft_ = true;
    players_.erase(std::remove(players_.begin(), players_.end(), p), players_.end());
    Notify([p](NetCallbacks& c) { c.OnVarnetPlayerDisconnected(p); }, "OnVarnetPlayerDisconnected", {Value(p->ref())});
}

void NetClient::On(MasterChanged& m) {
    room_.masterActor_ = m.actor;
    NetPlayer* p = FindPlayer(m.actor);
    Notify([p](NetCallbacks& c) { c.OnMasterClientSwitched(p); }, "OnMasterClientSwitched", {Value(PlayerRef{m.actor})});
}

// Target actor 0 means the room's own properties; another value names the player whose table
// changes.
void NetClient::On(PropertiesChanged& m) {
    if (m.targetActor == 0) {
        // Plain writes are never echoed to their writer: a change from ourselves (or from the
        // service itself, a refusal) answers our oldest pending add.
        PropertyAddDone done;
        std::optional<int32_t> result;
        if ((m.senderActor == local_->actorNumber() || m.senderActor == 0) && m.props.size() == 1) {
            // The oldest add of that key: an add the service dropped unanswered (rate limits) then
            // only shifts the answers of its own key by one, never those of another.
            const std::string& key = m.props.begin()->first;
            auto it = std::find_if(pendingAdds_.begin(), pendingAdds_.end(), [&](const auto& a) { return a.first == key; });
            if (it != pendingAdds_.end()) {
                done = std::move(it->second);
                pendingAdds_.erase(it);
                // A change from the service itself leaves the result empty, which tells the caller
                // that the add was refused. A value that is not an int32_t leaves it empty too.
                if (const int32_t* v = m.props.begin()->second.tryGet<int32_t>(); v && m.senderActor != 0) result = *v;
            }
        }
        room_.props_.Merge(m.props);
        Notify([&](NetCallbacks& c) { c.OnVarnetCustomRoomPropertiesChanged(m.props); });
        // Runs after the merge and the callbacks, so the caller already sees the new value in the
        // room's properties. The entry was removed earlier, so a new add started from here cannot
        // be mistaken for it.
        if (done) done(result);
        return;
    }
    NetPlayer* p = FindPlayer(m.targetActor);
    // A change that arrives after the player has left is dropped.
    if (!p || p->hasLeft()) return;
    p->props_.Merge(m.props);
    Notify([&](NetCallbacks& c) { c.OnVarnetPlayerPropertiesChanged(p, m.props); });
}

void NetClient::On(NickNameChanged& m) {
    if (NetPlayer* p = FindPlayer(m.actor)) p->nickName_ = m.nickName;
}

void NetClient::On(RpcEvent& m) {
    // Own buffered calls in a rejoin's replay ran here when they were sent.
    if (reconnect_.replaying && m.senderActor == local_->actorNumber()) return;
    NetView* view = FindView(m.viewId);
    if (!view) {
        Log::Warning("varnet: call '{}' from actor {} for view {} dropped: no such view here", m.method, m.senderActor,
                     m.viewId);
        return;
    }
    RpcInfo info{FindPlayer(m.senderActor), m.senderActor, int32_t(m.serverTimeMs)};
    // Set just for the duration of the dispatch, so code running inside the call can look up its
    // sender; it is emptied again afterwards.
    currentInfo_ = info;
    view->DispatchCall(m.method, m.args, info);
    currentInfo_ = {};
}

void NetClient::On(InstantiateEvent& m) {
    // A rejoin's replay brings this client's own objects, which never went away here.
    if (reconnect_.replaying && !m.data.viewIds.empty() && FindView(m.data.viewIds.front())) return;
    // Room objects get owner 0, which On(StreamEvent) reads as written by the master client; other
    // objects belong to the sender. The sender is passed in both cases.
    SpawnLocal(m.data, m.data.isRoomObject ? 0 : m.senderActor, m.senderActor);
}

void NetClient::On(DestroyEvent& m) {
    NetView* view = FindView(m.viewId);
    if (!view) return;
    GameObject* root = view->gameObject()->transform()->root()->gameObject();
    // Destroying the root takes its child views with it, so the ownership entries of all of them
    // are erased first, while they can still be listed.
    for (NetView* v : root->GetComponentsInChildren<NetView>(true)) owners_.erase(v->viewId);
    ctx().Destroy(root);
}

void NetClient::On(OwnershipChanged& m) {
    // Read before the entry is overwritten, as the callback reports the previous owner.
    int32_t previous = OwnerOf(m.viewId);
    // Recorded even when no such view exists here; only the stream reset and the callback need the
    // view.
    owners_[m.viewId] = m.owner;
    NetView* view = FindView(m.viewId);
    if (view) view->hasStreamTime_ = false;  // the new owner's clock estimate starts its own sequence
    NetPlayer* prev = FindPlayer(previous);
    if (view) Notify([&](NetCallbacks& c) { c.OnOwnershipTransferred(view, prev); });
}

void NetClient::On(StreamEvent& ev) {
    int32_t now = ServerTimestamp();
    // The 16-bit difference is read as signed, so it picks the time nearest to now, within about
    // 32 seconds either way. With now at 65546 (low bits 10) and a stamp of 65530, the difference
    // is -16 and the time 65530.
    for (auto& m : ev.updates) {
        // The wire carries the low 16 bits; the writer's clock is within seconds of ours.
        int32_t time = now + int32_t(int16_t(uint16_t(m.serverTimeMs - uint16_t(uint32_t(now)))));
        for (auto& e : m.entries) {
            NetView* view = FindView(e.viewId);
            if (!view) continue;
            int32_t owner = OwnerOf(e.viewId);
            // The service checked ownership; an update that crossed a transfer is stale here.
            if (owner != m.senderActor && !(owner == 0 && m.senderActor == room_.masterActor_)) continue;
            // Drops updates that are late or repeat the last time, so a view does not step
            // backwards. The signed difference keeps the order right when the clock wraps.
            if (view->hasStreamTime_ && int32_t(time - view->lastStreamTime_) <= 0) continue;
            view->hasStreamTime_ = true;
            view->lastStreamTime_ = time;
            NetStream stream(e.data);
            RpcInfo info{FindPlayer(m.senderActor), m.senderActor, time};
            view->ReadStream(stream, info);
        }
    }
}

void NetClient::On(SceneChanged& m) {
    // The scene is recorded even when the game loads its scenes itself.
    room_.scene_ = m.scene;
    if (automaticallySyncScene) ctx().LoadScene(m.scene);
}

// Sends a failure found on the client through the same handler as one from the service, so the
// cleanup, the state change and the callback are identical.
void NetClient::FailOperation(wire::Operation op, wire::ErrorCode code, std::string message) {
    OperationFailed f{op, code, std::move(message)};
    On(f);
}

void NetClient::On(wire::Redirect& m) {
    // Only a join in progress may be redirected, and once a redirect is active a further one must
    // be for the same operation.
    if (state_ != ClientState::Joining || m.op != (redirect_.active ? redirect_.op : m.op)) return;
    ServiceAddress target;
    std::string error;
    bool isCreate = m.op == Operation::CreateRoom;
    if (m.op != Operation::CreateRoom && m.op != Operation::JoinRoom && m.op != Operation::JoinRandomRoom) return;
    // A create needs no ticket because it is sent again in full; a join has nothing else to
    // present to the next node.
    if (!ParseServiceAddress(m.address, target, &error) || (!isCreate && m.ticket.empty()))
        return FailOperation(m.op, ErrorCode::BadRequest, "the service sent this client to a bad address: " + m.address);
    // Three redirects in a row are followed; the fourth fails the operation, which stops nodes
    // from passing a client around endlessly.
    if (redirect_.hops >= 3)
        return FailOperation(m.op, ErrorCode::TooManyRooms, "the service kept sending this client to other nodes");
    // Set on the first hop only, so a failure further along still returns to the node where the
    // client started.
    if (!redirect_.active) redirect_.origin = address_;
    // The hop count and the origin are copied out because the next assignment replaces the whole
    // of redirect_. Each hop also gets a fresh deadline.
    int hops = redirect_.hops + 1;
    ServiceAddress origin = redirect_.origin;
    redirect_ = {true, m.op, m.ticket, origin, {}, hops, false, NowMs() + redirectTimeoutMs};
    Log::Info("varnet: the service sends this client to {}", target.ToString());
    // The level is carried across ResetTransport because On(JoinedRoom) on the next node may still
    // have to make it the room's scene.
    std::string level = pendingLevel_;
    ResetTransport();
    pendingLevel_ = level;
    joinPending_ = true;
    transport_ = factory_(target, &error);
    if (!transport_) return ReturnFromRedirect(error.empty() ? "cannot open a connection to " + target.ToString() : error);
    address_ = target;
}

// Reconnects to the starting node with the failure noted in redirect_. The game is told later,
// when that node's Welcome turns the note into a failed operation.
void NetClient::ReturnFromRedirect(std::string reason) {
    Log::Warning("varnet: {}; back to {}", reason, redirect_.origin.ToString());
    // The text must not be empty: NetworkDispatch and On(Welcome) both take an empty failure to
    // mean that the redirect is still under way.
    redirect_.failure = reason.empty() ? "the node holding the room cannot be reached" : reason;
    std::string error;
    ResetTransport();
    transport_ = factory_(redirect_.origin, &error);
    address_ = redirect_.origin;
    if (!transport_) {
        // With the origin out of reach too, no Welcome will come to report the failure, so it ends
        // as a refused connection.
        redirect_ = {};
        return Refused(error.empty() ? "cannot reach the service at " + address_.ToString() : error);
    }
    // The operation stays open until the origin answers, and OperationFailed moves the client on
    // only from Joining.
    EnterState(ClientState::Joining);
}

}  // namespace ft
