// NetLoopbackTest.cpp -- the client against an embedded service over the UDP transport on 127.0.0.1 (ephemeral port).
#include <chrono>
#include <thread>

#include "NetTestKit.h"
#include "net/UdpClientTransport.h"
#include "service/EmbeddedService.h"

namespace ft::test {
namespace {

// Everything here runs over real sockets and the real clock, so a test cannot count frames: it
// steps its clients until a condition holds. The service gets a fresh port for each test, and the
// clients are stepped in the test's own thread.
class NetOverLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNetTestContent();
        std::string error;
        ASSERT_TRUE(service.Start("127.0.0.1", 0, {}, &error)) << error;
        ASSERT_NE(service.port(), 0);
    }
    // Has to be called while the service is started, as the address is taken here. The order of
    // calls matters too: probes[0] belongs to the first client added, probes[1] to the second.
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
            // Each pass gives the clients 5 ms of game time but takes as long as the sleep takes,
            // so game time and real time are not tied. All clients are stepped, as one waiting for
            // another's message would otherwise wait in vain.
            for (auto& c : contexts) c->Step(0.005f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    NetClient& nc(Context& c) { return c.Get<NetClient>(); }

    // Declared before the contexts and so destroyed after them: the clients go while their service
    // is still there. The probes are plain pointers to components that belong to the contexts.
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
    // The two sides hear of the join at different moments, so both are waited for before either is
    // used.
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
        // A number, a text and a player in one call. The player is turned back into one on b's
        // side, which is why the record there reads Hit(10,Chest,b) and ends with a's actor
        // number.
        av->GetComponent<NetView>()->RPC("Hit", RpcTarget::Others, int32_t(10), std::string("Chest"), nc(a).FindPlayer(2));
    }
    auto* sink = nc(b).FindView(1001)->gameObject()->GetComponent<CallSink>();
    ASSERT_TRUE(RunUntil([&] { return !sink->local.empty(); }));
    EXPECT_EQ(sink->local[0], "Hit(10,Chest,b) from 1");
    // No wait is needed: the property was set before the call was sent, and the call has arrived.
    EXPECT_TRUE(nc(b).currentRoom()->customProperties().Has("StartTime"));

    // A condition that is never true makes this a plain wait of 300 ms during which the clients
    // keep running.
    RunUntil([] { return false; }, 300);  // a few clock samples
    int32_t ta, tb;
    {
        ContextScope s(a);
        // Read one after the other with no step between. With round trips of 4 and 6 ms the check
        // below allows 3 + 10 / 2 = 8 ms between them.
        ta = nc(a).ServerTimestamp();
        tb = nc(b).ServerTimestamp();
    }
    // Each estimate is within half its round trip of the service's clock (plus a frame): a loaded
    // machine lengthens the round trips, and with them what may be told apart.
    EXPECT_LE(std::abs(ta - tb), 3 + (nc(a).roundTripMs() + nc(b).roundTripMs()) / 2)
        << "round trips " << nc(a).roundTripMs() << " and " << nc(b).roundTripMs();
}

// A phone that changes network mid-match: its datagrams come from a new address from then on,
// and the service follows them. Nobody in the room hears it left; both ways still work.
TEST_F(NetOverLoopback, AClientWhoseAddressChangesMidMatchStaysInTheRoom) {
    Context& a = Add("a");
    Context& b = Add("b");
    for (Context* c : {&a, &b}) {
        ContextScope s(*c);
        ASSERT_TRUE(nc(*c).ConnectUsingSettings("1.0"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).inLobby() && nc(b).inLobby(); }));
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).CreateRoom("Moving"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).inRoom(); }));
    {
        ContextScope s(b);
        ASSERT_TRUE(nc(b).JoinRoom("Moving"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(b).inRoom() && nc(a).playerList().size() == 2; }));
    const int actor = nc(b).localPlayer()->actorNumber();
    {
        ContextScope s(b);
        ASSERT_TRUE(nc(b).NetworkChanged());
        // Written after the change, so it travels from the new address; once a sees it the way in
        // is proven, and b seeing a's answer below proves the way back.
        ASSERT_TRUE(nc(b).currentRoom()->SetCustomProperties({{"FromTheNewNetwork", Value(1)}}));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).currentRoom()->customProperties().Has("FromTheNewNetwork"); }));
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).currentRoom()->SetCustomProperties({{"BackToIt", Value(2)}}));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(b).currentRoom()->customProperties().Has("BackToIt"); }));
    EXPECT_TRUE(nc(b).inRoom());
    EXPECT_EQ(nc(b).localPlayer()->actorNumber(), actor) << "the same seat";
    EXPECT_EQ(nc(a).playerList().size(), 2u);
    EXPECT_EQ(probes[0]->CountOf("PlayerDisconnected"), 0);
    EXPECT_EQ(probes[1]->CountOf("Disconnected"), 0);
    EXPECT_EQ(probes[1]->CountOf("LeftRoom"), 0);
}

TEST_F(NetOverLoopback, StoppingTheServiceTellsItsClients) {
    Context& a = Add("a");
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).ConnectUsingSettings("1.0"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(a).inLobby(); }));
    // The stop is only requested here, and a is stepped until the message has arrived; Stop()
    // itself comes after that.
    service.RequestStop();
    ASSERT_TRUE(RunUntil([&] { return nc(a).state() == ClientState::Disconnected; }));
    service.Stop();
    EXPECT_TRUE(probes[0]->Has("Disconnected:the service is shutting down"));
}

TEST_F(NetOverLoopback, TheClientOverTheLimitHearsTheServiceIsFull) {
    // SetUp has started a service with the default limits, so it is replaced. The clients are
    // added after the restart because the port may differ.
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
    // a has to hold the one place before b tries, or it would be open which of them is refused.
    ASSERT_TRUE(RunUntil([&] { return nc(a).inLobby(); }));
    {
        ContextScope s(b);
        ASSERT_TRUE(nc(b).ConnectUsingSettings("1.0"));
    }
    ASSERT_TRUE(RunUntil([&] { return nc(b).state() == ClientState::Disconnected; }));
    EXPECT_EQ(probes[1]->CountOf("Disconnected:the service is full"), 1) << "told at once, not left to time out";
    EXPECT_TRUE(nc(a).inLobby());
}

// Trust on first use: the first key a service proves is remembered; a service at that address
// with another key later is refused, with a message that says so and where the key is kept.
TEST(KnownServices, TheFirstKeyIsRememberedAndAChangedOneIsRefused) {
    const std::string file = ::testing::TempDir() + "/known-services-" + std::to_string(getpid());
    std::remove(file.c_str());
    // Makes one fresh connection and polls it until it is up, is down or ten seconds have passed;
    // the transport goes with the return. The reason is written just on a disconnect, so after a
    // success it still holds what it held before.
    auto attempt = [&](uint16_t port, std::string* reason) {
        std::string error;
        auto t = CreateUdpClientTransport(ServiceAddress{"127.0.0.2", port}, &error, 10000, file);
        EXPECT_TRUE(t) << error;
        if (!t) return false;
        bool up = false, down = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!up && !down && std::chrono::steady_clock::now() < end) {
            t->Poll([&](const wire::TransportEvent& ev) {
                if (ev.kind == wire::TransportEvent::Kind::Connected) up = true;
                if (ev.kind == wire::TransportEvent::Kind::Disconnected) down = true, *reason = std::string(ev.reason);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return up;
    };
    LogCapture quiet;
    uint16_t port;
    wire::UdpKey first;
    std::string reason;
    {
        service::EmbeddedService s;
        ASSERT_TRUE(s.Start("127.0.0.2", 0));
        port = s.port();
        first = s.publicKey();
        ASSERT_TRUE(attempt(port, &reason));
        EXPECT_EQ(KnownServiceKey(file, "127.0.0.2:" + std::to_string(port)), first);
        // The first attempt found nothing stored and left the key in the file; this one is
        // measured against it.
        ASSERT_TRUE(attempt(port, &reason)) << "the same key again";
    }
    service::EmbeddedService other;  // the same address, another key
    // The first service has gone with the block above, which frees its port. A new instance has a
    // key of its own, so the same address now answers with a different one.
    ASSERT_TRUE(other.Start("127.0.0.2", port));
    EXPECT_FALSE(attempt(port, &reason));
    EXPECT_NE(reason.find("not the one expected"), std::string::npos) << reason;
    EXPECT_NE(reason.find(file), std::string::npos) << "it says where the key is remembered: " << reason;
    EXPECT_EQ(KnownServiceKey(file, "127.0.0.2:" + std::to_string(port)), first) << "the remembered key stands";
    std::remove(file.c_str());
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
    EXPECT_EQ(first.address, (ServiceAddress{"127.0.0.1", port, first.embedded->publicKey()})) << "its own key pinned";
    // first has to stay alive here: its service holds the port, and that is how the second choice
    // finds out that there is one to share.
    ASSERT_TRUE(service::ChooseGameService("", false, second, &error, port)) << error;
    EXPECT_EQ(second.embedded, nullptr) << "the port is taken: the second game joins the first's service";
    EXPECT_TRUE(second.sharedWithAnotherGame);
    EXPECT_EQ(second.address, (ServiceAddress{"127.0.0.1", port})) << "another game's service: its key is not known";
    ASSERT_TRUE(service::ChooseGameService("10.1.2.3:9000", false, named, &error));
    EXPECT_EQ(named.embedded, nullptr);
    EXPECT_EQ(named.address, (ServiceAddress{"10.1.2.3", 9000}));
    // A colon with nothing after it is refused rather than filled in with a default port.
    EXPECT_FALSE(service::ChooseGameService("10.1.2.3:", false, named, &error));
    EXPECT_NE(error.find("HOST:PORT"), std::string::npos);
}

}  // namespace
}  // namespace ft::test
