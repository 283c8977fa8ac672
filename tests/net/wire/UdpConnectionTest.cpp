// UdpConnectionTest.cpp -- reliability over a simulated link: whole, in order, once; batching; refusals.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>

#include "net/wire/UdpConnection.h"
#include "net/wire/WireLimits.h"

namespace ft::test {
namespace {

using namespace ft::wire;

// Each rate is a probability from 0 to 1, applied per datagram. The name becomes the suffix of a
// test name, where gtest takes only letters, digits and underscores and wants no two alike.
struct Conditions {
    const char* name;
    double loss = 0, duplicate = 0, reorder = 0;
};

// Two connections joined by a link that loses, duplicates and reorders datagrams, on a virtual clock.
struct Link {
    // Declared ahead of both connections because members are built in declaration order and their
    // constructors read it.
    UdpTiming timing;
    UdpConnection a{77, timing, 0}, b{77, timing, 0};
    Conditions cond;
    // The fixed seed makes a failing run repeatable: the same build sees the same losses and
    // delays again.
    std::mt19937 rng{7};
    uint64_t now = 0;
    struct InAir {
        uint64_t at;
        bool toB;
        std::vector<uint8_t> bytes;
    };
    std::vector<InAir> air;
    // Counted when a datagram is sent, before the link may lose it. What a sent is datagrams minus
    // fromB.
    size_t datagrams = 0, ackOnly = 0, fromB = 0;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> gotA, gotB;

    explicit Link(Conditions c) : cond(c) {}

    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

    // A lost datagram returns before the duplicate draw, so it leaves no copy behind. Everything
    // else goes into the air with a due time, and Step hands it over once the clock reaches that
    // time.
    void Emit(bool toB, std::span<const uint8_t> d) {
        ++datagrams;
        if (!toB) ++fromB;
        if (d.size() == kUdpDataHeader) ++ackOnly;
        EXPECT_LE(d.size(), kUdpMaxPayload);
        if (Chance(cond.loss)) return;
        // Reordering is extra delay. At 20 ms a step, one sent at 100 with a delay of 45 is due at
        // 145 and handed over at 160, after one sent at 120 with the plain 10, which was handed
        // over at 140.
        uint64_t delay = 10 + (Chance(cond.reorder) ? rng() % 40 : 0);
        air.push_back({now + delay, toB, {d.begin(), d.end()}});
        if (Chance(cond.duplicate)) air.push_back({now + delay + 3, toB, {d.begin(), d.end()}});
    }

    // Arrivals are handed over before either end flushes, so a flush can already answer what came
    // in during this step. What the flushes emit is due at least 10 ms later and waits for a later
    // step.
    void Step(uint64_t ms = 5) {
        now += ms;
        // The sort has to be stable: datagrams of one flush share a due time, and swapping them
        // would put reordering on a link that is meant to have none.
        std::stable_sort(air.begin(), air.end(), [](const InAir& x, const InAir& y) { return x.at < y.at; });
        while (!air.empty() && air.front().at <= now) {
            InAir d = std::move(air.front());
            air.erase(air.begin());
            auto& to = d.toB ? b : a;
            auto& got = d.toB ? gotB : gotA;
            auto r = to.OnData(d.bytes, now, [&](uint8_t ch, std::span<const uint8_t> m) {
                got.emplace_back(ch, std::vector<uint8_t>(m.begin(), m.end()));
            });
            // Copies and late datagrams must also come back as Ok; ordinary link trouble is not an
            // offence by the peer.
            EXPECT_EQ(r, UdpConnection::Rx::Ok);
        }
        a.Flush(now, [&](std::span<const uint8_t> d) { Emit(true, d); });
        b.Flush(now, [&](std::span<const uint8_t> d) { Emit(false, d); });
    }
};

// The bytes depend on both index and position, so swapped or shifted contents show up in a
// comparison. From 4 bytes up, the index leads in little-endian order: 258 starts 2, 1, 0, 0.
// Shorter messages carry the pattern alone, and size 0 gives an empty one.
std::vector<uint8_t> Message(uint32_t index, size_t size) {
    std::vector<uint8_t> m(size);
    for (size_t i = 0; i < size; ++i) m[i] = uint8_t(index * 31 + i * 7);
    if (size >= 4)
        for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(index >> (8 * i));
    return m;
}

// Keeps arrival order, so one comparison with the sent list catches loss, repeats, swaps and
// damaged bytes together.
std::vector<std::vector<uint8_t>> Reliable(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& got) {
    std::vector<std::vector<uint8_t>> out;
    for (auto& [ch, m] : got)
        if (ch == 0) out.push_back(m);
    return out;
}

class UdpConnectionLink : public testing::TestWithParam<Conditions> {};

TEST_P(UdpConnectionLink, ReliableArriveWholeInOrderOnceAndUnreliableNeverGoBackwards) {
    Link link(GetParam());
    // Sizes have their own generator, apart from the link's, so the same traffic is sent under
    // every condition.
    std::mt19937 sizes(3);
    std::vector<std::vector<uint8_t>> sentAB, sentBA;
    uint32_t unrel = 0;
    for (int tick = 0; tick < 400; ++tick) {
        for (int k = 0; k < 3; ++k) {
            // Mostly small calls, now and then one that needs many parts, up to the largest allowed.
            size_t size = sizes() % 10 == 0 ? sizes() % (kMaxDatagram + 1) : sizes() % 200;
            sentAB.push_back(Message(uint32_t(sentAB.size()), size));
            ASSERT_TRUE(link.a.Queue(0, sentAB.back()));
            sentBA.push_back(Message(uint32_t(sentBA.size()), sizes() % 300));
            ASSERT_TRUE(link.b.Queue(0, sentBA.back()));
        }
        auto u = Message(unrel++, 40);
        // The result is not asserted, unlike for channel 0: this channel may lose messages, and
        // the count near the end allows for that.
        link.a.Queue(1, u);
        link.Step(20);
    }
    // Lets the link drain for up to 2000 steps, 40 s of virtual time. The air must be empty too,
    // or late copies would go untested.
    for (int i = 0; i < 2000 && !(link.a.idle() && link.b.idle() && link.air.empty()); ++i) link.Step(20);
    EXPECT_TRUE(link.a.idle() && link.b.idle());
    EXPECT_EQ(link.a.queuedBytes(), 0u);
    EXPECT_EQ(Reliable(link.gotB), sentAB);
    EXPECT_EQ(Reliable(link.gotA), sentBA);
    // Starts below zero so that index 0 passes the strict comparison, which rejects repeats as
    // well as older messages.
    int64_t last = -1;
    size_t unreliableGot = 0;
    for (auto& [ch, m] : link.gotB) {
        if (ch != 1) continue;
        ++unreliableGot;
        int64_t index = int64_t(m[0] | m[1] << 8 | m[2] << 16 | m[3] << 24);
        EXPECT_GT(index, last);
        last = index;
    }
    // The floor is half of what the loss rate leaves: at 0.2 loss, 400 * 0.8 * 0.5 = 160, and more
    // than that must arrive.
    EXPECT_GT(unreliableGot, size_t(400 * (1 - GetParam().loss) * 0.5));
    // Holds for the clean and the duplicating link: copies alone must not make the sender repeat
    // anything.
    if (GetParam().loss == 0 && GetParam().reorder == 0) {
        EXPECT_EQ(link.a.stats().retransmits, 0u);
        EXPECT_EQ(unreliableGot, 400u);
    }
}

// The numbers are loss, duplicate and reorder in that order, and those left out are 0.
// "everything" is 15% loss, 10% copies and 30% delayed.
INSTANTIATE_TEST_SUITE_P(Conditions, UdpConnectionLink,
                         testing::Values(Conditions{"clean"}, Conditions{"loss20", 0.2}, Conditions{"duplicates", 0, 0.2},
                                         Conditions{"reorder", 0, 0, 0.4}, Conditions{"everything", 0.15, 0.1, 0.3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UdpConnection, ATicksOutputLeavesInAsFewDatagramsAsFitWithTheAcknowledgementAboard) {
    Link link(Conditions{"clean"});
    // 20 calls of 60 B: one datagram. 40 more: two, the first filled before the next starts.
    for (size_t n : {20u, 40u}) {
        // Only a's datagrams are compared, so b's acknowledgements do not count. The expected
        // number is n * 64 bytes divided by the room after the header, rounded up.
        size_t before = link.datagrams - link.fromB;
        for (size_t i = 0; i < n; ++i) link.a.Queue(0, Message(uint32_t(i), 60));
        link.Step(20);
        // A 60-byte call takes 64 bytes with its chunk header.
        EXPECT_EQ(link.datagrams - link.fromB - before, (n * 64 + kUdpMaxPayload - kUdpDataHeader - 1) / (kUdpMaxPayload - kUdpDataHeader)) << n;
    }
    // Both ends sending every tick: every acknowledgement rides on data, none goes alone.
    size_t ackOnlyBefore = link.ackOnly;
    for (int tick = 0; tick < 50; ++tick) {
        link.a.Queue(0, Message(1, 60));
        link.b.Queue(0, Message(2, 60));
        link.Step(20);
    }
    EXPECT_EQ(link.ackOnly, ackOnlyBefore);
    // One end quiet: it acknowledges after the delay, not once per datagram received.
    size_t fromB = link.fromB;
    for (int tick = 0; tick < 100; ++tick) {
        // One message every 20 ms for a second gives b 50 datagrams to acknowledge while it has
        // nothing of its own to send.
        if (tick % 2 == 0) link.a.Queue(0, Message(1, 60));
        link.Step(10);
    }
    fromB = link.fromB - fromB;
    EXPECT_LE(fromB, 35u);  // 50 datagrams received
    EXPECT_GE(fromB, 15u);
}

TEST(UdpConnection, APartTheReceiverSkippedGoesAgainWithoutWaitingForItsTimeout) {
    UdpTiming t;
    UdpConnection a(5, t, 0), b(5, t, 0);
    std::vector<std::vector<uint8_t>> toB, toA;
    auto flushA = [&](uint64_t now) { a.Flush(now, [&](std::span<const uint8_t> d) { toB.emplace_back(d.begin(), d.end()); }); };
    std::vector<std::vector<uint8_t>> got;
    auto deliver = [&](uint8_t, std::span<const uint8_t> m) { got.emplace_back(m.begin(), m.end()); };
    a.Queue(0, Message(1, 100));
    flushA(0);
    toB.clear();  // lost
    // At 100 the second message goes out, and b has it at 105. b's acknowledgement leaves at 160
    // and reaches a at 165 with the hole in it, so the flush at 200 can repeat the first part,
    // well before 300.
    for (uint64_t now = 100; now <= 200; now += 100) {
        a.Queue(0, Message(uint32_t(now), 100));
        flushA(now);
        for (auto& d : toB) b.OnData(d, now + 5, deliver);
        toB.clear();
        b.Flush(now + 60, [&](std::span<const uint8_t> d) { toA.emplace_back(d.begin(), d.end()); });
        for (auto& d : toA) a.OnData(d, now + 65, deliver);
        toA.clear();
    }
    // The first part went at 0 with a 300 ms timeout; the hole the acknowledgement showed sent
    // it again with the part of 200.
    EXPECT_GE(a.stats().retransmits, 1u);
    // The two later messages had to wait for the first, so three deliveries show that the hole was
    // filled.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], Message(1, 100));
}

// A peer that leaves a gap and sends on cannot make the receiver hold more than its limit; what
// was not held comes again and everything arrives whole and in order.
TEST(UdpConnection, EarlyPartsPastTheHeldLimitAreNotKeptAndComeAgain) {
    UdpTiming t;
    UdpConnection a(5, t, 0), b(5, t, 0);
    b.setHeldLimit(5000);
    std::vector<std::vector<uint8_t>> toB, toA;
    std::vector<std::vector<uint8_t>> got;
    auto deliver = [&](uint8_t, std::span<const uint8_t> m) { got.emplace_back(m.begin(), m.end()); };
    a.Queue(0, Message(0, 1000));
    a.Flush(0, [&](std::span<const uint8_t>) {});  // lost: the gap
    // That is 30000 bytes behind the gap against a limit of 5000. About five messages can be held,
    // which is why at least 20 refusals are expected below.
    for (uint32_t i = 1; i <= 30; ++i) a.Queue(0, Message(i, 1000));
    a.Flush(1, [&](std::span<const uint8_t> d) { toB.emplace_back(d.begin(), d.end()); });
    size_t most = 0;
    for (auto& d : toB) {
        b.OnData(d, 5, deliver);
        // Sampled after each datagram, because a peak could be gone again by the end of the loop.
        most = std::max(most, b.heldBytes());
    }
    toB.clear();
    EXPECT_LE(most, 5000u);
    EXPECT_GE(b.stats().earlyRefused, 20u);
    for (uint64_t now = 10; now < 20000 && got.size() < 31; now += 10) {
        a.Flush(now, [&](std::span<const uint8_t> d) { toB.emplace_back(d.begin(), d.end()); });
        for (auto& d : toB) {
            b.OnData(d, now + 2, deliver);
            most = std::max(most, b.heldBytes());
        }
        toB.clear();
        b.Flush(now + 5, [&](std::span<const uint8_t> d) { toA.emplace_back(d.begin(), d.end()); });
        for (auto& d : toA) a.OnData(d, now + 7, deliver);
        toA.clear();
    }
    EXPECT_LE(most, 5000u);
    ASSERT_EQ(got.size(), 31u);
    for (uint32_t i = 0; i <= 30; ++i) EXPECT_EQ(got[i], Message(i, 1000)) << i;
    // Once the gap has closed and all is delivered, nothing may stay charged against the limit.
    EXPECT_EQ(b.heldBytes(), 0u);
}

// A slow link: at most `perStep` datagrams leave its queue each 5 ms step, and it holds at most
// `queue` (the rest are dropped), as a home router does.
TEST(UdpConnection, ABurstOverASlowLinkGoesThroughWithoutDrowningIt) {
    UdpTiming t;
    UdpConnection a(3, t, 0), b(3, t, 0);
    // Two datagrams per 5 ms step means a full queue of 40 takes 20 steps, 100 ms, to drain. That
    // wait adds to the round trip a sees.
    const size_t perStep = 2, queue = 40;
    std::deque<std::vector<uint8_t>> link;  // a to b
    std::vector<std::vector<uint8_t>> back;
    size_t dropped = 0, got = 0;
    for (size_t i = 0; i < 700; ++i) ASSERT_TRUE(a.Queue(0, std::vector<uint8_t>(1000, uint8_t(i))));
    uint64_t now = 0;
    for (; now < 60000 && !(a.idle() && got == 700); now += 5) {
        a.Flush(now, [&](std::span<const uint8_t> d) {
            if (link.size() >= queue) ++dropped;
            else link.emplace_back(d.begin(), d.end());
        });
        for (size_t k = 0; k < perStep && !link.empty(); ++k) {
            b.OnData(link.front(), now, [&](uint8_t, std::span<const uint8_t> m) {
                // Each message is filled with its index modulo 256, so the running count checks
                // order: message 256 holds 0, and uint8_t(256) is 0.
                EXPECT_EQ(m[0], uint8_t(got));
                ++got;
            });
            link.pop_front();
        }
        b.Flush(now, [&](std::span<const uint8_t> d) { back.emplace_back(d.begin(), d.end()); });
        for (auto& d : back) a.OnData(d, now + 10, [](uint8_t, std::span<const uint8_t>) {});
        back.clear();
    }
    EXPECT_EQ(got, 700u);
    // Without a congestion window the first flush alone put ~520 datagrams on a link that holds 40.
    EXPECT_LT(dropped, 200u) << "took " << now << " ms";
    EXPECT_LT(a.stats().retransmits, 300u);
    EXPECT_GE(a.congestionWindow(), kUdpMinWindow);
}

// There is no second connection here, so no acknowledgement ever comes back. Ten flushes from 0 to
// 180 ms show how much a sends unanswered.
TEST(UdpConnection, AStalledReceiverHoldsTheSenderToItsWindowWithoutEmptyDatagrams) {
    UdpTiming t;
    UdpConnection a(5, t, 0);
    for (int i = 0; i < 3000; ++i) a.Queue(0, Message(uint32_t(i), 1000));
    size_t parts = 0, sent = 0;
    for (uint64_t now = 0; now < 200; now += 20)
        sent += a.Flush(now, [&](std::span<const uint8_t> d) {
            EXPECT_GT(d.size(), kUdpDataHeader);
            ++parts;
        });
    // Flush returns how many datagrams it handed out.
    EXPECT_EQ(parts, sent);
    EXPECT_LE(parts, size_t(kUdpWindow) + 50);  // the window, plus a few retransmissions
    // Sent bytes still count as queued until they are acknowledged, so the full 3,000,000 remain.
    EXPECT_EQ(a.queuedBytes(), 3000u * 1000u);
    // The limit is inclusive and runs from the start time 0. The flushes up to 180 ms do not push
    // it back, since sending is no sign of life from the peer.
    EXPECT_FALSE(a.TimedOut(t.timeoutMs - 1));
    EXPECT_TRUE(a.TimedOut(t.timeoutMs));
}

// A well-formed datagram of b's, then one mutation of it.
struct Mutation {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    // In the cases below, Malformed is for bytes that do not parse or belong to another session,
    // and Violation for ones that parse but claim something impossible.
    UdpConnection::Rx expect;
};

TEST(UdpConnection, BadDatagramsAreRefusedAndChangeNothing) {
    // The edits rely on the layout: session from byte 2, acknowledgement at 6, then at
    // kUdpDataHeader the chunk's kind, a two-byte little-endian sequence and its length. So 0 and
    // 0x20 make sequence 8192, and a length of 0xFF claims 255 bytes where 50 follow.
    std::vector<Mutation> cases = {
        {"wrong session", [](auto& d) { d[2] ^= 1; }, UdpConnection::Rx::Malformed},
        {"bad magic", [](auto& d) { d[0] = 0; }, UdpConnection::Rx::Malformed},
        {"short header", [](auto& d) { d.resize(kUdpDataHeader - 1); }, UdpConnection::Rx::Malformed},
        {"chunk cut short", [](auto& d) { d.resize(d.size() - 1); }, UdpConnection::Rx::Malformed},
        {"half a chunk header", [](auto& d) { d.resize(kUdpDataHeader + 3); }, UdpConnection::Rx::Malformed},
        {"unknown chunk kind", [](auto& d) { d[kUdpDataHeader] = 9; }, UdpConnection::Rx::Malformed},
        {"length past the end", [](auto& d) { d[kUdpDataHeader + 3] = 0xFF; }, UdpConnection::Rx::Malformed},
        {"two-byte length past the end", [](auto& d) { d[kUdpDataHeader] |= 0x40; d[kUdpDataHeader + 4] = 0xFF; }, UdpConnection::Rx::Malformed},
        {"ack bits promised, not there", [](auto& d) { d[1] |= kUdpHasAckRanges; d.resize(kUdpDataHeader + 2); }, UdpConnection::Rx::Malformed},
        {"ack of a part never sent", [](auto& d) { d[6] = 9; }, UdpConnection::Rx::Violation},
        {"part far beyond the window", [](auto& d) { d[kUdpDataHeader + 1] = 0; d[kUdpDataHeader + 2] = 0x20; }, UdpConnection::Rx::Violation},
    };
    for (const auto& c : cases) {
        // Fresh connections for each case, so one refusal cannot influence the next.
        UdpTiming t;
        UdpConnection a(9, t, 0), b(9, t, 0);
        std::vector<uint8_t> d;
        b.Queue(0, Message(1, 50));
        // Keeps only the last datagram handed out, which is enough because 50 bytes fit in one.
        b.Flush(0, [&](std::span<const uint8_t> x) { d.assign(x.begin(), x.end()); });
        c.apply(d);
        int delivered = 0;
        EXPECT_EQ(a.OnData(d, 1, [&](uint8_t, std::span<const uint8_t>) { ++delivered; }), c.expect) << c.name;
        EXPECT_EQ(delivered, 0) << c.name;
    }
    // A message that would grow past the largest allowed is a violation, caught while it assembles.
    UdpTiming t;
    UdpConnection a(9, t, 0), b(9, t, 0);
    // Only a's limit is lowered. b still accepts the 5000-byte message and sends it in four
    // datagrams, none of them too large by itself.
    a.setMaxMessage(3000);
    b.Queue(0, std::vector<uint8_t>(5000, 1));
    std::vector<std::vector<uint8_t>> ds;
    b.Flush(0, [&](std::span<const uint8_t> x) { ds.emplace_back(x.begin(), x.end()); });
    ASSERT_EQ(ds.size(), 4u);
    int violations = 0;
    for (auto& d : ds)
        violations += a.OnData(d, 1, [](uint8_t, std::span<const uint8_t>) { ADD_FAILURE(); }) == UdpConnection::Rx::Violation;
    // Exactly one of the four reports it: the part that takes the assembled size past 3000.
    EXPECT_EQ(violations, 1);
    // The same limit binds sending, and 3001 is the first size over it.
    EXPECT_FALSE(a.Queue(0, std::vector<uint8_t>(3001)));
}

}  // namespace
}  // namespace ft::test
