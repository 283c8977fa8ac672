// HitTimes.cpp -- the stamps of hits sent and received, kept per process.
#include "game/player/HitTimes.h"

#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace ft {

namespace {
// A long match at a bot's rate of fire stays far below this; past it nothing more is kept.
constexpr size_t kMaxStamps = 200000;
std::atomic<bool> g_enabled{false};
std::mutex g_mutex;  // several clients may run in one process, one per thread
std::vector<HitStamp> g_sent, g_received;
}  // namespace

void HitTimes::Enable(bool on) { g_enabled = on; }
bool HitTimes::enabled() { return g_enabled; }

int64_t HitTimes::NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void HitTimes::Sent(int32_t attacker, int32_t viewId) {
    if (!g_enabled) return;
    const int64_t now = NowNs();
    std::lock_guard lock(g_mutex);
    if (g_sent.size() < kMaxStamps) g_sent.push_back({attacker, viewId, now, true});
}

void HitTimes::Received(int32_t attacker, int32_t viewId, bool applied) {
    if (!g_enabled) return;
    const int64_t now = NowNs();
    std::lock_guard lock(g_mutex);
    if (g_received.size() < kMaxStamps) g_received.push_back({attacker, viewId, now, applied});
}

std::vector<HitStamp> HitTimes::sent() {
    std::lock_guard lock(g_mutex);
    return g_sent;
}

std::vector<HitStamp> HitTimes::received() {
    std::lock_guard lock(g_mutex);
    return g_received;
}

std::vector<int64_t> MatchHitDelays(const std::vector<HitStamp>& sent, const std::vector<HitStamp>& received) {
    using Key = std::pair<int32_t, int32_t>;
    std::map<Key, std::vector<int64_t>> sentAt;
    for (const HitStamp& s : sent) sentAt[{s.attacker, s.viewId}].push_back(s.monotonicNs);
    std::map<Key, size_t> next;
    std::vector<int64_t> out;
    for (const HitStamp& r : received) {
        const Key key{r.attacker, r.viewId};
        auto it = sentAt.find(key);
        size_t& k = next[key];
        // More received than sent: not this shooter's log (or a forged hit); nothing to pair.
        if (it == sentAt.end() || k >= it->second.size()) continue;
        const int64_t at = it->second[k++];
        if (r.applied && r.monotonicNs >= at) out.push_back(r.monotonicNs - at);
    }
    return out;
}

}  // namespace ft
