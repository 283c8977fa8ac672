// MetricsServer.h -- the operator's HTTP port: /metrics (Prometheus text), /healthz, /readyz.
//
// Requests are answered on the server's own threads from a snapshot the service loop publishes
// (the service is not thread-safe); a scrape asks the loop for a fresh one and waits briefly.
// Read-only: nothing on this port changes what the service does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace ft {

struct MetricsSnapshot {
    std::string metrics;
    bool ready = false;
    std::string readiness;  // why (not) ready, for /readyz
};

class MetricsServer {
public:
    // Null, with the reason, when HOST:PORT cannot be bound. Port 0 picks a free one.
    static std::unique_ptr<MetricsServer> Start(const std::string& host, uint16_t port, std::string* error);
    ~MetricsServer();

    uint16_t port() const { return port_; }
    // The loop publishes when a request waits, and at least every second (so /healthz sees it alive).
    bool Due() const;
    void Publish(MetricsSnapshot snapshot);

private:
    MetricsServer();
    // Waits up to a second for a snapshot newer than the request.
    MetricsSnapshot Fresh();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable published_;
    MetricsSnapshot snapshot_;
    uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point publishedAt_{};
    std::atomic<bool> wanted_{true};
};

}  // namespace ft
