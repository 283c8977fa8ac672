// ServiceRelay.cpp -- calls, objects, ownership and streams relayed to the room.
#include <algorithm>

#include "engine/core/Log.h"
#include "net/wire/CallSplice.h"
#include "net/wire/WireLimits.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// --- calls, objects, streams ------------------------------------------------------------------------

int32_t Service::OwnerOf(const Room& r, int32_t viewId) const {
    // A view without a record belongs to the actor whose block its id lies in. If blocks held 1000
    // ids, view 3007 would be actor 3's, and view 7 would give 0, the room.
    auto it = r.owners.find(viewId);
    return it != r.owners.end() ? it->second.owner : viewId / kViewIdsPerActor;
}

bool Service::Controls(const Room& r, const Member& m, int32_t viewId) const {
    int32_t owner = OwnerOf(r, viewId);
    // Views owned by 0 belong to the room, and the master acts for it.
    return owner == m.actor || (owner == 0 && r.master == m.actor);
}

void Service::Handle(Peer& p, RpcCall& m) {
    encodeScratch_.clear();
    // The method and arguments are moved into the event, so `m` keeps just its view id and target
    // for the call below. Outside a room nothing is encoded, and RelayCall refuses before it reads
    // the buffer.
    if (p.room) EncodeMessage(RpcEvent{p.actor, serverTimeMs(), m.viewId, std::move(m.method), std::move(m.args)}, encodeScratch_);
    RelayCall(p, m.viewId, m.target);
}

// `encodeScratch_` holds the framed RpcEvent when the sender is in a room.
void Service::RelayCall(Peer& p, int32_t viewId, WireTarget target) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    if (!FitsRelay(p, encodeScratch_, "call")) return;
    const bool toSender = target == WireTarget::AllViaService || target == WireTarget::AllBufferedViaService;
    // Counts the copies to be paid for. In a room of four, a call to everyone through the service
    // costs four, one to the others three, and one to the master one, or none when the master sent
    // it himself.
    size_t recipients = target == WireTarget::MasterClient ? (r.master != p.actor ? 1 : 0)
                        : toSender                     ? r.members.size()
                                                       : r.members.size() - 1;
    if (!TakeRelayBudget(p, r, encodeScratch_.size(), recipients)) return;
    switch (target) {
        case WireTarget::MasterClient:
            // The master may be holding a kept seat without a connection, so his peer is checked
            // as well. A call to the master goes to him alone: it returns before the cache and the
            // watchers.
            if (Member* master = FindMember(r, r.master); master && master->peer)
                SendBytes(*master->peer, encodeScratch_, Channel::Reliable);
            return;
        case WireTarget::AllBuffered:
        case WireTarget::OthersBuffered:
        case WireTarget::AllBufferedViaService: {
            // Buffered calls are kept as the finished frame, which JoinStateFrames later replays
            // to joiners unchanged, with the original sender and time.
            CacheEntry e;
            e.viewId = viewId;
            e.creator = p.actor;
            // Copied and not moved, because the same buffer is still sent to the members below.
            e.bytes = encodeScratch_;
            AddToCache(r, std::move(e));
            break;
        }
        case WireTarget::All:
        case WireTarget::Others:
        case WireTarget::AllViaService: break;
    }
    // The sender runs All and AllBuffered at once, so it is left out of those.
    for (auto& mem : r.members)
        if ((toSender || mem.actor != p.actor) && mem.peer) SendBytes(*mem.peer, encodeScratch_, Channel::Reliable);
    ToWatchers(r, encodeScratch_, Channel::Reliable);
}

void Service::Handle(Peer& p, ClearRpcs& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return; }
    // The master may clear the calls of a view he does not control; others need control of it.
    if (!Controls(*p.room, *self, m.viewId) && p.room->master != p.actor) {
        ++stats_.notOwner;
        Log::Warning("varnet: actor {} tried to clear the cached calls of view {}, which it does not control", p.actor, m.viewId);
        return;
    }
    // The entry that created the object stays, so later joiners still get the object, without its
    // old calls.
    RemoveCached(*p.room, [&](const CacheEntry& e) { return !e.isInstantiate && e.viewId == m.viewId; });
}

void Service::Handle(Peer& p, InstantiateCall& m) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    auto& ids = m.data.viewIds;
    if (m.data.isRoomObject && r.master != p.actor) {
        ++stats_.denied;
        Log::Warning("varnet: actor {} is not the master client and cannot create room object '{}'", p.actor, m.data.templateName);
        return;
    }
    if (ids.empty()) {
        ++stats_.denied;
        Log::Warning("varnet: actor {} instantiated '{}' without a view id; dropped", p.actor, m.data.templateName);
        return;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        int32_t id = ids[i];
        // An actor may use the ids of his own block except its first, the one that divides evenly.
        // This holds for room objects too, which the master creates with ids from his block.
        bool inBlock = id / kViewIdsPerActor == p.actor && id % kViewIdsPerActor != 0;
        // An id is taken if the room has a record of it or if it stands earlier in this same list.
        // The search ends before position i, so an id does not match itself: in {a, b, a} the
        // third is caught.
        bool taken = r.owners.count(id) != 0 || std::find(ids.begin(), ids.begin() + std::ptrdiff_t(i), id) != ids.begin() + std::ptrdiff_t(i);
        if (!inBlock || taken) {
            ++stats_.denied;
            Log::Warning("varnet: actor {} instantiated '{}' with view id {} ({}); dropped", p.actor, m.data.templateName, id,
                         inBlock ? "in use or repeated" : "outside its block");
            return;
        }
    }
    // The data is passed without a move, because `ids` refers into it and is read again below.
    InstantiateEvent ev{p.actor, serverTimeMs(), m.data};
    encodeScratch_.clear();
    EncodeMessage(ev, encodeScratch_);
    if (!FitsRelay(p, encodeScratch_, "instantiation")) return;
    if (!TakeRelayBudget(p, r, encodeScratch_.size(), r.members.size() - 1)) return;
    int32_t owner = m.data.isRoomObject ? 0 : p.actor;
    // Recorded once the ids, size and budget have all passed, so a refused object claims no ids.
    // Owner and initial owner start equal, which tells JoinStateFrames that the replayed
    // instantiation already says who owns the view.
    for (int32_t id : ids) r.owners[id] = ViewOwner{owner, owner};
    CacheEntry e;
    e.isInstantiate = true;
    // The first id stands for the whole object: destroying it and cleaning up after a leaver both
    // go by this one.
    e.viewId = ids.empty() ? 0 : ids.front();
    e.creator = p.actor;
    e.roomObject = m.data.isRoomObject;
    e.viewIds = ids;
    e.bytes = encodeScratch_;
    AddToCache(r, std::move(e));
    for (auto& mem : r.members)
        if (mem.actor != p.actor && mem.peer) SendBytes(*mem.peer, encodeScratch_, Channel::Reliable);
    ToWatchers(r, encodeScratch_, Channel::Reliable);
}

void Service::Handle(Peer& p, DestroyCall& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return; }
    Room& r = *p.room;
    if (!Controls(r, *self, m.viewId) && r.master != p.actor) {
        ++stats_.notOwner;
        Log::Warning("varnet: actor {} tried to destroy view {}, which it does not control", p.actor, m.viewId);
        return;
    }
    // Starts with the named view alone, which covers a view that no cached instantiation lists. If
    // it is part of an object, the loop below widens the list to all of that object's views.
    std::vector<int32_t> views{m.viewId};
    for (auto& e : r.cache)
        if (e.isInstantiate && Contains(e.viewIds, m.viewId)) views = e.viewIds;
    // Takes out the object's instantiation, filed under its first view, and the buffered calls
    // made on any of its views. Otherwise a joiner would be replayed calls to something that is
    // gone.
    RemoveCached(r, [&](const CacheEntry& e) { return Contains(views, e.viewId); });
    for (int32_t v : views) r.owners.erase(v);
    // The room is told the object's first view even if the request named another: for an object
    // with views 11 and 12, a request for 12 announces 11.
    Broadcast(r, DestroyEvent{p.actor, views.front()}, p.actor);
}

void Service::Handle(Peer& p, TransferOwnership& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return; }
    Room& r = *p.room;
    if (m.newOwner != 0 && !FindMember(r, m.newOwner)) {
        ++stats_.denied;
        Log::Warning("varnet: actor {} gave view {} to actor {}, who is not in the room", p.actor, m.viewId, m.newOwner);
        return;
    }
    auto it = r.owners.find(m.viewId);
    // Scene views get a record here on their first transfer, so one without a record is normal.
    // For other ids no record means no such object.
    if (it == r.owners.end() && !IsSceneView(m.viewId)) {
        ++stats_.denied;
        Log::Warning("varnet: actor {} transferred view {}, which does not exist in room '{}'", p.actor, m.viewId, r.name);
        return;
    }
    int32_t current = it != r.owners.end() ? it->second.owner : 0;
    // Every client of a seat change asks for the same transfer; the first one did it.
    if (current == m.newOwner) return;
    // A member may take a view the room owns for himself without controlling it, but may not hand
    // it to someone else.
    bool takesRoomObject = current == 0 && m.newOwner == p.actor;
    if (!Controls(r, *self, m.viewId) && r.master != p.actor && !takesRoomObject) {
        ++stats_.notOwner;
        Log::Warning("varnet: actor {} tried to transfer view {} of actor {}, which it does not control", p.actor, m.viewId,
                     current);
        return;
    }
    // The initial owner is 0, what a joiner assumes for a scene view, so the new owner counts as a
    // difference and is reported to him.
    if (it == r.owners.end()) it = r.owners.emplace(m.viewId, ViewOwner{0, 0}).first;
    it->second.owner = m.newOwner;
    Broadcast(r, OwnershipChanged{p.actor, m.viewId, m.newOwner}, p.actor);
}

void Service::Handle(Peer& p, StreamData& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return; }
    Room& r = *p.room;
    static_assert(kMaxStreamEntries <= 64, "one bit per entry");
    // Bit i is set when the sender controls entry i, so entries 0 and 2 give 5. Marking first lets
    // the budget be taken for the whole message before any of it is sent.
    uint64_t controlled = 0;
    size_t bytes = 0;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        if (!Controls(r, *self, m.entries[i].viewId)) {
            // An entry the sender does not control is dropped by itself; the rest of the message
            // still goes out.
            ++stats_.notOwner;
            continue;
        }
        controlled |= uint64_t(1) << i;
        bytes += m.entries[i].data.size() + 8;  // the entry and its share of the stream message's framing
    }
    if (controlled == 0 || !TakeRelayBudget(p, r, bytes, r.members.size() - 1)) return;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        if (!(controlled & (uint64_t(1) << i))) continue;
        for (auto& mem : r.members)
            if (mem.actor != p.actor && mem.peer) SendStream(*mem.peer, p.actor, m.serverTimeMs, m.entries[i]);
        StreamToWatchers(r, p.actor, m.serverTimeMs, m.entries[i]);
    }
}

void Service::Handle(Peer& p, LoadScene& m) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    if (r.master != p.actor) {
        ++stats_.denied;
        Log::Warning("varnet: actor {} is not the master client of '{}' and cannot change its scene", p.actor, r.name);
        return;
    }
    r.scene = m.scene;
    // Instantiated objects die with the old scene on every client; their cached events go too.
    std::vector<int32_t> gone;
    // The view ids are gathered before the cache is trimmed, as the entries removed below are
    // where they are listed.
    for (auto& e : r.cache)
        if (e.isInstantiate) gone.insert(gone.end(), e.viewIds.begin(), e.viewIds.end());
    // Takes the buffered calls on those objects along with the instantiations, so a joiner is not
    // replayed calls to views of the old scene.
    RemoveCached(r, [&](const CacheEntry& e) { return e.isInstantiate || Contains(gone, e.viewId); });
    // Dropping the records also frees the ids, which could not be instantiated again while they
    // were listed as in use.
    for (int32_t v : gone) r.owners.erase(v);
    // The new scene's views start with the room again.
    std::erase_if(r.owners, [](const auto& kv) { return IsSceneView(kv.first); });
    Broadcast(r, SceneChanged{p.actor, m.scene}, p.actor);
}

void Service::Handle(Peer& p, DeclareWriteRules& m) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    // Once, by the master: the creator declares them with the room, before anyone else is in it;
    // a later master cannot loosen them.
    if (r.master != p.actor || r.rulesDeclared) {
        ++stats_.denied;
        Log::Warning("varnet: actor {} may not declare write rules in room '{}' ({}); ignored", p.actor, r.name,
                     r.rulesDeclared ? "declared already" : "not the master client");
        return;
    }
    // From now on DeniedKey judges both property writes and adds by these rules.
    r.rules = std::move(m.rules);
    r.rulesDeclared = true;
}

}  // namespace ft::service
