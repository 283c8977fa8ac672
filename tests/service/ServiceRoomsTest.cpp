// ServiceRoomsTest.cpp -- handshake, lobby, room operations and their errors, actors and the master client.
#include "ServiceFixture.h"

#include <algorithm>

#include "net/wire/WireLimits.h"

namespace ft::test {
namespace {

using namespace ft::wire;

using ServiceRooms = ServiceFixture;

TEST_F(ServiceRooms, ProtocolMismatchIsRefusedWithAReason) {
    // The client is built by hand because Connect() takes a game version and a nickname, not a
    // protocol version.
    clients.push_back(std::make_unique<NetRawClient>(*net));
    auto& c = *clients.back();
    // One above the current number is a mismatch whatever kProtocolVersion stands at. The sum is
    // an int, so it is cast back to 16 bits.
    c.Send(Hello{kHelloMagic, uint16_t(kProtocolVersion + 1), "1.0", "old"});
    Step(3);
    // The reason has to arrive before the connection closes, so both are checked. A refused client
    // counts in `refused` and not in clientCount().
    auto refused = c.Last<Refused>();
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->reason.find("protocol version"), std::string::npos);
    EXPECT_TRUE(c.disconnected());
    EXPECT_EQ(svc->stats().refused, 1u);
    EXPECT_EQ(svc->clientCount(), 0u);
}

TEST_F(ServiceRooms, NothingIsServedBeforeHello) {
    // This client connects but sends no Hello, so its CreateRoom is the first thing the service
    // hears from it. The request makes no room and counts once as denied.
    clients.push_back(std::make_unique<NetRawClient>(*net));
    auto& c = *clients.back();
    c.Send(CreateRoom{"sneaky", 0, true, true, {}, {}});
    Step(2);
    EXPECT_EQ(c.Count<JoinedRoom>(), 0u);
    EXPECT_EQ(svc->roomCount(), 0u);
    EXPECT_EQ(svc->stats().denied, 1u);
}

// One row of JoinByNameErrors: how the owner sets up room "R", who tries to join which name, and
// the error that join must get.
struct JoinErrorCase {
    const char* name;
    uint8_t maxPlayers;
    bool closeRoom;
    std::string joinVersion;
    std::string joinName;
    ErrorCode expected;
};

TEST_F(ServiceRooms, JoinByNameErrors) {
    // With maxPlayers 1 the owner alone fills the room. A joiner of version 2.0 gets the same
    // answer as for a name nobody took, since room names belong to a game version.
    std::vector<JoinErrorCase> cases = {
        {"missing", 0, false, "1.0", "nope", ErrorCode::RoomMissing},
        {"full", 1, false, "1.0", "R", ErrorCode::RoomFull},
        {"closed", 0, true, "1.0", "R", ErrorCode::RoomClosed},
        {"other version", 0, false, "2.0", "R", ErrorCode::RoomMissing},
    };
    for (auto& tc : cases) {
        // Each row needs a fresh service: the "R" of the row before would still hold the name and
        // MakeRoom would fail.
        Start();
        clients.clear();
        auto& owner = MakeRoom("R", tc.maxPlayers);
        if (tc.closeRoom) owner.Send(SetRoomFlags{false, true});
        auto& c = Connect(tc.joinVersion, "joiner");
        c.Send(JoinRoom{tc.joinName});
        Step(2);
        auto failed = c.Last<OperationFailed>();
        ASSERT_TRUE(failed.has_value()) << tc.name;
        EXPECT_EQ(failed->op, Operation::JoinRoom) << tc.name;
        EXPECT_EQ(failed->code, tc.expected) << tc.name;
        EXPECT_EQ(c.Count<JoinedRoom>(), 0u) << tc.name;
    }
}

TEST_F(ServiceRooms, TakenNameIsRefusedButOtherVersionsHaveTheirOwnNames) {
    MakeRoom("R");
    auto& same = Connect("1.0");
    same.Send(CreateRoom{"R", 0, true, true, {}, {}});
    auto& other = Connect("2.0");
    other.Send(CreateRoom{"R", 0, true, true, {}, {}});
    // Both creates are handled with the first "R" still standing. The name clashes within 1.0 and
    // is free in 2.0, which leaves two rooms called "R".
    Step(2);
    ASSERT_TRUE(same.Last<OperationFailed>().has_value());
    EXPECT_EQ(same.Last<OperationFailed>()->code, ErrorCode::NameTaken);
    EXPECT_TRUE(other.Last<JoinedRoom>().has_value());
    EXPECT_EQ(svc->roomCount(), 2u);
}

TEST_F(ServiceRooms, RandomJoinFindsOnlyOpenVisibleRoomsOfTheSameVersion) {
    auto& c = Connect("1.0");
    c.Send(JoinRandomRoom{});
    Step(2);
    ASSERT_TRUE(c.Last<OperationFailed>().has_value());
    EXPECT_EQ(c.Last<OperationFailed>()->code, ErrorCode::NoRandomRoom);

    // Three rooms that a random join from 1.0 must pass over: one of another version, one whose
    // single seat its creator holds, and one that is closed.
    MakeRoom("v2room", 0, "2.0");
    auto& full = MakeRoom("full", 1);
    (void)full;
    auto& closed = MakeRoom("closed");
    closed.Send(SetRoomFlags{false, true});
    // The closing flags travel on another connection than the join, so they get a step to take
    // effect first.
    Step(1);
    // Without this the failure from the first try would still be in the inbox and satisfy the
    // check below, even if the second try had joined a room.
    c.Clear();
    c.Send(JoinRandomRoom{});
    Step(2);
    ASSERT_TRUE(c.Last<OperationFailed>().has_value()) << "joined a room it should not";

    // Now one room of the four fits, so even a random pick has a single possible result.
    MakeRoom("good");
    c.Clear();
    c.Send(JoinRandomRoom{});
    Step(2);
    ASSERT_TRUE(c.Last<JoinedRoom>().has_value());
    EXPECT_EQ(c.Last<JoinedRoom>()->name, "good");
}

TEST_F(ServiceRooms, LobbyListsOwnVersionWithOnlyListedKeysAndFollowsChanges) {
    auto& watcher = Connect("1.0", "watcher");
    watcher.Send(JoinLobby{});
    Step(2);
    ASSERT_TRUE(watcher.Last<JoinedLobby>().has_value());
    ASSERT_TRUE(watcher.Last<RoomList>().has_value());
    EXPECT_TRUE(watcher.Last<RoomList>()->rooms.empty());

    PropertyTable props{{"map", Value("Desert")}, {"gm", Value("DM")}, {"tl", Value(10.0f)}};
    MakeRoom("A", 20, "1.0", props, {"map", "gm"});
    MakeRoom("B", 8, "2.0");
    // List changes are given 12 steps, 120 ms at 10 ms a step, where a direct answer gets 2.
    Step(12);
    auto list = watcher.Last<RoomList>();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->rooms.size(), 1u);
    auto& a = list->rooms[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.playerCount, 1);
    EXPECT_EQ(a.maxPlayers, 20);
    // "tl" is a property of the room but not among the keys it lists, so the lobby must not show
    // it.
    EXPECT_EQ(a.props, (PropertyTable{{"map", Value("Desert")}, {"gm", Value("DM")}}));

    EnterRoom("A");
    EnterRoom("A");
    Step(12);
    EXPECT_EQ(watcher.Last<RoomList>()->rooms.at(0).playerCount, 3);
}

// Hundreds of rooms from squatters hide no one's room: a search by name, by the listed mode or
// map, or by free seats finds it, and so does paging on from where a list ends.
TEST_F(ServiceRooms, EveryRoomCanBeReachedFromTheLobbyHoweverManyThereAre) {
    // Eight more than one list holds. With "Crowded" and "Honest Fun" the lobby has
    // kMaxRoomsListed + 10 rooms, so the second list has 10.
    const int squatters = int(kMaxRoomsListed) + 8;
    PropertyTable squat{{"gm", Value("DM")}, {"map", Value("Desert")}};
    for (int i = 0; i < squatters; ++i) {
        clients.push_back(std::make_unique<NetRawClient>(*net));
        auto& c = *clients.back();
        c.Send(Hello{kHelloMagic, kProtocolVersion, "1.0", "s"});
        c.Send(CreateRoom{"Squat-" + std::to_string(i), 2, true, true, squat, {"gm", "map"}});
    }
    Step(3);
    auto& full = MakeRoom("Crowded", 2, "1.0", squat, {"gm", "map"});
    (void)full;
    EnterRoom("Crowded");
    MakeRoom("Honest Fun", 10, "1.0", {{"gm", Value("TDM")}, {"map", Value("Harbour")}}, {"gm", "map"});
    for (auto& c : clients) c->Clear();
    auto& watcher = Connect("1.0", "watcher");
    struct Shown {
        std::vector<std::string> names;
        uint32_t total = 0, offset = 0;
    };
    // Sends one request and gathers what comes back. Without a query it enters the lobby; with one
    // it changes what the watcher is shown. The inbox is cleared first, so the names and totals
    // belong to this request alone.
    auto ask = [&](std::optional<LobbyQuery> q) {
        watcher.Clear();
        if (q) watcher.Send(*q);
        else watcher.Send(JoinLobby{});
        Step(12);
        Shown s;
        auto info = watcher.Last<RoomListInfo>();
        EXPECT_TRUE(info.has_value());
        if (info) s.total = info->total, s.offset = info->offset;
        // Rooms may come in pages or as a plain RoomList, so names are taken from both. A room
        // sent twice would show up in the size checks below.
        for (auto& page : watcher.All<RoomListPage>())
            for (auto& r : page.rooms) s.names.push_back(r.name);
        if (auto list = watcher.Last<RoomList>())
            for (auto& r : list->rooms) s.names.push_back(r.name);
        return s;
    };
    auto has = [](const Shown& s, const std::string& name) {
        return std::find(s.names.begin(), s.names.end(), name) != s.names.end();
    };
    const uint32_t rooms = uint32_t(squatters) + 2;
    Shown first = ask(std::nullopt);
    EXPECT_EQ(first.total, rooms);
    EXPECT_EQ(first.names.size(), kMaxRoomsListed) << "one list holds at most this many";
    EXPECT_FALSE(has(first, "Honest Fun")) << "the newest room is past the first list";

    // The fields are the word to find in the name, the listed properties to match, the free seats
    // needed, and the offset to list from.
    Shown next = ask(LobbyQuery{"", {}, 0, uint32_t(kMaxRoomsListed)});
    EXPECT_EQ(next.offset, kMaxRoomsListed);
    EXPECT_EQ(next.names.size(), rooms - kMaxRoomsListed);
    EXPECT_TRUE(has(next, "Honest Fun"));

    // The search ignores case and matches part of a name: "honest" finds "Honest Fun".
    Shown byName = ask(LobbyQuery{"honest", {}, 0, 0});
    EXPECT_EQ(byName.names, std::vector<std::string>{"Honest Fun"});
    EXPECT_EQ(byName.total, 1u);
    Shown byMode = ask(LobbyQuery{"", {{"gm", Value("TDM")}}, 0, 0});
    EXPECT_EQ(byMode.names, std::vector<std::string>{"Honest Fun"});
    Shown byMap = ask(LobbyQuery{"", {{"map", Value("Desert")}}, 0, 0});
    EXPECT_EQ(byMap.total, rooms - 1);
    // A squatter's room has 2 seats and its creator in one, so 1 is free. "Crowded" has 0 and
    // "Honest Fun" has 9.
    Shown twoSeats = ask(LobbyQuery{"", {}, 2, 0});
    EXPECT_EQ(twoSeats.names, std::vector<std::string>{"Honest Fun"}) << "the squatters' rooms have one seat left";
    Shown oneSeat = ask(LobbyQuery{"squat", {}, 1, 0});
    EXPECT_EQ(oneSeat.total, uint32_t(squatters)) << "'Crowded' is full";

    // The query holds for later pushes too.
    watcher.Clear();
    // This room meets the last query's one free seat but not its word. The push still comes, and
    // its total stays at the squatters' count, which shows the filter is applied to pushes.
    MakeRoom("Honest Two", 10, "1.0", {{"gm", Value("TDM")}}, {"gm"});
    Step(12);
    auto pushed = watcher.Last<RoomListInfo>();
    ASSERT_TRUE(pushed.has_value()) << "a new room is pushed";
    EXPECT_EQ(pushed->total, uint32_t(squatters)) << "'Honest Two' has seats but not the word 'squat'";
}

TEST_F(ServiceRooms, ActorsCountUpAndMasterPassesToLowestRemaining) {
    service::ServiceConfig cfg;
    cfg.rejoinWindowMs = 0;  // a closed connection leaves at once
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    auto& c = EnterRoom("R");
    auto& d = EnterRoom("R");
    EXPECT_EQ(a.Last<JoinedRoom>()->localActor, 1);
    EXPECT_EQ(d.Last<JoinedRoom>()->localActor, 4);
    EXPECT_EQ(d.Last<JoinedRoom>()->masterActor, 1);
    ASSERT_EQ(d.Last<JoinedRoom>()->players.size(), 4u);

    b.Send(LeaveRoom{});  // not the master: nothing changes
    Step(2);
    EXPECT_EQ(c.Count<MasterChanged>(), 0u);
    EXPECT_TRUE(b.Last<LeftRoom>().has_value());

    // Actor 2 has already left, so the lowest actor remaining after 1 is 3, not 2.
    a.Disconnect();
    Step(2);
    for (auto* x : {&c, &d}) {
        ASSERT_TRUE(x->Last<MasterChanged>().has_value());
        EXPECT_EQ(x->Last<MasterChanged>()->actor, 3);
        EXPECT_EQ(x->Last<PlayerLeft>()->actor, 1);
    }
    // Actor numbers are never reused within a room.
    auto& e = EnterRoom("R");
    EXPECT_EQ(e.Last<JoinedRoom>()->localActor, 5);
}

TEST_F(ServiceRooms, OnlyTheMasterHandsOverTheMasterRole) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    // Actor 2 asks for the role itself and is refused. The same request from the master then
    // succeeds, and both old and new master are told.
    b.Send(SetMasterClient{2});
    Step(2);
    EXPECT_EQ(b.Last<OperationFailed>()->code, ErrorCode::NotMaster);
    a.Send(SetMasterClient{2});
    Step(2);
    EXPECT_EQ(b.Last<MasterChanged>()->actor, 2);
    EXPECT_EQ(a.Last<MasterChanged>()->actor, 2);
}

TEST_F(ServiceRooms, EmptyRoomIsRemoved) {
    auto& a = MakeRoom("R");
    a.Send(LeaveRoom{});
    Step(2);
    EXPECT_EQ(svc->roomCount(), 0u);
    auto& b = Connect();
    b.Send(JoinRoom{"R"});
    Step(2);
    EXPECT_EQ(b.Last<OperationFailed>()->code, ErrorCode::RoomMissing);
}

TEST_F(ServiceRooms, ClockWrapsAt32Bits) {
    service::ServiceConfig cfg;
    // The clock starts 51 ms short of the wrap. From 4294967245, ten steps of 10 ms lead to 49,
    // and the unsigned difference of the two is still 100. The test needs fewer than 51 ms to have
    // passed before the first reading.
    cfg.clockOffsetMs = 0xFFFFFFFFu - 50;
    Start(cfg);
    uint32_t before = svc->serverTimeMs();
    Step(10);
    uint32_t after = svc->serverTimeMs();
    EXPECT_GT(before, 0xF0000000u);
    EXPECT_LT(after, 100u);
    EXPECT_EQ(uint32_t(after - before), 100u);
}

TEST_F(ServiceRooms, PongEchoesTheClientStampWithServerTime) {
    auto& c = Connect();
    c.Send(Ping{1234});
    // Exactly one step: the stamp is compared with the service's clock now, and a further step
    // would move that clock 10 ms past it.
    Step(1);
    auto pong = c.Last<Pong>();
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->clientTimeMs, 1234u);
    EXPECT_EQ(pong->serverTimeMs, svc->serverTimeMs());
}

// The stats line carries the round trips players see in the scoreboard: median and 99th percentile.
TEST_F(ServiceRooms, TheStatsLineCarriesThePlayersRoundTrips) {
    service::ServiceConfig cfg;
    cfg.probeIntervalMs = 100;
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    auto& c = EnterRoom("R");
    EXPECT_NE(svc->StatsLine().find(" ping_ms_p50=- ping_ms_p99=-"), std::string::npos) << "nobody timed yet";
    // Each member echoes its probe 0, 10 and 30 steps of 10 ms after it came.
    struct Echo {
        NetRawClient* client;
        int afterSteps;
        // The step in which to echo, set once when the first probe is seen; -1 until then.
        int dueStep = -1;
        bool sent = false;
    };
    Echo echoes[] = {{&a, 0}, {&b, 10}, {&c, 30}};
    // The loop ends when all three have echoed, or after 400 steps (4 s), so a probe that does not
    // come fails the checks below and does not hang the test.
    for (int step = 0; step < 400 && !std::all_of(std::begin(echoes), std::end(echoes), [](auto& e) { return e.sent; }); ++step) {
        for (auto& e : echoes) {
            auto probe = e.client->Last<Probe>();
            if (e.dueStep < 0 && probe) e.dueStep = step + e.afterSteps;
            if (!e.sent && e.dueStep == step) {
                e.client->Send(ProbeEcho{probe->serviceTimeMs});
                e.sent = true;
            }
        }
        // Stepping after the sends lets the service take in the last echo before the loop ends and
        // the stats line is read.
        Step(1);
    }
    const std::string line = svc->StatsLine();
    // The leading space keeps a key from matching the tail of a longer one. The 2 skips that space
    // and the '='. A missing key gives -1, which fails the lower bounds.
    auto value = [&](const std::string& key) {
        size_t at = line.find(" " + key + "=");
        return at == std::string::npos ? -1 : std::stoi(line.substr(at + key.size() + 2));
    };
    // The three round trips are about 0, 100 and 300 ms: the median is the middle one and the 99th
    // percentile the largest.
    EXPECT_GE(value("ping_ms_p50"), 100) << line;
    EXPECT_LE(value("ping_ms_p50"), 140) << line;  // within a tick or two of the 10 ms steps
    EXPECT_GE(value("ping_ms_p99"), 300) << line;
    EXPECT_LE(value("ping_ms_p99"), 340) << line;
}

}  // namespace
}  // namespace ft::test
