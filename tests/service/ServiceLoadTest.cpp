// ServiceLoadTest.cpp -- calls stay whole and in order when the service coalesces a full node's traffic.
#include <gtest/gtest.h>

#include <map>

#include "service/Service.h"
#include "support/NetRawClient.h"

namespace ft::test {
namespace {

using namespace ft::wire;

// 100 rooms of 20, each member calling Others 10 times a second: 380k deliveries a second, in
// 10 ms steps against the service's default tick, over links with jitter.
TEST(ServiceLoad, CallsStayWholeAndInOrderAt380kDeliveriesASecond) {
    constexpr int kRooms = 100, kClients = 20, kSteps = 50, kCallEvery = 10;  // a call per 100 ms each
    auto net = LoopbackNetwork::Create(7);
    service::ServiceConfig cfg;
    cfg.statsIntervalMs = 0;
    cfg.flushCpuShare = 0;  // the whole tick, as under this load on a real machine
    auto* n = net.get();
    service::Service svc(net->CreateServer(), cfg, [n] { return n->nowMs(); });
    std::vector<std::unique_ptr<NetRawClient>> clients;
    auto step = [&] {
        net->Advance(10);
        svc.Step(0);
        for (auto& c : clients) c->Poll();
    };
    for (int r = 0; r < kRooms; ++r)
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<NetRawClient>(*net, LinkConditions{5, 15, 0, 0}));
            clients.back()->Send(Hello{kHelloMagic, kProtocolVersion, "1.0", "c"});
            if (i == 0) clients.back()->Send(CreateRoom{"R" + std::to_string(r), kClients, true, true, {}, {}});
        }
    for (int i = 0; i < 5; ++i) step();
    for (size_t k = 0; k < clients.size(); ++k)
        if (k % kClients != 0) clients[k]->Send(JoinRoom{"R" + std::to_string(k / kClients)});
    for (int i = 0; i < 5; ++i) step();
    std::vector<int32_t> actor(clients.size());
    for (size_t k = 0; k < clients.size(); ++k) {
        auto j = clients[k]->Last<JoinedRoom>();
        ASSERT_TRUE(j.has_value()) << "client " << k << " is not in its room";
        actor[k] = j->localActor;
        clients[k]->Clear();
    }

    // Each receiver tracks the next sequence number it expects from each sender.
    std::vector<std::map<int32_t, int32_t>> expected(clients.size());
    uint64_t delivered = 0;
    auto check = [&] {
        for (size_t k = 0; k < clients.size(); ++k) {
            for (auto& m : clients[k]->inbox) {
                auto* e = std::get_if<RpcEvent>(&m);
                if (!e) continue;
                ASSERT_EQ(e->args.size(), 2u);
                int32_t& next = expected[k][e->senderActor];
                ASSERT_EQ(e->args[0].get<int32_t>(), next) << "receiver " << k << " from actor " << e->senderActor;
                ASSERT_EQ(e->args[1].get<std::string>(), std::string(44, char('a' + next % 26)));
                ++next;
                ++delivered;
            }
            clients[k]->Clear();
        }
    };
    std::vector<int32_t> sent(clients.size(), 0);
    for (int s = 0; s < kSteps; ++s) {
        for (size_t k = 0; k < clients.size(); ++k)
            if (int(k) % kCallEvery == s % kCallEvery) {
                int32_t seq = sent[k]++;
                clients[k]->Send(RpcCall{1, WireTarget::Others, "L", {Value(seq), Value(std::string(44, char('a' + seq % 26)))}});
            }
        step();
        check();
    }
    for (int i = 0; i < 10; ++i) step();
    check();
    uint64_t offered = 0;
    for (size_t k = 0; k < clients.size(); ++k) offered += uint64_t(sent[k]) * (kClients - 1);
    EXPECT_EQ(delivered, offered);
    EXPECT_EQ(svc.stats().drops(), 0u);
    // Coalescing did its work: far fewer datagrams than messages.
    EXPECT_LT(svc.stats().datagramsOut * 3, svc.stats().messagesOut);
}

}  // namespace
}  // namespace ft::test
