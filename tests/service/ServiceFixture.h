// ServiceFixture.h -- a service on the in-process network with bare clients, stepped in 10 ms ticks.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Log.h"
#include "service/Service.h"
#include "support/NetRawClient.h"

namespace ft::test {

class ServiceFixture : public ::testing::Test {
protected:
    void Start(service::ServiceConfig cfg = {}) {
        cfg.statsIntervalMs = 0;
        cfg.tickMs = 10;  // one service tick per fixture step
        cfg.flushCpuShare = 0;  // output held for the whole tick, whatever the load
        net = wire::LoopbackNetwork::Create();
        auto* n = net.get();
        svc = std::make_unique<service::Service>(net->CreateServer(), cfg, [n] { return n->nowMs(); });
    }
    void SetUp() override { Start(); }

    void Step(int ticks = 1, uint64_t ms = 10) {
        for (int i = 0; i < ticks; ++i) {
            net->Advance(ms);
            svc->Step(0);
            for (auto& c : clients) c->Poll();
        }
    }

    NetRawClient& Connect(const std::string& version = "1.0", const std::string& nick = "P") {
        clients.push_back(std::make_unique<NetRawClient>(*net));
        auto& c = *clients.back();
        c.Send(wire::Hello{wire::kHelloMagic, wire::kProtocolVersion, version, nick});
        Step(2);
        EXPECT_TRUE(c.Last<wire::Welcome>().has_value()) << "no Welcome for " << nick;
        // Drops the Welcome, so later counts start from an empty inbox. MakeRoom and EnterRoom do
        // not clear after joining, which lets tests still read JoinedRoom from it.
        c.Clear();
        return c;
    }

    NetRawClient& MakeRoom(const std::string& name, uint8_t maxPlayers = 0, const std::string& version = "1.0",
                             PropertyTable props = {}, std::vector<std::string> lobbyKeys = {}) {
        auto& c = Connect(version, "creator");
        c.Send(wire::CreateRoom{name, maxPlayers, true, true, std::move(props), std::move(lobbyKeys)});
        Step(2);
        EXPECT_TRUE(c.Last<wire::JoinedRoom>().has_value()) << "creating " << name;
        return c;
    }

    NetRawClient& EnterRoom(const std::string& name, const std::string& version = "1.0", const std::string& nick = "P") {
        auto& c = Connect(version, nick);
        c.Send(wire::JoinRoom{name});
        Step(2);
        EXPECT_TRUE(c.Last<wire::JoinedRoom>().has_value()) << "joining " << name;
        return c;
    }

    // Declared first and so destroyed last: the service's clock reads the network through a raw
    // pointer.
    std::shared_ptr<wire::LoopbackNetwork> net;
    std::unique_ptr<service::Service> svc;
    std::vector<std::unique_ptr<NetRawClient>> clients;
};

}  // namespace ft::test
