// ServiceConfig.h -- the service's limits and timings, with the defaults `varnet-server` uses.
#pragma once

#include <cstdint>
#include <string>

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
    // Per-client token buckets. A message past the bucket is dropped and counted; a client whose
    // drops within one second exceed floodKickDrops is disconnected as a flooder.
    double messagesPerSecond = 600;
    double messageBurst = 1200;
    double bytesPerSecond = 1024 * 1024;
    double byteBurst = 2 * 1024 * 1024;
    uint32_t floodKickDrops = 200;
    // Buffered calls plus instantiations one room keeps for late joiners.
    uint32_t maxCachedEvents = 8192;
    // Every peer's output leaves once per tick, in as few datagrams as fit: under load a
    // datagram per message is what costs (each is a send, a wake-up and an acknowledgement).
    // Nothing waits longer than one tick, and a quiet service sends at once (the tick is
    // counted from the last send). 20 ms keeps p99 near 25 ms at 100 rooms of 20; 0 sends at
    // the end of every step.
    uint32_t tickMs = 20;
    // Room lists are pushed to lobby clients at most this often.
    uint32_t lobbyPushIntervalMs = 100;
    // 0: no stats line.
    uint32_t statsIntervalMs = 5000;
    // Added to the service clock; lets a test start just before the 32-bit wrap.
    uint32_t clockOffsetMs = 0;
    uint64_t randomSeed = 0x7a11;
};

}  // namespace ft::service
