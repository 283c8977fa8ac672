// LoopbackNetwork.cpp -- the in-process links with simulated delay, jitter, loss and reordering.
#include "net/wire/LoopbackNetwork.h"

#include <algorithm>

namespace ft::wire {

// Carries packets between one service and its clients inside the process, on a clock that moves
// when Advance is called. Connecting, sending and closing all go through Enqueue, which applies
// the link's conditions and gives each surviving packet a due time and a sequence number. Poll on
// the receiving end takes what is due through TakeDue, drops stale unreliable packets and hands
// the rest to the handler. Both ends share the network's links under its one mutex and hold the
// network by shared_ptr, so it lives as long as they do.
class LoopbackServer final : public ServerTransport {
public:
    explicit LoopbackServer(std::shared_ptr<LoopbackNetwork> net) : net_(std::move(net)) {}
    // Clients whose link is still open on the service side hear a Disconnected after the link
    // delay. Clearing serverCreated_ lets a later CreateServer succeed, but old links stay closed,
    // so those clients must Connect again.
    ~LoopbackServer() override {
        std::lock_guard lock(net_->mutex_);
        for (auto& [id, link] : net_->links_)
            if (link.serverOpen) {
                link.serverOpen = false;
                net_->Enqueue(link, false, TransportEvent::Kind::Disconnected, 0, {});
            }
        net_->serverCreated_ = false;
    }
    void Poll(int, const TransportHandler& handler) override {
        struct Due { uint32_t peer; LoopbackNetwork::Packet p; };
        // Packets are gathered under the lock and handed over after it is released: a handler may
        // call Send or Disconnect, which take the same non-recursive mutex and would deadlock.
        std::vector<Due> due;
        {
            std::lock_guard lock(net_->mutex_);
            for (auto& [id, link] : net_->links_) {
                for (auto& p : net_->TakeDue(link.toServer)) {
                    if (p.kind == TransportEvent::Kind::Received && p.channel == 1) {
                        // TakeDue returns delivery order, so if seq 6 is due at 90 and seq 5 at
                        // 100, 6 raises the mark and 5 is dropped. A duplicate has its original's
                        // seq and fails the same test.
                        if (p.seq <= link.lastUnreliableSeqToServer) continue;  // sequenced: late ones and copies drop
                        link.lastUnreliableSeqToServer = uint32_t(p.seq);
                    }
                    due.push_back({id, std::move(p)});
                }
            }
        }
        // Each link's packets are in order already; this merges the links into one timeline, with
        // seq breaking ties so that runs repeat.
        std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
            return a.p.dueMs != b.p.dueMs ? a.p.dueMs < b.p.dueMs : a.p.seq < b.p.seq;
        });
        for (auto& d : due) {
            TransportEvent ev;
            ev.kind = d.p.kind;
            ev.peer = d.peer;
            ev.channel = d.p.channel;
            // A client's own Disconnect writes channel 1 here; a close by the service carries 0
            // and is not graceful.
            ev.graceful = d.p.kind == TransportEvent::Kind::Disconnected && d.p.channel == 1;
            ev.data = d.p.data;
            handler(ev);
        }
    }
    void Send(uint32_t peer, uint8_t channel, std::span<const uint8_t> data) override {
        std::lock_guard lock(net_->mutex_);
        auto it = net_->links_.find(peer);
        if (it == net_->links_.end() || !it->second.serverOpen || !it->second.clientOpen) return;
        net_->Enqueue(it->second, false, TransportEvent::Kind::Received, channel, data);
    }
    void Disconnect(uint32_t peer) override {
        std::lock_guard lock(net_->mutex_);
        auto it = net_->links_.find(peer);
        if (it == net_->links_.end() || !it->second.serverOpen) return;
        it->second.serverOpen = false;
        net_->Enqueue(it->second, false, TransportEvent::Kind::Disconnected, 0, {});
        // The service hears its own disconnect as an event too, as with UDP.
        net_->Enqueue(it->second, true, TransportEvent::Kind::Disconnected, 0, {});
    }
    // Counts reliable payload the client has not polled yet, whether still delayed or already due.
    // An unknown peer counts as 0.
    size_t QueuedBytes(uint32_t peer) const override {
        std::lock_guard lock(net_->mutex_);
        auto it = net_->links_.find(peer);
        if (it == net_->links_.end()) return 0;
        size_t n = 0;
        for (auto& p : it->second.toClient)
            if (p.kind == TransportEvent::Kind::Received && p.channel == 0) n += p.data.size();
        return n;
    }

private:
    std::shared_ptr<LoopbackNetwork> net_;
};

class LoopbackClient final : public ClientTransport {
public:
    LoopbackClient(std::shared_ptr<LoopbackNetwork> net, uint32_t peer) : net_(std::move(net)), peer_(peer) {}
    ~LoopbackClient() override { Disconnect(); }
    void Poll(const TransportHandler& handler) override {
        std::vector<LoopbackNetwork::Packet> due;
        {
            std::lock_guard lock(net_->mutex_);
            auto it = net_->links_.find(peer_);
            if (it == net_->links_.end()) return;
            auto& link = it->second;
            for (auto& p : net_->TakeDue(link.toClient)) {
                if (p.kind == TransportEvent::Kind::Received && p.channel == 1) {
                    if (p.seq <= link.lastUnreliableSeqToClient) continue;
                    link.lastUnreliableSeqToClient = uint32_t(p.seq);
                }
                due.push_back(std::move(p));
            }
        }
        for (auto& p : due) {
            // Updated before the handler runs, so connected() already gives the new state inside
            // it.
            if (p.kind == TransportEvent::Kind::Connected) connected_ = true;
            if (p.kind == TransportEvent::Kind::Disconnected) connected_ = false;
            TransportEvent ev;
            ev.kind = p.kind;
            ev.channel = p.channel;
            ev.data = p.data;
            handler(ev);
        }
    }
    // True means both ends were open, not that the data will arrive: Enqueue may still lose the
    // packet.
    bool Send(uint8_t channel, std::span<const uint8_t> data) override {
        std::lock_guard lock(net_->mutex_);
        auto it = net_->links_.find(peer_);
        if (it == net_->links_.end() || !it->second.clientOpen || !it->second.serverOpen) return false;
        net_->Enqueue(it->second, true, TransportEvent::Kind::Received, channel, data);
        return true;
    }
    void Disconnect() override {
        std::lock_guard lock(net_->mutex_);
        auto it = net_->links_.find(peer_);
        // Makes a repeated call do nothing, such as the destructor's after an explicit close.
        if (it == net_->links_.end() || !it->second.clientOpen) return;
        it->second.clientOpen = false;
        connected_ = false;
        // Channel 1 on a Disconnected event marks a close on purpose.
        net_->Enqueue(it->second, true, TransportEvent::Kind::Disconnected, 1, {});
    }
    bool connected() const override { return connected_; }

private:
    std::shared_ptr<LoopbackNetwork> net_;
    uint32_t peer_;
    bool connected_ = false;
};

std::shared_ptr<LoopbackNetwork> LoopbackNetwork::Create(uint64_t seed) {
    // The constructor is private, so make_shared cannot be used. Shared ownership is required
    // because CreateServer and Connect call shared_from_this.
    return std::shared_ptr<LoopbackNetwork>(new LoopbackNetwork(seed));
}

uint64_t LoopbackNetwork::nowMs() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void LoopbackNetwork::Advance(uint64_t ms) {
    std::lock_guard lock(mutex_);
    now_ += ms;
}

std::unique_ptr<ServerTransport> LoopbackNetwork::CreateServer() {
    std::lock_guard lock(mutex_);
    if (serverCreated_) return nullptr;
    serverCreated_ = true;
    return std::make_unique<LoopbackServer>(shared_from_this());
}

std::unique_ptr<ClientTransport> LoopbackNetwork::Connect(const LinkConditions& conditions) {
    std::lock_guard lock(mutex_);
    uint32_t id = nextPeer_++;
    Link& link = links_[id];
    // Set before anything is queued, so the first event already takes the link's delay.
    link.conditions = conditions;
    if (!serverCreated_) {
        // Without a service the caller still gets a transport, and the refusal reaches it through
        // Poll.
        link.serverOpen = false;
        Enqueue(link, false, TransportEvent::Kind::Disconnected, 0, {});
    } else {
        Enqueue(link, true, TransportEvent::Kind::Connected, 0, {});
        Enqueue(link, false, TransportEvent::Kind::Connected, 0, {});
    }
    return std::make_unique<LoopbackClient>(shared_from_this(), id);
}

void LoopbackNetwork::SetConditions(uint32_t peer, const LinkConditions& conditions) {
    std::lock_guard lock(mutex_);
    auto it = links_.find(peer);
    if (it != links_.end()) it->second.conditions = conditions;
}

void LoopbackNetwork::SetCut(uint32_t peer, bool cut) {
    std::lock_guard lock(mutex_);
    auto it = links_.find(peer);
    if (it != links_.end()) it->second.cut = cut;
}

uint32_t LoopbackNetwork::lastPeer() const {
    std::lock_guard lock(mutex_);
    return nextPeer_ - 1;
}

// The caller must hold mutex_. Losses are decided first, then the due time, then duplication.
void LoopbackNetwork::Enqueue(Link& link, bool toServer, TransportEvent::Kind kind, uint8_t channel,
                              std::span<const uint8_t> data) {
    // Checked at sending time: data queued before the cut still arrives, and Connected and
    // Disconnected pass.
    if (link.cut && kind == TransportEvent::Kind::Received) return;
    const auto& c = link.conditions;
    bool unreliable = kind == TransportEvent::Kind::Received && channel == 1;
    // A condition left at 0 draws no random number, so it does not disturb the sequence the other
    // conditions see.
    if (unreliable && c.lossPercent > 0 &&
        std::uniform_real_distribution<float>(0, 100)(rng_) < c.lossPercent)
        return;
    uint32_t& burstLeft = toServer ? link.burstLeftToServer : link.burstLeftToClient;
    if (unreliable && burstLeft > 0) {
        --burstLeft;
        return;
    }
    if (unreliable && c.burstPercent > 0 && std::uniform_real_distribution<float>(0, 100)(rng_) < c.burstPercent) {
        // This packet is the first loss of the burst: with burstLength 4, three more in the same
        // direction follow.
        burstLeft = c.burstLength > 0 ? c.burstLength - 1 : 0;
        return;
    }
    uint64_t due = now_ + c.delayMs;
    if (c.jitterMs) due += std::uniform_int_distribution<uint32_t>(0, c.jitterMs)(rng_);
    // With delayMs 50 the extra delay is 1 to 110 ms, enough for later packets to overtake this
    // one.
    if (unreliable && c.reorderPercent > 0 &&
        std::uniform_real_distribution<float>(0, 100)(rng_) < c.reorderPercent)
        due += std::uniform_int_distribution<uint32_t>(1, 2 * c.delayMs + 10)(rng_);
    uint64_t& lastReliable = toServer ? link.lastReliableToServer : link.lastReliableToClient;
    if (!unreliable) {
        // If the last one is due at 1070 and this one drew 1055, it moves to 1070 and its higher
        // seq keeps it behind. Disconnected is covered too, so it cannot pass reliable data sent
        // before it.
        due = std::max(due, lastReliable);  // reliable and ordered: jitter never overtakes
        lastReliable = due;
    }
    Packet p{due, ++seq_, kind, channel, std::vector<uint8_t>(data.begin(), data.end())};
    auto& queue = toServer ? link.toServer : link.toClient;
    if (unreliable && c.duplicatePercent > 0 && std::uniform_real_distribution<float>(0, 100)(rng_) < c.duplicatePercent) {
        Packet copy = p;
        // At least 1 ms after the original, so the original is delivered and the copy is the stale
        // one.
        copy.dueMs += 1 + std::uniform_int_distribution<uint32_t>(0, c.delayMs + 10)(rng_);
        queue.push_back(std::move(copy));
    }
    queue.push_back(std::move(p));
}

// The caller must hold mutex_. Packets not yet due stay in the queue in their old order.
std::vector<LoopbackNetwork::Packet> LoopbackNetwork::TakeDue(std::vector<Packet>& queue) {
    std::vector<Packet> out;
    // The bound is inclusive, so a packet without delay can be taken without any Advance.
    auto split = std::stable_partition(queue.begin(), queue.end(), [&](const Packet& p) { return p.dueMs <= now_; });
    out.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(split));
    queue.erase(queue.begin(), split);
    std::stable_sort(out.begin(), out.end(), [](const Packet& a, const Packet& b) {
        return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.seq < b.seq;
    });
    return out;
}

}  // namespace ft::wire
