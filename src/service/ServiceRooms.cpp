// ServiceRooms.cpp -- rooms: create, join, leave, kept seats and rejoin, the master client.
#include <algorithm>

#include "engine/core/Log.h"
#include "net/wire/SecureRandom.h"
#include "service/Cluster.h"
#include "service/Pages.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// --- rooms -------------------------------------------------------------------------------------------


Service::Room* Service::FindRoom(const std::string& version, const std::string& name) const {
    // The key joins game version and name, so two versions can each have a room of the same name.
    // The pointer returned stays owned by rooms_ and is dead once DestroyRoom has run.
    auto it = rooms_.find(RoomKey(version, name));
    return it == rooms_.end() ? nullptr : it->second.get();
}

std::string Service::NewTicket() {
    // Unguessable: whoever holds it takes the seat back.
    return wire::SecureRandomHex(16);
}

void Service::Fail(Peer& p, Operation op, ErrorCode code) { Send(p, OperationFailed{op, code, ErrorCodeName(code)}); }

// Answers a refused write with the error and then with the stored value of each key it touched,
// null where there is none. With score 3 stored, a refused write of score 9 and hat 1 sends back
// score 3 and hat null. Actor 0 as the author marks the change as the service's.
void Service::RefuseWrite(Peer& p, int32_t targetActor, const PropertyTable& stored, const PropertyTable& changes,
                          ErrorCode code, const std::string& why) {
    Send(p, OperationFailed{Operation::SetProperties, code, why});
    PropertyTable restore;
    for (auto& [k, v] : changes) {
        const Value* was = stored.Find(k);
        restore.Set(k, was ? *was : Value());
    }
    Send(p, PropertiesChanged{targetActor, 0, restore});
}

void Service::Handle(Peer& p, CreateRoom& m) {
    if (p.room) return Fail(p, Operation::CreateRoom, ErrorCode::AlreadyInRoom);
    if (RefuseWhileDraining(p, Operation::CreateRoom)) return;
    if (m.name.empty()) {
        // An invisible room's name is all that keeps it private, so it is not one a stranger could
        // count to. A cluster's nodes count apart, so each names its rooms with its own name.
        std::string tail = m.isVisible ? std::to_string(++generatedRoomNames_) : wire::SecureRandomHex(8);
        m.name = directory_ ? fmt::format("Room-{}-{}", directory_->node(), tail) : "Room-" + tail;
    }
    if (FindRoom(p.gameVersion, m.name)) return Fail(p, Operation::CreateRoom, ErrorCode::NameTaken);
    if (directory_) {
        // Refills one token a second up to five, so a peer can create a few rooms in a row and
        // then one a second. With 0.4 left, 2500 ms later he has 2.9, and this room leaves him
        // 1.9.
        p.createTokens = std::min(5.0, p.createTokens + double(nowMs_ - p.createRefillMs) * 1e-3);
        p.createRefillMs = nowMs_;
        if (p.createTokens < 1) {
            ++stats_.rateLimited;
            Log::Warning("varnet: peer {} ('{}') creates rooms faster than one a second; refused", p.id, p.nickName);
            return Fail(p, Operation::CreateRoom, ErrorCode::DirectoryUnavailable);
        }
        p.createTokens -= 1;
        // Zero asks for no particular limit and gets the configured one, as does a number above
        // it. With a limit of 16, both 0 and 40 become 16, and 4 stays 4.
        uint8_t max = (m.maxPlayers == 0 || m.maxPlayers > config_.maxPlayersPerRoom) ? config_.maxPlayersPerRoom : m.maxPlayers;
        // The directory is told whether this node is full and decides where the room goes. The
        // listing shows 0 players because the creator is not in yet.
        Route route = directory_->PlaceCreate(p.gameVersion, m.name, rooms_.size() >= config_.maxRooms,
                                              {m.name, 0, max, m.isOpen, m.props.Filtered(m.lobbyKeys)}, m.isVisible);
        if (route.code != ErrorCode::None) return Fail(p, Operation::CreateRoom, route.code);
        // The room belongs on another node: the client gets its address and nothing is created
        // here.
        if (!route.here) return Send(p, Redirect{Operation::CreateRoom, route.address, {}});
    }
    if (rooms_.size() >= config_.maxRooms) return Fail(p, Operation::CreateRoom, ErrorCode::TooManyRooms);
    auto room = std::make_unique<Room>();
    Room& r = *room;
    // A new room starts with its full burst, so the first messages do not have to wait for a
    // refill.
    r.relayTokens = config_.roomRelayByteBurst;
    r.lastRelayRefillMs = nowMs_;
    r.key = RoomKey(p.gameVersion, m.name);
    r.name = m.name;
    r.gameVersion = p.gameVersion;
    r.maxPlayers = (m.maxPlayers == 0 || m.maxPlayers > config_.maxPlayersPerRoom) ? config_.maxPlayersPerRoom : m.maxPlayers;
    r.isOpen = m.isOpen;
    r.isVisible = m.isVisible;
    for (auto& [k, v] : m.props)
        if (!v.isNull() && k != kClosingProperty) r.props.Set(k, v);  // only the service says it closes
    r.lobbyKeys = std::move(m.lobbyKeys);
    if (TableBytes(r.props) > kMaxRoomTableBytes || TableBytes(r.props.Filtered(r.lobbyKeys)) > kMaxListedBytes) {
        ++stats_.oversize;
        Log::Warning("varnet: peer {} asked for room '{}' with {} bytes of properties (limit {}, {} listed); refused",
                     p.id, m.name, TableBytes(r.props), kMaxRoomTableBytes, kMaxListedBytes);
        return Fail(p, Operation::CreateRoom, ErrorCode::TooLarge);
    }
    r.maxSpectators = m.maxSpectators;
    // rooms_ owns the room and roomOrder_ holds a plain pointer to it, so the two must change
    // together. The reference `r` stays good after the move, since the room itself does not move.
    rooms_[r.key] = std::move(room);
    roomOrder_.push_back(&r);
    // A room created with the start key already set counts as being in its match, just as if the
    // key had been written later.
    r.matchStarted = !config_.matchStartKey.empty() && r.props.Find(config_.matchStartKey) != nullptr;
    ++stats_.roomsCreated;
    if (roomLog_.Allow(nowMs_))
        Log::Info("varnet: room '{}' (game {}) created by peer {} ('{}'); {} rooms", r.name, r.gameVersion, p.id, p.nickName,
                  rooms_.size());
    // Enters the creator as the first member, which also makes him the master, before the
    // recording starts.
    EnterRoom(p, r, true);
    StartRecording(r);
}

void Service::Handle(Peer& p, JoinRoom& m) {
    if (p.room) return Fail(p, Operation::JoinRoom, ErrorCode::AlreadyInRoom);
    if (RefuseWhileDraining(p, Operation::JoinRoom)) return;
    Room* r = FindRoom(p.gameVersion, m.name);
    // Rooms on this node are tried first; the directory is asked just for names not found here. It
    // answers with an address and a ticket, which the other node checks in JoinWithTicket.
    if (!r && directory_) {
        Route route = directory_->RouteJoin(p.gameVersion, m.name);
        if (route.code != ErrorCode::None) return Fail(p, Operation::JoinRoom, route.code);
        return Send(p, Redirect{Operation::JoinRoom, route.address, route.ticket});
    }
    if (!r) return Fail(p, Operation::JoinRoom, ErrorCode::RoomMissing);
    // Visibility is not checked, so a hidden room can be entered by anyone who knows its name.
    if (!r->isOpen) return Fail(p, Operation::JoinRoom, ErrorCode::RoomClosed);
    if (r->full()) return Fail(p, Operation::JoinRoom, ErrorCode::RoomFull);
    EnterRoom(p, *r, false);
}

void Service::Handle(Peer& p, JoinRandomRoom&) {
    if (p.room) return Fail(p, Operation::JoinRandomRoom, ErrorCode::AlreadyInRoom);
    if (RefuseWhileDraining(p, Operation::JoinRandomRoom)) return;
    std::vector<Room*> candidates;
    for (Room* r : roomOrder_)
        if (r->gameVersion == p.gameVersion && r->isOpen && r->isVisible && !r->full()) candidates.push_back(r);
    std::vector<const ClusterRoom*> remote;
    if (directory_) remote = directory_->RandomCandidates(p.gameVersion);
    // This return also protects the draw below: with both lists empty, the upper bound 0 - 1 would
    // wrap round to a huge number.
    if (candidates.empty() && remote.empty()) return Fail(p, Operation::JoinRandomRoom, ErrorCode::NoRandomRoom);
    // One draw over both lists gives all rooms the same chance. With 3 here and 5 elsewhere it
    // picks 0 to 7, and 5 means the third remote room, 5 - 3 = 2.
    size_t pick = std::uniform_int_distribution<size_t>(0, candidates.size() + remote.size() - 1)(rng_);
    if (pick < candidates.size()) return EnterRoom(p, *candidates[pick], false);
    Route route = directory_->RouteTo(*remote[pick - candidates.size()], JoinKind::Random);
    if (route.code != ErrorCode::None) return Fail(p, Operation::JoinRandomRoom, route.code);
    Send(p, Redirect{Operation::JoinRandomRoom, route.address, route.ticket});
}

// Seats the peer without checking for space or an open room, which the callers must have done. The
// seat, the master and the peer's links are set before anything is sent, since the state sent to
// him lists him as a member.
void Service::EnterRoom(Peer& p, Room& r, bool created) {
    Member m;
    m.peer = &p;
    // The counter moves on and is not wound back when someone leaves, so a late message about a
    // leaver cannot be taken for a newer player.
    m.actor = r.nextActor++;
    m.nickName = p.nickName;
    m.ticket = NewTicket();
    p.room = &r;
    p.actor = m.actor;
    ++stats_.joins;
    if (roomLog_.Allow(nowMs_)) Log::Debug("varnet: '{}' entered room '{}' as actor {}", p.nickName, r.name, m.actor);
    // Master 0 means nobody yet, so the first to enter takes the role.
    if (r.master == 0) r.master = m.actor;
    // `m` is moved away here, which is why the lines below read the actor from the peer.
    r.members.push_back(std::move(m));

    // The joiner's state is queued before the others hear of him. He is left out of PlayerJoined
    // because he finds himself in the player list.
    SendJoinState(p, r, created);
    Broadcast(r, PlayerJoined{{p.actor, p.nickName, {}}}, p.actor);
    if (r.isVisible) dirtyLobbies_.push_back(r.gameVersion);
}

// The room as a joiner (or a rejoiner) needs it: state, ticket, the cache replay, owners.
void Service::SendJoinState(Peer& p, Room& r, bool created) {
    size_t stateFrames = 0;
    auto frames = JoinStateFrames(r, p.actor, created, &stateFrames);
    // The rejoin ticket goes right after the room's state, before the replay.
    for (size_t i = 0; i < frames.size(); ++i) {
        SendBytes(p, frames[i], Channel::Reliable);
        // True at the last state frame: with two of them, after index 1. A rejoin window of 0
        // keeps no seats, so no ticket is sent then.
        if (i + 1 == stateFrames && config_.rejoinWindowMs > 0)
            if (Member* self = FindMember(r, p.actor)) Send(p, RejoinTicket{self->ticket});
    }
}

// Builds the frames in the order a client must read them: the room's state, the cached events,
// ownership changes that did not fit, and the closing message. `stateFrames`, if given, receives
// the number of frames before the replay, so that SendJoinState can place the ticket.
std::vector<std::vector<uint8_t>> Service::JoinStateFrames(Room& r, int32_t localActor, bool created,
                                                           size_t* stateFrames) {
    JoinedRoom j;
    j.name = r.name;
    j.maxPlayers = r.maxPlayers;
    j.isOpen = r.isOpen;
    j.isVisible = r.isVisible;
    j.created = created;
    j.props = r.props;
    j.lobbyKeys = r.lobbyKeys;
    j.scene = r.scene;
    j.masterActor = r.master;
    j.localActor = localActor;
    for (auto& mem : r.members) j.players.push_back({mem.actor, mem.nickName, mem.props});
    std::vector<std::vector<uint8_t>> frames;
    for (auto& frame : EncodeJoin(std::move(j))) frames.push_back(std::move(frame));
    if (stateFrames) *stateFrames = frames.size();
    // Replayed in the order they were cached, so an object exists before the calls made on it.
    for (auto& e : r.cache) frames.push_back(e.bytes);
    // Only owners that differ from what the replayed instantiations imply; what does not fit the
    // closing message goes before it as ordinary ownership changes.
    CacheReplayed done;
    for (auto& [view, rec] : r.owners) {
        // An object created by actor 2 and passed to 3 is reported. If it was passed back to 2,
        // the replayed instantiation already says so.
        if (rec.owner == rec.initial) continue;
        // The list is flat, view then owner, so a pair is added only if both halves fit.
        if (done.ownedViews.size() + 2 <= kMaxList) {
            done.ownedViews.push_back(view);
            done.ownedViews.push_back(rec.owner);
        } else {
            frames.emplace_back();
            EncodeMessage(OwnershipChanged{0, view, rec.owner}, frames.back());
        }
    }
    frames.emplace_back();
    EncodeMessage(done, frames.back());
    return frames;
}

void Service::Handle(Peer& p, JoinWithTicket& m) {
    if (RefuseWhileDraining(p, Operation::JoinRoom)) return;  // a draining node has left the directory
    if (!directory_) return Fail(p, Operation::JoinRoom, ErrorCode::BadRequest);
    if (p.room) return Fail(p, Operation::JoinRoom, ErrorCode::AlreadyInRoom);
    TicketedJoin t;
    std::string why;
    // Checking does not use the ticket up. It is spent as the last step before entering or
    // watching, so a client turned away from a full room has not lost it.
    if (!directory_->CheckTicket(m.ticket, t, why)) {
        ++stats_.denied;
        Log::Warning("varnet: peer {} ('{}') presented a join ticket that is {}; refused", p.id, p.nickName, why);
        return Fail(p, Operation::JoinRoom, ErrorCode::BadTicket);
    }
    // Errors are reported under the operation the client first asked for on the other node.
    Operation op = t.kind == JoinKind::Random ? Operation::JoinRandomRoom : Operation::JoinRoom;
    // The ticket says where the client was sent, not that it may enter: the room decides now.
    Room* r = t.gameVersion == p.gameVersion ? FindRoom(t.gameVersion, t.room) : nullptr;
    if (t.kind == JoinKind::Watch) {
        // Already watching is refused before the ticket is spent, as are a missing room and a lack
        // of spectator seats.
        if (p.watching) return Fail(p, Operation::Spectate, ErrorCode::AlreadyInRoom);
        if (!r) return Fail(p, Operation::Spectate, ErrorCode::RoomMissing);
        if (r->spectators.size() >= r->maxSpectators) return Fail(p, Operation::Spectate, ErrorCode::NoSpectatorSeat);
        if (!directory_->SpendTicket(t)) {
            ++stats_.denied;
            Log::Warning("varnet: peer {} ('{}') presented a watch ticket that is already used; refused", p.id, p.nickName);
            return Fail(p, Operation::Spectate, ErrorCode::BadTicket);
        }
        return Watch(p, *r);
    }
    // A random joiner did not choose this room, so missing, closed, hidden and full all reach him
    // as no random room. A joiner by name is told the actual reason.
    if (!r) return Fail(p, op, op == Operation::JoinRandomRoom ? ErrorCode::NoRandomRoom : ErrorCode::RoomMissing);
    // A room may have been hidden since the ticket was given out. That rules it out for a random
    // join but not for a join by name.
    if (!r->isOpen || (op == Operation::JoinRandomRoom && !r->isVisible))
        return Fail(p, op, op == Operation::JoinRandomRoom ? ErrorCode::NoRandomRoom : ErrorCode::RoomClosed);
    if (r->full()) return Fail(p, op, op == Operation::JoinRandomRoom ? ErrorCode::NoRandomRoom : ErrorCode::RoomFull);
    if (!directory_->SpendTicket(t)) {
        ++stats_.denied;
        Log::Warning("varnet: peer {} ('{}') presented a join ticket that is already used; refused", p.id, p.nickName);
        return Fail(p, Operation::JoinRoom, ErrorCode::BadTicket);
    }
    EnterRoom(p, *r, false);
}

void Service::Handle(Peer& p, LeaveRoom&) {
    // A spectator is not a member and has no seat to give up, so he is handled before the check
    // for a room.
    if (p.watching) {
        StopWatching(p);
        Send(p, LeftRoom{});
        if (draining_) {
            ++stats_.drainClosed;
            Kick(p, kShuttingDownReason);
        }
        return;
    }
    if (!p.room) return Fail(p, Operation::LeaveRoom, ErrorCode::NotInRoom);
    // Leaves first, so the others are told and the peer is out of the room before he gets the
    // confirmation.
    LeaveCurrentRoom(p);
    Send(p, LeftRoom{});
    // A draining service has no lobby to go back to.
    if (draining_) {
        ++stats_.drainClosed;
        Kick(p, kShuttingDownReason);
    }
}

void Service::LeaveCurrentRoom(Peer& p) {
    Room* rp = p.room;
    if (!rp) return;
    // The actor is copied and the peer's links are cleared before the removal, because removing
    // the last member frees the room and the peer must not be left pointing at it.
    int32_t actor = p.actor;
    p.room = nullptr;
    p.actor = 0;
    RemoveMember(*rp, actor);
}

void Service::KeepSeat(Peer& p) {
    Member* self = MemberOf(p);
    // With no seat or with rejoining switched off, losing the connection is the same as leaving.
    if (!self || config_.rejoinWindowMs == 0) return LeaveCurrentRoom(p);
    Room& r = *p.room;
    // A null peer is what marks a seat as kept. The member stays in the list with his actor
    // number, properties and objects, and still fills a place in the room.
    self->peer = nullptr;
    self->inactiveSinceMs = nowMs_;
    p.room = nullptr;
    p.actor = 0;
    Log::Info("varnet: actor {} ('{}') of room '{}' lost the connection; the seat is kept for {} ms", self->actor,
              self->nickName, r.name, config_.rejoinWindowMs);
    bool anyActive = false;
    for (auto& m : r.members) anyActive = anyActive || m.peer;
    if (!anyActive) return;
    // His peer is already null here, so the election passes him over in favour of a connected
    // member.
    if (r.master == self->actor) ElectMaster(r);
}

void Service::ExpireSeats() {
    // Walks a copy of the list, because removing the last member of a room takes that room out of
    // roomOrder_.
    for (Room* r : std::vector<Room*>(roomOrder_)) {
        // The actors are collected first, since RemoveMember erases from the very list being read.
        // A seat goes once more than the window has passed: lost at 1000 with a window of 30000,
        // it is still good at 31000 and gone at 31001.
        std::vector<int32_t> gone;
        for (auto& m : r->members)
            if (!m.peer && nowMs_ - m.inactiveSinceMs > config_.rejoinWindowMs) gone.push_back(m.actor);
        for (int32_t actor : gone) {
            Log::Info("varnet: actor {} did not come back to room '{}' in time; removed", actor, r->name);
            // Asked before the removal, as the room may no longer exist after it.
            bool last = r->members.size() == 1;
            RemoveMember(*r, actor);
            if (last) break;  // the room is gone with him
        }
    }
}

// Gives a returning player his old seat by its ticket, looking through the rooms of his game
// version on this node. Whether the room is open or full does not matter, since the kept seat has
// been counted as taken all along.
void Service::Handle(Peer& p, RejoinRoom& m) {
    if (p.room) return Fail(p, Operation::JoinRoom, ErrorCode::AlreadyInRoom);
    for (Room* r : roomOrder_) {
        if (r->gameVersion != p.gameVersion) continue;
        for (auto& mem : r->members) {
            // An empty ticket on either side cannot match, so a member without one is not handed
            // over to a client that sends nothing.
            if (mem.ticket.empty() || mem.ticket != m.ticket) continue;
            if (mem.peer) break;  // the ticket's holder is connected: a copy is worth nothing
            // Linking the peer makes the seat active again under the same actor number, so
            // ownership and properties need no change.
            mem.peer = &p;
            p.room = r;
            p.actor = mem.actor;
            ++stats_.rejoined;
            Log::Info("varnet: actor {} ('{}') is back in room '{}'", mem.actor, p.nickName, r->name);
            // He gets the full state like a new joiner, but the others get no PlayerJoined,
            // because for them he was still a member.
            SendJoinState(p, *r, false);
            return;
        }
    }
    ++stats_.denied;
    Log::Warning("varnet: peer {} ('{}') presented a rejoin ticket that holds no seat (expired or unknown)", p.id, p.nickName);
    Fail(p, Operation::JoinRoom, ErrorCode::BadTicket);
}

void Service::RemoveMember(Room& r, int32_t actor) {
    r.members.erase(std::remove_if(r.members.begin(), r.members.end(), [&](const Member& m) { return m.actor == actor; }),
                    r.members.end());
    // Marked before the room can be destroyed, because `r` is not to be touched after DestroyRoom.
    if (r.isVisible) dirtyLobbies_.push_back(r.gameVersion);
    if (r.members.empty()) return DestroyRoom(r);

    Broadcast(r, PlayerLeft{actor}, 0);
    // The new master is chosen before the objects are dealt with, so the room already has someone
    // to drive the views that fall to it.
    if (r.master == actor) ElectMaster(r);
    // The leaver's own objects go with him; room objects stay with the room.
    std::vector<int32_t> destroyed;
    // Goes by who created the object, not who owns it now: one made by the leaver and passed to
    // another player still goes. The first views are listed before the removals, which change the
    // cache being read.
    for (auto& e : r.cache)
        if (e.isInstantiate && e.creator == actor && !e.roomObject) destroyed.push_back(e.viewId);
    for (int32_t root : destroyed) {
        // Copied out because RemoveCached below deletes the entry that holds the list.
        std::vector<int32_t> views;
        for (auto& e : r.cache)
            if (e.isInstantiate && e.viewId == root) views = e.viewIds;
        RemoveCached(r, [&](const CacheEntry& e) { return Contains(views, e.viewId); });
        for (int32_t v : views) r.owners.erase(v);
        Broadcast(r, DestroyEvent{0, root}, 0);
    }
    // Surviving views he controlled pass to the room (the master drives them).
    for (auto& [view, rec] : r.owners)
        if (rec.owner == actor) {
            // What is left here are views he had taken over, such as room objects or scene views.
            // Changing the owner in place does not disturb the walk over the records.
            rec.owner = 0;
            Broadcast(r, OwnershipChanged{0, view, 0}, 0);
        }
}

void Service::DestroyRoom(Room& r) {
    // Gives the name back to the directory while the room's version and name can still be read.
    if (directory_) directory_->Release(r.gameVersion, r.name);
    ++stats_.roomsClosed;
    if (roomLog_.Allow(nowMs_)) Log::Info("varnet: room '{}' closed (empty); {} rooms", r.name, rooms_.size() - 1);
    std::vector<Peer*> watchers;
    // The watchers are moved out of the room and their links cleared, so that letting one go
    // cannot change the list being walked or lead back to a room that is closing.
    watchers.swap(r.spectators);
    for (Peer* s : watchers) {
        s->watching = nullptr;
        // A draining service has no lobby to send them back to.
        if (draining_) {
            ++stats_.drainClosed;
            Kick(*s, "the service is shutting down: that was the last match here");
        } else {
            Send(*s, LeftRoom{});
        }
    }
    // The recording is ended while the room still holds it, with the service time and the reason
    // as its last words.
    if (r.recording) {
        if (r.recording->cut()) ++stats_.recordingsCut;
        r.recording->End(serverTimeMs(), "the room closed");
    }
    // The plain pointer goes first, then rooms_ frees the room. After that `r` is dead, so callers
    // return or break without using it.
    roomOrder_.erase(std::remove(roomOrder_.begin(), roomOrder_.end(), &r), roomOrder_.end());
    rooms_.erase(r.key);
}

void Service::ElectMaster(Room& r) {
    // Picks the lowest actor number among the connected: with 2 away and 5 and 3 connected, 3
    // becomes master.
    int32_t best = 0;
    for (auto& m : r.members)
        if (m.peer && (best == 0 || m.actor < best)) best = m.actor;
    // Only inactive members left: the lowest of them, so a rejoiner finds a master.
    for (auto& m : r.members)
        if (best == 0 || (!FindMember(r, best)->peer && m.actor < best)) best = m.actor;
    // Set before the broadcast, so the room's state already agrees with what the members are told.
    // The 0 leaves nobody out.
    r.master = best;
    Broadcast(r, MasterChanged{best}, 0);
}

void Service::Handle(Peer& p, SetMasterClient& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return Fail(p, Operation::SetMaster, ErrorCode::NotInRoom); }
    if (p.room->master != p.actor) { ++stats_.denied; return Fail(p, Operation::SetMaster, ErrorCode::NotMaster); }
    // An inactive member cannot do the master's work until he is back.
    Member* target = FindMember(*p.room, m.actor);
    // Covers both an actor who is not in the room and one whose seat is merely kept.
    if (!target || !target->peer) return Fail(p, Operation::SetMaster, ErrorCode::BadRequest);
    p.room->master = m.actor;
    Broadcast(*p.room, MasterChanged{m.actor}, 0);
}

void Service::Handle(Peer& p, SetRoomFlags& m) {
    if (!p.room) { ++stats_.denied; return; }
    p.room->isOpen = m.isOpen;
    p.room->isVisible = m.isVisible;
    // Marked whatever the flags now say: a room that has just been hidden must vanish from the
    // lists too, so testing isVisible here would miss it.
    dirtyLobbies_.push_back(p.room->gameVersion);
}

// Returns a pointer into the room's member list, or null. Adding or removing members can make it
// invalid, so it must not be kept across either.
Service::Member* Service::FindMember(Room& r, int32_t actor) {
    for (auto& m : r.members)
        if (m.actor == actor) return &m;
    return nullptr;
}

// Null when the peer is in no room, so handlers can use this one check for both the room and the
// seat.
Service::Member* Service::MemberOf(Peer& p) { return p.room ? FindMember(*p.room, p.actor) : nullptr; }

}  // namespace ft::service
