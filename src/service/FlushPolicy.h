// FlushPolicy.h -- how long the service holds a tick's output before sending it: a few
// milliseconds while its loop is light, growing to the tick as the loop gets busy.
//
// What a delivery costs is mostly its datagram (each is a send, a wake-up and an
// acknowledgement), so holding output longer packs more messages per datagram; a light loop has
// the CPU to spare and sends sooner instead. The policy watches the share of a core the loop
// used over each window and keeps it under `cpuShare` by lengthening the delay, and shortens it
// again once the loop uses less than three quarters of that. Never beyond `maxDelayMs`.
#pragma once

#include <cstdint>

namespace ft::service {

class FlushPolicy {
public:
    // Long enough that a window holds a few flushes even at the longest delay.
    static constexpr uint64_t kWindowMs = 100;

    FlushPolicy(uint32_t maxDelayMs, double cpuShare);

    void Start(uint64_t nowMs, double cpuSeconds);
    // Whether a window has passed; reading the thread's CPU is a system call, so only then.
    bool WindowDue(uint64_t nowMs) const { return nowMs - windowStartMs_ >= kWindowMs; }
    // Judges the window that ends now from the loop thread's CPU seconds so far.
    void Observe(uint64_t nowMs, double cpuSeconds);

    uint32_t delayMs() const { return delayMs_; }
    uint32_t maxDelayMs() const { return maxDelayMs_; }
    // The loop's CPU over wall time in the last full window.
    double busy() const { return busy_; }

private:
    uint32_t maxDelayMs_;
    double cpuShare_;
    uint32_t delayMs_ = 0;
    double busy_ = 0;
    uint64_t windowStartMs_ = 0;
    double windowStartCpu_ = 0;
};

}  // namespace ft::service
