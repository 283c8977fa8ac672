// NetClientRoomsTest.cpp -- connection states, lobby, rooms, version isolation, master election, leaving and timeouts.
#include "NetTestKit.h"

namespace ft::test {
namespace {

using NetClientRooms = NetClientFixture;

TEST_F(NetClientRooms, ConnectionStatesAndLobbyNotifications) {
    Context& a = Add("a");
    NetClient& c = nc(a);
    EXPECT_STREQ(c.connectionStateName(), "InitializingApplication");
    ASSERT_TRUE(c.ConnectUsingSettings("1.0"));
    EXPECT_STREQ(c.connectionStateName(), "Connecting");
    ASSERT_TRUE(h.RunUntil([&] { return c.inLobby(); }));
    EXPECT_STREQ(c.connectionStateName(), "Connected");
    EXPECT_EQ(probe(a).journal, (std::vector<std::string>{"Connected", "JoinedLobby"}));
    {
        ContextScope s(a);
        c.Disconnect();
    }
    EXPECT_STREQ(c.connectionStateName(), "Disconnecting");
    // Disconnect() only starts the farewell: the final state and its callback come with the next
    // frame, so code that calls it must not count on being offline when it returns.
    h.Step();
    EXPECT_STREQ(c.connectionStateName(), "Disconnected");
    EXPECT_EQ(probe(a).CountOf("Disconnected:"), 1);
    h.Step(3);
    EXPECT_EQ(h.service().clientCount(), 0u);
}

TEST_F(NetClientRooms, RandomJoinWithNoRoomNotifiesFailure) {
    Context& a = Add("a");
    ASSERT_TRUE(h.ConnectToLobby(a));
    ContextScope s(a);
    // A true result only says that the request was accepted. The answer comes some frames later as
    // a callback, and until then the state is Joining.
    ASSERT_TRUE(nc(a).JoinRandomRoom());
    EXPECT_EQ(nc(a).state(), ClientState::Joining);
    ASSERT_TRUE(h.RunUntil([&] { return probe(a).Has("RandomJoinFailed"); }));
    EXPECT_EQ(nc(a).lastErrorCode(), wire::ErrorCode::NoRandomRoom);
    EXPECT_TRUE(nc(a).inLobby());
    EXPECT_TRUE(nc(a).isConnectedAndReady());
}

TEST_F(NetClientRooms, VersionsNeverMeet) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R", {}, "1.0");
    ASSERT_TRUE(h.ConnectToLobby(b, "2.0"));
    // An empty list right after the lobby is reached could just be one that has not arrived, so
    // ten frames pass before emptiness is taken as proof.
    h.Step(10);
    EXPECT_TRUE(nc(b).GetRoomList().empty());
    ContextScope s(b);
    nc(b).JoinRoom("R");
    ASSERT_TRUE(h.RunUntil([&] { return probe(b).Has("JoinFailed"); }));
    // The error is the one for a room that does not exist, although R is open under 1.0: for b's
    // version it is simply missing.
    EXPECT_EQ(nc(b).lastErrorCode(), wire::ErrorCode::RoomMissing);
    nc(b).JoinRandomRoom();
    ASSERT_TRUE(h.RunUntil([&] { return probe(b).Has("RandomJoinFailed"); }));
}

TEST_F(NetClientRooms, RoomListShowsCountsAndListedKeys) {
    Context& a = Add("a");
    Context& b = Add("b");
    RoomOptions o;
    o.maxPlayers = 20;
    o.customRoomProperties = {{"map", Value("Desert")}, {"gm", Value("TDM")}, {"tl", Value(10.0f)}};
    o.customRoomPropertiesForLobby = {"map", "gm"};
    Host(a, "Room:42", o);
    ASSERT_TRUE(h.ConnectToLobby(b));
    ASSERT_TRUE(h.RunUntil([&] { return !nc(b).GetRoomList().empty(); }));
    const NetRoomInfo& info = nc(b).GetRoomList().at(0);
    EXPECT_EQ(info.name, "Room:42");
    EXPECT_EQ(info.playerCount, 1);
    EXPECT_EQ(info.maxPlayers, 20);
    EXPECT_EQ(info.customProperties.GetString("map"), "Desert");
    EXPECT_EQ(info.customProperties.GetString("gm"), "TDM");
    EXPECT_FALSE(info.customProperties.Has("tl"));
}

TEST_F(NetClientRooms, CreateWithATakenNameFails) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    ASSERT_TRUE(h.ConnectToLobby(b));
    ContextScope s(b);
    nc(b).CreateRoom("R");
    ASSERT_TRUE(h.RunUntil([&] { return probe(b).Has("CreateFailed"); }));
    EXPECT_EQ(nc(b).lastErrorCode(), wire::ErrorCode::NameTaken);
    EXPECT_NE(nc(b).lastError().find("exists"), std::string::npos);
}

// Actor numbers follow the order of joining, so a is 1, b is 2 and c is 3. When a goes, the role
// passes to b, here the lowest number left, and Master:2 in the journals carries that number.
TEST_F(NetClientRooms, MasterPassesOnAndRoomObjectsFollowIt) {
    Context& a = Add("a");
    Context& b = Add("b");
    Context& c = Add("c");
    Host(a, "R");
    Join(b, "R");
    Join(c, "R");
    GameObject* crate;
    {
        ContextScope s(a);
        EXPECT_TRUE(nc(a).isMasterClient());
        crate = nc(a).InstantiateRoomObject("Crate", {}, {});
        ASSERT_NE(crate, nullptr);
        EXPECT_TRUE(crate->GetComponent<NetView>()->isMine());
    }
    h.Step(3);
    int32_t crateId = crate->GetComponent<NetView>()->viewId;
    NetView* onB = nc(b).FindView(crateId);
    ASSERT_NE(onB, nullptr);
    EXPECT_FALSE(onB->isMine());
    {
        ContextScope s(a);
        nc(a).Disconnect();
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).isMasterClient(); }));
    EXPECT_TRUE(probe(b).Has("Master:2"));
    EXPECT_TRUE(probe(c).Has("Master:2"));
    EXPECT_TRUE(probe(c).Has("PlayerDisconnected:a"));
    EXPECT_FALSE(nc(c).isMasterClient());
    ASSERT_NE(nc(b).FindView(crateId), nullptr) << "room objects outlive their creator";
    // Ownership of a room object is tied to the role, not to its creator: the same view that was
    // not b's above is b's now, with no transfer call.
    EXPECT_TRUE(nc(b).FindView(crateId)->isMine());
}

TEST_F(NetClientRooms, LeaversObjectsDisappearEverywhere) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    int32_t avatarId;
    {
        ContextScope s(b);
        GameObject* av = nc(b).Instantiate("Avatar", {1, 0, 0}, {});
        ASSERT_NE(av, nullptr);
        avatarId = av->GetComponent<NetView>()->viewId;
        // A player's view ids start at his actor number times 1000 plus one: for b, actor 2, that
        // is 2001. The Avatar template holds a second view on a child, which takes 2002, so both
        // ids are looked up on a before and after b leaves.
        EXPECT_EQ(avatarId, 2001);
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(a).FindView(avatarId) != nullptr; }));
    EXPECT_NE(nc(a).FindView(2002), nullptr) << "the child view took the second id";
    {
        ContextScope s(b);
        nc(b).LeaveRoom();
    }
    ASSERT_TRUE(h.RunUntil([&] { return probe(b).Has("LeftRoom"); }));
    h.Step(2);
    EXPECT_EQ(nc(a).FindView(avatarId), nullptr);
    EXPECT_EQ(nc(a).FindView(2002), nullptr);
    EXPECT_TRUE(probe(a).Has("PlayerDisconnected:b"));
    EXPECT_EQ(nc(b).playerList().size(), 0u);
    EXPECT_TRUE(nc(b).inLobby());
}

service::ServiceConfig ShortTimeout() {
    service::ServiceConfig cfg;
    cfg.timeoutMs = 1500;
    return cfg;
}
struct NetClientTimeouts : NetClientFixture {
    NetClientTimeouts() : NetClientFixture(ShortTimeout()) {}
};

TEST_F(NetClientTimeouts, AClientHungForFifteenSecondsGetsBackIntoItsSeat) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    GameObject* avatar = nullptr;
    {
        ContextScope s(b);
        avatar = nc(b).Instantiate("Avatar", {}, {});
        ASSERT_TRUE(nc(b).SetPlayerProperties(nc(b).localPlayer(), {{"kills", Value(int32_t(4))}}));
    }
    const int32_t view = avatar->GetComponent<NetView>()->viewId;
    ASSERT_TRUE(h.RunUntil([&] { return nc(a).FindView(view) != nullptr; }));
    h.SetPaused(b, true);
    h.Step(int(15000 / h.frameMs));  // 15 s, ten times the service's timeout
    // The connection has timed out once, yet the room hears nothing: losing the connection and
    // losing the seat are two separate events, and only the second removes the player and his
    // objects.
    EXPECT_EQ(h.service().stats().timedOut, 1u);
    EXPECT_FALSE(probe(a).Has("PlayerDisconnected:b")) << "the seat is kept";
    EXPECT_NE(nc(a).FindView(view), nullptr) << "and so is his avatar";
    h.SetPaused(b, false);
    bool sawReconnecting = false;
    ASSERT_TRUE(h.RunUntil([&] {
        // The reconnecting state comes and goes within the loop, so it is sampled every frame and
        // remembered; asking once at the end would miss it.
        sawReconnecting = sawReconnecting || nc(b).reconnecting();
        // Not reconnecting is also true before b has noticed anything, so that alone would end the
        // wait too early; the service's count alone could end it before b has the answer.
        return h.service().stats().rejoined == 1 && !nc(b).reconnecting();
    }, 300));
    EXPECT_TRUE(sawReconnecting);
    EXPECT_TRUE(nc(b).inRoom());
    EXPECT_EQ(nc(b).localPlayer()->actorNumber(), 2);
    EXPECT_EQ(nc(b).localPlayer()->customProperties().GetInt("kills"), 4);
    // Compares pointers: the view found after the return must be the very component made before
    // it. A freshly spawned copy with the same id would fail.
    EXPECT_EQ(nc(b).FindView(view), avatar->GetComponent<NetView>()) << "his own objects are the same ones";
    EXPECT_FALSE(probe(b).Has("LeftRoom"));
    EXPECT_EQ(probe(b).CountOf("Disconnected:"), 0);
    EXPECT_FALSE(probe(a).Has("PlayerDisconnected:b"));
    // Calls flow both ways again.
    {
        ContextScope s(a);
        nc(a).FindView(view)->RPC("Mark", RpcTarget::Others, std::string("back"));
    }
    auto* sink = avatar->GetComponent<CallSink>();
    ASSERT_TRUE(h.RunUntil([&] { return !sink->local.empty(); }));
    EXPECT_EQ(sink->local.back(), "Mark(back) from 1");
}

TEST_F(NetClientTimeouts, AClientGoneLongerThanTheRejoinWindowLeavesAsBefore) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    h.SetPaused(b, true);
    // The service gives up on the seat after its 30 s window.
    h.Step(int(20000 / h.frameMs));
    // About 20 s in, the seat is still held. The wait that follows allows almost 15 s more, so it
    // ends near 35 s, past the 1.5 s timeout plus the 30 s window, which make 31.5 s.
    EXPECT_FALSE(probe(a).Has("PlayerDisconnected:b"));
    ASSERT_TRUE(h.RunUntil([&] { return probe(a).Has("PlayerDisconnected:b"); }, int(15000 / h.frameMs)));
    EXPECT_EQ(h.service().stats().timedOut, 1u);
    // Back after that, b finds no seat and is out, with the reason.
    h.SetPaused(b, false);
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).state() == ClientState::Disconnected; }, 300));
    EXPECT_TRUE(probe(b).Has("LeftRoom"));
    EXPECT_EQ(probe(b).CountOf("Disconnected:"), 1);
}

TEST_F(NetClientRooms, ServerTimestampAgreesAcrossClients) {
    // The delays differ so that an error shows: a client that took the service's time without
    // allowing for the way it travelled would be about 20 ms off on a and 45 ms on b, both more
    // than the 10 ms accepted below.
    Context& a = Add("a", {20, 0, 0, 0});
    Context& b = Add("b", {45, 0, 0, 0});
    Host(a, "R");
    Join(b, "R");
    h.Step(120);  // several samples each
    int32_t ta = nc(a).ServerTimestamp();
    int32_t tb = nc(b).ServerTimestamp();
    int32_t truth = int32_t(h.service().serverTimeMs());
    // Samples land on frame boundaries (16 ms), so each estimate is within about half a frame.
    EXPECT_LE(std::abs(ta - tb), 10) << ta << " vs " << tb;
    EXPECT_LE(std::abs(ta - truth), 10);
    EXPECT_GT(nc(b).roundTripMs(), 80);
}

TEST_F(NetClientRooms, OperationsInTheWrongStateFailWithoutSending) {
    Context& a = Add("a");
    LogCapture quiet;
    ContextScope s(a);
    NetClient& c = nc(a);
    EXPECT_FALSE(c.CreateRoom("R"));
    EXPECT_FALSE(c.JoinRoom("R"));
    EXPECT_FALSE(c.LeaveRoom());
    EXPECT_FALSE(c.SetRoomProperties({{"x", Value(1.0f)}}));
    EXPECT_EQ(c.Instantiate("Avatar", {}, {}), nullptr);
    EXPECT_FALSE(c.localPlayer()->SetCustomProperties({{"team", Value(uint8_t(1))}}));
    // Six calls were refused above, so six warnings or more have to be in the capture.
    EXPECT_GE(quiet.Count(LogLevel::Warning), 6);
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

// A listener that does not derive from NetCallbacks but exposes the handlers by name.
class NamedListener : public Component {
public:
    std::vector<std::string> heard;
    NamedListener() {
        Expose("OnJoinedRoom", &NamedListener::OnJoinedRoom);
        Expose("OnVarnetPlayerConnected", &NamedListener::OnVarnetPlayerConnected);
    }
    void OnJoinedRoom() { heard.push_back("joined"); }
    void OnVarnetPlayerConnected(NetPlayer* p) { heard.push_back("connected:" + (p ? p->nickName() : "null")); }
};

TEST_F(NetClientRooms, HandlersExposedByNameAreReachedToo) {
    Context& a = Add("a");
    Context& b = Add("b");
    NamedListener* listener;
    {
        ContextScope s(a);
        GameObject* g = a.CreateObject("listener");
        a.DontDestroyOnLoad(g);
        // Added before a enters the room; any later, and it would miss the joined event.
        listener = g->AddComponent<NamedListener>();
    }
    Host(a, "R");
    Join(b, "R");
    h.Step(2);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"joined", "connected:b"}));
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

service::ServiceConfig NearWrap() {
    service::ServiceConfig cfg;
    // The start value is 4294964295, which read as a signed number is -3001, so 3001 ms later the
    // clock passes through zero.
    cfg.clockOffsetMs = 0xFFFFFFFFu - 3000;  // the 32-bit clock wraps three seconds in
    return cfg;
}
struct NetClientClockWrap : NetClientFixture {
    NetClientClockWrap() : NetClientFixture(NearWrap()) {}
};

TEST_F(NetClientClockWrap, ServerTimestampKeepsCountingAcrossTheWrap) {
    Context& a = Add("a", {15, 0, 0, 0});
    Context& b = Add("b", {30, 0, 0, 0});
    Host(a, "R");
    Join(b, "R");
    // Hosting, joining and these 20 frames (320 ms) have to fit into the three seconds before the
    // wrap, or the check for a negative start fails.
    h.Step(20);
    int32_t start = nc(a).ServerTimestamp();
    EXPECT_LT(start, 0) << "read as a signed 32-bit value, the clock is just below the wrap";
    h.Step(250);  // 4 s: past the wrap
    int32_t later = nc(a).ServerTimestamp();
    // After 4 s the wrap lies behind. With a start of -2500 the later value is 1500, and the
    // unsigned difference is 4000, as the next check wants to within 20 ms.
    EXPECT_GT(later, 0);
    // Elapsed time is plain wrapping subtraction, the way the game computes time left.
    EXPECT_NEAR(double(int32_t(uint32_t(later) - uint32_t(start))), 250.0 * 16, 20.0);
    EXPECT_LE(std::abs(int32_t(uint32_t(nc(b).ServerTimestamp()) - uint32_t(later))), 10);
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

// Each player's ping is the service's own timing of a round trip to him, published to the room:
// it follows his link, every member sees it, and no client can write it.
TEST_F(NetClientRooms, EachPlayersPingIsMeasuredByTheServiceAndPublishedToTheRoom) {
    Context& a = Add("a", wire::LinkConditions{20, 0, 0, 0});
    Context& b = Add("b", wire::LinkConditions{80, 0, 0, 0});
    Host(a, "R");
    Join(b, "R");
    // Reads the ping of who as on sees it. No such player, no property or a value that is not an
    // int32 all give -1, which lies below the ranges asked for and so counts as not there yet.
    auto pingOf = [&](Context& on, Context& who) {
        NetPlayer* p = nc(on).FindPlayer(nc(who).localPlayer()->actorNumber());
        const Value* v = p ? p->customProperties().Find(wire::kPingProperty) : nullptr;
        const int32_t* ms = v ? v->tryGet<int32_t>() : nullptr;
        return ms ? *ms : -1;
    };
    // The round trip is twice the one-way delay plus the waits for a tick and a frame on each side.
    auto near = [](int ms, int link) { return ms >= link && ms <= link + 120; };
    ASSERT_TRUE(h.RunUntil([&] {
        // One-way delays of 20 and 80 ms make round trips of 40 and 160 ms, so the accepted ranges
        // are 40 to 160 and 160 to 280. Each ping is checked on both clients, the measured one
        // included.
        return near(pingOf(a, a), 40) && near(pingOf(b, a), 40) && near(pingOf(a, b), 160) && near(pingOf(b, b), 160);
    }, 60 * 20)) << pingOf(a, a) << " " << pingOf(b, a) << " " << pingOf(a, b) << " " << pingOf(b, b);

    // A slower link shows within a few probes.
    h.SetLink(a, wire::LinkConditions{150, 0, 0, 0});
    EXPECT_TRUE(h.RunUntil([&] { return near(pingOf(b, a), 300); }, 60 * 30)) << pingOf(b, a);

    // A client's own figure is refused and put back to the measured one.
    const int measured = pingOf(a, a);
    {
        ContextScope s(a);
        nc(a).localPlayer()->SetCustomProperties(PropertyTable{{wire::kPingProperty, Value(int32_t(1))}});
    }
    h.Step(60);
    EXPECT_NE(pingOf(b, a), 1) << "another member took a written ping";
    EXPECT_NE(pingOf(a, a), 1) << "the writer kept its own figure";
    EXPECT_TRUE(near(pingOf(b, a), 300)) << pingOf(b, a) << " (was " << measured << ")";
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

// A service that stops says so, and its players leave at once with that reason instead of trying
// to rejoin a room that is gone; a service that vanishes leaves them with the reason after the
// rejoin window, never with an empty one.
TEST_F(NetClientTimeouts, AStoppingServiceEndsTheRoomAtOnceAVanishedOneAfterTheWindowWithTheReason) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    // b's service goes quiet, for every connection b opens to it again.
    auto quiet = [&] {
        // Every connection from b's current one to the newest is cut except a's. Reconnecting
        // opens a connection with a higher number, so this has to run again each frame, which is
        // why the waits below call it from inside their conditions.
        for (uint32_t peer = h.peerOf(b); peer <= h.network().lastPeer(); ++peer)
            if (peer != h.peerOf(a)) h.network().SetCut(peer, true);
    };
    quiet();
    ASSERT_TRUE(h.RunUntil([&] { quiet(); return nc(b).reconnecting(); }, int(20000 / h.frameMs)));
    ASSERT_TRUE(h.RunUntil([&] { quiet(); return nc(b).state() == ClientState::Disconnected; }, int(40000 / h.frameMs)));
    EXPECT_FALSE(nc(b).lastError().empty()) << "given up without a reason";
    EXPECT_EQ(probe(b).CountOf("Disconnected:"), 1);
    // Has matches the whole entry while CountOf also takes entries with more text after it, so
    // this line fails just when the reason is empty.
    EXPECT_FALSE(probe(b).Has("Disconnected:")) << "an empty reason";

    h.service().Shutdown();
    bool triedToRejoin = false;
    ASSERT_TRUE(h.RunUntil([&] {
        // Sampled on each frame, because a short attempt would no longer show at the end. The
        // limit of 60 frames, just under a second, is what makes this leaving at once.
        triedToRejoin = triedToRejoin || nc(a).reconnecting();
        return nc(a).state() == ClientState::Disconnected;
    }, 60));
    EXPECT_FALSE(triedToRejoin);
    EXPECT_EQ(nc(a).lastError(), wire::kShuttingDownReason);
    EXPECT_TRUE(probe(a).Has("LeftRoom"));
}

}  // namespace
}  // namespace ft::test
