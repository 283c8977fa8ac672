// ServiceConfig.h -- the service's limits and timings, with the defaults `varnet-server` uses.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Log.h"

namespace ft::service {

struct ServiceConfig {
    uint32_t maxRooms = 1000;
    // The most players one room may hold; a room asking for more (or for 0, "no limit") gets this.
    uint8_t maxPlayersPerRoom = 64;
    // Connections beyond this are refused with a reason.
    uint32_t maxClients = 4000;
    // A client silent this long is dropped and leaves its room as if it had left. Clients ping
    // every second, so only a dead one goes quiet.
    uint32_t timeoutMs = 10000;
    // A member whose connection is lost (not one who leaves) stays in the room, inactive, this
    // long: same actor, properties and objects, for a rejoin with his ticket. 0: leaves at once.
    uint32_t rejoinWindowMs = 30000;
    // How often the service times a round trip to each player in a room (his published ping).
    uint32_t probeIntervalMs = 2000;
    // Per-client token buckets. A message past the bucket is dropped and counted; a client whose
    // drops within one second exceed floodKickDrops is disconnected as a flooder.
    double messagesPerSecond = 600;
    double messageBurst = 1200;
    double bytesPerSecond = 1024 * 1024;
    double byteBurst = 2 * 1024 * 1024;
    uint32_t floodKickDrops = 200;
    // Bytes the service sends on one client's behalf (a relayed message times its recipients),
    // and on one room's: what a sender or a room may make the service deliver. Past them a
    // message is dropped and counted, so one room's fan-out cannot take the others' share.
    double relayBytesPerSecond = 1024 * 1024;
    double relayByteBurst = 2 * 1024 * 1024;
    double roomRelayBytesPerSecond = 4 * 1024 * 1024;
    double roomRelayByteBurst = 8 * 1024 * 1024;
    // All rooms together: each room that relayed in the last second gets an equal share of this
    // when that is less than its own budget, so many busy rooms cannot fill the output either.
    // 100 honest rooms of 20 calling 10 times a second need about 30 MiB/s.
    double serviceRelayBytesPerSecond = 48 * 1024 * 1024;
    // Reliable output a peer has not acknowledged; past it the peer is disconnected as slow.
    // Above the largest join replay (the cache cap plus the room state).
    uint32_t maxQueuedBytes = 4 * 1024 * 1024;
    // A connection that has not said Hello by then is closed (it holds a slot).
    uint32_t helloTimeoutMs = 2000;
    // Buffered calls plus instantiations one room keeps for late joiners.
    uint32_t maxCachedEvents = 8192;
    uint32_t maxCacheBytes = 1024 * 1024;
    // Output is held and every peer's leaves together, in as few datagrams as fit: under load a
    // datagram per message is what costs (each is a send, a wake-up and an acknowledgement).
    // How long it is held follows the loop's load (FlushPolicy): while the loop uses less than
    // flushCpuShare of its core, output leaves within a few milliseconds; as it gets busier the
    // hold grows, never beyond tickMs. Held output is counted from the last send, so a quiet
    // service sends at once. 30 ms keeps p99 within 40 ms up to 100 rooms of 20 at the cost per
    // delivery of a fixed 30 ms tick (docs/performance.md). tickMs 0 sends at the end of every
    // step; flushCpuShare 0 holds every output for the whole tick.
    uint32_t tickMs = 30;
    // 0.18: at 50 rooms of 20 (190 k deliveries/s) a shorter hold may cost at most 0.95 us per
    // delivery; below that load the CPU buys latency.
    double flushCpuShare = 0.18;
    // Every room's relayed traffic to one file per match in this folder (empty: not recorded),
    // each file at most recordMaxBytes.
    std::string recordDir;
    uint64_t recordMaxBytes = 256ull << 20;
    // Room lists are pushed to lobby clients at most this often.
    uint32_t lobbyPushIntervalMs = 100;
    // 0: no stats line.
    uint32_t statsIntervalMs = 5000;
    // A game hosting its own service keeps the line out of the player's terminal (debug).
    LogLevel statsLevel = LogLevel::Info;
    // A room property the game writes when a match starts. While draining, a room that writes it
    // again has ended its match and is closed, and a room that never wrote it has no match
    // running. Empty: rooms run until they empty or the drain ends.
    std::string matchStartKey = "StartTime";
    // Added to the service clock; lets a test start just before the 32-bit wrap.
    uint32_t clockOffsetMs = 0;
    // The random join's choice; 0 draws a seed from the secure source, so no one can tell which
    // room the next random joiner lands in. A test may fix it.
    uint64_t randomSeed = 0;
};

}  // namespace ft::service
