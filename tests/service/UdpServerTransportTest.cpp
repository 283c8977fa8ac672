// UdpServerTransportTest.cpp -- the service's UDP end: the message limit, slots past the client
// limit, and the reliable bytes a peer has not acknowledged.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "net/wire/UdpHost.h"
#include "net/wire/WireLimits.h"
#include "service/UdpServerTransport.h"

namespace ft::test {
namespace {

using Kind = wire::TransportEvent::Kind;

struct Rig {
    std::unique_ptr<wire::ServerTransport> server;
    std::vector<std::unique_ptr<wire::UdpHost>> clients;
    std::vector<uint32_t> conns;
    std::vector<uint32_t> peers;          // at the server, in connect order
    std::vector<int> clientConnected, clientDropped;
    std::vector<size_t> received;         // sizes at the server
    std::vector<bool> reading;

    explicit Rig(size_t maxPeers, const wire::UdpLimits& limits = {}) {
        std::string error;
        server = service::CreateUdpServerTransport("127.0.0.1", 0, maxPeers, 10000, 20, &error, limits);
        EXPECT_TRUE(server) << error;
    }
    size_t AddClient() {
        std::string error;
        // Connecting never times out within a wait here: a refusal is the server's answer.
        wire::UdpHostOptions o;
        o.connectTimeoutMs = 120000;
        clients.push_back(wire::UdpHost::Bind("127.0.0.1", 0, o, &error));
        conns.push_back(clients.back()->Connect("127.0.0.1", server->port()));
        clientConnected.push_back(0);
        clientDropped.push_back(0);
        reading.push_back(true);
        return clients.size() - 1;
    }
    // Until `done`; the waits below give 30 s, a bound that only stops a hang.
    void Run(int ms, const std::function<bool()>& done = [] { return false; }) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !done()) {
            for (size_t i = 0; i < clients.size(); ++i) {
                if (!reading[i]) continue;
                clients[i]->Service(0, [&](const wire::TransportEvent& e) {
                    if (e.kind == Kind::Connected) ++clientConnected[i];
                    if (e.kind == Kind::Disconnected) ++clientDropped[i];
                });
                clients[i]->Flush();
            }
            server->Poll(1, [&](const wire::TransportEvent& e) {
                if (e.kind == Kind::Connected) peers.push_back(e.peer);
                if (e.kind == Kind::Received) received.push_back(e.data.size());
            });
            server->Flush();
        }
    }
};

TEST(UdpServerTransport, AMessageAtTheLimitArrivesWholeAndTheServiceGetsSlotsPastTheClientLimit) {
    Rig rig(2);
    for (int i = 0; i < 18; ++i) rig.AddClient();  // 2 clients + 16 slots to tell the rest "full"
    rig.Run(30000, [&] { return rig.peers.size() == 18; });
    EXPECT_EQ(rig.peers.size(), 18u);
    for (uint32_t p : rig.peers) rig.server->Admitted(p);  // new ones would give way to the next
    size_t extra = rig.AddClient();
    rig.Run(30000, [&] { return rig.clientDropped[extra] == 1; });
    EXPECT_EQ(rig.clientDropped[extra], 1) << "refused at once, not left to time out";
    std::vector<uint8_t> limit(wire::kMaxDatagram, 3);
    ASSERT_TRUE(rig.clients[0]->Send(rig.conns[0], 0, limit));
    EXPECT_FALSE(rig.clients[0]->Send(rig.conns[0], 0, std::vector<uint8_t>(wire::kMaxDatagram + 1)));
    rig.Run(30000, [&] { return !rig.received.empty(); });
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(rig.received[0], wire::kMaxDatagram);
}

// A connection is new until the service takes its hello, whatever it sends before: a message of
// anything else must not let it hold a full slot until the hello deadline.
TEST(UdpServerTransport, OnlyAdmissionLetsAConnectionOutOfThePoolOfNewOnes) {
    wire::UdpLimits limits;
    limits.freshConnections = 2;
    Rig rig(16, limits);
    auto add = [&] {
        size_t i = rig.AddClient();
        rig.Run(30000, [&] { return rig.peers.size() == i + 1 && rig.clientConnected[i]; });
        EXPECT_EQ(rig.peers.size(), i + 1);
        return i;
    };
    size_t talker = add();
    const uint8_t notAHello[] = {0xEE, 1, 2};
    ASSERT_TRUE(rig.clients[talker]->Send(rig.conns[talker], 0, notAHello));
    rig.Run(30000, [&] { return rig.received.size() == 1; });
    ASSERT_EQ(rig.received.size(), 1u);
    size_t admitted = add();
    rig.server->Admitted(rig.peers[admitted]);
    add();
    add();  // the pool holds the talker and the one before this: the talker is the oldest
    rig.Run(30000, [&] { return rig.clientDropped[talker] == 1; });
    EXPECT_EQ(rig.clientDropped[talker], 1) << "it spoke, but was never admitted";
    EXPECT_EQ(rig.clientDropped[admitted], 0);
    EXPECT_EQ(rig.server->counters().freshEvicted, 1u);
}

TEST(UdpServerTransport, ReliableBytesAPeerHasNotAcknowledgedAreCounted) {
    Rig rig(4);
    rig.AddClient();
    rig.Run(30000, [&] { return !rig.peers.empty() && rig.clientConnected[0]; });
    ASSERT_EQ(rig.peers.size(), 1u);
    uint32_t id = rig.peers[0];
    std::vector<uint8_t> chunk(10000, 7);
    for (int i = 0; i < 100; ++i) rig.server->Send(id, 0, chunk);
    rig.server->Send(id, 1, chunk);  // too big for one datagram: it goes reliably
    rig.reading[0] = false;          // the client has stopped reading
    rig.Run(30000, [&] { return rig.server->counters().retransmits > 0; });  // the first timeout has passed
    EXPECT_GE(rig.server->QueuedBytes(id), 101u * chunk.size()) << "nothing acknowledged, all still held";
    rig.reading[0] = true;
    rig.Run(30000, [&] { return rig.server->QueuedBytes(id) == 0; });
    EXPECT_EQ(rig.server->QueuedBytes(id), 0u) << "acknowledged bytes leave the count";
    // The stats line's socket counters: a megabyte in 1392-byte datagrams, some of them again
    // while the client was not reading, and the acknowledgements that came back.
    wire::TransportCounters w = rig.server->counters();
    EXPECT_GE(w.datagramsOut, 101u * chunk.size() / wire::kUdpMaxPayload);
    EXPECT_GT(w.retransmits, 0u);
    EXPECT_GT(w.datagramsIn, 0u);
    EXPECT_EQ(w.malformed, 0u);
}

}  // namespace
}  // namespace ft::test
