// EnetClientTransport.cpp -- one ENet host with one peer: the connection to the service.
#include "net/EnetClientTransport.h"

#include <enet/enet.h>

#include "net/wire/WireLimits.h"

#include <cstdlib>
#include <mutex>

namespace ft {

namespace {

// Carries the client's datagrams over ENet, with one host that owns one peer. The factory below
// opens the socket and starts connecting, then Poll turns ENet events into transport events and
// keeps connected_ and peer_ in step with them. Send and Disconnect depend on those two fields, so
// nothing goes out before the connect event or after a disconnect.
class EnetClient final : public wire::ClientTransport {
public:
    EnetClient(ENetHost* host, ENetPeer* peer) : host_(host), peer_(peer) {}
    // The immediate variant tells the service without waiting for an acknowledgement, as the host
    // is destroyed right after. Skipped once Disconnect has cleared connected_.
    ~EnetClient() override {
        if (peer_ && connected_) {
            enet_peer_disconnect_now(peer_, wire::kGracefulDisconnect);
        }
        enet_host_destroy(host_);
    }

    // Drains pending events without blocking. The handler runs inside the loop, so it must not
    // destroy this transport.
    void Poll(const wire::TransportHandler& handler) override {
        ENetEvent ev;
        while (host_ && enet_host_service(host_, &ev, 0) > 0) {
            wire::TransportEvent out;
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    connected_ = true;
                    // Per-tick streams are small and paced; ENet's throttle would drop them
                    // when round trips wobble. (Only once connected: it sends a command.)
                    enet_peer_throttle_configure(peer_, ENET_PEER_PACKET_THROTTLE_INTERVAL, 2, 0);
                    out.kind = wire::TransportEvent::Kind::Connected;
                    handler(out);
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    out.kind = wire::TransportEvent::Kind::Received;
                    out.channel = ev.channelID;
                    // A view into ENet's packet, valid only until the handler returns; the packet
                    // is destroyed next.
                    out.data = std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength);
                    handler(out);
                    enet_packet_destroy(ev.packet);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    connected_ = false;
                    // ENet may reuse the peer slot, so the pointer is dropped before the handler
                    // runs.
                    peer_ = nullptr;
                    out.kind = wire::TransportEvent::Kind::Disconnected;
                    handler(out);
                    return;
                case ENET_EVENT_TYPE_NONE: break;
            }
        }
    }

    bool Send(uint8_t channel, std::span<const uint8_t> data) override {
        if (!connected_ || !peer_) return false;
        ENetPacket* pkt = enet_packet_create(data.data(), data.size(), channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
        // On success ENet owns the packet; on failure it still belongs to the caller. Channel 0 is
        // reliable, others may lose data.
        if (enet_peer_send(peer_, channel, pkt) < 0) {
            enet_packet_destroy(pkt);
            return false;
        }
        return true;
    }

    // Queues the notice and flushes it at once; sending stops here, without waiting for the
    // disconnect event.
    void Disconnect() override {
        if (peer_ && connected_) {
            enet_peer_disconnect(peer_, wire::kGracefulDisconnect);
            enet_host_flush(host_);
        }
        connected_ = false;
    }

    void Flush() override { enet_host_flush(host_); }
    bool connected() const override { return connected_; }

private:
    ENetHost* host_;
    ENetPeer* peer_;
    bool connected_ = false;
};

}  // namespace

std::unique_ptr<wire::ClientTransport> CreateEnetClientTransport(const ServiceAddress& address, std::string* error,
                                                                 uint32_t timeoutMs) {
    // ENet's initialisation is global, so it runs once per process however many transports are
    // made.
    static std::once_flag once;
    std::call_once(once, [] {
        enet_initialize();
        std::atexit(enet_deinitialize);
    });
    ENetAddress addr{};
    if (enet_address_set_host(&addr, address.host.c_str()) != 0) {
        if (error) *error = "cannot resolve the service host '" + address.host + "'";
        return nullptr;
    }
    addr.port = address.port;
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host) {
        if (error) *error = "cannot open a UDP socket";
        return nullptr;
    }
    host->maximumPacketSize = wire::kMaxDatagram;
    ENetPeer* peer = enet_host_connect(host, &addr, 2, 0);
    if (!peer) {
        enet_host_destroy(host);
        if (error) *error = "cannot start a connection to " + address.ToString();
        return nullptr;
    }
    // With the default 10000 ms, an unacknowledged peer is dropped after 5000 ms at the earliest,
    // when retries have also backed off far enough, and at 10000 ms regardless.
    enet_peer_timeout(peer, 32, timeoutMs / 2, timeoutMs);
    return std::make_unique<EnetClient>(host, peer);
}

}  // namespace ft
