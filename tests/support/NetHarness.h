// NetHarness.h -- a Varnet service and several client contexts in one process, stepped frame by frame.
//
// Each frame: the in-process network's clock advances by `frameMs`, the service takes one tick,
// then every client context runs one frame (making itself current). Clients talk to the service
// over the in-process network, whose links can add delay, jitter, loss and reordering.
// Header-only: a test program using it links `net` and `service`.
//
//   NetHarness h;
//   Context& a = h.AddClient("a");
//   h.client(a).ConnectUsingSettings("1.0");
//   h.RunUntil([&] { return h.client(a).inLobby(); });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "net/NetClient.h"
#include "net/wire/LoopbackNetwork.h"
#include "service/Service.h"

namespace ft::test {

class NetHarness {
public:
    explicit NetHarness(service::ServiceConfig config = {}, uint64_t seed = 1) {
        config.statsIntervalMs = 0;
        net_ = wire::LoopbackNetwork::Create(seed);
        auto* n = net_.get();
        // An idle loop on the simulated clock (the real CPU says nothing about it): output leaves
        // at the next step, as from a lightly loaded service.
        service_ = std::make_unique<service::Service>(net_->CreateServer(), config, [n] { return n->nowMs() + 1000; },
                                                      [] { return 0.0; });
    }
    ~NetHarness() {
        clients_.clear();  // contexts (and their clients) before the service
    }

    // A new client context with a NetClient on the in-process network. `link` applies to its
    // connection (set again with SetLink once connected).
    Context& AddClient(const std::string& name, const wire::LinkConditions& link = {}) {
        auto c = std::make_unique<Client>();
        c->context = std::make_unique<Context>(name, 0x5eed + clients_.size());
        c->link = link;
        Client* raw = c.get();
        NetClient& nc = c->context->AddSubsystem<NetClient>();
        nc.BindContext(*c->context);
        auto* n = net_.get();
        // Every client's clock starts elsewhere, so agreement on the server clock is earned.
        nc.SetClock([n, k = clients_.size()] { return n->nowMs() + 5000 + 777 * k; });
        nc.clockSyncWaitMs = 0;
        nc.SetTransportFactory([n, raw](const ServiceAddress&, std::string*) {
            auto t = n->Connect(raw->link);
            raw->peer = n->lastPeer();
            return t;
        });
        clients_.push_back(std::move(c));
        return *raw->context;
    }

    NetClient& client(Context& ctx) { return ctx.Get<NetClient>(); }
    NetClient& client(size_t i) { return clients_.at(i)->context->Get<NetClient>(); }
    Context& context(size_t i) { return *clients_.at(i)->context; }
    size_t clientCount() const { return clients_.size(); }
    // The in-process peer id of a client's current connection (for SetCut / SetConditions).
    uint32_t peerOf(Context& ctx) const {
        for (auto& c : clients_)
            if (c->context.get() == &ctx) return c->peer;
        return 0;
    }
    void SetLink(Context& ctx, const wire::LinkConditions& link) {
        for (auto& c : clients_)
            if (c->context.get() == &ctx) {
                c->link = link;
                net_->SetConditions(c->peer, link);
            }
    }
    // A paused client runs no frames (its process hangs); its link stays up.
    void SetPaused(Context& ctx, bool paused) {
        for (auto& c : clients_)
            if (c->context.get() == &ctx) c->paused = paused;
    }
    void RemoveClient(Context& ctx) {
        std::erase_if(clients_, [&](const std::unique_ptr<Client>& c) { return c->context.get() == &ctx; });
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            net_->Advance(uint64_t(frameMs));
            service_->Step(0);
            for (auto& c : clients_)
                if (!c->paused) c->context->Step(float(frameMs) / 1000.0f);
        }
    }
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 300) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    // Connects a client and waits for the lobby.
    bool ConnectToLobby(Context& ctx, const std::string& gameVersion = "1.0", const std::string& nick = "") {
        NetClient& nc = client(ctx);
        if (!nick.empty()) nc.SetNickName(nick);
        if (!nc.ConnectUsingSettings(gameVersion)) return false;
        return RunUntil([&] { return nc.inLobby(); });
    }

    service::Service& service() { return *service_; }
    wire::LoopbackNetwork& network() { return *net_; }

    int frameMs = 16;

private:
    struct Client {
        std::unique_ptr<Context> context;
        wire::LinkConditions link;
        uint32_t peer = 0;
        bool paused = false;
    };
    std::shared_ptr<wire::LoopbackNetwork> net_;
    std::unique_ptr<service::Service> service_;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace ft::test
