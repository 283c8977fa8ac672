// Cluster.h -- what a service node asks of the cluster it belongs to: the other nodes' rooms,
// cluster-wide room names, placement, and the tickets that send a client to another node.
//
// The service holds at most one (Service::AttachDirectory); without one it is a lone node.
// service/directory implements it over Redis.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/Messages.h"

namespace ft::service {

// How the room of a cross-node join was chosen: by name, or by random join (which also needs
// the room to be visible when the client arrives); or a spectator's watch of a room by name.
enum class JoinKind : uint8_t { Join = 0, Random = 1, Watch = 2 };

// A room as the cluster lists it.
struct ClusterRoom {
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

// The join a valid ticket names.
struct TicketedJoin {
    JoinKind kind = JoinKind::Join;
    std::string gameVersion;
    std::string room;
    std::string nonce;         // what SpendTicket marks as used
    uint64_t expiresAtMs = 0;  // wall clock
};

class Cluster {
public:
    virtual ~Cluster() = default;

    // Calls `emit` once per local room; the service supplies this.
    using Emit = std::function<void(const std::string& version, bool visible, const wire::RoomListing&)>;
    using LocalRooms = std::function<void(const Emit&)>;

    // Periodic work, once per service tick. Game versions whose cluster-wide list changed are
    // appended to `changedVersions`.
    virtual void Tick(uint64_t nowMs, size_t localRooms, uint32_t maxRooms, const LocalRooms& rooms,
                      std::vector<std::string>& changedVersions) = 0;
    // False while the cluster cannot be reached: creates and cross-node joins are refused then.
    virtual bool connected() const = 0;
    virtual const std::string& node() const = 0;
    // Why this node is not in the directory now, for an operator; empty while it is.
    virtual std::string absence() const = 0;

    // A create that finds no local room of that name. `localFull`: this node holds its maximum.
    virtual Route PlaceCreate(const std::string& version, const std::string& name, bool localFull,
                              const wire::RoomListing& listing, bool visible) = 0;
    // A room closed here: frees its name at once.
    virtual void Release(const std::string& version, const std::string& name) = 0;
    // A join for a room that is not here.
    virtual Route RouteJoin(const std::string& version, const std::string& name) = 0;
    // A watch of a room that is not here: a full or closed room may still be watched, and the
    // room's node counts its spectators' seats.
    virtual Route RouteWatch(const std::string& version, const std::string& name) = 0;
    // Random join: the other nodes' open, visible rooms with space.
    virtual std::vector<const ClusterRoom*> RandomCandidates(const std::string& version) = 0;
    virtual Route RouteTo(const ClusterRoom& room, JoinKind kind) = 0;
    // The other nodes' visible rooms of `version`, at most `limit` of them: a lobby of any size
    // costs a push only what it shows.
    virtual void AppendListings(const std::string& version, std::vector<wire::RoomListing>& out, size_t limit) = 0;
    // Each of those rooms in turn, copied nowhere, until `visit` says false: what a query of the
    // lobby walks.
    using ListingVisitor = std::function<bool(const wire::RoomListing&)>;
    virtual void VisitListings(const std::string& version, const ListingVisitor& visit) = 0;
    // How many there are, without a walk.
    virtual size_t ListingCount(const std::string& version) = 0;
    // Checks a ticket without spending it; false with the reason (for the log) when it is not
    // valid. The service checks the room next and spends the ticket only on the way in, so a
    // join refused by the room leaves nothing behind.
    virtual bool CheckTicket(std::string_view text, TicketedJoin& out, std::string& why) = 0;
    // False when it was spent meanwhile.
    virtual bool SpendTicket(const TicketedJoin& join) = 0;

    virtual size_t liveNodeCount() const = 0;
    virtual size_t remoteRoomCount() const = 0;
};

}  // namespace ft::service
