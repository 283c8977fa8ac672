// ServiceDrainTest.cpp -- a draining service on the simulated clock: who is closed at once, who is
// told and plays (or watches) on, and when the rest is closed.
#include "ServiceFixture.h"

namespace ft::test {
namespace {

using namespace wire;

class ServiceDrain : public ServiceFixture {
protected:
    NetRawClient& Watch(const std::string& room, const std::string& nick = "watcher") {
        auto& c = Connect("1.0", nick);
        c.Send(SpectateRoom{room});
        Step(2);
        EXPECT_TRUE(c.Last<JoinedRoom>().has_value()) << nick << " watching " << room;
        return c;
    }
    static std::string Refusal(const NetRawClient& c) {
        auto r = c.Last<Refused>();
        return r ? r->reason : std::string();
    }
    // The drain notice as a client received it: the seconds it carries, or -1.
    static int32_t Notice(const NetRawClient& c) {
        for (auto& m : c.All<PropertiesChanged>())
            if (m.targetActor == 0)
                if (const Value* v = m.props.Find(kClosingProperty))
                    if (const int32_t* s = v->tryGet<int32_t>()) return *s;
        return -1;
    }
};

TEST_F(ServiceDrain, RunningMatchesAreToldAndPlayOnWithTheirSpectatorsTheRestIsClosed) {
    auto& host = MakeRoom("Fight", 4, "1.0", {{"StartTime", Value(int32_t(1))}});
    auto& guest = EnterRoom("Fight", "1.0", "guest");
    auto& quitter = EnterRoom("Fight", "1.0", "quitter");
    auto& fan = Watch("Fight", "fan");
    auto& idleHost = MakeRoom("Waiting", 4);
    auto& idleFan = Watch("Waiting", "idle fan");
    auto& lobby = Connect("1.0", "lobby");
    for (auto& c : clients) c->Clear();

    svc->BeginDrain(60);
    Step(3);
    struct Case {
        const char* who;
        NetRawClient* client;
        bool open;
        int32_t notice;
    };
    for (const Case& c : std::initializer_list<Case>{{"a player of the running match", &host, true, 60},
                                                     {"its other player", &guest, true, 60},
                                                     {"its spectator", &fan, true, 60},
                                                     {"the player of a room with no match", &idleHost, false, -1},
                                                     {"that room's spectator", &idleFan, false, -1},
                                                     {"a lobby client", &lobby, false, -1}}) {
        EXPECT_EQ(c.client->disconnected(), !c.open) << c.who;
        EXPECT_EQ(Refusal(*c.client), c.open ? "" : kShuttingDownReason) << c.who;
        EXPECT_EQ(Notice(*c.client), c.notice) << c.who;
    }

    // Whoever leaves the running match has no lobby to go back to.
    quitter.Send(LeaveRoom{});
    Step(2);
    EXPECT_TRUE(quitter.Last<LeftRoom>().has_value());
    EXPECT_TRUE(quitter.disconnected());
    EXPECT_EQ(Refusal(quitter), kShuttingDownReason);
    EXPECT_FALSE(host.disconnected()) << "the others play on";

    // The next match's start ends the one the drain let finish: players and spectator go together.
    host.Send(SetProperties{0, {{"StartTime", Value(int32_t(2))}}});
    Step(3);
    for (NetRawClient* c : {&host, &guest, &fan}) {
        EXPECT_TRUE(c->disconnected());
        EXPECT_NE(Refusal(*c).find("last match"), std::string::npos) << Refusal(*c);
    }
    EXPECT_EQ(svc->roomCount(), 0u);
}

TEST_F(ServiceDrain, SpectatorsOfARoomThatEmptiesAreClosedNotSentToTheLobby) {
    auto& host = MakeRoom("Fight", 4, "1.0", {{"StartTime", Value(int32_t(1))}});
    auto& fan = Watch("Fight", "fan");
    svc->BeginDrain(60);
    Step(2);
    ASSERT_FALSE(fan.disconnected());
    host.Send(LeaveRoom{});
    Step(3);
    EXPECT_TRUE(host.disconnected());
    EXPECT_TRUE(fan.disconnected()) << "a draining service has no lobby to go back to";
    EXPECT_EQ(Refusal(fan), "the service is shutting down: that was the last match here");
}

TEST_F(ServiceDrain, TimeUpClosesWhatStillRuns) {
    auto& host = MakeRoom("Fight", 4, "1.0", {{"StartTime", Value(int32_t(1))}});
    auto& fan = Watch("Fight", "fan");
    svc->BeginDrain(2);
    Step(100);  // a simulated second
    EXPECT_FALSE(host.disconnected());
    EXPECT_FALSE(fan.disconnected());
    Step(150);
    EXPECT_TRUE(host.disconnected());
    EXPECT_TRUE(fan.disconnected());
    EXPECT_EQ(Refusal(fan), kShuttingDownReason);
}

TEST_F(ServiceDrain, ALostPlayerTakesHisKeptSeatBackAndNobodyElseGetsIn) {
    service::ServiceConfig cfg;
    cfg.timeoutMs = 500;
    cfg.rejoinWindowMs = 20000;
    Start(cfg);
    auto& host = MakeRoom("Fight", 4, "1.0", {{"StartTime", Value(int32_t(1))}});
    auto& guest = EnterRoom("Fight", "1.0", "guest");
    Step(2);
    auto ticket = guest.Last<RejoinTicket>();
    ASSERT_TRUE(ticket.has_value());
    svc->BeginDrain(60);
    net->SetCut(guest.peer(), true);  // his link drops in the last match
    for (int i = 0; i < 80; ++i) {
        if (i % 10 == 0) host.Send(Ping{0});
        Step();
    }
    ASSERT_EQ(host.Count<PlayerLeft>(), 0u) << "the seat waits for him";

    // Connections that arrive while draining; each says hello, then what the case sends.
    struct Case {
        const char* who;
        std::vector<Message> then;
        bool seated;  // back in the room, still connected
    };
    const std::vector<Case> cases = {
        {"the player with his ticket", {RejoinRoom{ticket->ticket}}, true},
        {"a stranger going to the lobby", {JoinLobby{}}, false},
        {"a stranger with a made-up ticket", {RejoinRoom{"00112233445566778899aabbccddeeff"}}, false},
        {"a stranger who says nothing more", {}, false},
    };
    for (const Case& c : cases) {
        clients.push_back(std::make_unique<NetRawClient>(*net));
        auto& late = *clients.back();
        late.Send(Hello{kHelloMagic, kProtocolVersion, "1.0", "late"});
        Step(2);
        for (auto& m : c.then) late.Send(m);
        for (int i = 0; i < 400 && !late.disconnected(); ++i) {  // four simulated seconds, all of them talking
            if (i % 10 == 0)
                for (auto& c : clients)
                    if (!c->disconnected()) c->Send(Ping{0});
            Step();
        }
        EXPECT_EQ(late.Last<JoinedRoom>().has_value(), c.seated) << c.who;
        EXPECT_EQ(late.disconnected(), !c.seated) << c.who;
        if (!c.seated) {
            EXPECT_NE(Refusal(late).find("shutting down"), std::string::npos) << c.who << ": " << Refusal(late);
        }
    }
    EXPECT_EQ(host.Count<PlayerLeft>(), 0u) << "the rejoined player kept his seat";

    // Back in his seat he is one of the match's players: closed with it, not before.
    auto& back = *clients[clients.size() - cases.size()];
    ASSERT_FALSE(back.disconnected());
    host.Send(SetProperties{0, {{"StartTime", Value(int32_t(2))}}});
    Step(3);
    EXPECT_TRUE(back.disconnected());
    EXPECT_NE(Refusal(back).find("last match"), std::string::npos) << Refusal(back);
}

TEST_F(ServiceDrain, OnlyTheServiceWritesTheNotice) {
    auto& host = MakeRoom("Fight", 4, "1.0", {{"StartTime", Value(int32_t(1))}, {kClosingProperty, Value(int32_t(5))}});
    auto& guest = EnterRoom("Fight", "1.0", "guest");
    EXPECT_EQ(guest.Last<JoinedRoom>()->props.Find(kClosingProperty), nullptr) << "a creator's notice is not taken";
    guest.Clear();
    host.Send(SetProperties{0, {{kClosingProperty, Value(int32_t(5))}}});
    host.Send(AddProperty{0, kClosingProperty, 5});
    Step(3);
    EXPECT_EQ(Notice(guest), -1) << "nobody else hears a player's notice";
    EXPECT_GE(host.Count<OperationFailed>(), 2u) << "the writer is told both were refused";
    EXPECT_FALSE(guest.disconnected());
}

}  // namespace
}  // namespace ft::test
