// SystemdNotify.cpp -- sd_notify through libsystemd.
#include "app/varnet-server/SystemdNotify.h"

#include <systemd/sd-daemon.h>

namespace ft {

SystemdNotify::SystemdNotify() {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0) watchdogUsec_ = usec;
}

void SystemdNotify::Ready(const std::string& status) {
    sd_notifyf(0, "READY=1\nSTATUS=%s", status.c_str());
    lastPet_ = std::chrono::steady_clock::now();
}

void SystemdNotify::Status(const std::string& status) { sd_notifyf(0, "STATUS=%s", status.c_str()); }

void SystemdNotify::Stopping(const std::string& status) { sd_notifyf(0, "STOPPING=1\nSTATUS=%s", status.c_str()); }

void SystemdNotify::Tick() {
    if (!watchdogUsec_) return;
    auto now = std::chrono::steady_clock::now();
    // The loop that calls this is the one that serves: a stuck loop stops petting and is restarted.
    if (now - lastPet_ < std::chrono::microseconds(watchdogUsec_ / 2)) return;
    sd_notify(0, "WATCHDOG=1");
    lastPet_ = now;
}

}  // namespace ft
