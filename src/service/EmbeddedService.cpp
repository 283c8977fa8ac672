// EmbeddedService.cpp -- the service loop on a thread of its own.
#include "service/EmbeddedService.h"

#include <chrono>

#include "engine/core/Log.h"
#include "service/UdpServerTransport.h"
#include "service/Service.h"

namespace ft::service {

EmbeddedService::EmbeddedService() = default;
// Destroying a std::thread that is still joinable terminates the process, so the loop is joined
// here first.
EmbeddedService::~EmbeddedService() { Stop(); }

bool EmbeddedService::Start(const std::string& bindHost, uint16_t port, ServiceConfig config, std::string* error) {
    if (running_) {
        if (error) *error = "the embedded service is running already";
        return false;
    }
    wire::UdpKeyPair identity;
    std::string keyError;
    // An empty keyFile short-circuits to a fresh key without the warning; only a file that fails
    // to load logs one.
    if (keyFile.empty() || !wire::LoadOrCreateUdpKeyFile(keyFile, identity, nullptr, &keyError)) {
        if (!keyFile.empty())
            Log::Warning("varnet: {}; the hosted service uses a key for this run, which players who joined before will not know", keyError);
        identity = wire::UdpKeyPair::Generate();
    }
    publicKey_ = identity.publicKey;
    auto transport = CreateUdpServerTransport(bindHost, port, config.maxClients, config.timeoutMs, config.tickMs, error, {}, 4 << 20, identity);
    // Comes before the null check so that a failed start wipes this local's secret too.
    wire::WipeUdpKey(identity.secretKey);
    if (!transport) return false;
    // The player's terminal is not an operator's console.
    config.statsLevel = LogLevel::Debug;
    service_ = std::make_unique<Service>(std::move(transport), config);
    port_ = service_->port();
    // Cleared before the thread exists, otherwise a restart after Stop would leave the loop at
    // once.
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] {
        Log::SetThreadTag("service");
        while (!stop_.load(std::memory_order_relaxed)) service_->Step(10);
        service_->Shutdown();
        // Shutdown needs further steps to reach the clients, so stepping goes on until none remain
        // or shutdownGraceMs has passed.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(shutdownGraceMs);
        while (service_->clientCount() > 0 && std::chrono::steady_clock::now() < end) service_->Step(1);
    });
    Log::Info("varnet: embedded service listening on {}:{}", bindHost, port_);
    return true;
}

// RequestStop leaves running_ set, so Start keeps refusing until this has run.
void EmbeddedService::Stop() {
    if (!running_) return;
    stop_ = true;
    // The thread uses service_ until it ends, so the join must precede the reset.
    if (thread_.joinable()) thread_.join();
    service_.reset();
    running_ = false;
}

}  // namespace ft::service
