// Directory.h -- this node's view of the cluster: its registration in Redis, the rooms of the
// other nodes, name claims, placement and the tickets that send a client to another node.
//
// Redis holds, per node, a heartbeat key (address and load, expiring) and a hash of its rooms
// (expiring with it), plus one claim key per room name; nodes tell each other of room changes
// on one pub/sub channel. Room state itself never goes through Redis. Every call is synchronous
// on the service thread with a short timeout; when Redis is unreachable the directory says so
// (connected() false), the node keeps its rooms and retries every heartbeat.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Messages.h"
#include "service/ClusterTicket.h"
#include "service/DirectoryRedis.h"

namespace ft::service {

struct DirectoryConfig {
    std::string redisHost = "127.0.0.1";
    uint16_t redisPort = 6379;
    std::string node;           // unique in the cluster
    std::string publicAddress;  // HOST:PORT clients are sent to
    std::string secret;         // signs tickets; never logged
    uint32_t heartbeatMs = 1000;  // the node's key lives three heartbeats
    uint32_t ticketTtlMs = 10000;
    uint32_t publishIntervalMs = 100;
    int redisTimeoutMs = 250;
};

// A room as the directory lists it.
struct DirectoryRoom {
    std::string node;
    std::string gameVersion;
    bool isVisible = true;
    wire::RoomListing listing;
    bool full() const { return listing.maxPlayers != 0 && listing.playerCount >= listing.maxPlayers; }
};

// Where a create or a join goes: refused (code), here, or to another node.
struct Route {
    wire::ErrorCode code = wire::ErrorCode::None;
    bool here = true;
    std::string address;  // when not here
    std::string ticket;   // joins only
};

class Directory {
public:
    explicit Directory(DirectoryConfig config);
    ~Directory();

    // Calls `emit` once per local room; the service supplies this.
    using Emit = std::function<void(const std::string& version, bool visible, const wire::RoomListing&)>;
    using LocalRooms = std::function<void(const Emit&)>;

    // Reconnects, heartbeats, publishes changed local rooms and reads the other nodes' news.
    // Game versions whose cluster-wide list changed are appended to `changedVersions`.
    void Tick(uint64_t nowMs, size_t localRooms, uint32_t maxRooms, const LocalRooms& rooms,
              std::vector<std::string>& changedVersions);
    bool connected() const { return connected_; }
    const std::string& node() const { return config_.node; }

    // A create that finds no local room of that name. `localFull`: this node holds its maximum.
    Route PlaceCreate(const std::string& version, const std::string& name, bool localFull,
                      const wire::RoomListing& listing, bool visible);
    // A room closed here: frees its name at once.
    void Release(const std::string& version, const std::string& name);
    // A join for a room that is not here.
    Route RouteJoin(const std::string& version, const std::string& name);
    // Random join: the other nodes' open, visible rooms with space.
    std::vector<const DirectoryRoom*> RandomCandidates(const std::string& version) const;
    Route RouteTo(const DirectoryRoom& room, Ticket::Kind kind);
    // The other nodes' visible rooms of `version` (none while Redis is unreachable).
    void AppendListings(const std::string& version, std::vector<wire::RoomListing>& out) const;

    TicketCheck CheckTicket(std::string_view text, Ticket& out);

    // Introspection for tests and logs.
    size_t remoteRoomCount() const { return remote_.size(); }
    size_t liveNodeCount() const { return nodes_.size() + 1; }
    uint64_t redisCommands() const { return commands_; }

private:
    struct NodeInfo {
        std::string address;
        size_t rooms = 0;
        uint32_t maxRooms = 0;
    };

    void TryConnect(const LocalRooms& rooms);
    void LostRedis(const std::string& why);
    void Heartbeat(size_t localRooms, uint32_t maxRooms);
    void Publish(const LocalRooms& rooms);
    void ReadNews();
    void LoadNode(const std::string& node);
    void DropRoomsOf(const std::string& node);
    // False (and Redis marked lost) when any reply never came.
    bool Run(const std::vector<std::vector<std::string>>& commands, std::vector<RedisReply>& replies);
    std::map<std::string, std::string> Snapshot(const LocalRooms& rooms) const;
    void Changed(const std::string& version) { changed_.push_back(version); }

    DirectoryConfig config_;
    RedisConnection cmd_, sub_;
    bool connected_ = false;
    bool everConnected_ = false;
    uint64_t nowMs_ = 0;
    uint64_t nextConnectMs_ = 0;
    uint64_t nextHeartbeatMs_ = 0;
    uint64_t nextPublishMs_ = 0;
    uint64_t commands_ = 0;
    uint64_t nonceCounter_ = 0;
    std::string noncePrefix_;
    TicketVerifier verifier_;
    std::vector<std::string> changed_;  // versions whose list changed since the last Tick

    std::unordered_map<std::string, std::string> published_;  // field -> value, this node's rooms
    std::map<std::string, DirectoryRoom> remote_;              // field -> room of another node
    std::unordered_map<std::string, NodeInfo> nodes_;          // other live nodes
};

}  // namespace ft::service
