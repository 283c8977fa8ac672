// NetLoopbackTest.cpp -- the client against an embedded service over the UDP transport on 127.0.0.1 (ephemeral port).
#include <chrono>
#include <thread>

#include "NetTestKit.h"
#include "service/EmbeddedService.h"

namespace ft::test {
namespace {

class NetOverLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNetTestContent();
        std::string error;
        ASSERT_TRUE(service.Start("127.0.0.1", 0, {}, &error)) << error;
        ASSERT_NE(service.port(), 0);
    }
    Context& Add(const std::string& name) {
        contexts.push_back(std::make_unique<Context>(name));
        Context& ctx = *contexts.back();
        NetClient& c = ctx.AddSubsystem<NetClient>();
        c.BindContext(ctx);
        c.SetServiceAddress({"127.0.0.1", service.port()});
        c.SetNickName(name);
        ContextScope s(ctx);
        GameObject* g = ctx.CreateObject("probe");
        probes.push_back(g->AddComponent<NetProbe>());
        return ctx;
    }
    // The bound only stops a hang.
    bool RunUntil(const std::function<bool()>& done, int maxMs = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            for (auto& c : contexts) c->Step(0.005f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    NetClient& nc(Context& c) { return c.Get<NetClient>(); }

    service::EmbeddedService service;
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<NetProbe*> probes;
};

TEST_F(NetOverLoopback, TwoClientsMeetCallWriteAndAgreeOnTheClock) {
    Context& a = Add("a");
    Context& b = Add("b");
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).ConnectUsingSettings("1.0"));
    }
    {
        ContextScope s(b);
        ASSERT_TRUE(nc(b).ConnectUsingSettings("1.0"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).inLobby() && nc(b).inLobby(); }));
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).CreateRoom("R"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).inRoom(); }));
    {
        ContextScope s(b);
        ASSERT_TRUE(nc(b).JoinRoom("R"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(b).inRoom() && nc(a).playerList().size() == 2; }));
    GameObject* av;
    {
        ContextScope s(a);
        av = nc(a).Instantiate("Avatar", {}, {});
        ASSERT_TRUE(nc(a).currentRoom()->SetCustomProperties({{"StartTime", Value(nc(a).ServerTimestamp())}}));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(b).FindView(1001) != nullptr; }));
    {
        ContextScope s(a);
        av->GetComponent<NetView>()->RPC("Hit", RpcTarget::Others, int32_t(10), std::string("Chest"), nc(a).FindPlayer(2));
    }
    auto* sink = nc(b).FindView(1001)->gameObject()->GetComponent<CallSink>();
    ASSERT_TRUE(RunUntil([&] { return !sink->local.empty(); }));
    EXPECT_EQ(sink->local[0], "Hit(10,Chest,b) from 1");
    EXPECT_TRUE(nc(b).currentRoom()->customProperties().Has("StartTime"));

    RunUntil([] { return false; }, 300);  // a few clock samples
    int32_t ta, tb;
    {
        ContextScope s(a);
        ta = nc(a).ServerTimestamp();
        tb = nc(b).ServerTimestamp();
    }
    // Each estimate is within half its round trip of the service's clock (plus a frame): a loaded
    // machine lengthens the round trips, and with them what may be told apart.
    EXPECT_LE(std::abs(ta - tb), 3 + (nc(a).roundTripMs() + nc(b).roundTripMs()) / 2)
        << "round trips " << nc(a).roundTripMs() << " and " << nc(b).roundTripMs();
}

TEST_F(NetOverLoopback, StoppingTheServiceTellsItsClients) {
    Context& a = Add("a");
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).ConnectUsingSettings("1.0"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).inLobby(); }));
    service.RequestStop();
    ASSERT_TRUE(RunUntil([&] { return nc(a).state() == ClientState::Disconnected; }));
    service.Stop();
    EXPECT_TRUE(probes[0]->Has("Disconnected:the service is shutting down"));
}

TEST_F(NetOverLoopback, TheClientOverTheLimitHearsTheServiceIsFull) {
    service.Stop();
    service::ServiceConfig cfg;
    cfg.maxClients = 1;
    std::string error;
    ASSERT_TRUE(service.Start("127.0.0.1", 0, cfg, &error)) << error;
    Context& a = Add("a");
    Context& b = Add("b");
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).ConnectUsingSettings("1.0"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).inLobby(); }));
    {
        ContextScope s(b);
        ASSERT_TRUE(nc(b).ConnectUsingSettings("1.0"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(b).state() == ClientState::Disconnected; }));
    EXPECT_EQ(probes[1]->CountOf("Disconnected:the service is full"), 1) << "told at once, not left to time out";
    EXPECT_TRUE(nc(a).inLobby());
}

TEST(EmbeddedServiceStart, ATakenPortIsReported) {
    service::EmbeddedService first, second;
    std::string error;
    ASSERT_TRUE(first.Start("127.0.0.1", 0, {}, &error)) << error;
    EXPECT_FALSE(second.Start("127.0.0.1", first.port(), {}, &error));
    EXPECT_NE(error.find("cannot bind"), std::string::npos) << error;
}

}  // namespace
}  // namespace ft::test

#include "service/GameServiceSetup.h"

namespace ft::test {
namespace {

TEST(GameServiceChoice, HostsOneOrSharesTheOneAlreadyHostedOrUsesTheNamedOne) {
    // A free port for this test: let an embedded service pick one, then release it.
    uint16_t port;
    {
        service::EmbeddedService probe;
        ASSERT_TRUE(probe.Start("127.0.0.1", 0));
        port = probe.port();
    }
    service::ServiceChoice first, second, named;
    std::string error;
    ASSERT_TRUE(service::ChooseGameService("", false, first, &error, port)) << error;
    ASSERT_NE(first.embedded, nullptr);
    EXPECT_EQ(first.address, (ServiceAddress{"127.0.0.1", port}));
    ASSERT_TRUE(service::ChooseGameService("", false, second, &error, port)) << error;
    EXPECT_EQ(second.embedded, nullptr) << "the port is taken: the second game joins the first's service";
    EXPECT_TRUE(second.sharedWithAnotherGame);
    EXPECT_EQ(second.address, first.address);
    ASSERT_TRUE(service::ChooseGameService("10.1.2.3:9000", false, named, &error));
    EXPECT_EQ(named.embedded, nullptr);
    EXPECT_EQ(named.address, (ServiceAddress{"10.1.2.3", 9000}));
    EXPECT_FALSE(service::ChooseGameService("10.1.2.3:", false, named, &error));
    EXPECT_NE(error.find("HOST:PORT"), std::string::npos);
}

}  // namespace
}  // namespace ft::test
