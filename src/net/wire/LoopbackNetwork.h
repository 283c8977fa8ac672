// LoopbackNetwork.h -- an in-process network between one service and many clients, for tests.
//
// Time is the network's own clock, advanced by the caller (Advance) so runs are deterministic;
// each client link can add delay, jitter, loss and bursts of it, duplication and reordering
// (those four on the unreliable channel only). The
// reliable channel never loses or reorders, as the UDP transport's does not. Thread-safe, so a service may run
// on another thread, but tests normally step everything on one.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "net/wire/Transport.h"

namespace ft::wire {

struct LinkConditions {
    uint32_t delayMs = 0;        // one way
    uint32_t jitterMs = 0;       // extra delay drawn uniformly from [0, jitterMs]
    float lossPercent = 0;       // unreliable channel only
    float reorderPercent = 0;    // unreliable packets that get a second extra delay of up to 2*delay+10 ms
    float duplicatePercent = 0;  // unreliable packets sent twice (the second copy is dropped as stale)
    float burstPercent = 0;      // unreliable packets that start a burst of losses...
    uint32_t burstLength = 4;    // ...of this many packets, as a fading radio link loses them
};

class LoopbackNetwork : public std::enable_shared_from_this<LoopbackNetwork> {
public:
    static std::shared_ptr<LoopbackNetwork> Create(uint64_t seed = 1);

    uint64_t nowMs() const;
    void Advance(uint64_t ms);

    // The one service end; a second call returns null.
    std::unique_ptr<ServerTransport> CreateServer();
    // A new client end; Connected arrives on both sides after one link delay.
    std::unique_ptr<ClientTransport> Connect(const LinkConditions& conditions = {});

    // Conditions of an existing link by its peer id (1, 2, ... in connect order).
    void SetConditions(uint32_t peer, const LinkConditions& conditions);
    // A cut link silently drops everything in both directions (a dead client); no events.
    void SetCut(uint32_t peer, bool cut);
    uint32_t lastPeer() const;

    struct Packet {
        uint64_t dueMs;
        uint64_t seq;
        TransportEvent::Kind kind;
        uint8_t channel;
        std::vector<uint8_t> data;
    };
    struct Link {
        LinkConditions conditions;
        bool cut = false;
        bool clientOpen = true;
        bool serverOpen = true;
        std::vector<Packet> toServer, toClient;
        uint64_t lastReliableToServer = 0, lastReliableToClient = 0;
        uint32_t lastUnreliableSeqToServer = 0, lastUnreliableSeqToClient = 0;
        uint32_t burstLeftToServer = 0, burstLeftToClient = 0;
    };

private:
    friend class LoopbackServer;
    friend class LoopbackClient;
    LoopbackNetwork(uint64_t seed) : rng_(seed) {}
    void Enqueue(Link& link, bool toServer, TransportEvent::Kind kind, uint8_t channel, std::span<const uint8_t> data);
    // Moves the due packets of one direction out, in delivery order.
    std::vector<Packet> TakeDue(std::vector<Packet>& queue);

    mutable std::mutex mutex_;
    uint64_t now_ = 0;
    uint64_t seq_ = 0;
    std::mt19937_64 rng_;
    std::map<uint32_t, Link> links_;
    uint32_t nextPeer_ = 1;
    bool serverCreated_ = false;
};

}  // namespace ft::wire
