// EmbeddedService.h -- a Varnet service running inside another process (the game hosting a match).
//
// Start binds a UDP socket on the given address and runs the service loop on its own thread until Stop
// (or destruction). The game starts one when no `--service HOST:PORT` is given and connects its
// own client to 127.0.0.1:port(); LAN players connect to the host's address. Bind 0.0.0.0 to
// accept other machines; the default 127.0.0.1 accepts only this one.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "net/wire/UdpCrypto.h"
#include "service/ServiceConfig.h"

namespace ft::service {

class Service;

class EmbeddedService {
public:
    EmbeddedService();
    ~EmbeddedService();
    EmbeddedService(const EmbeddedService&) = delete;
    EmbeddedService& operator=(const EmbeddedService&) = delete;

    // False (with the reason in `error`) when the address cannot be bound or it is running.
    // Port 0 picks a free port.
    bool Start(const std::string& bindHost = "127.0.0.1", uint16_t port = 0, ServiceConfig config = {},
               std::string* error = nullptr);
    // Starts the shutdown and returns at once: clients are told the service is going away and
    // the thread ends once they have gone (or after shutdownGraceMs). A client in this same
    // thread must keep polling meanwhile, or its goodbye cannot be acknowledged.
    void RequestStop() { stop_ = true; }
    // RequestStop, then joins the thread. Safe to call twice.
    void Stop();
    uint32_t shutdownGraceMs = 500;
    // Where the service keeps its long-term key (made there on first start), so players who
    // joined it before know it again; empty, or a file that cannot be used: a key for this run.
    std::string keyFile;
    // What clients pin; valid after Start.
    const wire::UdpKey& publicKey() const { return publicKey_; }
    bool running() const { return running_; }
    // The bound port; 0 before Start.
    uint16_t port() const { return port_; }

private:
    std::unique_ptr<Service> service_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    uint16_t port_ = 0;
    wire::UdpKey publicKey_{};
};

}  // namespace ft::service
