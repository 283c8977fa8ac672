// FlushDelayTest.cpp -- how long the service holds output as its loop's load changes, on the
// simulated clock with a CPU figure that charges each datagram the service sends.
#include <algorithm>
#include <climits>
#include <map>

#include "ServiceFixture.h"

namespace ft::test {
namespace {

using namespace ft::wire;

class FlushDelay : public ServiceFixture {
protected:
    static constexpr uint32_t kTickMs = 30;

    void SetUp() override {
        service::ServiceConfig cfg;
        cfg.statsIntervalMs = 0;
        cfg.tickMs = kTickMs;
        cfg.flushCpuShare = 0.18;
        cfg.timeoutMs = 60000;  // a only listens: its silence is not what these runs are about
        cfg.probeIntervalMs = 0;  // every datagram counted here carries calls
        net = LoopbackNetwork::Create();
        auto* n = net.get();
        svc = std::make_unique<service::Service>(net->CreateServer(), cfg, [n] { return n->nowMs(); },
                                                 [this] { return cpuSeconds; });
        a = &MakeRoom("R");
        b = &EnterRoom("R");
        a->Clear();
    }

    void Restart() {
        clients.clear();
        svc.reset();
        cpuSeconds = 0;
        nextSeq = nextExpected = 0;
        waiting.clear();
        deliveries.clear();
        heldBack = 0;
        SetUp();
    }


    // `ms` loop passes of 1 ms; b calls a every `callEveryMs`, and each datagram the service
    // sends costs its loop `datagramCost(t)` seconds of CPU.
    template <class Cost>
    void Run(int ms, int callEveryMs, Cost datagramCost) {
        for (int t = 0; t < ms; ++t) {
            if (t % callEveryMs == 0) {
                b->Send(RpcCall{1, WireTarget::Others, "T", {Value(int32_t(nextSeq))}});
                waiting[nextSeq++] = {net->nowMs(), UINT_MAX};
            }
            uint32_t before = svc->flushDelayMs();
            uint64_t sent = svc->stats().datagramsOut;
            net->Advance(1);
            svc->Step(0);
            cpuSeconds += double(svc->stats().datagramsOut - sent) * datagramCost(t);
            if (svc->stats().datagramsOut != sent) lastFlushMs = net->nowMs();
            uint32_t after = svc->flushDelayMs();
            maxDelaySeen = std::max(maxDelaySeen, after);
            minDelaySeen = std::min(minDelaySeen, after);
            for (auto& [seq, w] : waiting) w.second = std::min({w.second, before, after});
            a->Poll();
            for (auto& e : a->All<RpcEvent>()) {
                int32_t seq = e.args.at(0).get<int32_t>();
                ASSERT_EQ(seq, nextExpected) << "calls arrive whole and in order";
                ++nextExpected;
                auto it = waiting.find(seq);
                ASSERT_NE(it, waiting.end());
                deliveries.push_back(net->nowMs() - it->second.first);
                waiting.erase(it);
            }
            a->Clear();
            // Held output is due the shortest hold in force since it was queued after the last
            // send, so a call still waiting must be inside every one of them.
            for (auto& [seq, w] : waiting)
                if (net->nowMs() - lastFlushMs >= w.second && heldBack++ == 0)
                    ADD_FAILURE() << "call " << seq << " held " << net->nowMs() - lastFlushMs
                                  << " ms after the last send, the hold has been as short as " << w.second << " ms";
        }
    }

    // Neither a hold that grows nor one that shrinks keeps a call back, and none waits past the
    // tick (plus the loop pass it arrived in).
    void ExpectNoneHeldBack() const {
        EXPECT_EQ(heldBack, 0u);
        for (size_t i = 0; i < deliveries.size(); ++i) ASSERT_LE(deliveries[i], kTickMs + 1) << "call " << i;
    }

    NetRawClient* a = nullptr;
    NetRawClient* b = nullptr;
    double cpuSeconds = 0;
    int32_t nextSeq = 0, nextExpected = 0;
    std::map<int32_t, std::pair<uint64_t, uint32_t>> waiting;  // seq -> (sent at, shortest hold)
    std::vector<uint64_t> deliveries;  // how long each call waited
    uint64_t lastFlushMs = 0;
    size_t heldBack = 0;
    uint32_t maxDelaySeen = 0, minDelaySeen = UINT_MAX;
};

TEST_F(FlushDelay, TheHoldFollowsTheLoadUpToTheTick) {
    struct Case {
        const char* name;
        double datagramCost;  // seconds of the loop's CPU per datagram sent
        uint32_t minHold, maxHold;
        double minCallsPerDatagram;
    };
    // A call every 3 ms to one peer. Light: every datagram a call, sent in the pass it came.
    // Busy: one datagram per call would take a third of the core (the share is 18 %), so calls
    // share datagrams.
    // Saturated: even one datagram per tick is over the share, so the hold is the whole tick.
    const Case cases[] = {
        {"light", 10e-6, 0, 0, 1.0},
        {"busy", 1e-3, 3, kTickMs - 1, 1.5},
        {"saturated", 10e-3, kTickMs, kTickMs, 9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Run(1000, 3, [&](int) { return c.datagramCost; });  // settles
        deliveries.clear();
        maxDelaySeen = 0;
        minDelaySeen = UINT_MAX;
        uint64_t datagrams = svc->stats().datagramsOut;
        int32_t firstSeq = nextExpected;
        Run(1500, 3, [&](int) { return c.datagramCost; });
        EXPECT_GE(minDelaySeen, c.minHold);
        EXPECT_LE(maxDelaySeen, c.maxHold);
        double calls = double(nextExpected - firstSeq);
        EXPECT_GE(calls / double(svc->stats().datagramsOut - datagrams), c.minCallsPerDatagram);
        ExpectNoneHeldBack();
        if (c.minHold == c.maxHold) {
            EXPECT_NE(svc->StatsLine().find(" flush_ms=" + std::to_string(c.minHold) + " tick_ms=30 "), std::string::npos)
                << svc->StatsLine();
        }
        if (c.maxHold == 0) {
            for (uint64_t d : deliveries) ASSERT_LE(d, 1u) << "a light service sends in the pass a call came";
        }
        EXPECT_GT(deliveries.size(), 400u);
    }
}

TEST_F(FlushDelay, ALoadThatComesAndGoesHoldsNoCallBack) {
    // Phases of 1.6 s, light and saturated in turn: long enough for the hold to reach the tick
    // and come all the way down again. Calls every 2 ms and every 7 ms (rarer than the hold).
    for (int every : {2, 7}) {
        SCOPED_TRACE(every);
        Run(6400, every, [](int t) { return (t / 1600) % 2 ? 10e-3 : 10e-6; });
        Run(200, 1000, [](int) { return 10e-6; });  // the last calls drain
        EXPECT_EQ(minDelaySeen, 0u);
        EXPECT_EQ(maxDelaySeen, kTickMs);
        EXPECT_TRUE(waiting.empty()) << waiting.size() << " calls never arrived";
        ExpectNoneHeldBack();
        deliveries.clear();
        maxDelaySeen = 0;
        minDelaySeen = UINT_MAX;
    }
}

// While output is held the loop still reads its socket every slice: a socket left unread for the
// whole hold overflows under a flood, and the kernel drops honest datagrams with the flood's.
class HeldOutput : public ServiceFixture {
protected:
    void SetUp() override {
        service::ServiceConfig cfg;
        cfg.statsIntervalMs = 0;
        cfg.tickMs = 30;
        cfg.flushCpuShare = 0;  // always the whole tick
        cfg.probeIntervalMs = 0;
        net = LoopbackNetwork::Create();
        auto* n = net.get();
        svc = std::make_unique<service::Service>(
            net->CreateServer(), cfg, [n] { return n->nowMs(); }, [] { return 0.0; },
            [this, n](uint64_t ms) {
                longestSleep = std::max(longestSleep, ms);
                n->Advance(ms);
            });
    }
    uint64_t longestSleep = 0;
};

TEST_F(HeldOutput, ArrivalsAreReadWithinASliceAndTheOutputStillWaitsForItsTime) {
    auto enter = [&](bool create) -> NetRawClient& {
        clients.push_back(std::make_unique<NetRawClient>(*net));
        NetRawClient& c = *clients.back();
        c.Send(Hello{kHelloMagic, kProtocolVersion, "1.0", "P"});
        Step(5);
        if (create) c.Send(CreateRoom{"R", 0, true, true, {}, {}});
        else c.Send(JoinRoom{"R"});
        Step(5);
        EXPECT_TRUE(c.Last<JoinedRoom>().has_value());
        c.Clear();
        return c;
    };
    NetRawClient& a = enter(true);
    NetRawClient& b = enter(false);
    Step(5);
    a.Clear();
    auto call = [&](int32_t seq) { b.Send(RpcCall{1, WireTarget::Others, "T", {Value(seq)}}); };
    // Until a flush has just happened, so the next output is held for the whole tick.
    call(0);
    for (int i = 0; i < 100 && a.Count<RpcEvent>() == 0; ++i) {
        net->Advance(1);
        svc->Step(0);
        a.Poll();
    }
    ASSERT_EQ(a.Count<RpcEvent>(), 1u);
    a.Clear();
    const uint64_t flushedAt = net->nowMs();
    call(1);
    svc->Step(30);  // nothing was held: read at once, and now the relay to a is
    a.Poll();
    ASSERT_EQ(a.Count<RpcEvent>(), 0u);
    call(2);
    const uint64_t sentAt = net->nowMs();
    const uint64_t before = svc->stats().messagesIn;
    uint64_t readAt = 0;
    longestSleep = 0;
    for (int i = 0; i < 100 && a.Count<RpcEvent>() == 0; ++i) {
        svc->Step(30);
        if (!readAt && svc->stats().messagesIn > before) readAt = net->nowMs();
        a.Poll();
    }
    ASSERT_EQ(a.Count<RpcEvent>(), 2u) << "both calls in the held output";
    ASSERT_NE(readAt, 0u);
    EXPECT_LE(readAt - sentAt, service::Service::kHeldReadSliceMs) << "read only when the held output fell due";
    EXPECT_LE(longestSleep, service::Service::kHeldReadSliceMs);
    EXPECT_EQ(net->nowMs(), flushedAt + 30) << "reading early sends nothing early, nor late";
}

TEST(FlushPolicy, WithoutAShareTheHoldIsTheTick) {
    // 0 of the core to spend: batch as a fixed tick does, however idle the loop.
    service::FlushPolicy p(30, 0);
    p.Start(0, 0);
    for (uint64_t t = 50; t <= 1000; t += 50) p.Observe(t, 0);
    EXPECT_EQ(p.delayMs(), 30u);
    service::FlushPolicy none(0, 0.15);  // tick 0: never held
    none.Start(0, 0);
    for (uint64_t t = 50; t <= 500; t += 50) none.Observe(t, double(t) * 1e-3);
    EXPECT_EQ(none.delayMs(), 0u);
}

}  // namespace
}  // namespace ft::test
