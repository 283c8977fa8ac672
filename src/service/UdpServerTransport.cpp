// UdpServerTransport.cpp -- ServerTransport over an accepting UdpHost.
#include "service/UdpServerTransport.h"

#include <algorithm>

#include "net/wire/UdpHost.h"

namespace ft::service {

namespace {

// Adapts the host to the interface the service works with: each call is forwarded and no state is
// kept besides the host itself, so queues, limits and timeouts are the host's.
class UdpServer final : public wire::ServerTransport {
public:
    explicit UdpServer(std::unique_ptr<wire::UdpHost> host) : host_(std::move(host)) {}

    void Poll(int waitMs, const wire::TransportHandler& handler) override { host_->Service(waitMs, handler); }
    void Send(uint32_t peer, uint8_t channel, std::span<const uint8_t> data) override { host_->Send(peer, channel, data); }
    void Disconnect(uint32_t peer) override { host_->Close(peer, false); }
    void Flush() override { host_->Flush(); }
    uint16_t port() const override { return host_->port(); }
    size_t QueuedBytes(uint32_t peer) const override { return host_->QueuedBytes(peer); }
    wire::TransportCounters counters() const override {
        // The values below are matched by position, not by name, so their order must follow the
        // fields of TransportCounters. Two swapped entries would still compile and show up under
        // each other's label in the stats line.
        const wire::UdpHostStats& s = host_->stats();
        return {s.datagramsIn,        s.datagramsOut,      s.retransmits,  s.malformed,       s.stray,
                s.handshakesDropped, s.refusedPerAddress, s.freshEvicted, s.earlyRefused,    s.unauthenticated,
                s.replayed,          s.migrations};
    }

private:
    // Sole owner: the host is destroyed with this object.
    std::unique_ptr<wire::UdpHost> host_;
};

}  // namespace

// Returns null when the host cannot be bound, with error handed on to Bind, so the caller must
// check the result before using it. On connection slots, a maxPeers of 100 gives 116 and one of
// 500 gives 550.
std::unique_ptr<wire::ServerTransport> CreateUdpServerTransport(const std::string& host, uint16_t port, size_t maxPeers,
                                                                uint32_t timeoutMs, uint32_t ackDelayMs,
                                                                std::string* error, const wire::UdpLimits& limits,
                                                                int socketBufferBytes, const std::optional<wire::UdpKeyPair>& identity) {
    wire::UdpHostOptions o;
    o.accept = true;
    o.limits = limits;
    o.socketBufferBytes = socketBufferBytes;
    o.identity = identity;
    // Slots beyond the client limit, so that the service can still tell a client over it that it
    // is full rather than let its connect fail.
    o.maxConnections = maxPeers + std::max<size_t>(16, maxPeers / 10);
    o.timing.timeoutMs = timeoutMs;
    // An ackDelayMs of 0 is raised to 1, while timeoutMs is passed on as given.
    o.timing.ackDelayMs = std::max<uint32_t>(1, ackDelayMs);
    auto h = wire::UdpHost::Bind(host, port, o, error);
    if (!h) return nullptr;
    return std::make_unique<UdpServer>(std::move(h));
}

}  // namespace ft::service
