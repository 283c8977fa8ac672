// ServiceState.h -- what the service holds per peer, member and room; shared by its source files only.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Messages.h"
#include "net/wire/WireValue.h"
#include "service/PeerOutput.h"
#include "service/RoomRecorder.h"
#include "service/Service.h"
#include "service/WriteRules.h"

namespace ft::service {

using namespace ft::wire;

struct Service::Peer {
    uint32_t id = 0;
    bool welcomed = false;
    bool closing = false;
    bool inLobby = false;
    bool dirty = false;
    LobbyQuery lobbyQuery;  // what its lobby list shows; empty: everything
    uint64_t lastQueryMs = 0;
    std::string gameVersion;
    std::string nickName;
    Room* room = nullptr;
    Room* watching = nullptr;  // a spectator: never `room` at the same time
    // Welcomed while the service drains: here only to take a kept seat back before this.
    uint64_t lateUntilMs = 0;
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
    // The round-trip probe: the stamp of the one in flight (0: none), the smoothed round trip.
    uint32_t probeStamp = 0;
    uint64_t probeSentMs = 0;
    double rttMs = -1;
    PeerOutput out;
};

struct Service::Member {
    Peer* peer = nullptr;  // null while inactive: the connection was lost, the seat is kept
    int32_t actor = 0;
    PropertyTable props;
    std::string nickName;
    std::string ticket;
    uint64_t inactiveSinceMs = 0;
    int32_t publishedPingMs = -1;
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
    bool matchStarted = false;  // config.matchStartKey was written (a match runs)
    double relayTokens = 0;
    uint64_t lastRelayRefillMs = 0;
    uint64_t relayWindowMs = ~0ull;  // the service's relay window this room last relayed in
    std::vector<Peer*> spectators;   // join order; not members, not counted against maxPlayers
    uint8_t maxSpectators = 4;
    std::unique_ptr<RoomRecording> recording;
    bool full() const { return maxPlayers != 0 && members.size() >= maxPlayers; }
};

inline std::string RoomKey(const std::string& version, const std::string& name) { return version + '\n' + name; }
inline bool Contains(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
inline size_t TableBytes(const PropertyTable& t) {
    std::vector<uint8_t> bytes;
    WireWriter w(bytes);
    PutTable(w, t);
    return bytes.size();
}
inline bool IsSceneView(int32_t viewId) { return viewId > 0 && viewId < kViewIdsPerActor; }

}  // namespace ft::service
