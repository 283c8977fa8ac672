// Directory.h -- this node's view of the cluster: its registration in Redis, the rooms of the
// other nodes, name claims, placement and the tickets that send a client to another node.
//
// Redis holds, per node, a heartbeat key (address and load, expiring) and a hash of its rooms
// (expiring with it); one claim key per room name; and two sorted sets, of when each node was
// last seen and of how full it is. A node's heartbeat costs the same whatever the number of
// nodes. Room changes go out on one pub/sub channel per game version, which a node follows only
// while its clients ask about that version. Every script and command touches one key, so a
// sharded Redis serves as well as one. Room state itself never goes through Redis. Every call is
// synchronous on the service thread with a short timeout; when Redis is unreachable the
// directory says so (connected() false), the node keeps its rooms and retries every heartbeat.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Messages.h"
#include "service/Cluster.h"
#include "service/directory/ClusterTicket.h"
#include "service/directory/DirectoryRedis.h"

namespace ft::service {

struct DirectoryConfig {
    std::string redisHost = "127.0.0.1";
    uint16_t redisPort = 6379;
    std::string node;           // unique in the cluster
    std::string publicAddress;  // HOST:PORT clients are sent to
    std::string secret;         // signs tickets; never logged
    std::string redisPassword;  // AUTH on connecting, when set; never logged
    uint32_t heartbeatMs = 1000;  // the node's key lives three heartbeats
    uint32_t ticketTtlMs = 10000;
    uint32_t publishIntervalMs = 100;
    int redisTimeoutMs = 250;
};

using DirectoryRoom = ClusterRoom;

class Directory final : public Cluster {
public:
    explicit Directory(DirectoryConfig config);
    ~Directory() override;

    // Reconnects, heartbeats, publishes changed local rooms and reads the other nodes' news.
    void Tick(uint64_t nowMs, size_t localRooms, uint32_t maxRooms, const LocalRooms& rooms,
              std::vector<std::string>& changedVersions) override;
    bool connected() const override { return connected_; }
    const std::string& node() const override { return config_.node; }
    std::string absence() const override;

    Route PlaceCreate(const std::string& version, const std::string& name, bool localFull,
                      const wire::RoomListing& listing, bool visible) override;
    void Release(const std::string& version, const std::string& name) override;
    Route RouteJoin(const std::string& version, const std::string& name) override;
    Route RouteWatch(const std::string& version, const std::string& name) override;
    std::vector<const ClusterRoom*> RandomCandidates(const std::string& version) override;
    Route RouteTo(const ClusterRoom& room, JoinKind kind) override;
    // None while Redis is unreachable: a stale list would offer rooms nobody can reach.
    void AppendListings(const std::string& version, std::vector<wire::RoomListing>& out, size_t limit) override;
    void VisitListings(const std::string& version, const ListingVisitor& visit) override;
    size_t ListingCount(const std::string& version) override;
    bool CheckTicket(std::string_view text, TicketedJoin& out, std::string& why) override;
    bool SpendTicket(const TicketedJoin& join) override;

    // Called with each room of another node as it arrives or changes here (an index, a
    // measurement); on the service thread.
    using RoomObserver = std::function<void(const ClusterRoom&)>;
    void SetRoomObserver(RoomObserver observer) { observer_ = std::move(observer); }

    size_t remoteRoomCount() const override { return remoteCount_; }
    size_t liveNodeCount() const override { return liveNodes_; }
    // The game versions whose lobby news this node follows now.
    size_t followedVersions() const { return watched_.size(); }
    uint64_t redisCommands() const { return commands_; }
    // The values Redis has answered with (an array's elements each).
    uint64_t redisValuesRead() const { return valuesRead_; }

private:
    struct NodeInfo {
        std::string address;
        size_t rooms = 0;
        uint32_t maxRooms = 0;
        uint64_t readMs = 0;
    };
    struct Watch {
        uint64_t lastUseMs = 0;
        bool subscribed = false;
    };

    // Connecting runs on a helper thread, so an unreachable Redis never stalls the rooms here.
    void TryConnect();
    void Register(const LocalRooms& rooms);
    void Republish(const LocalRooms& rooms, size_t localRooms, uint32_t maxRooms);
    bool Claim(const std::string& field, const std::string& value);
    void LostRedis(const std::string& why);
    void Heartbeat(const LocalRooms& rooms, size_t localRooms, uint32_t maxRooms);
    void Publish(const LocalRooms& rooms);
    void ReadNews();
    void Apply(const std::string& payload);
    std::map<std::string, DirectoryRoom>* Follow(const std::string& version);
    const DirectoryRoom* Listed(const std::string& version, const std::string& name, Route& route);
    void Load(const std::string& version);
    void FollowWatched();
    Route PlaceElsewhere();
    const NodeInfo* Lookup(const std::string& node);
    void ForgetNode(const std::string& node);
    std::string NodeValue(size_t localRooms, uint32_t maxRooms) const;
    // False (and Redis marked lost) when any reply never came.
    bool Run(const std::vector<std::vector<std::string>>& commands, std::vector<RedisReply>& replies);
    std::map<std::string, std::string> Snapshot(const LocalRooms& rooms) const;
    void Changed(const std::string& version) { changed_.push_back(version); }

    DirectoryConfig config_;
    RedisConnection cmd_, sub_;
    struct Connected {
        RedisConnection cmd, sub;
        std::string error;
    };
    std::future<Connected> connecting_;
    bool connected_ = false;
    bool everConnected_ = false;
    bool duplicateLogged_ = false;
    std::string namesake_;  // the address of another live node of this name, while it keeps this one out
    uint64_t nowMs_ = 0;
    uint64_t nextConnectMs_ = 0;
    uint64_t nextHeartbeatMs_ = 0;
    uint64_t nextPublishMs_ = 0;
    uint64_t commands_ = 0;
    uint64_t valuesRead_ = 0;
    uint64_t nonceCounter_ = 0;
    std::string noncePrefix_;
    TicketVerifier verifier_;
    std::vector<std::string> changed_;  // versions whose list changed since the last Tick
    RoomObserver observer_;

    std::string incarnation_;  // this registration's, so a claim of an earlier life is told apart
    std::mt19937_64 rng_;      // placement's choice; nothing secret
    size_t liveNodes_ = 1;
    size_t lastLocalRooms_ = 0;
    uint32_t lastMaxRooms_ = 0;

    std::unordered_map<std::string, std::string> published_;  // field -> value, this node's rooms
    std::map<std::string, Watch> watched_;                      // versions this node's clients ask about
    std::map<std::string, std::map<std::string, DirectoryRoom>> remote_;  // version -> field -> room
    size_t remoteCount_ = 0;
    std::map<std::string, size_t> visible_;  // version -> its visible rooms in remote_
    std::unordered_map<std::string, NodeInfo> nodes_;  // other nodes, as last read
};

}  // namespace ft::service
