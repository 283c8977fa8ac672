// SystemdNotify.h -- readiness, status, watchdog and stopping for a service manager (sd_notify).
// Without NOTIFY_SOCKET (not started by systemd with Type=notify) every call does nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ft {

class SystemdNotify {
public:
    SystemdNotify();
    void Ready(const std::string& status);
    void Status(const std::string& status);
    void Stopping(const std::string& status);
    // Pets the watchdog at half its interval, when the manager set one (WatchdogSec=).
    void Tick();
    bool watchdog() const { return watchdogUsec_ > 0; }

private:
    uint64_t watchdogUsec_ = 0;
    std::chrono::steady_clock::time_point lastPet_{};
};

}  // namespace ft
