// ServiceSafetyTest.cpp -- malformed and oversized input, floods and dead clients.
#include "ServiceFixture.h"

#include "net/wire/WireLimits.h"

namespace ft::test {
namespace {

using namespace ft::wire;

using ServiceSafety = ServiceFixture;

TEST_F(ServiceSafety, MalformedDatagramsAreDroppedAndCountedConnectionSurvives) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    std::vector<uint8_t> good;
    // One valid call is encoded once and used twice: cut short as a bad datagram, then whole at
    // the end to show that the connection still works.
    EncodeMessage(RpcCall{1, WireTarget::Others, "Hit", {Value(int32_t(1))}}, good);
    std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(good.begin(), good.end() - 3),            // truncated
        {200, 0},                                                      // unknown type
        std::vector<uint8_t>(kMaxDatagram + 10, 0),                    // oversized
    };
    LogCapture quiet;
    for (auto& d : bad) a.SendRaw(d);
    Step(2);
    EXPECT_EQ(b.Count<RpcEvent>(), 0u);
    // The truncated and the unknown-type datagrams count as malformed; the one over kMaxDatagram
    // has a counter of its own.
    EXPECT_EQ(svc->stats().malformed, 2u);
    EXPECT_EQ(svc->stats().oversize, 1u);
    EXPECT_GE(quiet.Count(LogLevel::Warning, "malformed"), 2);
    a.SendRaw(good);
    Step(1);
    EXPECT_EQ(b.Count<RpcEvent>(), 1u) << "a bad datagram must not cost the connection";
}

TEST_F(ServiceSafety, OnlyTheServiceSendsServiceMessages) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    LogCapture quiet;
    // A forged relay claiming to come from actor 2.
    a.Send(RpcEvent{2, 0, 1, "ApplyPlayerDamage", {Value(int32_t(100))}});
    // Client a really is the master, so the content is true. It is dropped for its type alone, and
    // counts as unexpected like the forged relay.
    a.Send(MasterChanged{1});
    Step(1);
    EXPECT_EQ(b.Count<RpcEvent>(), 0u);
    EXPECT_EQ(b.Count<MasterChanged>(), 0u);
    EXPECT_EQ(svc->stats().unexpected, 2u);
}

TEST_F(ServiceSafety, FloodingClientIsDisconnectedAndLeavesTheRoom) {
    service::ServiceConfig cfg;
    // The budget allows a burst of 100 messages, and a client is kicked for its drops, with the
    // threshold set at 50.
    cfg.messagesPerSecond = 100;
    cfg.messageBurst = 100;
    cfg.floodKickDrops = 50;
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& flooder = EnterRoom("R");
    LogCapture quiet;
    std::vector<Message> burst(400, RpcCall{1, WireTarget::Others, "Spam", {}});
    // Four batches of 100 arrive with almost no time between them, so about 300 messages are over
    // the budget, far past the 50 drops that lead to a kick.
    for (int i = 0; i < 4; ++i) flooder.SendBatch(std::vector<Message>(burst.begin(), burst.begin() + 100));
    Step(3);
    EXPECT_TRUE(flooder.disconnected());
    EXPECT_EQ(svc->stats().kickedFlood, 1u);
    EXPECT_GT(svc->stats().rateLimited, 50u);
    // The other player sees at most the burst that fitted the budget; the rest is dropped before
    // it is relayed.
    EXPECT_LE(a.Count<RpcEvent>(), 100u);
    EXPECT_EQ(a.Last<PlayerLeft>()->actor, 2);
    EXPECT_TRUE(flooder.Last<Refused>().has_value());
}

TEST_F(ServiceSafety, SteadyTrafficUnderTheRateIsNeverDropped) {
    service::ServiceConfig cfg;
    cfg.messagesPerSecond = 100;
    cfg.messageBurst = 20;
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    for (int i = 0; i < 200; ++i) {  // 90 per second for two seconds
        b.Send(RpcCall{1, WireTarget::Others, "Tick", {}});
        // Ten messages take 9 * 10 + 20 = 110 ms, in which a rate of 100 per second allows 11. The
        // sender therefore stays just under the rate, and the small burst of 20 is enough.
        Step(1, i % 10 == 9 ? 20 : 10);
    }
    EXPECT_EQ(a.Count<RpcEvent>(), 200u);
    EXPECT_EQ(svc->stats().rateLimited, 0u);
}

TEST_F(ServiceSafety, SilentClientTimesOutKeepsItsSeatForTheRejoinWindowAndThenLeavesAsIfItHadLeft) {
    service::ServiceConfig cfg;
    cfg.timeoutMs = 1000;
    cfg.rejoinWindowMs = 2000;
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    // Gives b an object, view 2001, so that its leaving has something to destroy.
    b.Send(InstantiateCall{InstantiateData{"Avatar", {}, {}, 0, false, {2001}}});
    Step(1);
    // The link is cut rather than closed, so the service gets no disconnect and has only the
    // silence to go by.
    net->SetCut(b.peer(), true);
    // Nine rounds of 100 ms make 900 ms, still under the 1000 ms timeout.
    for (int i = 0; i < 9; ++i) {  // a keeps talking, so only b goes silent
        a.Send(Ping{0});
        Step(10);
    }
    EXPECT_EQ(a.Count<PlayerLeft>(), 0u);
    // Three more rounds bring the silence to about 1200 ms. The connection is now timed out and no
    // longer counted as a client, while its seat in the room is kept.
    for (int i = 0; i < 3; ++i) {
        a.Send(Ping{0});
        Step(10);
    }
    EXPECT_EQ(svc->stats().timedOut, 1u);
    EXPECT_EQ(svc->clientCount(), 1u);
    EXPECT_EQ(a.Count<PlayerLeft>(), 0u) << "timed out, but the seat waits for a rejoin";
    // Another 2100 ms outlasts the 2000 ms rejoin window. Only then does a hear that actor 2 left
    // and that its object is destroyed.
    for (int i = 0; i < 21; ++i) {
        a.Send(Ping{0});
        Step(10);
    }
    ASSERT_TRUE(a.Last<PlayerLeft>().has_value());
    EXPECT_EQ(a.Last<PlayerLeft>()->actor, 2);
    EXPECT_EQ(a.Last<DestroyEvent>()->viewId, 2001);
}

TEST_F(ServiceSafety, CacheStopsAtItsLimit) {
    service::ServiceConfig cfg;
    cfg.maxCachedEvents = 10;
    Start(cfg);
    auto& a = MakeRoom("R");
    LogCapture quiet;
    // Fifteen buffered calls meet a limit of 10: ten stay in the cache, and the other five are
    // counted in cacheFull.
    for (int i = 0; i < 15; ++i) a.Send(RpcCall{1, WireTarget::AllBuffered, "B", {}});
    Step(1);
    EXPECT_EQ(svc->CachedEvents("1.0", "R").size(), 10u);
    EXPECT_EQ(svc->stats().cacheFull, 5u);
}

TEST_F(ServiceSafety, StatsLineNamesEveryCounter) {
    std::string line = svc->StatsLine();
    for (const char* key : {"clients=", "rooms=", "msg_in=", "msg_out=", "bytes_in=", "bytes_out=", "drops=", "malformed=",
                            "rate=", "budget=", "not_owner=", "write_denied=", "kicked_flood=", "slow=", "no_hello=", "timed_out=",
                            "wire_in=", "wire_out=", "retransmits=", "wire_malformed=", "wire_stray="})
        EXPECT_NE(line.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace ft::test
