// HitTimes.h -- when each hit leaves its shooter's client and when it lowers the victim's health on
// the victim's own client, on the machine's monotonic clock. Off unless asked for (--report
// writes it): with two clients on one machine the pairs give the delay a player feels between a
// shot and its effect on the other screen.
//
// A hit is known on both sides by its attacker and the victim avatar's view: the calls on one view
// arrive in the order they were sent, so the k-th hit an attacker sent to a view is the k-th that
// view's owner received from him (hits in flight when the view was destroyed are the last ones).
#pragma once

#include <cstdint>
#include <vector>

namespace ft {

struct HitStamp {
    int32_t attacker = 0;
    int32_t viewId = 0;
    int64_t monotonicNs = 0;
    bool applied = true;  // received: the health went down (not refused, not a dead avatar)
};

class HitTimes {
public:
    static void Enable(bool on);
    static bool enabled();
    static void Sent(int32_t attacker, int32_t viewId);
    static void Received(int32_t attacker, int32_t viewId, bool applied);
    static std::vector<HitStamp> sent();
    static std::vector<HitStamp> received();
    static int64_t NowNs();
};

// One sample per hit matched from `sent` (the shooter's process) to `received` (the victim's),
// in nanoseconds; hits that did not lower the health give none.
std::vector<int64_t> MatchHitDelays(const std::vector<HitStamp>& sent, const std::vector<HitStamp>& received);

}  // namespace ft
