// Service.h -- the Varnet service: lobby, rooms, actors, master client, properties, the per-room
// cache of buffered calls and instantiations, relaying of calls and per-tick streams, and the
// server clock.
//
// The service is the authority: it stamps the sender on everything it relays, checks ownership
// of per-tick data, enforces sizes and rates, and times out silent clients. It runs on any
// ServerTransport and is driven by Step (one tick: receive everything pending, handle it, send one
// batch per peer and channel). Not thread-safe: one thread steps it (EmbeddedService runs it on
// its own thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Messages.h"
#include "engine/core/Log.h"
#include "net/wire/Transport.h"
#include "service/FlushPolicy.h"
#include "service/ServiceConfig.h"
#include "service/ServiceStats.h"

namespace ft::service {

class Cluster;
class RecordWriter;

class Service {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds, monotonic
    using CpuClock = std::function<double()>;  // seconds of CPU the stepping thread has used
    using Sleeper = std::function<void(uint64_t ms)>;

    // `clock` defaults to the steady clock, `cpu` to the stepping thread's CPU time, `sleep` to
    // the thread's sleep; tests pass the loopback network's clock, a CPU figure and a sleep that
    // advances that clock.
    Service(std::unique_ptr<wire::ServerTransport> transport, ServiceConfig config = {}, Clock clock = {},
            CpuClock cpu = {}, Sleeper sleep = {});
    // While output is held the loop still reads its socket this often: a flood arriving meanwhile
    // would otherwise overflow the socket's buffer, and the kernel drops honest datagrams with it.
    static constexpr uint64_t kHeldReadSliceMs = 2;
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // One tick; waits up to `waitMs`. With nothing held, an arriving datagram ends the wait at
    // once; while output is held, it sleeps until the held output falls due, or for
    // kHeldReadSliceMs at most, and then reads what came (an arrival never ends that sleep, so a
    // busy service does not pay a pass for every datagram).
    void Step(int waitMs = 0);
    // Tells every client the service is going away and closes the connections.
    void Shutdown(const std::string& reason = wire::kShuttingDownReason);
    // Stops taking rooms and players (creates and joins are refused; a cluster node leaves the
    // directory at once, so new players go to other nodes), closes the lobby and the rooms with no
    // match running, tells the rest (room property kClosingProperty) and closes each room, its
    // spectators with it, when its match ends (config.matchStartKey written again) or it empties;
    // what still runs after `seconds` is shut down. Rejoins of kept seats are still taken.
    void BeginDrain(uint32_t seconds);
    bool draining() const { return draining_; }
    // Draining and no client left.
    bool drained() const { return draining_ && peers_.empty(); }
    // Prometheus text exposition: counters since the start and gauges of now.
    std::string MetricsText() const;
    // Taking players: not draining and, on a cluster node, in the directory.
    bool ready() const;
    // Why it is not ready, for an operator; empty when it is.
    std::string readiness() const;

    // 32-bit milliseconds that wrap; what clients estimate as the server timestamp.
    uint32_t serverTimeMs() const;
    const ServiceStats& stats() const { return stats_; }
    size_t clientCount() const { return peers_.size(); }
    size_t roomCount() const { return rooms_.size(); }
    uint16_t port() const { return transport_->port(); }
    // Joins this node to a cluster: lobby, names and joins span every node of the directory.
    void AttachDirectory(std::unique_ptr<Cluster> directory);
    Cluster* directory() const { return directory_.get(); }
    // The stats line, as logged every statsIntervalMs (rates over the last interval).
    std::string StatsLine() const;
    // How long output is held now before it leaves (at most config.tickMs).
    uint32_t flushDelayMs() const { return flushPolicy_.delayMs(); }

    // Introspection for tests: views with an ownership record in a room.
    size_t OwnershipRecords(const std::string& gameVersion, const std::string& roomName) const;
    // Introspection for tests: the cached events of a room, oldest first, as (kind, view id).
    struct CachedEventInfo {
        bool isInstantiate;
        int32_t viewId;
    };
    std::vector<CachedEventInfo> CachedEvents(const std::string& gameVersion, const std::string& roomName) const;

private:
    // How long a connection welcomed while draining has to present its rejoin ticket.
    static constexpr uint64_t kLateArrivalMs = 3000;
    struct Peer;
    struct Room;
    struct Member;
    struct CacheEntry;

    // Transport events.
    void OnConnected(uint32_t id);
    void OnReceived(uint32_t id, uint8_t channel, std::span<const uint8_t> data);
    void OnDisconnected(uint32_t id, bool graceful);
    bool AdmitMessage(Peer& p);
    void Dispatch(Peer& p, wire::Message& m);

    // One handler per message a client may send.
    void Handle(Peer& p, wire::Hello& m);
    void Handle(Peer& p, wire::Ping& m);
    void Handle(Peer& p, wire::JoinLobby& m);
    void Handle(Peer& p, wire::CreateRoom& m);
    void Handle(Peer& p, wire::JoinRoom& m);
    void Handle(Peer& p, wire::JoinRandomRoom& m);
    void Handle(Peer& p, wire::LeaveRoom& m);
    void Handle(Peer& p, wire::SetMasterClient& m);
    void Handle(Peer& p, wire::SetRoomFlags& m);
    void Handle(Peer& p, wire::SetProperties& m);
    void Handle(Peer& p, wire::AddProperty& m);
    void Handle(Peer& p, wire::SetNickName& m);
    void Handle(Peer& p, wire::RpcCall& m);
    void RelayCall(Peer& p, int32_t viewId, wire::WireTarget target);
    void Handle(Peer& p, wire::ClearRpcs& m);
    void Handle(Peer& p, wire::InstantiateCall& m);
    void Handle(Peer& p, wire::DestroyCall& m);
    void Handle(Peer& p, wire::TransferOwnership& m);
    void Handle(Peer& p, wire::StreamData& m);
    void Handle(Peer& p, wire::LoadScene& m);
    void Handle(Peer& p, wire::DeclareWriteRules& m);
    void Handle(Peer& p, wire::RejoinRoom& m);
    void Handle(Peer& p, wire::SpectateRoom& m);
    void Handle(Peer& p, wire::ProbeEcho& m);
    void Handle(Peer& p, wire::LobbyQuery& m);
    void SendProbes();

    // Budgets: false (counted, logged) when the relay of `bytes` to `recipients` is over the
    // sender's or the room's share.
    bool TakeRelayBudget(Peer& p, Room& r, size_t bytes, size_t recipients);
    // False (counted as oversize) when a relayed event would not fit what clients accept.
    bool FitsRelay(Peer& p, std::span<const uint8_t> framed, const char* what);
    void CheckSlowPeers();
    void SendRoomList(Peer& p);
    void Handle(Peer& p, wire::JoinWithTicket& m);

    // Rooms.
    Room* FindRoom(const std::string& version, const std::string& name) const;
    void EnterRoom(Peer& p, Room& r, bool created);
    void LeaveCurrentRoom(Peer& p);
    // A lost connection: the member stays, inactive, for config.rejoinWindowMs.
    void KeepSeat(Peer& p);
    void RemoveMember(Room& r, int32_t actor);
    void ExpireSeats();
    void SendJoinState(Peer& p, Room& r, bool created);
    // What a joiner receives first: the room, its cached events, the owners (localActor 0: a
    // spectator or the recording).
    std::vector<std::vector<uint8_t>> JoinStateFrames(Room& r, int32_t localActor, bool created,
                                                      size_t* stateFrames = nullptr);
    // Spectators and the recording get what every member gets.
    void ToWatchers(Room& r, std::span<const uint8_t> framed, wire::Channel ch);
    void StreamToWatchers(Room& r, int32_t sender, uint16_t serverTimeMs, const wire::StreamEntry& e);
    void StopWatching(Peer& p);
    // A spectator's seat in `r` (here), or the refusal: no seat left.
    void Watch(Peer& p, Room& r);
    // A write of any kind from a spectator: refused, counted. True when `m` is one.
    bool RefuseSpectatorWrite(Peer& p, const wire::Message& m);
    void StartRecording(Room& r);
    std::string NewTicket();
    void DestroyRoom(Room& r);
    void ElectMaster(Room& r);
    int32_t OwnerOf(const Room& r, int32_t viewId) const;
    bool Controls(const Room& r, const Member& m, int32_t viewId) const;
    void RemoveCached(Room& r, const std::function<bool(const CacheEntry&)>& pred);
    Member* FindMember(Room& r, int32_t actor);
    Member* MemberOf(Peer& p);
    bool AddToCache(Room& r, CacheEntry entry);
    void Fail(Peer& p, wire::Operation op, wire::ErrorCode code);
    // A refused write: the writer is told why and gets the stored values back, since its own
    // copy already holds what it wrote.
    void RefuseWrite(Peer& p, int32_t targetActor, const PropertyTable& stored, const PropertyTable& changes,
                     wire::ErrorCode code, const std::string& why);

    // Output: messages are batched per peer and channel and flushed at the end of a tick.
    void Send(Peer& p, const wire::Message& m, wire::Channel ch = wire::Channel::Reliable);
    void SendBytes(Peer& p, std::span<const uint8_t> bytes, wire::Channel ch, uint32_t messages = 1);
    // Queues one stream entry; a newer update of the same view replaces one still waiting.
    void SendStream(Peer& p, int32_t sender, uint16_t serverTimeMs, const wire::StreamEntry& e);
    void MarkDirty(Peer& p);
    // To every member of the room but `except` (0: nobody excepted).
    void Broadcast(Room& r, const wire::Message& m, int32_t exceptActor, wire::Channel ch = wire::Channel::Reliable);
    void FlushPeer(Peer& p);
    // Every peer's output of this tick.
    void FlushAll();
    uint64_t NextFlushDueMs() const;
    uint64_t DueAfterLastFlush() const;
    void Kick(Peer& p, const std::string& reason, bool keepSeat = false);
    void RemovePeer(uint32_t id, bool graceful = false);

    // Periodic work.
    void CheckTimeouts();
    void PushLobbies();
    // This node's visible rooms of `version`, then the cluster's.
    void VisitListings(const std::string& version, const std::function<bool(const wire::RoomListing&)>& visit) const;
    size_t ListingCount(const std::string& version) const;
    void TickDirectory();
    std::string WireStats(double secs) const;
    std::string PingStats() const;
    void MaybeLogStats();
    void TickDrain();
    void CloseForDrain(Room& r, const std::string& reason);
    bool RefuseWhileDraining(Peer& p, wire::Operation op);
    // A connection welcomed while draining may only take its kept seat back.
    bool RefuseLateArrival(Peer& p, const wire::Message& m);
    void AfterLateArrival(Peer& p, const wire::Message& m);

    std::unique_ptr<RecordWriter> recordWriter_;  // before the rooms: it outlives their recordings
    std::unique_ptr<wire::ServerTransport> transport_;
    std::unique_ptr<Cluster> directory_;  // null: a lone node
    ServiceConfig config_;
    Clock clock_;
    uint64_t startMs_ = 0;
    uint64_t nowMs_ = 0;
    std::mt19937_64 rng_;

    std::unordered_map<uint32_t, std::unique_ptr<Peer>> peers_;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;  // key: version '\n' name
    std::vector<Room*> roomOrder_;                                  // creation order, for listings
    std::vector<Peer*> dirtyPeers_;
    std::vector<std::string> dirtyLobbies_;                         // game versions whose list changed
    uint64_t lastLobbyPushMs_ = 0;
    CpuClock cpu_;
    Sleeper sleep_;
    FlushPolicy flushPolicy_;
    uint64_t lastFlushMs_ = 0;
    bool flushedOnce_ = false;
    // When the held output leaves: set as the first of it is queued and only ever brought
    // forward (by a delay that shortens meanwhile), so a delay that grows holds nothing back.
    uint64_t flushDueMs_ = 0;
    uint64_t lastTimeoutCheckMs_ = 0;
    uint32_t generatedRoomNames_ = 0;
    uint64_t relayWindowStartMs_ = 0;
    size_t roomsRelayingThisSecond_ = 0, roomsRelayingLastSecond_ = 1;

    bool draining_ = false;
    uint64_t drainEndMs_ = 0;
    std::vector<std::string> drainEnded_;  // keys of rooms whose match ended while draining
    LogRate connectLog_{20, 10000}, refuseLog_{10, 10000}, roomLog_{20, 10000};

    ServiceStats stats_;
    ServiceStats statsAtLastLine_;
    wire::TransportCounters wireAtLastLine_;
    uint64_t lastStatsMs_ = 0;
    wire::Message decodeScratch_;
    std::vector<uint8_t> encodeScratch_;
    std::vector<uint8_t> broadcastScratch_;
    std::vector<uint8_t> recordScratch_;
};

}  // namespace ft::service
