// NetClientClock.cpp -- the service's clock as the client estimates it.
#include "net/NetClient.h"

#include <chrono>
#include <thread>

#include "engine/core/Log.h"

namespace ft {

using namespace ft::wire;

// --- clock -------------------------------------------------------------------------------------------------

int32_t NetClient::ServerTimestamp() const {
    // Zero stands for an unknown clock; the estimate begins once a Welcome has set clockOffset_.
    if (!clockKnown_) return 0;
    return int32_t(uint32_t(NowMs()) + clockOffset_);
}

void NetClient::SendPing() {
    nextPingMs_ = NowMs() + pingIntervalMs;
    lastPingValue_ = uint32_t(NowMs());
    Send(Ping{lastPingValue_});
}

// Puts done behind every message queued before the matching pong arrives: OnDatagram compares the
// pong's value with the front barrier and queues the callback there.
bool NetClient::RunAfterServiceOrder(std::function<void()> done) {
    if (!RequireRoom("RunAfterServiceOrder")) return false;
    uint32_t value = uint32_t(NowMs());
    // Values must keep rising so that a pong matches one barrier. With a last value of 5000 and a
    // clock still at 5000, 5001 is sent.
    if (value <= lastPingValue_) value = lastPingValue_ + 1;
    lastPingValue_ = value;
    barriers_.emplace_back(value, std::move(done));
    Send(Ping{value});
    return true;
}

void NetClient::SyncClockNow() {
    --syncPingsLeft_;
    size_t before = samples_.size();
    bool sawNewest = false;
    SendPing();
    // The loop below waits for the answer, so the ping cannot stay buffered until PostLateUpdate.
    Flush();
    if (clockSyncWaitMs == 0) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(clockSyncWaitMs);
    while (!sawNewest && std::chrono::steady_clock::now() < deadline && transport_) {
        PollTransport();
        sawNewest = samples_.size() != before || (before == 8 && samples_.back().rtt != samples_.front().rtt);
        if (!sawNewest) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

}  // namespace ft
