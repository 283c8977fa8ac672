// UdpClientTransport.cpp -- ClientTransport over a UdpHost with one connection.
#include "net/UdpClientTransport.h"

#include "net/wire/UdpHost.h"

namespace ft {

namespace {

class UdpClient final : public wire::ClientTransport {
public:
    UdpClient(std::unique_ptr<wire::UdpHost> host, uint32_t conn) : host_(std::move(host)), conn_(conn) {}
    ~UdpClient() override { Disconnect(); }

    void Poll(const wire::TransportHandler& handler) override {
        if (!conn_) return;
        host_->Service(0, [&](const wire::TransportEvent& ev) {
            if (ev.peer != conn_) return;
            wire::TransportEvent out = ev;
            out.peer = 0;
            if (ev.kind == wire::TransportEvent::Kind::Connected) connected_ = true;
            if (ev.kind == wire::TransportEvent::Kind::Disconnected) {
                connected_ = false;
                conn_ = 0;
            }
            handler(out);
        });
        // Acknowledgements and retransmissions that fell due leave without waiting for Flush.
        host_->Flush();
    }

    bool Send(uint8_t channel, std::span<const uint8_t> data) override {
        return connected_ && host_->Send(conn_, channel, data);
    }

    void Disconnect() override {
        if (conn_) host_->Close(conn_, true, true);
        conn_ = 0;
        connected_ = false;
    }

    void Flush() override { host_->Flush(); }
    bool connected() const override { return connected_; }

private:
    std::unique_ptr<wire::UdpHost> host_;
    uint32_t conn_;
    bool connected_ = false;
};

}  // namespace

std::unique_ptr<wire::ClientTransport> CreateUdpClientTransport(const ServiceAddress& address, std::string* error,
                                                                uint32_t timeoutMs) {
    wire::UdpHostOptions o;
    o.timing.timeoutMs = timeoutMs;
    // An acknowledgement alone waits one stream interval (20 a second), so a playing client's
    // acknowledgements always ride on its own updates.
    o.timing.ackDelayMs = 50;
    o.socketBufferBytes = 1 << 20;
    // Both families where the machine has IPv6, so an IPv6 service is reachable as well.
    auto host = wire::UdpHost::Bind("", 0, o, error);
    if (!host) return nullptr;
    uint32_t conn = host->Connect(address.host, address.port, error);
    if (!conn) return nullptr;
    return std::make_unique<UdpClient>(std::move(host), conn);
}

}  // namespace ft
