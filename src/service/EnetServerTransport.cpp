// EnetServerTransport.cpp -- ENet host wrapper that hands the service peer ids and datagram spans.
#include "service/EnetServerTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "net/wire/WireLimits.h"

namespace ft::service {

namespace {

void InitEnetOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        enet_initialize();
        std::atexit(enet_deinitialize);
    });
}

// Reliable bytes of one peer that ENet still holds. A reliable packet is freed once the peer has
// acknowledged it (or the peer is reset), which is when its bytes leave the count.
struct PeerQueue {
    size_t bytes = 0;
};

void ReleaseTracked(ENetPacket* pkt) {
    auto* q = static_cast<std::shared_ptr<PeerQueue>*>(pkt->userData);
    (*q)->bytes -= std::min((*q)->bytes, pkt->dataLength);
    delete q;
}

class EnetServer final : public wire::ServerTransport {
public:
    EnetServer(ENetHost* host, uint32_t timeoutMs) : host_(host), timeoutMs_(timeoutMs) {}
    ~EnetServer() override {
        for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
        enet_host_destroy(host_);
    }

    void Poll(int waitMs, const wire::TransportHandler& handler) override {
        // enet_host_service returns after the first datagram that yields an event, and every call
        // walks all peer slots twice; with a null event it reads up to 256 datagrams in one pass
        // and queues their events. So: wait for the first event, then drain in big passes.
        ENetEvent ev;
        if (enet_host_service(host_, &ev, uint32_t(std::max(0, waitMs))) <= 0) return;
        Handle(ev, handler);
        for (int pass = 0; pass < 16; ++pass) {
            while (enet_host_check_events(host_, &ev) > 0) Handle(ev, handler);
            enet_uint32 before = host_->totalReceivedPackets;
            enet_host_service(host_, nullptr, 0);
            if (host_->totalReceivedPackets == before) break;
        }
        while (enet_host_check_events(host_, &ev) > 0) Handle(ev, handler);
    }

    void Send(uint32_t id, uint8_t channel, std::span<const uint8_t> data) override {
        auto it = peers_.find(id);
        if (it == peers_.end()) return;
        ENetPacket* pkt = enet_packet_create(data.data(), data.size(), channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (channel == 0) {
            auto& q = queues_[id];
            if (!q) q = std::make_shared<PeerQueue>();
            q->bytes += data.size();
            pkt->userData = new std::shared_ptr<PeerQueue>(q);
            pkt->freeCallback = ReleaseTracked;
        }
        if (enet_peer_send(it->second, channel, pkt) < 0) enet_packet_destroy(pkt);
    }

    size_t QueuedBytes(uint32_t id) const override {
        auto it = queues_.find(id);
        return it == queues_.end() ? 0 : it->second->bytes;
    }

    void Disconnect(uint32_t id) override {
        auto it = peers_.find(id);
        if (it != peers_.end()) enet_peer_disconnect_later(it->second, 0);
    }

    void Flush() override { enet_host_flush(host_); }
    uint16_t port() const override { return host_->address.port; }

private:
    void Handle(ENetEvent& ev, const wire::TransportHandler& handler) {
        wire::TransportEvent out;
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                uint32_t id = nextId_++;
                ev.peer->data = reinterpret_cast<void*>(uintptr_t(id));
                enet_peer_timeout(ev.peer, 32, timeoutMs_ / 2, timeoutMs_);
                // ENet's throttle drops unreliable packets when round trips wobble; per-tick
                // streams are small and already paced, so keep every one.
                enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 2, 0);
                peers_[id] = ev.peer;
                out.kind = wire::TransportEvent::Kind::Connected;
                out.peer = id;
                handler(out);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                out.kind = wire::TransportEvent::Kind::Received;
                out.peer = uint32_t(uintptr_t(ev.peer->data));
                out.channel = ev.channelID;
                out.data = std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength);
                handler(out);
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                uint32_t id = uint32_t(uintptr_t(ev.peer->data));
                peers_.erase(id);
                queues_.erase(id);
                ev.peer->data = nullptr;
                out.kind = wire::TransportEvent::Kind::Disconnected;
                out.peer = id;
                out.graceful = ev.data == wire::kGracefulDisconnect;
                handler(out);
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    ENetHost* host_;
    uint32_t timeoutMs_;
    uint32_t nextId_ = 1;
    std::unordered_map<uint32_t, ENetPeer*> peers_;
    std::unordered_map<uint32_t, std::shared_ptr<PeerQueue>> queues_;
};

}  // namespace

std::unique_ptr<wire::ServerTransport> CreateEnetServerTransport(const std::string& host, uint16_t port,
                                                                 size_t maxPeers, uint32_t timeoutMs,
                                                                 std::string* error) {
    InitEnetOnce();
    ENetAddress addr{};
    if (enet_address_set_host_ip(&addr, host.c_str()) != 0 && enet_address_set_host(&addr, host.c_str()) != 0) {
        if (error) *error = "cannot resolve bind address '" + host + "'";
        return nullptr;
    }
    addr.port = port;
    // Slots beyond the client limit, so that the service can still tell a client over it that it
    // is full (ENet itself would only let its connect time out).
    size_t slots = maxPeers + std::max<size_t>(16, maxPeers / 10);
    ENetHost* h = enet_host_create(&addr, std::min<size_t>(slots, ENET_PROTOCOL_MAXIMUM_PEER_ID), 2, 0, 0);
    if (!h) {
        if (error) *error = "cannot bind " + host + ":" + std::to_string(port) + " (in use, or not an address of this machine)";
        return nullptr;
    }
    if (h->address.port == 0) enet_socket_get_address(h->socket, &h->address);
    // ENet would otherwise reassemble packets of up to 32 MiB before the service sees (and
    // refuses) them.
    h->maximumPacketSize = wire::kMaxDatagram;
    h->maximumWaitingData = 4 * wire::kMaxDatagram;
    // One socket carries every client: a few milliseconds of stall at ENet's default 256 KiB
    // overflow it, and each lost datagram costs a retransmission. The kernel caps the request
    // at net.core.rmem_max / wmem_max.
    enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    return std::make_unique<EnetServer>(h, timeoutMs);
}

}  // namespace ft::service
