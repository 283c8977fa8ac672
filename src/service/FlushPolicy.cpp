// FlushPolicy.cpp -- the held output's delay, judged once per window from the loop's CPU.
#include "service/FlushPolicy.h"

#include <algorithm>
#include <cmath>

namespace ft::service {

FlushPolicy::FlushPolicy(uint32_t maxDelayMs, double cpuShare) : maxDelayMs_(maxDelayMs), cpuShare_(cpuShare) {
    // Without a share to spend, batch as the tick always did.
    if (cpuShare_ <= 0) delayMs_ = maxDelayMs_;
}

void FlushPolicy::Start(uint64_t nowMs, double cpuSeconds) {
    windowStartMs_ = nowMs;
    windowStartCpu_ = cpuSeconds;
}

void FlushPolicy::Observe(uint64_t nowMs, double cpuSeconds) {
    if (!WindowDue(nowMs)) return;
    busy_ = std::max(0.0, cpuSeconds - windowStartCpu_) * 1000.0 / double(nowMs - windowStartMs_);
    windowStartMs_ = nowMs;
    windowStartCpu_ = cpuSeconds;
    if (cpuShare_ <= 0) return;
    if (busy_ > cpuShare_) {
        // The loop's cost is mostly one datagram per busy peer per flush, so it falls about as
        // the delay grows: scale by the overshoot (a loop far over its share gets there in a few
        // windows), at least one step.
        double ratio = std::min(4.0, busy_ / cpuShare_);
        auto scaled = uint32_t(std::ceil(double(delayMs_) * ratio));
        delayMs_ = std::min(maxDelayMs_, std::max(delayMs_ + 1, scaled));
    } else if (busy_ < cpuShare_ * 0.75 && delayMs_ > 0) {
        // Down slowly: a quarter at a time, so one quiet window does not undo the batching. A
        // quarter less delay costs at most a third more, so from under three quarters of the
        // share the step lands under the share: no see-saw.
        delayMs_ -= std::max<uint32_t>(1, delayMs_ / 4);
    }
}

}  // namespace ft::service
