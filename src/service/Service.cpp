// Service.cpp -- the room relay: admission, one handler per message, the cache and the batching.
#include "service/Service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "net/wire/CallSplice.h"
#include "net/wire/WireLimits.h"
#include "net/wire/WireValue.h"
#include "service/Cluster.h"
#include "service/Pages.h"
#include "service/PeerOutput.h"
#include "service/WriteRules.h"

namespace ft::service {

using namespace ft::wire;

struct Service::Peer {
    uint32_t id = 0;
    bool welcomed = false;
    bool closing = false;
    bool inLobby = false;
    bool dirty = false;
    std::string gameVersion;
    std::string nickName;
    Room* room = nullptr;
    int32_t actor = 0;
    uint64_t lastReceiveMs = 0;
    uint64_t connectedMs = 0;
    double messageTokens = 0, byteTokens = 0;
    double relayTokens = 0;
    uint64_t lastRelayRefillMs = 0;
    uint64_t lastBudgetLogMs = 0;
    uint64_t lastRefillMs = 0;
    uint32_t dropsThisSecond = 0;
    uint64_t dropWindowStartMs = 0;
    // Creates on a cluster node wait for a Redis round trip on the service thread: a few a
    // second per client, so nobody can stall every room with a stream of names.
    double createTokens = 5;
    uint64_t createRefillMs = 0;
    PeerOutput out;
};

struct Service::Member {
    Peer* peer = nullptr;  // null while inactive: the connection was lost, the seat is kept
    int32_t actor = 0;
    PropertyTable props;
    std::string nickName;
    std::string ticket;
    uint64_t inactiveSinceMs = 0;
};

struct Service::CacheEntry {
    bool isInstantiate = false;
    int32_t viewId = 0;                // the call's view, or the object's first view
    int32_t creator = 0;
    bool roomObject = false;
    std::vector<int32_t> viewIds;      // every view of an instantiated object
    std::vector<uint8_t> bytes;        // the framed event exactly as first relayed
};

// Instantiated views and transferred scene views; an entry goes when its view does.
struct ViewOwner {
    int32_t owner = 0;
    int32_t initial = 0;  // what the instantiation implies; joiners are told only of changes
};

struct Service::Room {
    std::string key, name, gameVersion;
    uint8_t maxPlayers = 0;
    bool isOpen = true, isVisible = true;
    PropertyTable props;
    std::vector<std::string> lobbyKeys;
    std::string scene;
    int32_t nextActor = 1;
    int32_t master = 0;
    std::vector<Member> members;                    // join order
    std::vector<CacheEntry> cache;                  // send order
    size_t cacheBytes = 0;
    std::unordered_map<int32_t, ViewOwner> owners;  // live views only
    std::vector<WriteRule> rules;
    bool rulesDeclared = false;
    double relayTokens = 0;
    uint64_t lastRelayRefillMs = 0;
    uint64_t relayWindowMs = ~0ull;  // the service's relay window this room last relayed in
    bool full() const { return maxPlayers != 0 && members.size() >= maxPlayers; }
};

namespace {
std::string RoomKey(const std::string& version, const std::string& name) { return version + '\n' + name; }
uint64_t SteadyMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}
bool Contains(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
size_t TableBytes(const PropertyTable& t) {
    std::vector<uint8_t> bytes;
    WireWriter w(bytes);
    PutTable(w, t);
    return bytes.size();
}
bool IsSceneView(int32_t viewId) { return viewId > 0 && viewId < kViewIdsPerActor; }
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace


Service::Service(std::unique_ptr<ServerTransport> transport, ServiceConfig config, Clock clock)
    : transport_(std::move(transport)), config_(config), clock_(clock ? std::move(clock) : Clock(SteadyMs)),
      rng_(config.randomSeed) {
    startMs_ = nowMs_ = clock_();
    lastStatsMs_ = lastLobbyPushMs_ = lastTimeoutCheckMs_ = busyWindowStartMs_ = nowMs_;
    busyWindowCpuSec_ = ThreadCpuSeconds();
}

Service::~Service() = default;

void Service::AttachDirectory(std::unique_ptr<Cluster> directory) { directory_ = std::move(directory); }

uint32_t Service::serverTimeMs() const { return uint32_t(nowMs_ - startMs_) + config_.clockOffsetMs; }

void Service::Step(int waitMs) {
    if (!dirtyPeers_.empty() && waitMs > 0) {
        // Output is held for the tick: arrivals must not end this wait, or every datagram would
        // cost a pass over all peers; they queue in the socket until the tick is due.
        uint64_t due = NextFlushDueMs(), now = clock_();
        if (due > now) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(due - now, uint64_t(waitMs))));
        waitMs = 0;
    }
    transport_->Poll(waitMs, [this](const TransportEvent& ev) {
        nowMs_ = clock_();
        switch (ev.kind) {
            case TransportEvent::Kind::Connected: OnConnected(ev.peer); break;
            case TransportEvent::Kind::Received: OnReceived(ev.peer, ev.channel, ev.data); break;
            case TransportEvent::Kind::Disconnected: OnDisconnected(ev.peer, ev.graceful); break;
        }
    });
    nowMs_ = clock_();
    CheckTimeouts();
    if (directory_) TickDirectory();
    PushLobbies();
    if (nowMs_ - busyWindowStartMs_ >= 100) {
        double cpu = ThreadCpuSeconds();
        busyFraction_ = (cpu - busyWindowCpuSec_) * 1000.0 / double(nowMs_ - busyWindowStartMs_);
        busyWindowStartMs_ = nowMs_;
        busyWindowCpuSec_ = cpu;
    }
    if (!dirtyPeers_.empty() && nowMs_ >= NextFlushDueMs()) {
        FlushAll();
        nextFlushMs_ = nowMs_ + config_.tickMs;
    }
    transport_->Flush();
    MaybeLogStats();
}

void Service::Shutdown(const std::string& reason) {
    for (auto& [id, p] : peers_) {
        if (p->closing) continue;
        Send(*p, Refused{reason});
        FlushPeer(*p);
        transport_->Disconnect(id);
        p->closing = true;
    }
    transport_->Flush();
}

// --- transport events ----------------------------------------------------------------------------

void Service::OnConnected(uint32_t id) {
    auto p = std::make_unique<Peer>();
    p->id = id;
    p->lastReceiveMs = p->lastRefillMs = p->dropWindowStartMs = p->connectedMs = p->lastRelayRefillMs =
        p->createRefillMs = nowMs_;
    p->messageTokens = config_.messageBurst;
    p->byteTokens = config_.byteBurst;
    p->relayTokens = config_.relayByteBurst;
    peers_[id] = std::move(p);
}

// A client that closes on purpose has left; only a lost connection keeps the seat.
void Service::OnDisconnected(uint32_t id, bool graceful) { RemovePeer(id, graceful); }

void Service::RemovePeer(uint32_t id, bool graceful) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    Peer& p = *it->second;
    if (!graceful && !p.closing) {
        // The transport gave up on it (its own timeout: nothing heard or acknowledged for seconds).
        ++stats_.timedOut;
        Log::Info("varnet: peer {} ('{}') lost its connection", id, p.nickName);
    }
    if (graceful) LeaveCurrentRoom(p);
    else KeepSeat(p);
    if (p.dirty) dirtyPeers_.erase(std::remove(dirtyPeers_.begin(), dirtyPeers_.end(), &p), dirtyPeers_.end());
    peers_.erase(it);
}

void Service::OnReceived(uint32_t id, uint8_t channel, std::span<const uint8_t> data) {
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second->closing) return;
    Peer& p = *it->second;
    p.lastReceiveMs = nowMs_;
    ++stats_.datagramsIn;
    stats_.bytesIn += data.size();
    if (data.size() > kMaxDatagram) {
        ++stats_.oversize;
        Log::Warning("varnet: peer {} sent a {} byte datagram (limit {}); dropped", id, data.size(), kMaxDatagram);
        return;
    }
    // Bytes are charged per datagram, so one huge batch cannot slip past the message bucket.
    double dt = double(nowMs_ - p.lastRefillMs) * 1e-3;
    p.lastRefillMs = nowMs_;
    p.messageTokens = std::min(config_.messageBurst, p.messageTokens + dt * config_.messagesPerSecond);
    p.byteTokens = std::min(config_.byteBurst, p.byteTokens + dt * config_.bytesPerSecond);
    p.byteTokens -= double(data.size());

    // Messages are handled as they decode; a malformed one ends the datagram (those before it
    // stand). Calls, the bulk of the traffic, are checked and relayed from their own bytes.
    WireError error = data.empty() ? WireError::Truncated : WireError::None;
    uint8_t badType = 0xFF;
    size_t decoded = 0;
    WireReader r(data);
    while (error == WireError::None && !r.atEnd() && !p.closing) {
        size_t start = data.size() - r.remaining();
        badType = data[start];
        r.U8();
        uint32_t len = r.VarU();
        if (r.ok() && len > kMaxMessage) r.Fail(WireError::TooLong);
        size_t bodyStart = data.size() - r.remaining();
        if (r.ok()) r.Sub(len);
        if (!r.ok()) {
            error = r.error();
            break;
        }
        if (badType == kRpcCallType) {
            RpcCallView call;
            error = PeekRpcCall(data.subspan(bodyStart, len), call);
            if (error != WireError::None) break;
            ++decoded;
            stats_.messagesIn++;
            if (!AdmitMessage(p)) continue;
            if (!p.welcomed) {
                ++stats_.denied;
                Log::Warning("varnet: peer {} sent RpcCall before Hello; dropped", p.id);
                continue;
            }
            encodeScratch_.clear();
            if (p.room) AppendRpcEvent(encodeScratch_, p.actor, serverTimeMs(), call);
            RelayCall(p, call.viewId, call.target);
            continue;
        }
        WireReader frame(data.subspan(start, bodyStart + len - start));
        if (!DecodeMessage(frame, decodeScratch_)) {
            error = frame.error();
            break;
        }
        ++decoded;
        stats_.messagesIn++;
        if (!AdmitMessage(p)) continue;
        Dispatch(p, decodeScratch_);
    }
    if (error != WireError::None) {
        ++stats_.malformed;
        Log::Warning("varnet: peer {} sent a malformed {} on channel {} ({}); {} message(s) before it kept", id,
                     MessageNameOf(badType), channel, WireErrorName(error), decoded);
    }
}

bool Service::AdmitMessage(Peer& p) {
    if (p.messageTokens >= 1 && p.byteTokens >= 0) {
        p.messageTokens -= 1;
        return true;
    }
    ++stats_.rateLimited;
    if (nowMs_ - p.dropWindowStartMs >= 1000) {
        p.dropWindowStartMs = nowMs_;
        p.dropsThisSecond = 0;
    }
    if (++p.dropsThisSecond > config_.floodKickDrops) {
        ++stats_.kickedFlood;
        Log::Warning("varnet: peer {} ('{}') flooded past its rate limit; disconnected", p.id, p.nickName);
        Kick(p, "disconnected: too many messages");
    }
    return false;
}

void Service::Dispatch(Peer& p, Message& m) {
    if (!p.welcomed && !std::holds_alternative<Hello>(m)) {
        ++stats_.denied;
        Log::Warning("varnet: peer {} sent {} before Hello; dropped", p.id, MessageName(m));
        return;
    }
    std::visit(
        [&](auto& msg) {
            using T = std::decay_t<decltype(msg)>;
            if constexpr (requires { this->Handle(p, msg); }) {
                Handle(p, msg);
            } else {
                ++stats_.unexpected;
                Log::Warning("varnet: peer {} sent {}, which only the service sends; dropped", p.id,
                             MessageName(Message(std::in_place_type<T>)));
            }
        },
        m);
}

// --- connection ------------------------------------------------------------------------------------

void Service::Handle(Peer& p, Hello& m) {
    if (p.welcomed) { ++stats_.unexpected; return; }
    if (m.magic != kHelloMagic) {
        ++stats_.refused;
        Log::Info("varnet: refused peer {}: not a Varnet hello (magic {:#010x})", p.id, m.magic);
        Kick(p, "not a Varnet client: the hello carries the wrong magic number");
        return;
    }
    if (m.protocolVersion != kProtocolVersion) {
        ++stats_.refused;
        Log::Info("varnet: refused peer {}: protocol {} (this service speaks {})", p.id, m.protocolVersion, kProtocolVersion);
        Kick(p, fmt::format("protocol version {} is not supported; this service speaks version {}",
                            m.protocolVersion, kProtocolVersion));
        return;
    }
    size_t welcomed = 0;
    for (auto& [id, q] : peers_) welcomed += q->welcomed && !q->closing;
    if (welcomed >= config_.maxClients) {
        ++stats_.refused;
        Log::Info("varnet: refused peer {}: the service holds its maximum of {} clients", p.id, config_.maxClients);
        Kick(p, "the service is full; try again later");
        return;
    }
    p.welcomed = true;
    p.gameVersion = std::move(m.gameVersion);
    p.nickName = std::move(m.nickName);
    Send(p, Welcome{kProtocolVersion, serverTimeMs()});
}

void Service::Handle(Peer& p, Ping& m) {
    // Stamped with the time it leaves, not the time it came: a pong held for the tick would make
    // the client's clock late by half the hold.
    uint64_t leaves = std::max(nowMs_, nextFlushMs_);
    Send(p, Pong{m.clientTimeMs, uint32_t(leaves - startMs_) + config_.clockOffsetMs});
}

void Service::Handle(Peer& p, SetNickName& m) {
    p.nickName = m.nickName;
    if (Member* self = MemberOf(p)) self->nickName = m.nickName;
    if (p.room) Broadcast(*p.room, NickNameChanged{p.actor, p.nickName}, p.actor);
}

// --- lobby and rooms ---------------------------------------------------------------------------------

void Service::Handle(Peer& p, JoinLobby&) {
    p.inLobby = true;
    Send(p, JoinedLobby{});
    if (std::find(dirtyLobbies_.begin(), dirtyLobbies_.end(), p.gameVersion) == dirtyLobbies_.end()) {
        // A fresh lobby client gets its list at once rather than at the next push.
        SendRoomList(p);
    }
}

void Service::SendRoomList(Peer& p) {
    for (auto& frame : EncodeRoomList(ListFor(p.gameVersion).rooms)) SendBytes(p, frame, Channel::Reliable);
}


Service::Room* Service::FindRoom(const std::string& version, const std::string& name) const {
    auto it = rooms_.find(RoomKey(version, name));
    return it == rooms_.end() ? nullptr : it->second.get();
}

std::string Service::NewTicket() {
    // Unguessable: whoever holds it takes the seat back.
    return fmt::format("{:016x}{:016x}", ticketRng_(), ticketRng_());
}

void Service::Fail(Peer& p, Operation op, ErrorCode code) { Send(p, OperationFailed{op, code, ErrorCodeName(code)}); }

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
    if (m.name.empty())  // a cluster's nodes count apart, so each names its rooms with its own name
        m.name = directory_ ? fmt::format("Room-{}-{}", directory_->node(), ++generatedRoomNames_)
                            : fmt::format("Room-{}", ++generatedRoomNames_);
    if (FindRoom(p.gameVersion, m.name)) return Fail(p, Operation::CreateRoom, ErrorCode::NameTaken);
    if (directory_) {
        p.createTokens = std::min(5.0, p.createTokens + double(nowMs_ - p.createRefillMs) * 1e-3);
        p.createRefillMs = nowMs_;
        if (p.createTokens < 1) {
            ++stats_.rateLimited;
            Log::Warning("varnet: peer {} ('{}') creates rooms faster than one a second; refused", p.id, p.nickName);
            return Fail(p, Operation::CreateRoom, ErrorCode::DirectoryUnavailable);
        }
        p.createTokens -= 1;
        uint8_t max = (m.maxPlayers == 0 || m.maxPlayers > config_.maxPlayersPerRoom) ? config_.maxPlayersPerRoom : m.maxPlayers;
        Route route = directory_->PlaceCreate(p.gameVersion, m.name, rooms_.size() >= config_.maxRooms,
                                              {m.name, 0, max, m.isOpen, m.props.Filtered(m.lobbyKeys)}, m.isVisible);
        if (route.code != ErrorCode::None) return Fail(p, Operation::CreateRoom, route.code);
        if (!route.here) return Send(p, Redirect{Operation::CreateRoom, route.address, {}});
    }
    if (rooms_.size() >= config_.maxRooms) return Fail(p, Operation::CreateRoom, ErrorCode::TooManyRooms);
    auto room = std::make_unique<Room>();
    Room& r = *room;
    r.relayTokens = config_.roomRelayByteBurst;
    r.lastRelayRefillMs = nowMs_;
    r.key = RoomKey(p.gameVersion, m.name);
    r.name = m.name;
    r.gameVersion = p.gameVersion;
    r.maxPlayers = (m.maxPlayers == 0 || m.maxPlayers > config_.maxPlayersPerRoom) ? config_.maxPlayersPerRoom : m.maxPlayers;
    r.isOpen = m.isOpen;
    r.isVisible = m.isVisible;
    for (auto& [k, v] : m.props)
        if (!v.isNull()) r.props.Set(k, v);
    r.lobbyKeys = std::move(m.lobbyKeys);
    if (TableBytes(r.props) > kMaxRoomTableBytes || TableBytes(r.props.Filtered(r.lobbyKeys)) > kMaxListedBytes) {
        ++stats_.oversize;
        Log::Warning("varnet: peer {} asked for room '{}' with {} bytes of properties (limit {}, {} listed); refused",
                     p.id, m.name, TableBytes(r.props), kMaxRoomTableBytes, kMaxListedBytes);
        return Fail(p, Operation::CreateRoom, ErrorCode::TooLarge);
    }
    rooms_[r.key] = std::move(room);
    roomOrder_.push_back(&r);
    EnterRoom(p, r, true);
}

void Service::Handle(Peer& p, JoinRoom& m) {
    if (p.room) return Fail(p, Operation::JoinRoom, ErrorCode::AlreadyInRoom);
    Room* r = FindRoom(p.gameVersion, m.name);
    if (!r && directory_) {
        Route route = directory_->RouteJoin(p.gameVersion, m.name);
        if (route.code != ErrorCode::None) return Fail(p, Operation::JoinRoom, route.code);
        return Send(p, Redirect{Operation::JoinRoom, route.address, route.ticket});
    }
    if (!r) return Fail(p, Operation::JoinRoom, ErrorCode::RoomMissing);
    if (!r->isOpen) return Fail(p, Operation::JoinRoom, ErrorCode::RoomClosed);
    if (r->full()) return Fail(p, Operation::JoinRoom, ErrorCode::RoomFull);
    EnterRoom(p, *r, false);
}

void Service::Handle(Peer& p, JoinRandomRoom&) {
    if (p.room) return Fail(p, Operation::JoinRandomRoom, ErrorCode::AlreadyInRoom);
    std::vector<Room*> candidates;
    for (Room* r : roomOrder_)
        if (r->gameVersion == p.gameVersion && r->isOpen && r->isVisible && !r->full()) candidates.push_back(r);
    std::vector<const ClusterRoom*> remote;
    if (directory_) remote = directory_->RandomCandidates(p.gameVersion);
    if (candidates.empty() && remote.empty()) return Fail(p, Operation::JoinRandomRoom, ErrorCode::NoRandomRoom);
    size_t pick = std::uniform_int_distribution<size_t>(0, candidates.size() + remote.size() - 1)(rng_);
    if (pick < candidates.size()) return EnterRoom(p, *candidates[pick], false);
    Route route = directory_->RouteTo(*remote[pick - candidates.size()], JoinKind::Random);
    if (route.code != ErrorCode::None) return Fail(p, Operation::JoinRandomRoom, route.code);
    Send(p, Redirect{Operation::JoinRandomRoom, route.address, route.ticket});
}

void Service::EnterRoom(Peer& p, Room& r, bool created) {
    Member m;
    m.peer = &p;
    m.actor = r.nextActor++;
    m.nickName = p.nickName;
    m.ticket = NewTicket();
    p.room = &r;
    p.actor = m.actor;
    if (r.master == 0) r.master = m.actor;
    r.members.push_back(std::move(m));

    SendJoinState(p, r, created);
    Broadcast(r, PlayerJoined{{p.actor, p.nickName, {}}}, p.actor);
    if (r.isVisible) dirtyLobbies_.push_back(r.gameVersion);
}

// The room as a joiner (or a rejoiner) needs it: state, ticket, the cache replay, owners.
void Service::SendJoinState(Peer& p, Room& r, bool created) {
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
    j.localActor = p.actor;
    for (auto& mem : r.members) j.players.push_back({mem.actor, mem.nickName, mem.props});
    for (auto& frame : EncodeJoin(std::move(j))) SendBytes(p, frame, Channel::Reliable);
    if (config_.rejoinWindowMs > 0)
        if (Member* self = FindMember(r, p.actor)) Send(p, RejoinTicket{self->ticket});
    for (auto& e : r.cache) SendBytes(p, e.bytes, Channel::Reliable);
    // Only owners that differ from what the replayed instantiations imply; what does not fit the
    // closing message goes before it as ordinary ownership changes.
    CacheReplayed done;
    for (auto& [view, rec] : r.owners) {
        if (rec.owner == rec.initial) continue;
        if (done.ownedViews.size() + 2 <= kMaxList) {
            done.ownedViews.push_back(view);
            done.ownedViews.push_back(rec.owner);
        } else {
            Send(p, OwnershipChanged{0, view, rec.owner});
        }
    }
    Send(p, done);
}

void Service::Handle(Peer& p, JoinWithTicket& m) {
    if (!directory_) return Fail(p, Operation::JoinRoom, ErrorCode::BadRequest);
    if (p.room) return Fail(p, Operation::JoinRoom, ErrorCode::AlreadyInRoom);
    TicketedJoin t;
    std::string why;
    if (!directory_->AcceptTicket(m.ticket, t, why)) {
        ++stats_.denied;
        Log::Warning("varnet: peer {} ('{}') presented a join ticket that is {}; refused", p.id, p.nickName, why);
        return Fail(p, Operation::JoinRoom, ErrorCode::BadTicket);
    }
    Operation op = t.kind == JoinKind::Random ? Operation::JoinRandomRoom : Operation::JoinRoom;
    // The ticket says where the client was sent, not that it may enter: the room decides now.
    Room* r = t.gameVersion == p.gameVersion ? FindRoom(t.gameVersion, t.room) : nullptr;
    if (!r) return Fail(p, op, op == Operation::JoinRandomRoom ? ErrorCode::NoRandomRoom : ErrorCode::RoomMissing);
    if (!r->isOpen || (op == Operation::JoinRandomRoom && !r->isVisible))
        return Fail(p, op, op == Operation::JoinRandomRoom ? ErrorCode::NoRandomRoom : ErrorCode::RoomClosed);
    if (r->full()) return Fail(p, op, op == Operation::JoinRandomRoom ? ErrorCode::NoRandomRoom : ErrorCode::RoomFull);
    EnterRoom(p, *r, false);
}

void Service::Handle(Peer& p, LeaveRoom&) {
    if (!p.room) return Fail(p, Operation::LeaveRoom, ErrorCode::NotInRoom);
    LeaveCurrentRoom(p);
    Send(p, LeftRoom{});
}

void Service::LeaveCurrentRoom(Peer& p) {
    Room* rp = p.room;
    if (!rp) return;
    int32_t actor = p.actor;
    p.room = nullptr;
    p.actor = 0;
    RemoveMember(*rp, actor);
}

void Service::KeepSeat(Peer& p) {
    Member* self = MemberOf(p);
    if (!self || config_.rejoinWindowMs == 0) return LeaveCurrentRoom(p);
    Room& r = *p.room;
    self->peer = nullptr;
    self->inactiveSinceMs = nowMs_;
    p.room = nullptr;
    p.actor = 0;
    Log::Info("varnet: actor {} ('{}') of room '{}' lost the connection; the seat is kept for {} ms", self->actor,
              self->nickName, r.name, config_.rejoinWindowMs);
    bool anyActive = false;
    for (auto& m : r.members) anyActive = anyActive || m.peer;
    if (!anyActive) return;
    if (r.master == self->actor) ElectMaster(r);
}

void Service::ExpireSeats() {
    for (Room* r : std::vector<Room*>(roomOrder_)) {
        std::vector<int32_t> gone;
        for (auto& m : r->members)
            if (!m.peer && nowMs_ - m.inactiveSinceMs > config_.rejoinWindowMs) gone.push_back(m.actor);
        for (int32_t actor : gone) {
            Log::Info("varnet: actor {} did not come back to room '{}' in time; removed", actor, r->name);
            bool last = r->members.size() == 1;
            RemoveMember(*r, actor);
            if (last) break;  // the room is gone with him
        }
    }
}

void Service::Handle(Peer& p, RejoinRoom& m) {
    if (p.room) return Fail(p, Operation::JoinRoom, ErrorCode::AlreadyInRoom);
    for (Room* r : roomOrder_) {
        if (r->gameVersion != p.gameVersion) continue;
        for (auto& mem : r->members) {
            if (mem.ticket.empty() || mem.ticket != m.ticket) continue;
            if (mem.peer) break;  // the ticket's holder is connected: a copy is worth nothing
            mem.peer = &p;
            p.room = r;
            p.actor = mem.actor;
            ++stats_.rejoined;
            Log::Info("varnet: actor {} ('{}') is back in room '{}'", mem.actor, p.nickName, r->name);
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
    if (r.isVisible) dirtyLobbies_.push_back(r.gameVersion);
    if (r.members.empty()) return DestroyRoom(r);

    Broadcast(r, PlayerLeft{actor}, 0);
    if (r.master == actor) ElectMaster(r);
    // The leaver's own objects go with him; room objects stay with the room.
    std::vector<int32_t> destroyed;
    for (auto& e : r.cache)
        if (e.isInstantiate && e.creator == actor && !e.roomObject) destroyed.push_back(e.viewId);
    for (int32_t root : destroyed) {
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
            rec.owner = 0;
            Broadcast(r, OwnershipChanged{0, view, 0}, 0);
        }
}

void Service::DestroyRoom(Room& r) {
    if (directory_) directory_->Release(r.gameVersion, r.name);
    roomOrder_.erase(std::remove(roomOrder_.begin(), roomOrder_.end(), &r), roomOrder_.end());
    rooms_.erase(r.key);
}

void Service::ElectMaster(Room& r) {
    int32_t best = 0;
    for (auto& m : r.members)
        if (m.peer && (best == 0 || m.actor < best)) best = m.actor;
    // Only inactive members left: the lowest of them, so a rejoiner finds a master.
    for (auto& m : r.members)
        if (best == 0 || (!FindMember(r, best)->peer && m.actor < best)) best = m.actor;
    r.master = best;
    Broadcast(r, MasterChanged{best}, 0);
}

void Service::Handle(Peer& p, SetMasterClient& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return Fail(p, Operation::SetMaster, ErrorCode::NotInRoom); }
    if (p.room->master != p.actor) { ++stats_.denied; return Fail(p, Operation::SetMaster, ErrorCode::NotMaster); }
    // An inactive member cannot do the master's work until he is back.
    Member* target = FindMember(*p.room, m.actor);
    if (!target || !target->peer) return Fail(p, Operation::SetMaster, ErrorCode::BadRequest);
    p.room->master = m.actor;
    Broadcast(*p.room, MasterChanged{m.actor}, 0);
}

void Service::Handle(Peer& p, SetRoomFlags& m) {
    if (!p.room) { ++stats_.denied; return; }
    p.room->isOpen = m.isOpen;
    p.room->isVisible = m.isVisible;
    dirtyLobbies_.push_back(p.room->gameVersion);
}

Service::Member* Service::FindMember(Room& r, int32_t actor) {
    for (auto& m : r.members)
        if (m.actor == actor) return &m;
    return nullptr;
}

Service::Member* Service::MemberOf(Peer& p) { return p.room ? FindMember(*p.room, p.actor) : nullptr; }

// --- properties ------------------------------------------------------------------------------------------

void Service::Handle(Peer& p, SetProperties& m) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    PropertyTable* target = &r.props;
    if (m.targetActor != 0) {
        Member* mem = FindMember(r, m.targetActor);
        if (!mem) {
            ++stats_.denied;
            Log::Warning("varnet: actor {} wrote properties of actor {}, who is not in room '{}'", p.actor, m.targetActor, r.name);
            return;
        }
        target = &mem->props;
    }
    Writer who{m.targetActor != 0 && m.targetActor == p.actor, r.master == p.actor};
    if (const std::string* key = DeniedKey(r.rules, m.targetActor != 0, who, *target, m.props)) {
        ++stats_.writeDenied;
        Log::Warning("varnet: actor {} may not write '{}' of {} in room '{}'; write dropped", p.actor, *key,
                     m.targetActor ? fmt::format("actor {}", m.targetActor) : std::string("the room"), r.name);
        return RefuseWrite(p, m.targetActor, *target, m.props, ErrorCode::WriteDenied,
                           fmt::format("not allowed to write '{}'", *key));
    }
    PropertyTable merged = *target;
    merged.Merge(m.props);
    size_t limit = m.targetActor ? kMaxPlayerTableBytes : kMaxRoomTableBytes;
    size_t bytes = TableBytes(merged);
    bool listedTooBig = m.targetActor == 0 && TableBytes(merged.Filtered(r.lobbyKeys)) > kMaxListedBytes;
    if (merged.size() > kMaxTableEntries || bytes > limit || listedTooBig) {
        ++stats_.oversize;
        Log::Warning("varnet: actor {} would grow a property table to {} keys, {} bytes (limits {}, {}; {} listed); write dropped",
                     p.actor, merged.size(), bytes, kMaxTableEntries, limit, kMaxListedBytes);
        return RefuseWrite(p, m.targetActor, *target, m.props, ErrorCode::TooLarge,
                           fmt::format("the properties would exceed {} keys or {} bytes", kMaxTableEntries, limit));
    }
    std::vector<uint8_t> changed;
    EncodeMessage(PropertiesChanged{m.targetActor, p.actor, m.props}, changed);
    if (!TakeRelayBudget(p, r, changed.size(), r.members.size() - 1)) return;
    *target = std::move(merged);
    Broadcast(r, PropertiesChanged{m.targetActor, p.actor, m.props}, p.actor);
    if (m.targetActor == 0 && r.isVisible)
        for (auto& [k, v] : m.props)
            if (std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), k) != r.lobbyKeys.end()) {
                dirtyLobbies_.push_back(r.gameVersion);
                break;
            }
}

void Service::Handle(Peer& p, AddProperty& m) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    static const PropertyTable kNothing;
    const PropertyTable* stored = &kNothing;
    PropertyTable* target = &r.props;
    if (m.targetActor != 0) {
        Member* mem = FindMember(r, m.targetActor);
        target = mem ? &mem->props : nullptr;
    }
    if (target) stored = target;
    // Every refusal answers the adder (the game waits for each add's answer), never the others.
    auto refuse = [&](ErrorCode code, const std::string& why) {
        Log::Warning("varnet: actor {} added {} to '{}' in room '{}': {}; refused", p.actor, m.delta, m.key, r.name, why);
        RefuseWrite(p, m.targetActor, *stored, PropertyTable{{m.key, Value()}}, code, why);
    };
    if (!target) {
        ++stats_.denied;
        return refuse(ErrorCode::BadRequest, fmt::format("actor {} is not in the room", m.targetActor));
    }
    const Value* current = target->Find(m.key);
    const int32_t* before = current ? current->tryGet<int32_t>() : nullptr;
    const int64_t sum = int64_t(before ? *before : 0) + m.delta;
    if ((current && !before) || sum < INT32_MIN || sum > INT32_MAX) {
        ++stats_.denied;
        return refuse(ErrorCode::BadRequest, current && !before ? "the key holds another type" : "the sum would overflow");
    }
    const PropertyTable change{{m.key, Value(int32_t(sum))}};
    const Writer who{m.targetActor != 0 && m.targetActor == p.actor, r.master == p.actor};
    if (DeniedKey(r.rules, m.targetActor != 0, who, *target, change)) {
        ++stats_.writeDenied;
        return refuse(ErrorCode::WriteDenied, fmt::format("not allowed to add {} to '{}'", m.delta, m.key));
    }
    PropertyTable merged = *target;
    merged.Merge(change);
    const size_t limit = m.targetActor ? kMaxPlayerTableBytes : kMaxRoomTableBytes;
    const bool listedTooBig = m.targetActor == 0 && TableBytes(merged.Filtered(r.lobbyKeys)) > kMaxListedBytes;
    if (merged.size() > kMaxTableEntries || TableBytes(merged) > limit || listedTooBig) {
        ++stats_.oversize;
        return refuse(ErrorCode::TooLarge, fmt::format("the properties would exceed {} keys or {} bytes", kMaxTableEntries, limit));
    }
    const PropertiesChanged result{m.targetActor, p.actor, change};
    std::vector<uint8_t> bytes;
    EncodeMessage(result, bytes);
    if (!TakeRelayBudget(p, r, bytes.size(), r.members.size())) return refuse(ErrorCode::TooLarge, "over the relay budget");
    *target = std::move(merged);
    Broadcast(r, result, 0);
    if (m.targetActor == 0 && r.isVisible &&
        std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), m.key) != r.lobbyKeys.end())
        dirtyLobbies_.push_back(r.gameVersion);
}

// --- calls, objects, streams ------------------------------------------------------------------------

int32_t Service::OwnerOf(const Room& r, int32_t viewId) const {
    auto it = r.owners.find(viewId);
    return it != r.owners.end() ? it->second.owner : viewId / kViewIdsPerActor;
}

bool Service::Controls(const Room& r, const Member& m, int32_t viewId) const {
    int32_t owner = OwnerOf(r, viewId);
    return owner == m.actor || (owner == 0 && r.master == m.actor);
}

bool Service::AddToCache(Room& r, CacheEntry entry) {
    if (r.cache.size() >= config_.maxCachedEvents || r.cacheBytes + entry.bytes.size() > config_.maxCacheBytes) {
        ++stats_.cacheFull;
        Log::Warning("varnet: room '{}' holds {} cached events of {} bytes; a new one was not kept", r.name, r.cache.size(),
                     r.cacheBytes);
        return false;
    }
    r.cacheBytes += entry.bytes.size();
    r.cache.push_back(std::move(entry));
    return true;
}

void Service::RemoveCached(Room& r, const std::function<bool(const CacheEntry&)>& pred) {
    auto gone = std::remove_if(r.cache.begin(), r.cache.end(), pred);
    for (auto it = gone; it != r.cache.end(); ++it) r.cacheBytes -= it->bytes.size();
    r.cache.erase(gone, r.cache.end());
}

bool Service::TakeRelayBudget(Peer& p, Room& r, size_t bytes, size_t recipients) {
    double cost = double(bytes) * double(recipients);
    if (cost == 0) return true;
    p.relayTokens = std::min(config_.relayByteBurst,
                             p.relayTokens + double(nowMs_ - p.lastRelayRefillMs) * 1e-3 * config_.relayBytesPerSecond);
    p.lastRelayRefillMs = nowMs_;
    if (nowMs_ - relayWindowStartMs_ >= 1000) {
        relayWindowStartMs_ = nowMs_;
        roomsRelayingLastSecond_ = std::max<size_t>(1, roomsRelayingThisSecond_);
        roomsRelayingThisSecond_ = 0;
    }
    if (r.relayWindowMs != relayWindowStartMs_) {
        r.relayWindowMs = relayWindowStartMs_;
        ++roomsRelayingThisSecond_;
    }
    double share = config_.serviceRelayBytesPerSecond / double(std::max(roomsRelayingLastSecond_, roomsRelayingThisSecond_));
    double roomRate = std::min(config_.roomRelayBytesPerSecond, share);
    double roomBurst = std::min(config_.roomRelayByteBurst, 2 * share);
    r.relayTokens = std::min(roomBurst, r.relayTokens + double(nowMs_ - r.lastRelayRefillMs) * 1e-3 * roomRate);
    r.lastRelayRefillMs = nowMs_;
    if (p.relayTokens < 0 || r.relayTokens < 0) {
        ++stats_.overBudget;
        if (nowMs_ - p.lastBudgetLogMs >= 1000) {
            p.lastBudgetLogMs = nowMs_;
            Log::Warning("varnet: actor {} in room '{}' is over its relay budget ({}); messages dropped", p.actor, r.name,
                         p.relayTokens < 0 ? "its own share" : "the room's share");
        }
        return false;
    }
    // Like the byte bucket, one message may overdraw; the next waits for the refill.
    p.relayTokens -= cost;
    r.relayTokens -= cost;
    return true;
}

bool Service::FitsRelay(Peer& p, std::span<const uint8_t> framed, const char* what) {
    if (FitsMessage(framed)) return true;
    ++stats_.oversize;
    Log::Warning("varnet: actor {} sent a {} that would be relayed as {} bytes (limit {}); dropped", p.actor, what,
                 FramedBodySize(framed), kMaxMessage);
    return false;
}

void Service::Handle(Peer& p, RpcCall& m) {
    encodeScratch_.clear();
    if (p.room) EncodeMessage(RpcEvent{p.actor, serverTimeMs(), m.viewId, std::move(m.method), std::move(m.args)}, encodeScratch_);
    RelayCall(p, m.viewId, m.target);
}

// `encodeScratch_` holds the framed RpcEvent when the sender is in a room.
void Service::RelayCall(Peer& p, int32_t viewId, WireTarget target) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    if (!FitsRelay(p, encodeScratch_, "call")) return;
    size_t recipients = target == WireTarget::MasterClient ? (r.master != p.actor ? 1 : 0) : r.members.size() - 1;
    if (!TakeRelayBudget(p, r, encodeScratch_.size(), recipients)) return;
    switch (target) {
        case WireTarget::MasterClient:
            if (Member* master = FindMember(r, r.master); master && master->peer)
                SendBytes(*master->peer, encodeScratch_, Channel::Reliable);
            return;
        case WireTarget::AllBuffered:
        case WireTarget::OthersBuffered: {
            CacheEntry e;
            e.viewId = viewId;
            e.creator = p.actor;
            e.bytes = encodeScratch_;
            AddToCache(r, std::move(e));
            break;
        }
        case WireTarget::All:
        case WireTarget::Others: break;
    }
    // The sender runs All and AllBuffered at once, so it is left out here.
    for (auto& mem : r.members)
        if (mem.actor != p.actor && mem.peer) SendBytes(*mem.peer, encodeScratch_, Channel::Reliable);
}

void Service::Handle(Peer& p, ClearRpcs& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return; }
    if (!Controls(*p.room, *self, m.viewId) && p.room->master != p.actor) {
        ++stats_.notOwner;
        Log::Warning("varnet: actor {} tried to clear the cached calls of view {}, which it does not control", p.actor, m.viewId);
        return;
    }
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
        bool inBlock = id / kViewIdsPerActor == p.actor && id % kViewIdsPerActor != 0;
        bool taken = r.owners.count(id) != 0 || std::find(ids.begin(), ids.begin() + std::ptrdiff_t(i), id) != ids.begin() + std::ptrdiff_t(i);
        if (!inBlock || taken) {
            ++stats_.denied;
            Log::Warning("varnet: actor {} instantiated '{}' with view id {} ({}); dropped", p.actor, m.data.templateName, id,
                         inBlock ? "in use or repeated" : "outside its block");
            return;
        }
    }
    InstantiateEvent ev{p.actor, serverTimeMs(), m.data};
    encodeScratch_.clear();
    EncodeMessage(ev, encodeScratch_);
    if (!FitsRelay(p, encodeScratch_, "instantiation")) return;
    if (!TakeRelayBudget(p, r, encodeScratch_.size(), r.members.size() - 1)) return;
    int32_t owner = m.data.isRoomObject ? 0 : p.actor;
    for (int32_t id : ids) r.owners[id] = ViewOwner{owner, owner};
    CacheEntry e;
    e.isInstantiate = true;
    e.viewId = ids.empty() ? 0 : ids.front();
    e.creator = p.actor;
    e.roomObject = m.data.isRoomObject;
    e.viewIds = ids;
    e.bytes = encodeScratch_;
    AddToCache(r, std::move(e));
    for (auto& mem : r.members)
        if (mem.actor != p.actor && mem.peer) SendBytes(*mem.peer, encodeScratch_, Channel::Reliable);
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
    std::vector<int32_t> views{m.viewId};
    for (auto& e : r.cache)
        if (e.isInstantiate && Contains(e.viewIds, m.viewId)) views = e.viewIds;
    RemoveCached(r, [&](const CacheEntry& e) { return Contains(views, e.viewId); });
    for (int32_t v : views) r.owners.erase(v);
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
    if (it == r.owners.end() && !IsSceneView(m.viewId)) {
        ++stats_.denied;
        Log::Warning("varnet: actor {} transferred view {}, which does not exist in room '{}'", p.actor, m.viewId, r.name);
        return;
    }
    int32_t current = it != r.owners.end() ? it->second.owner : 0;
    // Every client of a seat change asks for the same transfer; the first one did it.
    if (current == m.newOwner) return;
    bool takesRoomObject = current == 0 && m.newOwner == p.actor;
    if (!Controls(r, *self, m.viewId) && r.master != p.actor && !takesRoomObject) {
        ++stats_.notOwner;
        Log::Warning("varnet: actor {} tried to transfer view {} of actor {}, which it does not control", p.actor, m.viewId,
                     current);
        return;
    }
    if (it == r.owners.end()) it = r.owners.emplace(m.viewId, ViewOwner{0, 0}).first;
    it->second.owner = m.newOwner;
    Broadcast(r, OwnershipChanged{p.actor, m.viewId, m.newOwner}, p.actor);
}

void Service::Handle(Peer& p, StreamData& m) {
    Member* self = MemberOf(p);
    if (!self) { ++stats_.denied; return; }
    Room& r = *p.room;
    static_assert(kMaxStreamEntries <= 64, "one bit per entry");
    uint64_t controlled = 0;
    size_t bytes = 0;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        if (!Controls(r, *self, m.entries[i].viewId)) {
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
    for (auto& e : r.cache)
        if (e.isInstantiate) gone.insert(gone.end(), e.viewIds.begin(), e.viewIds.end());
    RemoveCached(r, [&](const CacheEntry& e) { return e.isInstantiate || Contains(gone, e.viewId); });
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
    r.rules = std::move(m.rules);
    r.rulesDeclared = true;
}

// --- output ------------------------------------------------------------------------------------------

void Service::Send(Peer& p, const Message& m, Channel ch) {
    encodeScratch_.clear();
    EncodeMessage(m, encodeScratch_);
    SendBytes(p, encodeScratch_, ch);
}

void Service::MarkDirty(Peer& p) {
    if (!p.dirty) {
        p.dirty = true;
        dirtyPeers_.push_back(&p);
    }
}

void Service::SendBytes(Peer& p, std::span<const uint8_t> bytes, Channel, uint32_t messages) {
    p.out.AppendReliable(bytes, messages);
    stats_.messagesOut += messages;
    MarkDirty(p);
}

void Service::SendStream(Peer& p, int32_t sender, uint16_t serverTimeMs, const StreamEntry& e) {
    uint64_t before = p.out.superseded();
    p.out.PutStream(sender, serverTimeMs, e.viewId, e.data);
    stats_.streamsSuperseded += p.out.superseded() - before;
    ++stats_.messagesOut;
    ++stats_.streamsOut;
    MarkDirty(p);
}

void Service::Broadcast(Room& r, const Message& m, int32_t exceptActor, Channel ch) {
    broadcastScratch_.clear();
    EncodeMessage(m, broadcastScratch_);
    for (auto& mem : r.members)
        if (mem.actor != exceptActor && mem.peer) SendBytes(*mem.peer, broadcastScratch_, ch);
}

void Service::FlushPeer(Peer& p) {
    p.out.Drain([&](uint8_t ch, std::span<const uint8_t> bytes) {
        transport_->Send(p.id, ch, bytes);
        ++stats_.datagramsOut;
        stats_.bytesOut += bytes.size();
        if (ch == 1) stats_.streamBytesOut += bytes.size();
    });
}

void Service::FlushAll() {
    for (Peer* p : dirtyPeers_) {
        FlushPeer(*p);
        p->dirty = false;
    }
    dirtyPeers_.clear();
}

uint64_t Service::NextFlushDueMs() const { return nextFlushMs_; }

void Service::Kick(Peer& p, const std::string& reason, bool keepSeat) {
    if (p.closing) return;
    Send(p, Refused{reason});
    FlushPeer(p);
    if (keepSeat) KeepSeat(p);
    else LeaveCurrentRoom(p);
    p.closing = true;
    transport_->Disconnect(p.id);
}

// --- periodic work -------------------------------------------------------------------------------------

void Service::CheckTimeouts() {
    if (nowMs_ - lastTimeoutCheckMs_ < 100) return;
    lastTimeoutCheckMs_ = nowMs_;
    for (auto& [id, p] : peers_) {
        if (p->closing) continue;
        if (!p->welcomed && nowMs_ - p->connectedMs > config_.helloTimeoutMs) {
            ++stats_.noHello;
            Log::Info("varnet: peer {} said no hello within {} ms; dropped", id, config_.helloTimeoutMs);
            Kick(*p, "no hello in time");
            continue;
        }
        if (nowMs_ - p->lastReceiveMs <= config_.timeoutMs) continue;
        ++stats_.timedOut;
        Log::Info("varnet: peer {} ('{}') silent for {} ms; dropped", id, p->nickName, nowMs_ - p->lastReceiveMs);
        Kick(*p, "timed out", true);
    }
    CheckSlowPeers();
    ExpireSeats();
}

void Service::CheckSlowPeers() {
    for (auto& [id, p] : peers_) {
        if (p->closing) continue;
        size_t queued = transport_->QueuedBytes(id);
        if (queued <= config_.maxQueuedBytes) continue;
        ++stats_.slow;
        Log::Warning("varnet: peer {} ('{}') holds {} unacknowledged bytes (limit {}); disconnected as slow", id,
                     p->nickName, queued, config_.maxQueuedBytes);
        Kick(*p, "disconnected: not keeping up with the room's traffic");
    }
}

void Service::PushLobbies() {
    if (dirtyLobbies_.empty() || nowMs_ - lastLobbyPushMs_ < config_.lobbyPushIntervalMs) return;
    lastLobbyPushMs_ = nowMs_;
    std::sort(dirtyLobbies_.begin(), dirtyLobbies_.end());
    dirtyLobbies_.erase(std::unique(dirtyLobbies_.begin(), dirtyLobbies_.end()), dirtyLobbies_.end());
    for (auto& version : dirtyLobbies_) {
        auto watching = [&](const Peer& p) { return p.inLobby && !p.room && !p.closing && p.gameVersion == version; };
        // Nobody to show it to: the list is not built, and the cluster need not follow it.
        if (std::none_of(peers_.begin(), peers_.end(), [&](auto& e) { return watching(*e.second); })) continue;
        Frames frames = EncodeRoomList(ListFor(version).rooms);
        for (auto& [id, p] : peers_)
            if (watching(*p))
                for (auto& frame : frames) SendBytes(*p, frame, Channel::Reliable);
    }
    dirtyLobbies_.clear();
}

RoomList Service::ListFor(const std::string& version) const {
    RoomList list;
    for (Room* r : roomOrder_)
        if (r->gameVersion == version && r->isVisible)
            list.rooms.push_back({r->name, uint8_t(std::min<size_t>(r->members.size(), 255)), r->maxPlayers, r->isOpen,
                                  r->props.Filtered(r->lobbyKeys)});
    if (directory_)
        directory_->AppendListings(version, list.rooms, kMaxRoomsListed - std::min(kMaxRoomsListed, list.rooms.size()));
    if (list.rooms.size() > kMaxRoomsListed) list.rooms.resize(kMaxRoomsListed);
    return list;
}

std::string Service::StatsLine() const {
    double secs = std::max(1e-3, double(nowMs_ - lastStatsMs_) * 1e-3);
    const ServiceStats& a = statsAtLastLine_;
    const ServiceStats& b = stats_;
    return fmt::format(
        "varnet stats: clients={} rooms={} busy={:.0f}% tick_ms={} msg_in={:.0f}/s msg_out={:.0f}/s bytes_in={:.0f}/s bytes_out={:.0f}/s "
        "client_bytes_in={:.0f}/s client_bytes_out={:.0f}/s datagrams_in={:.0f}/s streams_out={:.0f}/s stream_bytes_out={:.0f}/s "
        "datagrams_out={:.0f}/s drops={} (malformed={} oversize={} rate={} budget={} not_owner={} denied={} write_denied={} "
        "unexpected={} cache_full={}) refused={} kicked_flood={} slow={} no_hello={} timed_out={} rejoined={}",
        peers_.size(), rooms_.size(), busyFraction_ * 100.0, config_.tickMs, double(b.messagesIn - a.messagesIn) / secs, double(b.messagesOut - a.messagesOut) / secs,
        double(b.bytesIn - a.bytesIn) / secs, double(b.bytesOut - a.bytesOut) / secs,
        double(b.bytesIn - a.bytesIn) / secs / double(std::max<size_t>(1, peers_.size())),
        double(b.bytesOut - a.bytesOut) / secs / double(std::max<size_t>(1, peers_.size())),
        double(b.datagramsIn - a.datagramsIn) / secs, double(b.streamsOut - a.streamsOut) / secs,
        double(b.streamBytesOut - a.streamBytesOut) / secs,
        double(b.datagramsOut - a.datagramsOut) / secs, b.drops(), b.malformed, b.oversize,
        b.rateLimited, b.overBudget, b.notOwner, b.denied, b.writeDenied, b.unexpected, b.cacheFull, b.refused,
        b.kickedFlood, b.slow, b.noHello, b.timedOut, b.rejoined) +
           WireStats(secs) +
           (directory_ ? fmt::format(" directory={} nodes={} remote_rooms={}", directory_->connected() ? "up" : "down",
                                     directory_->liveNodeCount(), directory_->remoteRoomCount())
                       : std::string());
}

void Service::TickDirectory() {
    directory_->Tick(nowMs_, rooms_.size(), config_.maxRooms, [this](const Cluster::Emit& emit) {
        for (Room* r : roomOrder_)
            emit(r->gameVersion, r->isVisible,
                 {r->name, uint8_t(std::min<size_t>(r->members.size(), 255)), r->maxPlayers, r->isOpen,
                  r->props.Filtered(r->lobbyKeys)});
    }, dirtyLobbies_);
}

// The socket's own view: datagrams both ways (acknowledgements and retransmissions included),
// and what the transport dropped before any message was read.
std::string Service::WireStats(double secs) const {
    wire::TransportCounters w = transport_->counters();
    const wire::TransportCounters& a = wireAtLastLine_;
    return fmt::format(" wire_in={:.0f}/s wire_out={:.0f}/s retransmits={:.0f}/s wire_malformed={} wire_stray={}",
                       double(w.datagramsIn - a.datagramsIn) / secs, double(w.datagramsOut - a.datagramsOut) / secs,
                       double(w.retransmits - a.retransmits) / secs, w.malformed, w.stray);
}

void Service::MaybeLogStats() {
    if (config_.statsIntervalMs == 0 || nowMs_ - lastStatsMs_ < config_.statsIntervalMs) return;
    Log::Info("{}", StatsLine());
    statsAtLastLine_ = stats_;
    wireAtLastLine_ = transport_->counters();
    lastStatsMs_ = nowMs_;
}

size_t Service::OwnershipRecords(const std::string& gameVersion, const std::string& roomName) const {
    Room* r = FindRoom(gameVersion, roomName);
    return r ? r->owners.size() : 0;
}

std::vector<Service::CachedEventInfo> Service::CachedEvents(const std::string& gameVersion, const std::string& roomName) const {
    std::vector<CachedEventInfo> out;
    if (Room* r = FindRoom(gameVersion, roomName))
        for (auto& e : r->cache) out.push_back({e.isInstantiate, e.viewId});
    return out;
}

}  // namespace ft::service
