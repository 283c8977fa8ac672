// UdpRecoveryTest.cpp -- loss recovery and congestion control over simulated real paths: delay,
// jitter, bursts, outages, and the 16-bit sequence wrap, with retransmissions weighed against what
// the path really lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "net/wire/UdpConnection.h"
#include "support/DatagramLink.h"

namespace ft::test {
namespace {

using namespace ft::wire;

std::vector<uint8_t> Msg(uint32_t index, size_t size) {
    std::vector<uint8_t> m(std::max<size_t>(size, 4), uint8_t(index * 13));
    for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(index >> (8 * i));
    return m;
}
uint32_t IndexOf(const std::vector<uint8_t>& m) { return uint32_t(m[0] | m[1] << 8 | m[2] << 16 | uint32_t(m[3]) << 24); }

// Reliable messages arrive whole, in order, once; unreliable ones never go backwards.
void ExpectDelivered(const DatagramLink& link, uint32_t reliableSent) {
    auto got = link.Reliable(link.gotB);
    ASSERT_EQ(got.size(), reliableSent);
    for (uint32_t i = 0; i < reliableSent; ++i)
        if (IndexOf(got[i]) != i) {
            ADD_FAILURE() << "reliable message " << i << " arrived as " << IndexOf(got[i]);
            return;
        }
    int64_t last = -1;
    for (auto& g : link.gotB)
        if (g.channel == 1) {
            EXPECT_GT(int64_t(IndexOf(g.bytes)), last);
            last = IndexOf(g.bytes);
        }
}

// Light traffic for a long while, as a client idling in a room: three small calls per 50 ms.
void Idle(DatagramLink& link, uint64_t ms, uint32_t& sent) {
    for (uint64_t t = 0; t < ms; t += 10) {
        if (t % 50 == 0)
            for (int k = 0; k < 3; ++k) link.a.Queue(0, Msg(sent++, 100));
        link.Step(10);
    }
}

TEST(UdpRecovery, TheWindowGrowsOnlyWhileItIsInUseSoAWarmConnectionBurstsNoMoreThanAFreshOne) {
    auto burst = [](DatagramLink& link, uint32_t& sent) {
        for (int i = 0; i < 1500; ++i) link.a.Queue(0, Msg(sent++, 100));  // a join's replay
        link.Step(10);
        return link.lastFlushOfA.size();
    };
    DatagramLink fresh(PathProfile{25});
    uint32_t freshSent = 0;
    size_t freshBurst = burst(fresh, freshSent);
    DatagramLink warm(PathProfile{25});
    uint32_t warmSent = 0;
    Idle(warm, 60000, warmSent);
    EXPECT_LE(warm.a.congestionWindow(), 2 * kUdpInitialWindow) << "a minute of light traffic opened the window";
    size_t warmBurst = burst(warm, warmSent);
    EXPECT_LE(warmBurst, freshBurst + 1) << "fresh " << freshBurst;
    // Used, it opens: the replay itself grows it, and everything arrives.
    EXPECT_TRUE(warm.Settle(20000));
    EXPECT_GT(warm.a.congestionWindow(), kUdpInitialWindow);
    ExpectDelivered(warm, warmSent);
}

TEST(UdpRecovery, ACallLostOnAQuietConnectionDoesNotHoldBackALaterReplay) {
    // The time from queueing a join's replay to its last message, over a 120 ms round trip.
    auto replay = [](DatagramLink& link, uint32_t& sent) {
        const size_t before = link.Reliable(link.gotB).size();
        const uint64_t start = link.now;
        for (int i = 0; i < 1500; ++i) link.a.Queue(0, Msg(sent++, 100));
        for (int i = 0; i < 20000 && link.Reliable(link.gotB).size() < before + 1500; i += 5) link.Step(5);
        return link.now - start;
    };
    DatagramLink fresh(PathProfile{60});
    uint32_t freshSent = 0;
    const uint64_t freshMs = replay(fresh, freshSent);
    for (int calls : {1, 3}) {  // a lone call lost is found by the timer; one of three, by the next
        SCOPED_TRACE(calls);
        DatagramLink link(PathProfile{60});
        uint32_t sent = 0;
        Idle(link, 2000, sent);
        ASSERT_TRUE(link.Settle(5000));
        link.DropNextToB();
        for (int i = 0; i < calls; ++i) {
            link.a.Queue(0, Msg(sent++, 60));
            link.Step(10);
        }
        ASSERT_TRUE(link.Settle(10000));
        ASSERT_GT(link.a.stats().retransmits, 0u);
        EXPECT_LE(replay(link, sent), freshMs + 120) << "a fresh connection's took " << freshMs << " ms";
        ExpectDelivered(link, sent);
    }
}

TEST(UdpRecovery, ADatagramLostFromAReplayGoesAgainAtOnceNotAfterTheTimer) {
    // Whichever datagram of a join's replay is lost, the first of the window's or the last of
    // the replay's, its parts go again once later ones are acknowledged: the replay ends about
    // a round trip later than without the loss, with no timeout.
    auto replay = [](int drop, uint64_t& timeouts) {
        DatagramLink link(PathProfile{60});
        uint32_t sent = 0;
        if (drop >= 0) link.DropToB(uint64_t(drop));
        for (int i = 0; i < 1500; ++i) link.a.Queue(0, Msg(sent++, 100));
        for (int i = 0; i < 20000 && link.Reliable(link.gotB).size() < 1500; ++i) link.Step(1);
        timeouts = link.a.stats().timeouts;
        ExpectDelivered(link, sent);
        return link.now;
    };
    uint64_t timeouts = 0;
    const uint64_t clean = replay(-1, timeouts);
    for (int drop : {0, 5, 31, 60, 100}) {
        SCOPED_TRACE(drop);
        const uint64_t took = replay(drop, timeouts);
        EXPECT_EQ(timeouts, 0u);
        EXPECT_LE(took, clean + 2 * 120) << "without the loss " << clean << " ms";
    }
}

// Bulk output that keeps the window full for `parts` parts.
void Bulk(DatagramLink& link, uint32_t& sent, uint64_t parts, size_t size = 40) {
    for (uint64_t target = link.toB().parts + parts; link.toB().parts < target;) {
        while (link.a.queuedBytes() < 256 * 1024) link.a.Queue(0, Msg(sent++, size));
        link.Step(5);
    }
}

TEST(UdpRecovery, RecoveryEndsOnceItsPointIsAcknowledgedSoLossesHalveTheWindowAgainPastTheWrap) {
    for (uint64_t clean : {33000u, 60000u, 70000u}) {
        SCOPED_TRACE(clean);
        DatagramLink link(PathProfile{5});
        uint32_t sent = 0;
        Bulk(link, sent, 200);
        link.DropNextToB();  // one early loss starts a recovery
        Bulk(link, sent, clean);
        const double before = link.a.congestionWindow();
        ASSERT_GT(before, 2 * kUdpMinWindow);
        link.profileToB().loss = 1.0 / 3;
        Bulk(link, sent, 3000);
        EXPECT_LE(link.a.congestionWindow(), 0.75 * before) << "a burst of losses left the window as it was";
        link.profileToB().loss = 0;
        EXPECT_TRUE(link.Settle(30000));
        ExpectDelivered(link, sent);
    }
}

TEST(UdpRecovery, AfterATimeoutNoMoreThanTheReducedWindowLeavesAndASilentPeerIsNotHammered) {
    DatagramLink link(PathProfile{50});
    uint32_t sent = 0;
    Bulk(link, sent, 6000, 1000);
    const size_t inFlight = link.a.partsInFlight();
    ASSERT_GT(double(link.a.bytesInFlight()), 4 * kUdpMinWindow * kUdpSegment) << "the window never opened";
    link.SetCut(true);
    // Acknowledgements already on their way still arrive for a round trip: from then on, only
    // what the timer sends leaves.
    for (int i = 0; i < 15; ++i) link.Step(10);
    const uint64_t bytesBefore = link.toB().bytes;
    size_t largestFlush = 0;
    for (int i = 0; i < 300; ++i) {  // 3 s
        link.Step(10);
        size_t bytes = 0;
        for (auto& d : link.lastFlushOfA) bytes += d.size();
        largestFlush = std::max(largestFlush, bytes);
    }
    const uint64_t sentInOutage = link.toB().bytes - bytesBefore;
    const double window = kUdpMinWindow * kUdpMaxPayload;
    EXPECT_LE(double(largestFlush), window + kUdpMaxPayload) << inFlight << " parts in flight at the cut";
    // Each timeout, backed off, sends one segment: not even the least window goes into the void.
    EXPECT_LE(double(sentInOutage), window + 10 * kUdpMaxPayload);
    link.SetCut(false);
    EXPECT_TRUE(link.Settle(30000));
    ExpectDelivered(link, sent);
}

struct PathCase {
    const char* name;
    PathProfile path;
    double maxResentPerLost;    // retransmitted parts per part the path lost
    double maxResentShare;      // retransmitted parts per part sent, when nothing is lost
    int relayed = 0;            // other members' calls the service relays to this one
};

// A room's traffic each way (ten calls a second of 200 bytes, the owner's stream at twenty a
// second; `relayed`: the calls of that many other members too, as the service sends a member),
// for `ms`; both ends acknowledge as the service and a client do.
void RoomTraffic(DatagramLink& link, uint64_t ms, uint32_t& sent, uint32_t& stream, uint32_t& back, int relayed = 0) {
    for (uint64_t t = 0; t < ms; t += 10) {
        if (t % 100 == 0) {
            for (int k = 0; k <= relayed; ++k) link.a.Queue(0, Msg(sent++, k ? 80 : 200));
            link.b.Queue(0, Msg(back++, 200));
        }
        if (t % 50 == 0) link.a.Queue(1, Msg(stream++, 120));
        link.Step(10);
    }
}

TEST(UdpRecovery, RetransmissionsFollowWhatThePathLostNotItsDelayOrJitter) {
    const PathCase cases[] = {
        {"one lost datagram over a 100 ms round trip", {50}, 1.5, 0},
        {"delay and jitter, nothing lost", {150, 60}, 0, 0.01},
        {"delay and jitter, nothing lost, a busy room", {125, 40}, 0, 0.01, 19},
        {"mobile", {60, 20, 0.02}, 1.5, 0},
        {"bad mobile", {125, 40, 0.05, 0, 0.5, 1, 0.01, 0.02, 1000}, 1.5, 0},
        {"bursts of loss", {40, 10, 0.0, 0.02, 0.4}, 1.5, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        UdpTiming timing;
        timing.ackDelayMs = 30;
        DatagramLink link(c.path, c.path, timing, 11);
        uint32_t sent = 0, stream = 0, back = 0;
        if (c.path.loss == 0 && c.path.burstEnter == 0 && c.maxResentPerLost > 0) {
            // 400 parts in a burst with the fifth datagram lost.
            for (int i = 0; i < 400; ++i) link.a.Queue(0, Msg(sent++, 600));
            link.Step(1);
            for (int i = 0; i < 4; ++i) link.Step(1);
            link.DropNextToB();
            for (int i = 0; i < 100; ++i) link.a.Queue(0, Msg(sent++, 600));
        }
        RoomTraffic(link, 20000, sent, stream, back, c.relayed);
        EXPECT_TRUE(link.Settle(30000));
        ExpectDelivered(link, sent);
        EXPECT_EQ(link.Reliable(link.gotA).size(), back);
        const auto& s = link.a.stats();
        const uint64_t lost = link.toB().lostParts;
        if (lost == 0) {
            EXPECT_LE(double(s.retransmits), c.maxResentShare * double(link.toB().parts))
                << s.retransmits << " of " << link.toB().parts << " parts sent again, none lost";
        } else {
            EXPECT_LE(double(s.retransmits), c.maxResentPerLost * double(lost))
                << s.retransmits << " sent again for " << lost << " lost (" << s.lost << " deemed lost, " << s.spurious
                << " needlessly, " << s.timeouts << " timeouts)";
        }
    }
}

// Bulk output for `ms`: reliable 1000-byte messages keep the window full. Returns the goodput
// in kbit/s of what arrived.
double Goodput(DatagramLink& link, uint64_t ms) {
    const size_t before = link.gotB.size();
    for (uint64_t t = 0; t < ms; t += 5) {
        while (link.a.queuedBytes() < 256 * 1024) link.a.Queue(0, std::vector<uint8_t>(1000, 1));
        link.Step(5);
    }
    return double(link.gotB.size() - before) * 8000.0 / double(ms);
}

TEST(UdpRecovery, ARandomlyLossyPathKeepsItsThroughputAndAFullBufferStillMakesTheSenderBackOff) {
    struct Case {
        const char* name;
        PathProfile path;
        double minShare;  // of the same path's goodput without its random loss, or of its bottleneck
        double maxLoss;   // datagrams the path dropped, random and overflow together
    };
    const Case cases[] = {
        {"a radio link: loss without a queue", {60, 20, 0.02}, 0.4, 0.03},
        {"a full buffer at 1 Mbit/s", {20, 0, 0, 0, 0.5, 1, 0, 0, 1000, 64 * 1024}, 0.9, 0.05},
        {"a radio link behind a full buffer", {60, 20, 0.02, 0, 0.5, 1, 0, 0, 2000, 64 * 1024}, 0.7, 0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathProfile clean = c.path;
        clean.loss = 0;
        DatagramLink reference(clean, clean, {}, 5);
        const double capacity = c.path.kbitPerS ? double(c.path.kbitPerS) : Goodput(reference, 20000);
        DatagramLink link(c.path, c.path, {}, 5);
        const double got = Goodput(link, 20000);
        const auto& s = link.a.stats();
        EXPECT_GE(got, c.minShare * capacity) << got << " of " << capacity << " kbit/s; cuts for congestion "
                                              << s.congestionCuts << ", for random loss " << s.randomLossCuts;
        const double lost = double(link.toB().lostDatagrams) / double(link.toB().datagrams);
        EXPECT_LE(lost, c.maxLoss) << "the sender did not back off";
        if (c.path.kbitPerS) EXPECT_GT(s.congestionCuts, 0u) << "a full buffer was taken for a radio link";
        else EXPECT_GT(s.randomLossCuts, s.congestionCuts);
    }
}

TEST(UdpRecovery, FlowsSharingABottleneckShareIt) {
    const PathProfile paths[] = {
        {30, 0, 0, 0, 0.5, 1, 0, 0, 2000, 64 * 1024},
        {60, 20, 0.02, 0, 0.5, 1, 0, 0, 2000, 64 * 1024},
        {30, 5, 0.01, 0, 0.5, 1, 0, 0, 4000, 16 * 1024},  // a buffer too shallow to show a queue
    };
    for (const PathProfile& path : paths) {
        SCOPED_TRACE(testing::Message() << path.kbitPerS << " kbit/s, " << path.queueBytes << " B buffer, loss " << path.loss);
        SharedBottleneck bottleneck;
        PathProfile there = path, back = path;
        there.shared = &bottleneck;
        back.kbitPerS = 0;
        DatagramLink first(there, back, {}, 3), second(there, back, {}, 5);
        size_t firstFrom = 0, secondFrom = 0;
        // The second starts 5 s after the first, which has the whole bottleneck by then.
        for (uint64_t t = 0; t < 40000; t += 5) {
            while (first.a.queuedBytes() < 256 * 1024) first.a.Queue(0, std::vector<uint8_t>(1000, 1));
            if (t >= 5000)
                while (second.a.queuedBytes() < 256 * 1024) second.a.Queue(0, std::vector<uint8_t>(1000, 1));
            first.Step(5);
            second.Step(5);
            if (t == 15000) firstFrom = first.gotB.size(), secondFrom = second.gotB.size();
        }
        const double a = double(first.gotB.size() - firstFrom), b = double(second.gotB.size() - secondFrom);
        EXPECT_GE(std::min(a, b), 0.6 * std::max(a, b)) << a << " and " << b << " messages in the last 25 s";
        EXPECT_GE((a + b) * 8.0 / 25.0, 0.85 * path.kbitPerS) << "the bottleneck went unused";
    }
}

TEST(UdpRecovery, ThroughARecoveryNewDataKeepsLeavingAsAcknowledgementsArrive) {
    // A bottleneck paces the flow and a deep buffer behind it holds a standing queue, so the
    // acknowledgements come back evenly and a loss there reads as congestion.
    DatagramLink link(PathProfile{50, 0, 0, 0, 0.5, 1, 0, 0, 8000, 4 << 20});
    auto step = [&] {  // always more queued than the window lets go
        while (link.a.queuedBytes() < 2048 * 1024) link.a.Queue(0, std::vector<uint8_t>(kUdpSegment, 1));
        link.Step(1);
    };
    // In slow start, past what the bottleneck carries: a queue is building.
    for (int i = 0; i < 5000 && link.a.congestionWindow() < 200; ++i) step();
    link.DropNextToB();
    double window = 0;
    for (int i = 0; i < 5000 && link.a.stats().lost == 0; ++i) {
        window = link.a.congestionWindow();
        step();
    }
    ASSERT_GT(link.a.stats().lost, 0u);  // the parts of the one datagram
    const uint64_t detectedAt = link.now, roundTrip = link.a.rttMs();
    ASSERT_GT(roundTrip, 150u) << "no queue stood";
    uint64_t lastSend = detectedAt, longestGap = 0;
    while (link.now < detectedAt + roundTrip) {
        step();
        for (auto& d : link.lastFlushOfA)
            if (UdpConnection::CountReliableParts(d) > 0) {
                longestGap = std::max(longestGap, link.now - lastSend);
                lastSend = link.now;
                break;
            }
    }
    longestGap = std::max(longestGap, link.now - lastSend);
    // It backs off, as a loss behind a queue demands...
    EXPECT_LE(link.a.congestionWindow(), 0.6 * window);
    EXPECT_EQ(link.a.stats().congestionCuts, 1u);
    // ...by sending less for each acknowledgement, not by a silence of half a round trip until
    // the flight has drained to the reduced window.
    EXPECT_LE(longestGap, 20u) << "a round trip of " << roundTrip << " ms";
}

TEST(UdpRecovery, ThroughAPartitionTheSenderBacksOffAndOnceThePeerAnswersEverythingFollowsWithinARoundTrip) {
    for (uint32_t delay : {15u, 60u, 125u}) {
        SCOPED_TRACE(delay);
        DatagramLink link(PathProfile{delay, delay / 4});
        uint32_t sent = 0, stream = 0, back = 0;
        // The service's side of a member of a room of twenty: through 3 s it queues 600 calls.
        RoomTraffic(link, 5000, sent, stream, back, 19);
        const uint64_t resentBefore = link.a.stats().retransmittedBytes;
        const uint32_t waitingFrom = sent;
        link.SetCut(true);
        RoomTraffic(link, 3000, sent, stream, back, 19);
        EXPECT_LE(double(link.a.stats().retransmittedBytes - resentBefore), (kUdpMinWindow + 8) * kUdpSegment)
            << "kept sending into the void";
        link.SetCut(false);
        const uint64_t healedAt = link.now;
        const uint32_t waitingTo = sent;
        RoomTraffic(link, 5000, sent, stream, back, 19);
        EXPECT_TRUE(link.Settle(20000));
        ExpectDelivered(link, sent);
        // What waited through the partition arrives within a round trip and half a second of the heal.
        uint64_t worst = 0;
        for (auto& g : link.gotB)
            if (g.channel == 0 && IndexOf(g.bytes) >= waitingFrom && IndexOf(g.bytes) < waitingTo) worst = std::max(worst, g.atMs);
        const uint64_t roundTrip = 2 * (delay + delay / 4);
        EXPECT_LE(worst, healedAt + roundTrip + 500) << "healed at " << healedAt;
    }
}

TEST(UdpRecovery, UnreliableMessagesNeverWaitBehindStalledReliablePartsAndAreCountedWhileQueued) {
    DatagramLink link(PathProfile{20});
    for (int i = 0; i < 3000; ++i) link.a.Queue(0, Msg(uint32_t(i), 1000));
    link.profileToA().loss = 1;  // no acknowledgement comes back: the window stays full
    uint32_t streamed = 0;
    std::vector<uint64_t> queuedAt;
    for (int tick = 0; tick < 100; ++tick) {  // 2 s
        const size_t before = link.a.queuedBytes();
        ASSERT_TRUE(link.a.Queue(1, Msg(streamed++, 80)));
        EXPECT_EQ(link.a.queuedBytes(), before + 80);
        queuedAt.push_back(link.now);
        link.Step(20);
    }
    size_t arrived = 0;
    for (auto& g : link.gotB) {
        if (g.channel != 1) continue;
        ++arrived;
        EXPECT_LE(g.atMs, queuedAt[IndexOf(g.bytes)] + 20 + 20 + 1) << "a stream update waited";
    }
    EXPECT_GE(arrived, 99u);
    link.profileToA().loss = 0;
    EXPECT_TRUE(link.Settle(60000));
    EXPECT_EQ(link.a.queuedBytes(), 0u);
}

TEST(UdpRecovery, BothChannelsCrossTheSequenceWrapOnColdAndWarmConnections) {
    for (bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "cold");
        DatagramLink link(PathProfile{5, 3, 0.01, 0, 0.5, 1, 0.01, 0.05});
        uint32_t sent = 0, streamed = 0;
        if (warm) Idle(link, 30000, sent);
        // Past 65,536 on both channels: reliable parts and unreliable messages.
        for (int step = 0; link.toB().parts < 70000 || streamed < 70000; ++step) {
            ASSERT_LT(step, 100000);
            while (link.a.queuedBytes() < 32 * 1024) link.a.Queue(0, Msg(sent++, 30));
            for (int k = 0; k < 40; ++k) link.a.Queue(1, Msg(streamed++, 8));
            link.Step(5);
        }
        EXPECT_TRUE(link.Settle(30000));
        ExpectDelivered(link, sent);
        size_t streamsGot = 0, afterWrap = 0;
        for (auto& g : link.gotB)
            if (g.channel == 1) {
                ++streamsGot;
                afterWrap += IndexOf(g.bytes) >= 65536;
            }
        EXPECT_GT(streamsGot, streamed / 2);
        EXPECT_GT(afterWrap, (streamed - 65536) / 2) << "unreliable messages past the wrap were taken for stale";
    }
}

}  // namespace
}  // namespace ft::test
