// UdpHostTest.cpp -- the UDP host on real loopback sockets: handshake, traffic, closes, refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/Log.h"
#include "net/wire/UdpHost.h"

namespace ft::test {
namespace {

using namespace ft::wire;
using Kind = TransportEvent::Kind;

// Runs real UdpHost objects on loopback and checks the events and counters that come out of them.
// A recorder for each end copies what Service reports, while the pair helper owns an accepting
// server and a client, starts the connect and pumps both ends in turn until a condition holds or
// the time is up. Most tests therefore pump until connected, then send, close or drop an end, then
// pump again and read the recorded events. The stranger test goes round the client side and writes
// hand-made datagrams through a plain socket.
struct Seen {
    std::vector<TransportEvent> events;
    std::vector<std::vector<uint8_t>> data;
    TransportHandler Handler() {
        return [this](const TransportEvent& ev) {
            events.push_back(ev);
            // Copied for every event, even one with no payload, so that data[i] belongs to
            // events[i]. Tests index the two side by side and would compare the wrong bytes if
            // this were skipped for some kinds.
            data.emplace_back(ev.data.begin(), ev.data.end());
        };
    }
    int Count(Kind k) const {
        int n = 0;
        for (auto& e : events) n += e.kind == k;
        return n;
    }
};

struct Pair {
    std::unique_ptr<UdpHost> server, client;
    Seen atServer, atClient;
    uint32_t conn = 0;

    explicit Pair(UdpHostOptions serverOptions = {}, UdpHostOptions clientOptions = {}, const std::string& serverHost = "127.0.0.1",
                  const std::string& clientHost = "127.0.0.1", const std::string& connectTo = "127.0.0.1") {
        serverOptions.accept = true;
        std::string error;
        server = UdpHost::Bind(serverHost, 0, serverOptions, &error);
        client = UdpHost::Bind(clientHost, 0, clientOptions, &error);
        EXPECT_TRUE(server && client) << error;
        if (server && client) conn = client->Connect(connectTo, server->port(), &connectError);
    }
    std::string connectError;
    // Runs both ends until `done`; the real-time bound only stops a hang.
    bool RunUntil(const std::function<bool()>& done, int ms = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (server) {
                server->Service(0, atServer.Handler());
                server->Flush();
            }
            if (client) {
                client->Service(0, atClient.Handler());
                client->Flush();
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    uint32_t ServerPeer() const {
        for (auto& e : atServer.events)
            if (e.kind == Kind::Connected) return e.peer;
        return 0;
    }
};

TEST(UdpHost, ConnectsCarriesBothChannelsAndClosesGracefully) {
    Pair p;
    // Waits for both ends, since they need not report the connection in the same round and the
    // server can only send once it has the peer's id.
    ASSERT_TRUE(p.RunUntil([&] { return p.atClient.Count(Kind::Connected) == 1 && p.ServerPeer(); }));
    uint32_t peer = p.ServerPeer();
    std::vector<uint8_t> big(60000);
    // Byte 20 is 260 mod 256 = 4. As 13 is odd, the pattern repeats only every 256 bytes, so a
    // shifted or missing piece shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13);
    ASSERT_TRUE(p.client->Send(p.conn, 0, big));
    ASSERT_TRUE(p.client->Send(p.conn, 1, std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(p.server->Send(peer, 0, std::vector<uint8_t>{9, 8, 7}));
    ASSERT_TRUE(p.RunUntil([&] { return p.atServer.Count(Kind::Received) == 2 && p.atClient.Count(Kind::Received) == 1; }));
    bool sawBig = false, sawSmall = false;
    // Searches by channel instead of by position, because the order in which two channels deliver
    // is not part of the check.
    for (size_t i = 0; i < p.atServer.events.size(); ++i) {
        if (p.atServer.events[i].kind != Kind::Received) continue;
        EXPECT_EQ(p.atServer.events[i].peer, peer);
        if (p.atServer.events[i].channel == 0) sawBig = p.atServer.data[i] == big;
        if (p.atServer.events[i].channel == 1) sawSmall = p.atServer.data[i] == std::vector<uint8_t>{1, 2, 3};
    }
    EXPECT_TRUE(sawBig && sawSmall);
    EXPECT_EQ(p.server->QueuedBytes(peer), 0u);

    p.client->Close(p.conn, true, true);
    ASSERT_TRUE(p.RunUntil([&] { return p.atServer.Count(Kind::Disconnected) == 1; }));
    EXPECT_TRUE(p.atServer.events.back().graceful);
    EXPECT_EQ(p.server->connectionCount(), 0u);
}

bool HaveIpv6Loopback() {
    int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// "::" takes both families; an IPv4 socket cannot reach an IPv6 peer and says so at Connect.
TEST(UdpHost, IPv6AndDualStackLoopback) {
    if (!HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    struct Row {
        const char *server, *client, *connectTo;
        bool reaches;
    } rows[] = {
        {"::", "::1", "::1", true},
        {"::", "127.0.0.1", "127.0.0.1", true},  // an IPv4 client of a dual-stack service
        {"::", "", "127.0.0.1", true},
        {"::1", "", "::1", true},
        {"::1", "", "[::1]", true},
        {"127.0.0.1", "", "127.0.0.1", true},     // a dual-stack client of an IPv4 service
        {"127.0.0.1", "127.0.0.1", "::1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.server) + " <- " + row.client + " to " + row.connectTo);
        Pair p({}, {}, row.server, row.client, row.connectTo);
        ASSERT_TRUE(p.server && p.client);
        if (!row.reaches) {
            EXPECT_EQ(p.conn, 0u);
            EXPECT_NE(p.connectError.find("IPv6"), std::string::npos) << p.connectError;
            continue;
        }
        ASSERT_NE(p.conn, 0u) << p.connectError;
        ASSERT_TRUE(p.RunUntil([&] { return p.atClient.Count(Kind::Connected) == 1 && p.ServerPeer(); }));
        uint32_t peer = p.ServerPeer();
        ASSERT_TRUE(p.client->Send(p.conn, 0, std::vector<uint8_t>(3000, 7)));
        ASSERT_TRUE(p.server->Send(peer, 1, std::vector<uint8_t>{4, 5}));
        ASSERT_TRUE(p.RunUntil([&] { return p.atServer.Count(Kind::Received) == 1 && p.atClient.Count(Kind::Received) == 1; }));
        p.server->Close(peer, false);
        ASSERT_TRUE(p.RunUntil([&] { return p.atClient.Count(Kind::Disconnected) == 1; }));
        EXPECT_EQ(p.server->stats().malformed + p.server->stats().stray, 0u);
    }
}

TEST(UdpHost, AServerCloseDeliversWhatWasQueuedFirst) {
    Pair p;
    ASSERT_TRUE(p.RunUntil([&] { return p.ServerPeer() && p.atClient.Count(Kind::Connected); }));
    uint32_t peer = p.ServerPeer();
    // Fifty messages of 900 bytes make 45,000 bytes, each message filled with its own index. Close
    // follows with no pump in between, so the close must not overtake them.
    for (uint8_t i = 0; i < 50; ++i) p.server->Send(peer, 0, std::vector<uint8_t>(900, i));
    p.server->Close(peer, false);
    ASSERT_TRUE(p.RunUntil([&] { return p.atClient.Count(Kind::Disconnected) == 1 && p.atServer.Count(Kind::Disconnected) == 1; }));
    EXPECT_EQ(p.atClient.Count(Kind::Received), 50);
    // Entry 0 belongs to the Connected event, so the messages take 1 to 50 and the last one
    // carries the fill value 49.
    EXPECT_EQ(p.atClient.data[50], std::vector<uint8_t>(900, 49));
}

TEST(UdpHost, AServerThatGoesAwayIsNoticedAtOnceAndOneThatNeverAnswersTimesOut) {
    // The client's own timeout is beyond the wait, so only the server's goodbye can end it.
    UdpHostOptions patient;
    patient.timing.timeoutMs = 120000;
    Pair p({}, patient);
    ASSERT_TRUE(p.RunUntil([&] { return p.atClient.Count(Kind::Connected) == 1; }));
    p.server.reset();  // tells its peers
    ASSERT_TRUE(p.RunUntil([&] { return p.atClient.Count(Kind::Disconnected) == 1; }));

    // The connect timeout on a simulated clock, 10 ms a pass.
    auto now = std::make_shared<uint64_t>(1'000'000);
    UdpHostOptions quick;
    quick.connectTimeoutMs = 300;
    quick.clock = [now] { return *now; };
    std::string error;
    auto lonely = UdpHost::Bind("127.0.0.1", 0, quick, &error);
    ASSERT_TRUE(lonely);
    auto silent = UdpHost::Bind("127.0.0.1", 0, {}, &error);  // not accepting: ignores connects
    Seen seen;
    uint32_t c = lonely->Connect("127.0.0.1", silent->port());
    const uint64_t started = *now;
    for (int i = 0; i < 100 && !seen.Count(Kind::Disconnected); ++i) {
        *now += 10;
        lonely->Service(0, seen.Handler());
        lonely->Flush();
        silent->Service(0, [](const TransportEvent&) { ADD_FAILURE(); });
    }
    ASSERT_EQ(seen.Count(Kind::Disconnected), 1);
    EXPECT_GE(*now - started, 300u) << "gave up before the connect timeout";
    EXPECT_EQ(seen.events.back().peer, c);
    EXPECT_EQ(lonely->Connect("no.such.host.invalid", 1), 0u);
}

// The timer pass skips a connection until its next timer: keep-alives must still leave on time,
// and a peer gone silent must still time out.
// Both ends on one simulated clock that moves only once every datagram sent has been read, so
// keep-alives and the timeout are judged on it: a stalled machine is no silence.
TEST(UdpHost, AnIdleConnectionLivesOnKeepAlivesAndASilentOneTimesOut) {
    auto now = std::make_shared<uint64_t>(1'000'000);
    UdpHostOptions o;
    o.timing.timeoutMs = 600;
    o.timing.keepAliveMs = 100;
    o.clock = [now] { return *now; };
    Pair p(o, o);
    bool clientReads = true;
    uint64_t clientLastSentMs = *now;
    // One 10 ms step: both ends run their timers, then read until nothing sent is still in
    // flight (the real bound only stops a hang).
    auto step = [&] {
        if (::testing::Test::HasFatalFailure()) return;
        *now += 10;
        const uint64_t sentBefore = p.client->stats().datagramsOut;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            p.server->Service(0, p.atServer.Handler());
            p.server->Flush();
            if (clientReads) {
                p.client->Service(0, p.atClient.Handler());
                p.client->Flush();
            }
            bool toServer = p.server->stats().datagramsIn >= p.client->stats().datagramsOut;
            bool toClient = !clientReads || p.client->stats().datagramsIn >= p.server->stats().datagramsOut;
            if (toServer && toClient) break;
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "datagrams on loopback never arrived";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (p.client->stats().datagramsOut != sentBefore) clientLastSentMs = *now;
    };
    auto disconnects = [&] { return p.atServer.Count(Kind::Disconnected) + p.atClient.Count(Kind::Disconnected); };
    for (int i = 0; i < 100 && !(p.ServerPeer() && p.atClient.Count(Kind::Connected)); ++i) step();
    ASSERT_TRUE(p.ServerPeer() && p.atClient.Count(Kind::Connected));
    for (int i = 0; i < 150; ++i) step();  // 1.5 s idle: keep-alives only
    EXPECT_EQ(disconnects(), 0);
    ASSERT_TRUE(p.server->IsOpen(p.ServerPeer()));

    clientReads = false;  // still there, but never read or flushed again
    const uint64_t silentFrom = clientLastSentMs;
    for (int i = 0; i < 200 && p.atServer.Count(Kind::Disconnected) == 0; ++i) step();
    ASSERT_EQ(p.atServer.Count(Kind::Disconnected), 1);
    EXPECT_FALSE(p.atServer.events.back().graceful);
    EXPECT_GE(*now - silentFrom, 600u) << "timed out before the timeout";
    EXPECT_LE(*now - silentFrom, 700u) << "timed out long after the timeout";
}

TEST(UdpHost, AFullServerRefusesAtOnce) {
    UdpHostOptions one;
    one.maxConnections = 1;
    Pair p(one);
    ASSERT_TRUE(p.RunUntil([&] { return p.atClient.Count(Kind::Connected) == 1; }));
    std::string error;
    // A connect timeout beyond the wait: only the refusal can end the attempt.
    UdpHostOptions patient;
    patient.connectTimeoutMs = 120000;
    auto second = UdpHost::Bind("127.0.0.1", 0, patient, &error);
    Seen seen;
    second->Connect("127.0.0.1", p.server->port());
    ASSERT_TRUE(p.RunUntil([&] {
        second->Service(0, seen.Handler());
        return seen.Count(Kind::Disconnected) == 1;
    }));
    EXPECT_EQ(seen.Count(Kind::Connected), 0);
    EXPECT_EQ(p.server->connectionCount(), 1u);
}

// The Accept a service makes for `connect`, from the layout in the protocol document.
std::vector<uint8_t> HandMadeAccept(const std::vector<uint8_t>& connect, uint32_t session, const UdpKeyPair& identity,
                                    UdpSessionKeys* keysOut = nullptr) {
    UdpKey clientKey;
    std::copy(connect.begin() + 16, connect.begin() + 48, clientKey.begin());
    UdpKeyPair ephemeral = UdpKeyPair::Generate();
    UdpSessionKeys keys;
    EXPECT_TRUE(DeriveServiceKeys(identity, ephemeral, clientKey, udp::Get32(&connect[4]), session, keys));
    std::vector<uint8_t> a = {kUdpMagic, uint8_t(UdpType::Accept), connect[4], connect[5], connect[6], connect[7]};
    udp::Put32(a, session);
    udp::Put16(a, 30);
    a.insert(a.end(), ephemeral.publicKey.begin(), ephemeral.publicKey.end());
    a.insert(a.end(), identity.publicKey.begin(), identity.publicKey.end());
    a.push_back(0);  // ChaCha20-Poly1305: the Connect offered nothing else
    a.resize(a.size() + kUdpTagBytes);
    UdpSeal(keys.send, 0, std::span<const uint8_t>(a.data(), a.size() - kUdpTagBytes), {}, a.data() + a.size() - kUdpTagBytes);
    if (keysOut) *keysOut = keys;
    return a;
}

// What a forged or hostile sender gets: no state, no more bytes back than it sent, no crash.
// A bare socket speaking the handshake by hand.
struct RawPeer {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    explicit RawPeer(const char* ip = "127.0.0.1") {
        timeval tv{0, 20000};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &me.sin_addr);
        bind(s, reinterpret_cast<sockaddr*>(&me), sizeof me);
    }
    ~RawPeer() { close(s); }
    static std::vector<uint8_t> ConnectDatagram(uint32_t nonce, uint32_t cookie = 0, const UdpKey& key = UdpKeyPair::Generate().publicKey) {
        std::vector<uint8_t> d(kUdpConnectBytes, 0);
        d[0] = kUdpMagic;
        d[1] = uint8_t(UdpType::Connect);
        d[2] = uint8_t(kUdpVersion);
        d[3] = uint8_t(kUdpVersion >> 8);
        for (int i = 0; i < 4; ++i) d[4 + i] = uint8_t(nonce >> (8 * i)), d[8 + i] = uint8_t(cookie >> (8 * i));
        std::copy(key.begin(), key.end(), d.begin() + 16);
        return d;
    }
    void SendTo(UdpHost& host, const std::vector<uint8_t>& d) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(host.port());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Sends, lets the host answer, and returns the answer (empty: none).
    std::vector<uint8_t> Exchange(UdpHost& host, const std::vector<uint8_t>& d, const TransportHandler& handler = [](const TransportEvent&) {}) {
        SendTo(host, d);
        std::vector<uint8_t> reply;
        for (int i = 0; i < 20 && reply.empty(); ++i) {
            host.Service(1, handler);
            host.Flush();
            uint8_t buf[2048];
            ssize_t n = recv(s, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) reply.assign(buf, buf + n);
        }
        return reply;
    }
};

// The cookie key and the session ids come from the secure source: two services started at once
// with the same settings answer the same request differently.
TEST(UdpHost, TwoHostsStartedTogetherShareNoSecret) {
    UdpHostOptions o;
    o.accept = true;
    auto a = UdpHost::Bind("127.0.0.1", 0, o, nullptr), b = UdpHost::Bind("127.0.0.1", 0, o, nullptr);
    ASSERT_TRUE(a && b);
    RawPeer peer;
    auto challengeA = peer.Exchange(*a, RawPeer::ConnectDatagram(7)), challengeB = peer.Exchange(*b, RawPeer::ConnectDatagram(7));
    ASSERT_EQ(challengeA.size(), 12u);  // nonce, cookie, time
    ASSERT_EQ(challengeB.size(), 12u);
    EXPECT_NE(udp::Get32(&challengeA[6]), udp::Get32(&challengeB[6])) << "the same cookie from two keys";
    auto acceptA = peer.Exchange(*a, RawPeer::ConnectDatagram(7, udp::Get32(&challengeA[6])));
    auto acceptB = peer.Exchange(*b, RawPeer::ConnectDatagram(7, udp::Get32(&challengeB[6])));
    ASSERT_GE(acceptA.size(), 10u);
    ASSERT_GE(acceptB.size(), 10u);
    EXPECT_EQ(acceptA[1], uint8_t(UdpType::Accept));
    EXPECT_NE(udp::Get32(&acceptA[6]), udp::Get32(&acceptB[6])) << "the same session id";
}


// One source takes its share and no more: per address, and per /24 over several addresses (all of
// 127.0.0.0/8 is this machine's loopback).
TEST(UdpHost, OneAddressOrNetworkTakesOnlyItsShareOfConnections) {
    UdpHostOptions o;
    o.accept = true;
    o.limits.connectionsPerAddress = 3;
    o.limits.connectionsPerPrefix = 4;
    auto server = UdpHost::Bind("127.0.0.1", 0, o, nullptr);
    auto near = UdpHost::Bind("127.0.0.1", 0, {}, nullptr), sameNet = UdpHost::Bind("127.0.0.2", 0, {}, nullptr),
         otherNet = UdpHost::Bind("127.0.1.1", 0, {}, nullptr);
    ASSERT_TRUE(server && near && sameNet && otherNet);
    LogCapture quiet;
    Seen atServer, atNear, atSame, atOther;
    for (int i = 0; i < 5; ++i) near->Connect("127.0.0.1", server->port());
    for (int i = 0; i < 3; ++i) sameNet->Connect("127.0.0.1", server->port());
    for (int i = 0; i < 2; ++i) otherNet->Connect("127.0.0.1", server->port());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end &&
           atNear.events.size() + atSame.events.size() + atOther.events.size() < 10) {
        server->Service(1, atServer.Handler());
        server->Flush();
        near->Service(0, atNear.Handler());
        sameNet->Service(0, atSame.Handler());
        otherNet->Service(0, atOther.Handler());
    }
    EXPECT_EQ(atNear.Count(Kind::Connected), 3);
    EXPECT_EQ(atNear.Count(Kind::Disconnected), 2) << "refused at once, not left to time out";
    EXPECT_EQ(atSame.Count(Kind::Connected), 1) << "the /24 holds four";
    EXPECT_EQ(atOther.Count(Kind::Connected), 2) << "another network is not held back";
    EXPECT_EQ(server->stats().refusedPerAddress, 4u);
}

// Connects past the budget get no answer at all (no hash, no reply), and are counted; another
// address keeps its own budget.
TEST(UdpHost, AConnectFloodIsDroppedUnansweredPastItsBudget) {
    UdpHostOptions o;
    o.accept = true;
    o.limits.handshakesPerSecondPerAddress = 0.001;  // no refill within the test
    o.limits.handshakeBurstPerAddress = 10;
    auto server = UdpHost::Bind("127.0.0.1", 0, o, nullptr);
    ASSERT_TRUE(server);
    RawPeer flooder;
    for (uint32_t i = 0; i < 100; ++i) flooder.SendTo(*server, RawPeer::ConnectDatagram(i + 1));
    for (int i = 0; i < 20; ++i) server->Service(1, [](const TransportEvent&) {});
    server->Flush();
    int answers = 0;
    uint8_t buf[2048];
    for (int i = 0; i < 200; ++i)
        if (recv(flooder.s, buf, sizeof buf, MSG_DONTWAIT) > 0) ++answers;
    EXPECT_EQ(answers, 10);
    EXPECT_EQ(server->stats().handshakesDropped, 90u);
    EXPECT_EQ(server->stats().malformed, 0u);
    RawPeer samePlace, elsewhere("127.0.0.2");
    EXPECT_TRUE(samePlace.Exchange(*server, RawPeer::ConnectDatagram(7)).empty()) << "another port of the same address";
    EXPECT_FALSE(elsewhere.Exchange(*server, RawPeer::ConnectDatagram(7)).empty()) << "another address";
}

// A pass reads what waits, not a fixed count of it: under a flood the rest would wait (and the
// kernel drop what no longer fits), honest datagrams with it. The clock stands still, so only
// the count matters here.
TEST(UdpHost, ABacklogOfFloodIsReadThroughToTheHonestDatagramBehindIt) {
    UdpHostOptions o;
    o.clock = [] { return uint64_t(1'000'000); };
    Pair p(o);
    ASSERT_TRUE(p.RunUntil([&] { return p.ServerPeer() != 0 && p.client->IsOpen(p.conn); }));
    p.atServer.events.clear();
    RawPeer flooder("127.0.0.2");
    constexpr uint32_t kFlood = 3000;  // past 2048, what a pass used to read
    for (uint32_t i = 0; i < kFlood; ++i) flooder.SendTo(*p.server, RawPeer::ConnectDatagram(i + 1));
    const uint8_t hello[] = {4, 5, 6};
    ASSERT_TRUE(p.client->Send(p.conn, 0, hello));
    p.client->Flush();
    const uint64_t dropped = p.server->stats().handshakesDropped;
    p.server->Service(0, p.atServer.Handler());
    EXPECT_EQ(p.atServer.Count(Kind::Received), 1) << "one pass reads through the backlog";
    EXPECT_GE(p.server->stats().handshakesDropped - dropped, kFlood - 40) << "the flood's address has its budget";
}

TEST(UdpHost, AllHandshakesTogetherHaveABudgetToo) {
    UdpHostOptions o;
    o.accept = true;
    o.limits.handshakesPerSecond = 0.001;
    o.limits.handshakeBurst = 5;
    auto server = UdpHost::Bind("127.0.0.1", 0, o, nullptr);
    ASSERT_TRUE(server);
    RawPeer early;
    auto challenge = early.Exchange(*server, RawPeer::ConnectDatagram(99));
    ASSERT_GE(challenge.size(), 10u);
    int answered = 1;
    for (int i = 0; i < 8; ++i) {
        RawPeer p;
        answered += !p.Exchange(*server, RawPeer::ConnectDatagram(uint32_t(i + 1))).empty();
    }
    EXPECT_EQ(answered, 5);
    EXPECT_EQ(server->stats().handshakesDropped, 4u);
    // A client that has its cookie finishes its handshake however many strangers are waiting:
    // a forged flood cannot bring cookies back.
    auto accept = early.Exchange(*server, RawPeer::ConnectDatagram(99, udp::Get32(&challenge[6])));
    ASSERT_GE(accept.size(), 10u);
    EXPECT_EQ(accept[1], uint8_t(UdpType::Accept));
}

// Connections that never speak cannot hold the slots: past the pool of new ones, the oldest silent
// one is closed; one that has delivered a message is no longer new.
TEST(UdpHost, SilentNewConnectionsMakeRoomForNewerOnes) {
    UdpHostOptions o;
    o.accept = true;
    o.limits.freshConnections = 2;
    auto server = UdpHost::Bind("127.0.0.1", 0, o, nullptr);
    auto client = UdpHost::Bind("127.0.0.1", 0, {}, nullptr);
    ASSERT_TRUE(server && client);
    Seen atServer, atClient;
    auto run = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end && !done()) {
            server->Service(1, atServer.Handler());
            server->Flush();
            client->Service(0, atClient.Handler());
            client->Flush();
        }
    };
    uint32_t talker = client->Connect("127.0.0.1", server->port());
    run([&] { return client->IsOpen(talker); });
    const uint8_t hello[] = {1, 2, 3};
    ASSERT_TRUE(client->Send(talker, 0, hello));
    run([&] { return atServer.Count(Kind::Received) == 1; });
    std::vector<uint32_t> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(client->Connect("127.0.0.1", server->port()));
        run([&] { return client->IsOpen(silent.back()); });
    }
    run([&] { return atClient.Count(Kind::Disconnected) == 2; });
    EXPECT_EQ(server->stats().freshEvicted, 2u);
    EXPECT_TRUE(client->IsOpen(talker)) << "it said something";
    EXPECT_FALSE(client->IsOpen(silent[0]));
    EXPECT_FALSE(client->IsOpen(silent[1]));
    EXPECT_TRUE(client->IsOpen(silent[2]));
    EXPECT_TRUE(client->IsOpen(silent[3]));
}

TEST(UdpHost, StrangersGetAChallengeAndNoStateAndGarbageIsDropped) {
    UdpHostOptions o;
    o.accept = true;
    std::string error;
    auto server = UdpHost::Bind("127.0.0.1", 0, o, &error);
    LogCapture log;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    timeval tv{0, 50000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto exchange = [&](std::vector<uint8_t> d) {
        sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        for (int i = 0; i < 20; ++i) {
            server->Service(1, [](const TransportEvent&) { ADD_FAILURE() << "an event for a stranger"; });
            server->Flush();
        }
        uint8_t buf[2048];
        ssize_t n = recv(s, buf, sizeof buf, 0);
        return n < 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(buf, buf + n);
    };
    std::vector<uint8_t> connect = RawPeer::ConnectDatagram(42);
    auto reply = exchange(connect);
    ASSERT_GE(reply.size(), 10u);
    EXPECT_EQ(reply[1], uint8_t(UdpType::Challenge));
    EXPECT_LE(reply.size(), connect.size());
    connect[8] = uint8_t(reply[6] ^ 0x55);  // a guessed cookie: another challenge, no connection
    EXPECT_EQ(exchange(connect)[1], uint8_t(UdpType::Challenge));
    EXPECT_EQ(server->connectionCount(), 0u);
    for (auto bad : std::vector<std::vector<uint8_t>>{{},
                                                      {kUdpMagic},
                                                      {kUdpMagic, uint8_t(UdpType::Connect), 1},
                                                      {kUdpMagic, uint8_t(UdpType::Data), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                                      {kUdpMagic, 99},
                                                      std::vector<uint8_t>(1500, kUdpMagic)})
        EXPECT_TRUE(exchange(bad).empty());
    EXPECT_EQ(server->connectionCount(), 0u);
    EXPECT_EQ(server->stats().malformed, 5u);
    EXPECT_EQ(server->stats().stray, 1u) << "data for a session that is not open is only counted";
    // Each kind is said in the log, but a flood of junk makes one line per 10 s, not one each.
    EXPECT_EQ(log.Count(LogLevel::Warning, "dropped a datagram"), 1);
    // Another version is told so, not left to time out.
    connect[2] = 99;
    EXPECT_EQ(exchange(connect)[1], uint8_t(UdpType::Refuse));
    close(s);
}

// A round trip longer than the Connect retry: the retried Connect draws a second Challenge and a
// second Accept, played here by a service of our own on a plain socket.
TEST(UdpHost, RepliesToARetriedConnectAreTakenQuietly) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t len = sizeof at;
    getsockname(s, reinterpret_cast<sockaddr*>(&at), &len);
    timeval tv{0, 20000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string error;
    auto client = UdpHost::Bind("127.0.0.1", 0, {}, &error);
    ASSERT_TRUE(client) << error;
    Seen seen;
    uint32_t conn = client->Connect("127.0.0.1", ntohs(at.sin_port));
    auto receive = [&](sockaddr_in& from) {
        uint8_t buf[2048];
        socklen_t fl = sizeof from;
        for (int i = 0; i < 50; ++i) {
            client->Service(0, seen.Handler());
            client->Flush();
            ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n > 0) return std::vector<uint8_t>(buf, buf + n);
        }
        return std::vector<uint8_t>{};
    };
    sockaddr_in from{};
    auto first = receive(from);
    ASSERT_GE(first.size(), 12u);
    ASSERT_EQ(first[1], uint8_t(UdpType::Connect));
    std::vector<uint8_t> challenge = {kUdpMagic, uint8_t(UdpType::Challenge), first[4], first[5], first[6], first[7], 9, 9, 9, 9, 1, 0};
    std::vector<uint8_t> accept = HandMadeAccept(first, 0x08070605, UdpKeyPair::Generate());
    auto send = [&](const std::vector<uint8_t>& d) { sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from); };
    send(challenge);
    send(challenge);  // the retried Connect's
    auto withCookie = receive(from);
    ASSERT_GE(withCookie.size(), 12u);
    EXPECT_EQ(withCookie[8], 9);
    send(accept);
    send(accept);
    send(challenge);
    for (int i = 0; i < 50 && seen.Count(Kind::Connected) == 0; ++i) {
        client->Service(1, seen.Handler());
        client->Flush();
    }
    for (int i = 0; i < 5; ++i) client->Service(1, seen.Handler());
    EXPECT_EQ(seen.Count(Kind::Connected), 1);
    EXPECT_TRUE(client->IsOpen(conn));
    EXPECT_EQ(client->stats().malformed, 0u) << "a repeated reply was counted as junk";
    close(s);
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

// A client made by hand on a bare socket, with its own handshake and sealing, so a test can send
// what an honest client never would (and from another address).
struct RawSession {
    RawPeer peer;
    UdpKeyPair mine = UdpKeyPair::Generate();
    uint32_t nonce = 0x1234567 | 1u, session = 0;
    UdpSessionKeys keys;
    uint64_t counter = 1;
    explicit RawSession(const char* ip = "127.0.0.1") : peer(ip) {}

    bool Open(UdpHost& server, const TransportHandler& handler) {
        auto challenge = peer.Exchange(server, RawPeer::ConnectDatagram(nonce, 0, mine.publicKey), handler);
        if (challenge.size() < 10) return false;
        auto accept = peer.Exchange(server, RawPeer::ConnectDatagram(nonce, udp::Get32(&challenge[6]), mine.publicKey), handler);
        if (accept.size() != 93 || accept[1] != uint8_t(UdpType::Accept) || accept[76] != 0) return false;
        UdpKey eph, key;
        std::copy(accept.begin() + 12, accept.begin() + 44, eph.begin());
        std::copy(accept.begin() + 44, accept.begin() + 76, key.begin());
        session = udp::Get32(&accept[6]);
        return key == server.publicKey() && DeriveClientKeys(mine, eph, key, nonce, session, keys);
    }
    std::vector<uint8_t> Seal(UdpType type, const std::vector<uint8_t>& body, uint64_t n, const UdpKey* key = nullptr) const {
        std::vector<uint8_t> d{kUdpMagic, uint8_t(type)};
        udp::Put32(d, session);
        udp::Put32(d, uint32_t(n));
        udp::Put32(d, uint32_t(n >> 32));
        d.resize(14 + body.size() + kUdpTagBytes);
        UdpSeal(key ? *key : keys.send, n, std::span<const uint8_t>(d.data(), 14), body, d.data() + 14);
        return d;
    }
    // A data datagram carrying one unreliable message: ack next 0, then the chunk.
    // `seq`: the message's own sequence (an older one than one delivered is stale, not delivered).
    std::vector<uint8_t> Message(uint64_t n, uint8_t byte, uint64_t seq = 0) const {
        if (!seq) seq = n;
        return Seal(UdpType::Data, {0, 0, 2, uint8_t(seq), uint8_t(seq >> 8), 1, byte}, n);
    }
};

struct ServerRig {
    std::unique_ptr<UdpHost> server;
    Seen seen;
    explicit ServerRig(UdpLimits limits = {}) {
        UdpHostOptions o;
        o.accept = true;
        o.limits = limits;
        server = UdpHost::Bind("127.0.0.1", 0, o, nullptr);
    }
    void Pump(int rounds = 5) {
        for (int i = 0; i < rounds; ++i) {
            server->Service(1, seen.Handler());
            server->Flush();
        }
    }
    void Send(RawPeer& from, const std::vector<uint8_t>& d) {
        from.SendTo(*server, d);
        Pump();
    }
};

// What reaches a connection is what its peer sealed, once: a changed byte, a cut datagram, a
// forgery under another key, a copy or a datagram from before the window is dropped and counted,
// and a rejected datagram does not spend its counter (the genuine one still gets in after it).
TEST(UdpHost, SealedDatagramsThatAreChangedCutOrReplayedAreDroppedAndCounted) {
    ServerRig rig;
    ASSERT_TRUE(rig.server);
    LogCapture quiet;
    RawSession client;
    ASSERT_TRUE(client.Open(*rig.server, rig.seen.Handler()));
    const UdpKey otherKey = UdpKeyPair::Generate().publicKey;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        bool replay;  // the genuine one goes first, the copy after
    };
    const std::vector<Case> cases = {
        {"a bit of the body", [](auto& d) { d[15] ^= 4; }, false},
        {"a bit of the tag", [](auto& d) { d.back() ^= 1; }, false},
        {"the counter", [](auto& d) { d[6] ^= 0x40; }, false},
        {"the session's flag bit", [](auto& d) { d[1] |= kUdpHasAckRanges; }, false},
        {"cut by a byte", [](auto& d) { d.pop_back(); }, false},
        {"cut to the header", [](auto& d) { d.resize(14); }, false},
        {"another key", [&](auto& d) { d = client.Seal(UdpType::Data, {0, 0, 2, d[6], 0, 1, 7}, udp::Get32(&d[6]), &otherKey); }, false},
        {"sent again", [](auto&) {}, true},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UdpHostStats before = rig.server->stats();
        const int received = rig.seen.Count(Kind::Received);
        std::vector<uint8_t> genuine = client.Message(n++, 0x41), changed = genuine;
        c.change(changed);
        if (c.replay) rig.Send(client.peer, genuine);
        rig.Send(client.peer, changed);
        if (!c.replay) rig.Send(client.peer, genuine);
        EXPECT_EQ(rig.seen.Count(Kind::Received), received + 1) << "the genuine datagram, once";
        EXPECT_EQ(rig.server->stats().unauthenticated - before.unauthenticated, c.replay ? 0u : 1u);
        EXPECT_EQ(rig.server->stats().replayed - before.replayed, c.replay ? 1u : 0u);
    }
    // Out of order within the window is fine; past it, a never-seen counter is as good as replayed.
    const int received = rig.seen.Count(Kind::Received);
    rig.Send(client.peer, client.Message(n + 10, 0x42));
    rig.Send(client.peer, client.Message(n + 5, 0x43, n + 11));
    rig.Send(client.peer, client.Message(n + 10 + kUdpReplayWindow, 0x44, n + 12));
    rig.Send(client.peer, client.Message(n + 6, 0x45, n + 13));
    EXPECT_EQ(rig.seen.Count(Kind::Received), received + 3);
    EXPECT_EQ(rig.server->stats().replayed, 2u);
    // Only a sealed Close ends the connection: one in the clear or under another key is junk.
    std::vector<uint8_t> clearClose{kUdpMagic, uint8_t(UdpType::Close)};
    udp::Put32(clearClose, client.session);
    clearClose.push_back(1);
    rig.Send(client.peer, clearClose);
    rig.Send(client.peer, client.Seal(UdpType::Close, {1}, n + 2000, &otherKey));
    EXPECT_EQ(rig.seen.Count(Kind::Disconnected), 0) << "a forged close ended the connection";
    rig.Send(client.peer, client.Seal(UdpType::Close, {1}, n + 2001));
    EXPECT_EQ(rig.seen.Count(Kind::Disconnected), 1);
    EXPECT_EQ(rig.server->stats().violations, 0u);
}

// The client refuses a service that cannot prove the key it pinned, and says why; with the right
// key (or none) it connects and knows the key the service proved.
TEST(UdpHost, AServiceWithAnotherKeyThanThePinnedOneIsRefused) {
    ServerRig rig;
    auto client = UdpHost::Bind("127.0.0.1", 0, {}, nullptr);
    ASSERT_TRUE(rig.server && client);
    LogCapture quiet;
    Seen atClient;
    std::string reason;
    auto handler = [&](const TransportEvent& ev) {
        if (ev.kind == Kind::Disconnected) reason = std::string(ev.reason);
        atClient.Handler()(ev);
    };
    const UdpKey right = rig.server->publicKey(), wrong = UdpKeyPair::Generate().publicKey;
    uint32_t refused = client->Connect("127.0.0.1", rig.server->port(), nullptr, wrong);
    uint32_t pinned = client->Connect("127.0.0.1", rig.server->port(), nullptr, right);
    uint32_t unpinned = client->Connect("127.0.0.1", rig.server->port());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end && atClient.events.size() < 3) {
        rig.Pump(1);
        client->Service(1, handler);
    }
    EXPECT_FALSE(client->IsOpen(refused));
    EXPECT_NE(reason.find("not the one expected"), std::string::npos) << reason;
    EXPECT_NE(reason.find(UdpKeyText(right)), std::string::npos) << "it names the key it met: " << reason;
    ASSERT_TRUE(client->IsOpen(pinned));
    ASSERT_TRUE(client->IsOpen(unpinned));
    EXPECT_EQ(client->ServiceKey(unpinned), right);
    EXPECT_EQ(atClient.Count(Kind::Connected), 2);
}

// A client that moves to a new socket (as a network change does) keeps its connection both ways.
TEST(UdpHost, AClientWhoseAddressChangesKeepsItsConnection) {
    ServerRig rig;
    auto client = UdpHost::Bind("127.0.0.1", 0, {}, nullptr);
    ASSERT_TRUE(rig.server && client);
    Seen atClient;
    LogCapture log;
    uint32_t conn = client->Connect("127.0.0.1", rig.server->port());
    auto run = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end && !done()) {
            rig.Pump(1);
            client->Service(1, atClient.Handler());
            client->Flush();
        }
        return done();
    };
    ASSERT_TRUE(run([&] { return client->IsOpen(conn) && rig.seen.Count(Kind::Connected) == 1; }));
    const uint32_t serverPeer = rig.seen.events[0].peer;
    const uint8_t before[] = {1, 2, 3}, after[] = {4, 5, 6}, back[] = {7, 8};
    ASSERT_TRUE(client->Send(conn, 0, before));
    ASSERT_TRUE(run([&] { return rig.seen.Count(Kind::Received) == 1; }));
    const uint16_t oldPort = client->port();
    ASSERT_TRUE(client->Rebind());
    EXPECT_NE(client->port(), oldPort);
    ASSERT_TRUE(client->Send(conn, 0, after));
    ASSERT_TRUE(run([&] { return rig.seen.Count(Kind::Received) == 2; }));
    ASSERT_TRUE(rig.server->Send(serverPeer, 0, back));
    ASSERT_TRUE(run([&] { return atClient.Count(Kind::Received) == 1; }));
    EXPECT_EQ(rig.seen.events.back().peer, serverPeer) << "the same connection, not a new one";
    EXPECT_EQ(rig.seen.Count(Kind::Connected), 1);
    EXPECT_EQ(rig.seen.Count(Kind::Disconnected), 0);
    EXPECT_EQ(rig.server->stats().migrations, 1u);
    EXPECT_EQ(log.Count(LogLevel::Info, "moved from"), 1);
}

// Only an authentic datagram that is the newest yet moves a connection: a forgery, a copy of an
// old one or a late one from elsewhere leave it where it is. When it moves, its address's share
// of connections goes with it.
TEST(UdpHost, ADatagramFromAnotherAddressMovesAConnectionOnlyWhenAuthenticAndNewest) {
    UdpLimits limits;
    limits.connectionsPerAddress = 1;
    ServerRig rig(limits);
    ASSERT_TRUE(rig.server);
    LogCapture quiet;
    RawSession client("127.0.0.2");
    ASSERT_TRUE(client.Open(*rig.server, rig.seen.Handler()));
    RawPeer elsewhere("127.0.0.3");
    auto first = client.Message(1, 1), second = client.Message(3, 3), late = client.Message(2, 2, 5);
    rig.Send(client.peer, first);
    rig.Send(client.peer, second);
    rig.Send(elsewhere, client.Seal(UdpType::Data, {0, 0, 2, 9, 0, 1, 9}, 9, &client.mine.publicKey));  // a forgery
    rig.Send(elsewhere, second);  // a copy
    rig.Send(elsewhere, late);    // genuine, but older than the newest
    EXPECT_EQ(rig.server->stats().migrations, 0u);
    EXPECT_EQ(rig.server->stats().unauthenticated, 1u);
    EXPECT_EQ(rig.server->stats().replayed, 1u);
    EXPECT_EQ(rig.seen.Count(Kind::Received), 3);
    // Still at the first address: a second connection from there is over its share.
    RawSession again("127.0.0.2");
    EXPECT_FALSE(again.Open(*rig.server, rig.seen.Handler()));
    EXPECT_EQ(rig.server->stats().refusedPerAddress, 1u);

    // Its next datagram comes from elsewhere: the connection and its share move there.
    rig.Send(elsewhere, client.Message(4, 4, 6));
    EXPECT_EQ(rig.server->stats().migrations, 1u);
    RawSession third("127.0.0.2"), fourth("127.0.0.3");
    third.nonce = 77;
    fourth.nonce = 78;
    EXPECT_TRUE(third.Open(*rig.server, rig.seen.Handler())) << "the first address got its share back";
    EXPECT_FALSE(fourth.Open(*rig.server, rig.seen.Handler())) << "the new address holds the moved connection";
    EXPECT_EQ(rig.seen.Count(Kind::Disconnected), 0);
}

// The service's long-term key: made once, private, read back the same; a file others may read is
// refused rather than used.
TEST(UdpKeyFile, IsMadeOnceKeptPrivateAndReadBack) {
    const std::string dir = ::testing::TempDir() + "/udp-key-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/service.key";
    std::filesystem::remove(path);
    UdpKeyPair made, read;
    bool created = false;
    std::string error;
    ASSERT_TRUE(LoadOrCreateUdpKeyFile(path, made, &created, &error)) << error;
    EXPECT_TRUE(created);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(LoadOrCreateUdpKeyFile(path, read, &created, &error)) << error;
    EXPECT_FALSE(created);
    EXPECT_EQ(read.publicKey, made.publicKey);
    EXPECT_EQ(read.secretKey, made.secretKey);
    UdpKey parsed;
    ASSERT_TRUE(ParseUdpKey(UdpKeyText(made.publicKey), parsed));
    EXPECT_EQ(parsed, made.publicKey);
    EXPECT_FALSE(ParseUdpKey(UdpKeyText(made.publicKey).substr(1), parsed));
    std::filesystem::permissions(path, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    EXPECT_FALSE(LoadOrCreateUdpKeyFile(path, read, &created, &error));
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ft::test
