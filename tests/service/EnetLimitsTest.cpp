// EnetLimitsTest.cpp -- the service's ENet end: packets past the datagram limit are never
// reassembled, and connections get slots past the client limit.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <vector>

#include "net/wire/WireLimits.h"
#include "service/EnetServerTransport.h"

namespace ft::test {
namespace {

// Connects a plain ENet client to the service's transport and pumps both ends from one thread,
// with the server's events collected in a callback. The first test sends packets below, at and far
// above the datagram limit and looks at the sizes that arrive. The second stops servicing the
// client for a while and watches the server's count of queued bytes rise and fall. Each must have
// its connection up before it sends.
TEST(EnetLimits, APacketOverTheDatagramLimitNeverReachesTheService) {
    std::string error;
    auto server = service::CreateEnetServerTransport("127.0.0.1", 0, 4, 10000, &error);
    ASSERT_TRUE(server) << error;
    // A null address makes a host that only connects outwards, with one peer, two channels and no
    // bandwidth limits.
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(host, nullptr);
    host->maximumPacketSize = 64 * 1024 * 1024;  // a hostile client sends what it likes
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    // ENet keeps the port in host byte order, so it is assigned without htons.
    addr.port = server->port();
    ENetPeer* peer = enet_host_connect(host, &addr, 2, 0);
    ASSERT_NE(peer, nullptr);
    std::vector<size_t> received;
    bool connected = false;
    // Client and server share this thread, so every wait has to serve both; if either were left
    // out, the handshake could not finish.
    auto run = [&](int ms, const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !done()) {
            ENetEvent ev;
            while (enet_host_service(host, &ev, 0) > 0)
                if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
                else if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            server->Poll(2, [&](const wire::TransportEvent& e) {
                if (e.kind == wire::TransportEvent::Kind::Received) received.push_back(e.data.size());
            });
            server->Flush();
        }
        return done();
    };
    ASSERT_TRUE(run(3000, [&] { return connected; }));
    // The sizes are 100 bytes, 4 MiB and exactly kMaxDatagram, so the limit is tested from both
    // sides.
    std::vector<uint8_t> small(100, 1), huge(4 * 1024 * 1024, 2), limit(wire::kMaxDatagram, 3);
    enet_peer_send(peer, 0, enet_packet_create(small.data(), small.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_peer_send(peer, 1, enet_packet_create(limit.data(), limit.size(), 0));
    // ENet cuts a packet larger than its MTU into fragments for the receiver to put together
    // again, which is the step the limit has to prevent.
    enet_peer_send(peer, 1, enet_packet_create(huge.data(), huge.size(), 0));
    // The condition is never true, so this runs the full 1.5 seconds. That something does not
    // arrive can only be shown by waiting.
    run(1500, [] { return false; });
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), small.size());
    for (size_t n : received) EXPECT_LE(n, wire::kMaxDatagram) << "ENet reassembled a packet past the limit";
    EXPECT_NE(std::find(received.begin(), received.end(), wire::kMaxDatagram), received.end())
        << "a packet at the limit still arrives";
    enet_peer_reset(peer);
    enet_host_destroy(host);
}

TEST(EnetLimits, ReliableBytesAPeerHasNotAcknowledgedAreCounted) {
    std::string error;
    auto server = service::CreateEnetServerTransport("127.0.0.1", 0, 4, 10000, &error);
    ASSERT_TRUE(server) << error;
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    addr.port = server->port();
    ENetPeer* peer = enet_host_connect(host, &addr, 2, 0);
    ASSERT_NE(peer, nullptr);
    uint32_t id = 0;
    // With clientReads false the client host is not serviced at all, and as ENet sends
    // acknowledgements only while being serviced, the server gets none.
    auto pump = [&](int ms, bool clientReads) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ENetEvent ev;
            if (clientReads)
                while (enet_host_service(host, &ev, 0) > 0)
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            server->Poll(2, [&](const wire::TransportEvent& e) {
                if (e.kind == wire::TransportEvent::Kind::Connected) id = e.peer;
            });
            server->Flush();
        }
    };
    pump(500, true);
    // The id stays 0 until the server has reported the connection, and the sends below need it.
    ASSERT_NE(id, 0u);
    std::vector<uint8_t> chunk(10000, 7);
    for (int i = 0; i < 100; ++i) server->Send(id, 0, chunk);
    server->Send(id, 1, chunk);  // unreliable: never held for an acknowledgement
    pump(300, false);            // the client has stopped reading
    // The 100 reliable chunks of 10,000 bytes make 1,000,000 bytes. It is a lower bound, so a
    // count that includes more than the payload passes as well.
    EXPECT_GE(server->QueuedBytes(id), 100u * chunk.size()) << "nothing acknowledged, all still held";
    // Servicing the client again lets the overdue acknowledgements out, and the count has to
    // return to exactly 0.
    pump(1500, true);
    EXPECT_EQ(server->QueuedBytes(id), 0u) << "acknowledged bytes leave the count";
    enet_peer_reset(peer);
    enet_host_destroy(host);
}

}  // namespace
}  // namespace ft::test
