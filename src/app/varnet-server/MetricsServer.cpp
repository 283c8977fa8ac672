// MetricsServer.cpp -- the metrics and health endpoints on cpp-httplib.
#include "app/varnet-server/MetricsServer.h"

#include <httplib.h>

namespace ft {

namespace {
// A loop that has not published for this long is stuck (it publishes every second).
constexpr auto kAliveWindow = std::chrono::seconds(10);
}  // namespace

MetricsServer::MetricsServer() : server_(std::make_unique<httplib::Server>()) {}

std::unique_ptr<MetricsServer> MetricsServer::Start(const std::string& host, uint16_t port, std::string* error) {
    std::unique_ptr<MetricsServer> m(new MetricsServer());
    httplib::Server& s = *m->server_;
    // A scraper, a probe or two: a small pool, and no slow client holds a thread for long.
    s.new_task_queue = [] { return new httplib::ThreadPool(2); };
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_max_count(100);
    MetricsServer* self = m.get();
    s.Get("/metrics", [self](const httplib::Request&, httplib::Response& res) {
        res.set_content(self->Fresh().metrics, "text/plain; version=0.0.4; charset=utf-8");
    });
    s.Get("/healthz", [self](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        bool alive = std::chrono::steady_clock::now() - self->publishedAt_ < kAliveWindow;
        res.status = alive ? 200 : 503;
        res.set_content(alive ? "ok\n" : "the service loop is not answering\n", "text/plain");
    });
    s.Get("/readyz", [self](const httplib::Request&, httplib::Response& res) {
        MetricsSnapshot snap = self->Fresh();
        res.status = snap.ready ? 200 : 503;
        res.set_content(snap.readiness + "\n", "text/plain");
    });
    int bound = port == 0 ? s.bind_to_any_port(host.c_str()) : (s.bind_to_port(host.c_str(), port) ? port : -1);
    if (bound <= 0) {
        if (error) *error = "cannot bind the metrics address " + host + ":" + std::to_string(port) + " (in use, or not an address of this machine)";
        return nullptr;
    }
    m->port_ = uint16_t(bound);
    m->thread_ = std::thread([self] { self->server_->listen_after_bind(); });
    return m;
}

MetricsServer::~MetricsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

bool MetricsServer::Due() const {
    if (wanted_.load(std::memory_order_relaxed)) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::steady_clock::now() - publishedAt_ >= std::chrono::seconds(1);
}

void MetricsServer::Publish(MetricsSnapshot snapshot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        snapshot_ = std::move(snapshot);
        ++generation_;
        publishedAt_ = std::chrono::steady_clock::now();
        wanted_.store(false, std::memory_order_relaxed);
    }
    published_.notify_all();
}

MetricsSnapshot MetricsServer::Fresh() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t asked = generation_;
    wanted_.store(true, std::memory_order_relaxed);
    // A stuck loop still gets the last snapshot: /healthz is what says it is stuck.
    published_.wait_for(lock, std::chrono::seconds(1), [&] { return generation_ > asked; });
    return snapshot_;
}

}  // namespace ft
