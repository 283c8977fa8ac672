// NetClientLimitsTest.cpp -- the client's side of the service's limits: it takes in paged join
// states and room lists whole, and refuses to send what the service would have to refuse.
#include "NetTestKit.h"

#include "net/wire/WireLimits.h"

namespace ft::test {
namespace {

using NetClientLimits = NetClientFixture;

// Runs many clients against one service through the fixture's harness and sends data close to or
// over the size limits. Two tests make a join state and a room list too big for one message and
// check that they arrive complete, one checks how a lobby query narrows the list, and the last
// checks that oversized property tables are stopped at the sender. Property changes and lobby
// queries are made inside the ContextScope of the client they belong to, while plain reads go
// without.
TEST_F(NetClientLimits, PagedJoinStateArrivesWholeWithOneJoinNotification) {
    std::vector<Context*> members;
    for (int i = 0; i < 10; ++i) members.push_back(&Add("m" + std::to_string(i)));
    Host(*members[0], "R");
    for (size_t i = 1; i < members.size(); ++i) Join(*members[i], "R");
    for (Context* m : members) {
        ContextScope s(*m);
        PropertyTable t;
        // Two values of 900 characters stay under the 2 KiB allowed per player, so each table is
        // accepted, while ten players together come to about 18 KB.
        for (int k = 0; k < 2; ++k) t.Set("p" + std::to_string(k), Value(std::string(900, 'p')));
        ASSERT_TRUE(nc(*m).SetPlayerProperties(nc(*m).localPlayer(), t));
    }
    // Gives the properties time to reach the service before the late client joins.
    h.Step(5);
    Context& late = Add("late");
    Join(late, "R");
    ASSERT_EQ(nc(late).playerList().size(), 11u) << "ten players of 1.8 KB need pages";
    for (size_t i = 0; i < members.size(); ++i) {
        // The list must keep the order of joining across the pages, with the late client itself in
        // the eleventh place.
        NetPlayer* p = nc(late).playerList()[i];
        EXPECT_EQ(p->nickName(), "m" + std::to_string(i));
        EXPECT_EQ(p->customProperties().GetString("p1").size(), 900u);
    }
    EXPECT_EQ(probe(late).CountOf("JoinedRoom"), 1);
    EXPECT_EQ(probe(late).CountOf("PlayerConnected:"), 0) << "players already inside are not announced as joining";
}

TEST_F(NetClientLimits, PagedRoomListArrivesWhole) {
    std::vector<Context*> hosts;
    for (int i = 0; i < 40; ++i) {
        hosts.push_back(&Add("h" + std::to_string(i)));
        RoomOptions o;
        o.customRoomProperties = {{"map", Value(std::string(900, 'm'))}};
        // Offered to the lobby as well, so that each listing carries the 900 characters; 40 of
        // them make 36 KB.
        o.customRoomPropertiesForLobby = {"map"};
        Host(*hosts.back(), "A room with a long name to fill the listing, number " + std::to_string(i), o);
    }
    Context& browser = Add("browser");
    ASSERT_TRUE(h.ConnectToLobby(browser));
    ASSERT_TRUE(h.RunUntil([&] { return nc(browser).GetRoomList().size() == 40; }));
    // Steps on after the count is reached, so that a page arriving twice or late would show in the
    // check below.
    h.Step(10);
    EXPECT_EQ(nc(browser).GetRoomList().size(), 40u) << "40 listings of about 1 KB: pages, not 40 KB in one message";
    EXPECT_EQ(nc(browser).GetRoomList().back().customProperties.GetString("map").size(), 900u);
}

// A query set before the lobby is entered shapes the first list; changed later, the list follows.
TEST_F(NetClientLimits, TheLobbyQueryPicksWhatTheListShows) {
    for (int i = 0; i < 3; ++i) {
        RoomOptions o;
        // Two rooms are "DM" and one is "TDM". A filter on "DM" must find two, so it has to match
        // the whole value and not a part of it.
        o.customRoomProperties = {{"gm", Value(i == 2 ? "TDM" : "DM")}};
        o.customRoomPropertiesForLobby = {"gm"};
        Host(Add("h" + std::to_string(i)), "Room " + std::to_string(i), o);
    }
    Context& browser = Add("browser");
    {
        ContextScope s(browser);
        nc(browser).SetLobbyQuery({"", {{"gm", Value("DM")}}, 0, 0});
    }
    ASSERT_TRUE(h.ConnectToLobby(browser));
    ASSERT_TRUE(h.RunUntil([&] { return nc(browser).roomListTotal() == 2; }));
    EXPECT_EQ(nc(browser).GetRoomList().size(), 2u);
    {
        ContextScope s(browser);
        // The lower-case text has to find "Room 2", so the search ignores case. The empty filter
        // table drops the earlier "DM" filter, which would have hidden this "TDM" room.
        nc(browser).SetLobbyQuery({"room 2", {}, 0, 0});
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(browser).roomListTotal() == 1; }));
    ASSERT_EQ(nc(browser).GetRoomList().size(), 1u);
    EXPECT_EQ(nc(browser).GetRoomList()[0].name, "Room 2");
    {
        ContextScope s(browser);
        // The last value is the offset: it skips two of the three rooms. The total still counts
        // all three, while the list holds only the one left.
        nc(browser).SetLobbyQuery({"", {}, 0, 2});
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(browser).roomListTotal() == 3 && nc(browser).roomListOffset() == 2; }));
    EXPECT_EQ(nc(browser).GetRoomList().size(), 1u) << "the third of three";
}

TEST_F(NetClientLimits, WhatTheServiceWouldRefuseIsNotSent) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    ContextScope s(a);
    LogCapture log;
    // Room table: 8 KiB. Nine 1000-byte values go over.
    int accepted = 0;
    // Each call adds one key to the same table. Eight values take 8000 bytes plus their keys and
    // fit in 8192; the ninth would pass 9000, so it returns false and is not kept locally either.
    for (int i = 0; i < 9; ++i)
        accepted += nc(a).SetRoomProperties({{"k" + std::to_string(i), Value(std::string(1000, 'r'))}}) ? 1 : 0;
    EXPECT_EQ(accepted, 8);
    EXPECT_FALSE(nc(a).currentRoom()->customProperties().Has("k8"));
    // Player table: 2 KiB.
    EXPECT_FALSE(nc(a).SetPlayerProperties(nc(a).localPlayer(), {{"x", Value(std::string(1000, 'x'))},
                                                                  {"y", Value(std::string(1000, 'y'))},
                                                                  {"z", Value(std::string(100, 'z'))}}));
    // One warning comes from the ninth room value and one from the player table, where 1000 + 1000
    // + 100 bytes exceed 2048.
    EXPECT_GE(log.Count(LogLevel::Warning, "bytes (limit"), 2);
    h.Step(5);
    EXPECT_EQ(h.service().stats().oversize, 0u) << "the client held back what the service would drop";
    // The other member sees exactly the eight accepted values, so those were really sent.
    EXPECT_EQ(nc(b).currentRoom()->customProperties().size(), 8u);
}

}  // namespace
}  // namespace ft::test
