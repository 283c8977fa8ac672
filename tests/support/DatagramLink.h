// DatagramLink.h -- two UdpConnections joined by a simulated path, on a simulated clock.
//
// Each direction has its own impairments, as a real access link does: a one-way delay with
// uniform jitter (each datagram drawn alone, so jitter reorders), independent loss, bursts of loss
// (a two-state chain: a bad state entered and left with given chances), duplication, extra
// reordering, a bottleneck rate with a drop-tail queue, and a cut (a partition). Counters tell
// what the path did, so a test can weigh retransmissions against what was really lost.
// Header-only: links `net_wire`.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "net/wire/UdpConnection.h"

namespace ft::test {

// A bottleneck several links' directions share, as flows from one household share its uplink.
struct SharedBottleneck {
    uint64_t freeAtUs = 0;  // when it has sent what it holds
};

struct PathProfile {
    uint32_t delayMs = 10;   // one way
    uint32_t jitterMs = 0;   // each datagram: delay plus or minus up to this, uniformly
    double loss = 0;         // independent, per datagram
    double burstEnter = 0;   // per datagram, the chance a loss burst starts
    double burstLeave = 0.5; // per datagram in a burst, the chance it ends
    double burstLoss = 1;    // the loss within a burst
    double duplicate = 0;
    double reorder = 0;      // the chance of an extra delay of up to twice the delay
    uint32_t kbitPerS = 0;   // 0: no bottleneck
    size_t queueBytes = 64 * 1024;
    SharedBottleneck* shared = nullptr;  // the rate and queue are this one's, not the link's own
};

class DatagramLink {
public:
    struct Got {
        uint8_t channel;
        uint64_t atMs;
        std::vector<uint8_t> bytes;
    };
    struct Counters {
        uint64_t datagrams = 0, lostDatagrams = 0, bytes = 0;
        uint64_t parts = 0, lostParts = 0;  // reliable parts carried, and in datagrams the path lost
    };

    explicit DatagramLink(PathProfile toB, PathProfile toA, const wire::UdpTiming& timing = {}, uint64_t seed = 7)
        : a(77, timing, 0), b(77, timing, 0), rng_(seed) {
        dir_[0].profile = toB;
        dir_[1].profile = toA;
    }
    DatagramLink(PathProfile both, uint64_t seed = 7) : DatagramLink(both, both, {}, seed) {}

    wire::UdpConnection a, b;
    std::vector<Got> gotA, gotB;  // what each end had delivered
    uint64_t now = 0;

    const Counters& toB() const { return dir_[0].counters; }
    const Counters& toA() const { return dir_[1].counters; }
    PathProfile& profileToB() { return dir_[0].profile; }
    PathProfile& profileToA() { return dir_[1].profile; }
    void SetCut(bool cut) { dir_[0].cut = dir_[1].cut = cut; }
    // The next datagram a sends to b is lost, whatever the profile.
    void DropNextToB() { dir_[0].dropNext = true; }
    // The datagram a sends with this index (from 0, over the link's life) is lost.
    void DropToB(uint64_t index) { dir_[0].dropIndex = index; }
    bool empty() const { return dir_[0].air.empty() && dir_[1].air.empty(); }
    // Datagrams a emitted at each of its flushes, newest last.
    const std::vector<size_t>& flushesOfA() const { return flushesA_; }
    std::vector<std::vector<uint8_t>> lastFlushOfA;

    // Advances the clock, delivers what is due, then flushes both ends.
    void Step(uint64_t ms) {
        now += ms;
        for (int d = 0; d < 2; ++d) Deliver(d);
        lastFlushOfA.clear();
        size_t n = a.Flush(now, [&](std::span<const uint8_t> x) {
            lastFlushOfA.emplace_back(x.begin(), x.end());
            Send(0, x);
        });
        if (n) flushesA_.push_back(n);
        b.Flush(now, [&](std::span<const uint8_t> x) { Send(1, x); });
    }
    // Steps until both ends are idle and nothing is in the air, or `limitMs` passes.
    bool Settle(uint64_t limitMs, uint64_t stepMs = 10) {
        for (uint64_t end = now + limitMs; now < end;) {
            Step(stepMs);
            if (a.idle() && b.idle() && empty()) return true;
        }
        return false;
    }
    std::vector<std::vector<uint8_t>> Reliable(const std::vector<Got>& got) const {
        std::vector<std::vector<uint8_t>> out;
        for (auto& g : got)
            if (g.channel == 0) out.push_back(g.bytes);
        return out;
    }

private:
    struct InAir {
        uint64_t at;
        uint64_t order;
        std::vector<uint8_t> bytes;
    };
    struct Direction {
        PathProfile profile;
        bool cut = false, dropNext = false, inBurst = false;
        uint64_t dropIndex = UINT64_MAX;
        uint64_t queueFreeAtUs = 0;  // when the bottleneck has sent what it holds
        std::vector<InAir> air;
        Counters counters;
    };

    bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    void Send(int d, std::span<const uint8_t> x) {
        Direction& dir = dir_[d];
        const PathProfile& p = dir.profile;
        EXPECT_LE(x.size(), wire::kUdpMaxPayload);
        int parts = wire::UdpConnection::CountReliableParts(x);
        EXPECT_GE(parts, 0) << "a datagram with bad framing";
        ++dir.counters.datagrams;
        dir.counters.bytes += x.size();
        dir.counters.parts += uint64_t(std::max(parts, 0));
        bool lost = dir.cut || dir.dropNext || dir.counters.datagrams - 1 == dir.dropIndex;
        dir.dropNext = false;
        if (dir.inBurst) {
            lost = lost || Chance(p.burstLoss);
            if (Chance(p.burstLeave)) dir.inBurst = false;
        } else if (Chance(p.burstEnter)) {
            dir.inBurst = true;
            lost = lost || Chance(p.burstLoss);
        }
        lost = lost || Chance(p.loss);
        uint64_t at = now;
        if (!lost && p.kbitPerS > 0) {
            // A bottleneck: datagrams wait their turn, and a full queue drops the newest.
            uint64_t& freeAtUs = p.shared ? p.shared->freeAtUs : dir.queueFreeAtUs;
            uint64_t nowUs = now * 1000, startUs = std::max(nowUs, freeAtUs);
            uint64_t waitingBytes = (startUs - nowUs) * p.kbitPerS / 8000;
            if (waitingBytes + x.size() > p.queueBytes) {
                lost = true;
            } else {
                freeAtUs = startUs + uint64_t(x.size()) * 8000 / p.kbitPerS;
                at = freeAtUs / 1000;
            }
        }
        if (lost) {
            ++dir.counters.lostDatagrams;
            dir.counters.lostParts += uint64_t(std::max(parts, 0));
            return;
        }
        int64_t delay = p.delayMs;
        if (p.jitterMs) delay += std::uniform_int_distribution<int64_t>(-int64_t(p.jitterMs), p.jitterMs)(rng_);
        if (Chance(p.reorder)) delay += std::uniform_int_distribution<int64_t>(1, 2 * p.delayMs + 10)(rng_);
        at += uint64_t(std::max<int64_t>(1, delay));
        dir.air.push_back({at, order_++, {x.begin(), x.end()}});
        if (Chance(p.duplicate)) dir.air.push_back({at + 1 + rng_() % 20, order_++, {x.begin(), x.end()}});
    }

    void Deliver(int d) {
        Direction& dir = dir_[d];
        auto due = std::stable_partition(dir.air.begin(), dir.air.end(), [&](const InAir& x) { return x.at <= now; });
        std::vector<InAir> arrived(std::make_move_iterator(dir.air.begin()), std::make_move_iterator(due));
        dir.air.erase(dir.air.begin(), due);
        std::sort(arrived.begin(), arrived.end(), [](const InAir& x, const InAir& y) {
            return x.at != y.at ? x.at < y.at : x.order < y.order;
        });
        wire::UdpConnection& to = d == 0 ? b : a;
        std::vector<Got>& got = d == 0 ? gotB : gotA;
        for (InAir& x : arrived) {
            auto r = to.OnData(x.bytes, now, [&](uint8_t ch, std::span<const uint8_t> m) {
                got.push_back({ch, now, std::vector<uint8_t>(m.begin(), m.end())});
            });
            EXPECT_EQ(r, wire::UdpConnection::Rx::Ok);
        }
    }

    Direction dir_[2];
    std::mt19937_64 rng_;
    uint64_t order_ = 0;
    std::vector<size_t> flushesA_;
};

}  // namespace ft::test
