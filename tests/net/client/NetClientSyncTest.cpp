// NetClientSyncTest.cpp -- properties, calls, the buffered cache, scene synchronisation and held messages.
#include "NetTestKit.h"

namespace ft::test {
namespace {

using NetClientSync = NetClientFixture;

// One write is seen at three moments: the writer has it before the call returns, the others when
// it arrives, and a late joiner as part of the room it enters.
TEST_F(NetClientSync, PropertyNotificationsWriterAtOnceOthersOnArrivalJoinerOnEntry) {
    Context& a = Add("a");
    Context& b = Add("b");
    Context& late = Add("late");
    Host(a, "R", RoomOptions{0, {{"tl", Value(5.0f)}}, {}, true, true, {}});
    Join(b, "R");
    // Drops the notifications from hosting and joining, so the journals below hold only what the
    // writes cause.
    probe(a).journal.clear();
    probe(b).journal.clear();
    {
        ContextScope s(a);
        ASSERT_TRUE(nc(a).currentRoom()->SetCustomProperties({{"StartTime", Value(int32_t(1234))}}));
        // The writer's copy and notification, before any frame runs.
        EXPECT_EQ(nc(a).currentRoom()->customProperties().GetInt("StartTime"), 1234);
        EXPECT_EQ(probe(a).journal, (std::vector<std::string>{"RoomProps:{StartTime=1234}"}));
        // Anyone may write anyone's properties (the victim credits the killer).
        NetPlayer* bOnA = nc(a).FindPlayer(2);
        ASSERT_NE(bOnA, nullptr);
        ASSERT_TRUE(bOnA->SetCustomProperties({{"kills", Value(int32_t(1))}}));
        // Writing to another player's table also changes the writer's own copy at once.
        EXPECT_EQ(bOnA->customProperties().GetInt("kills"), 1);
    }
    EXPECT_TRUE(probe(b).journal.empty()) << "others learn on arrival, not before";
    ASSERT_TRUE(h.RunUntil([&] { return probe(b).journal.size() >= 2; }));
    // The two writes arrive in the order they were made, though one is for the room and the other
    // for a player.
    EXPECT_EQ(probe(b).journal, (std::vector<std::string>{"RoomProps:{StartTime=1234}", "PlayerProps:2{kills=1}"}));
    EXPECT_EQ(nc(b).localPlayer()->customProperties().GetInt("kills"), 1);

    Join(late, "R");
    // The late joiner gets the room's current properties as a change notification, after joining.
    auto& j = probe(late).journal;
    auto joined = std::find(j.begin(), j.end(), "JoinedRoom");
    ASSERT_NE(joined, j.end());
    // Checked before the next line reads the entry after the join, which would otherwise be past
    // the end.
    ASSERT_NE(joined + 1, j.end());
    // The value from creation and the one set later come together in a single notification.
    EXPECT_EQ(*(joined + 1), "RoomProps:{tl=5, StartTime=1234}");
    EXPECT_EQ(nc(late).FindPlayer(2)->customProperties().GetInt("kills"), 1);
}

// An add is worked out by the service, not by the caller. If each client wrote its own old value
// plus one, two at the same moment would write the same number and one would be lost.
TEST_F(NetClientSync, AddsFromTwoClientsAtOnceOverALossyLinkBothCount) {
    const wire::LinkConditions lossy{40, 25, 30.0f, 20.0f};
    Context& a = Add("a", lossy);
    Context& b = Add("b", lossy);
    Host(a, "R");
    Join(b, "R");
    std::vector<std::optional<int32_t>> answers;
    for (int round = 0; round < 3; ++round)
        for (Context* c : {&a, &b}) {
            ContextScope s(*c);
            // The callback receives the new sum, or nullopt if the service refused. A true result
            // here only means that the request went out.
            ASSERT_TRUE(nc(*c).AddRoomProperty("teamredscore", 1, [&](std::optional<int32_t> v) { answers.push_back(v); }));
            // Before the first round the key is absent and the default -1 comes back; before round
            // 2 it is 4, two adds for each of two rounds. No frame runs between a's call and b's,
            // so b reads the same value as a.
            EXPECT_EQ(nc(*c).currentRoom()->customProperties().GetInt("teamredscore", -1),
                      round == 0 ? -1 : 2 * round)
                << "the local copy waits for the service's sum";
            // Frames run only after b has asked as well, so both adds are under way together. The
            // wait ends when both answers are in and both copies show the sum, for example 4 after
            // round 1.
            if (c == &b) h.RunUntil([&] {
                    auto value = [&](Context& x) { return nc(x).currentRoom()->customProperties().GetInt("teamredscore"); };
                    return answers.size() == size_t(2 * (round + 1)) && value(a) == 2 * (round + 1) &&
                           value(b) == 2 * (round + 1);
                });
        }
    ASSERT_EQ(answers.size(), 6u);
    std::vector<int32_t> sums;
    for (auto& v : answers) {
        ASSERT_TRUE(v.has_value());
        sums.push_back(*v);
    }
    // Answers to a and b may come back in either order, so only the set of sums is compared.
    std::sort(sums.begin(), sums.end());
    EXPECT_EQ(sums, (std::vector<int32_t>{1, 2, 3, 4, 5, 6})) << "each add produced a sum of its own: none was lost";
    for (Context* c : {&a, &b}) EXPECT_EQ(nc(*c).currentRoom()->customProperties().GetInt("teamredscore"), 6);

    // A refused add answers with nullopt and leaves the value alone.
    {
        ContextScope s(a);
        // A text cannot be added to, so the service has to refuse the next request.
        ASSERT_TRUE(nc(a).currentRoom()->SetCustomProperties({{"name", Value("x")}}));
        ASSERT_TRUE(nc(a).AddRoomProperty("name", 1, [&](std::optional<int32_t> v) { answers.push_back(v); }));
    }
    ASSERT_TRUE(h.RunUntil([&] { return answers.size() == 7u; }));
    EXPECT_FALSE(answers.back().has_value());
    EXPECT_EQ(nc(a).currentRoom()->customProperties().GetString("name"), "x");

    // Two victims credit one killer at once: both kills count, on every copy.
    for (Context* c : {&a, &b}) {
        ContextScope s(*c);
        // Neither client knows of the other's add. Two plain writes of 1 would leave the killer
        // with one kill instead of two.
        ASSERT_TRUE(nc(*c).AddPlayerProperty(nc(*c).FindPlayer(1), "kills", 1));
    }
    EXPECT_TRUE(h.RunUntil([&] {
        return nc(a).FindPlayer(1)->customProperties().GetInt("kills") == 2 &&
               nc(b).FindPlayer(1)->customProperties().GetInt("kills") == 2;
    }));
}

// b is the sender, a is the master and c is neither, so each target picks out a different set of
// clients.
TEST_F(NetClientSync, CallsRunByTargetWithSenderAndTypedArguments) {
    Context& a = Add("a");
    Context& b = Add("b");
    Context& c = Add("c");
    Host(a, "R");
    Join(b, "R");
    Join(c, "R");
    std::vector<std::string> ja, jb, jc;
    GameObject* av;
    {
        ContextScope s(b);
        av = nc(b).Instantiate("Avatar", {}, {});
    }
    h.Step(3);
    // The avatar has the same view id on all three clients, and each has its own sink.
    auto sink = [&](Context& ctx) { return nc(ctx).FindView(2001)->gameObject()->GetComponent<CallSink>(); };
    sink(a)->journal = &ja;
    sink(b)->journal = &jb;
    sink(c)->journal = &jc;
    NetView* view = av->GetComponent<NetView>();
    // For one target, the clients on which the call is expected to run.
    struct Row { RpcTarget target; bool a, b, c; };
    for (Row row : {Row{RpcTarget::All, true, true, true}, Row{RpcTarget::Others, true, false, true},
                    Row{RpcTarget::MasterClient, true, false, false}, Row{RpcTarget::AllBuffered, true, true, true},
                    Row{RpcTarget::OthersBuffered, true, false, true}}) {
        // Cleared for each row, so every journal must hold exactly one entry or none.
        ja.clear(); jb.clear(); jc.clear();
        {
            ContextScope s(b);
            // The last argument is a player; the receiver gets its own object for the same player,
            // whose name shows up as a in the journal.
            ASSERT_TRUE(view->RPC("Hit", row.target, int32_t(25), std::string("Head"), nc(b).FindPlayer(1)));
            EXPECT_EQ(jb.size(), size_t(row.b)) << "All runs on the sender before RPC returns";
        }
        h.Step(3);
        EXPECT_EQ(ja.size(), size_t(row.a)) << int(row.target);
        // Counted again after the frames: a sender who ran the call at once must not run it a
        // second time when the service passes it on.
        EXPECT_EQ(jb.size(), size_t(row.b)) << int(row.target);
        EXPECT_EQ(jc.size(), size_t(row.c)) << int(row.target);
        if (!ja.empty()) {
            EXPECT_EQ(ja[0], "Hit(25,Head,a) from 2");
        }
    }
}

// The checks are made on the sender, where a wrong call still has a caller who can be told. It
// must neither go out nor run locally.
TEST_F(NetClientSync, CallsWithTheWrongArgumentsAreRefusedBeforeSending) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    ContextScope s(a);
    NetView* hub = nc(a).FindView(1);
    ASSERT_EQ(hub, nullptr) << "no hub scene loaded in this test";
    GameObject* crate = nc(a).InstantiateRoomObject("Crate", {}, {});
    NetView* v = crate->GetComponent<NetView>();
    LogCapture quiet;
    // In turn: too few arguments, a float where an integer belongs, a name without a handler, and
    // a text too long to send.
    EXPECT_FALSE(v->RPC("Hit", RpcTarget::All, std::string("oops")));
    EXPECT_FALSE(v->RPC("Hit", RpcTarget::All, 1.5f, std::string("Head"), nc(a).localPlayer()));
    EXPECT_FALSE(v->RPC("NoSuchCall", RpcTarget::Others));
    EXPECT_FALSE(v->RPC("Mark", RpcTarget::Others, std::string(5000, 'x')));
    EXPECT_EQ(quiet.Count(LogLevel::Warning, "nothing sent"), 4);
    // Target All runs on the sender as well, so an empty sink shows that the check comes before
    // the local run.
    EXPECT_TRUE(crate->GetComponent<CallSink>()->local.empty());
}

// The late joiner must see: instantiations and buffered calls in send order, nothing unbuffered.
TEST_F(NetClientSync, LateJoinerReplaysTheCacheInOrder) {
    Context& a = Add("a");
    Context& b = Add("b");
    Context& late = Add("late");
    Host(a, "R");
    Join(b, "R");
    std::vector<std::string> journal;
    {
        ContextScope s(a);
        GameObject* crate = nc(a).InstantiateRoomObject("Crate", {}, {});
        NetView* v = crate->GetComponent<NetView>();
        v->RPC("Mark", RpcTarget::AllBuffered, std::string("1"));
        v->RPC("Mark", RpcTarget::All, std::string("not kept"));
        v->RPC("Mark", RpcTarget::OthersBuffered, std::string("2"));
    }
    h.Step(2);
    {
        ContextScope s(b);
        // The crate's id on every client: it was the first object made by actor 1.
        NetView* v = nc(b).FindView(1001);
        ASSERT_NE(v, nullptr);
        v->RPC("Mark", RpcTarget::AllBuffered, std::string("3"));
        GameObject* av = nc(b).Instantiate("Avatar", {}, {});
        av->GetComponent<NetView>()->RPC("Mark", RpcTarget::AllBuffered, std::string("4"));
    }
    h.Step(3);
    Join(late, "R");
    NetView* crate = nc(late).FindView(1001);
    NetView* avatar = nc(late).FindView(2001);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(avatar, nullptr);
    // The cache keeps one order across senders, so b's call follows a's two, and each entry still
    // names its first sender. The call sent with plain All is absent.
    EXPECT_EQ(crate->gameObject()->GetComponent<CallSink>()->local,
              (std::vector<std::string>{"Mark(1) from 1", "Mark(2) from 1", "Mark(3) from 2"}));
    EXPECT_EQ(avatar->gameObject()->GetComponent<CallSink>()->local, (std::vector<std::string>{"Mark(4) from 2"}));
    // The avatar is replayed as b's, not as belonging to the service or to the late joiner.
    EXPECT_EQ(avatar->ownerActor(), 2);
    EXPECT_TRUE(crate->isRoomObject());
}

// With scene sync on, a joiner loads the room's map first. Calls that arrive in the meantime are
// held back, because the objects they address come with that map.
TEST_F(NetClientSync, SceneSyncHoldsMessagesUntilTheMapIsLoaded) {
    Context& a = Add("a");
    Context& b = Add("b");
    ASSERT_TRUE(h.ConnectToLobby(a, "1.0", "a"));
    ASSERT_TRUE(h.ConnectToLobby(b, "1.0", "b"));
    // Set on both before there is a room, so the join itself already follows the scene.
    nc(a).automaticallySyncScene = true;
    nc(b).automaticallySyncScene = true;
    {
        ContextScope s(a);
        // The menu's order: create, then load the map at once, before the room exists.
        nc(a).CreateRoom("R", RoomOptions{0, {{"map", Value("MapA")}}, {"map"}, true, true, {}});
        nc(a).LoadLevel("MapA");
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(a).inRoom(); }));
    EXPECT_EQ(a.activeSceneName(), "MapA");
    {
        ContextScope s(a);
        // Sent before b joins, so b can only get it from the buffer. View 1 is part of the map,
        // not something created at run time.
        nc(a).FindView(1)->RPC("EndGame", RpcTarget::AllBuffered, std::string("time"));
    }
    h.Step(2);
    {
        ContextScope s(b);
        nc(b).JoinRoom("R");
    }
    // The replayed call arrives with the join, while b has no map yet: it must wait for MapA.
    LogCapture quiet;
    // All three are needed: no messages are held before the first arrives, and being in the room
    // says nothing about the map.
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).inRoom() && nc(b).heldMessages() == 0 && !b.isLoadingScene(); }));
    h.Step(2);
    EXPECT_EQ(quiet.Count(LogLevel::Warning, "no such view"), 0) << "a held call ran before its scene existed";
    ASSERT_EQ(b.activeSceneName(), "MapA");
    // This probe came with MapA, so it can only have heard of the join if the news waited for the
    // map.
    auto& mapProbe = *nc(b).FindView(1)->gameObject()->GetComponent<NetProbe>();
    EXPECT_TRUE(mapProbe.Has("JoinedRoom@MapA")) << "joined must arrive after the room's map has loaded";
    EXPECT_EQ(nc(b).FindView(1)->gameObject()->GetComponent<CallSink>()->local,
              (std::vector<std::string>{"EndGame(time) from 1"}));

    // The master's next map: the follower loads it too.
    {
        ContextScope s(a);
        nc(a).LoadLevel("MapB");
    }
    // b calls nothing itself; the change of map reaches it through the room.
    ASSERT_TRUE(h.RunUntil([&] { return b.activeSceneName() == "MapB"; }));
    EXPECT_EQ(nc(b).currentRoom()->scene(), "MapB");
}

// A buffered call outlives the map it was meant for, so it has to be cleared before the next one,
// or a late joiner would get the old map's EndGame in the new map.
TEST_F(NetClientSync, ClearedHubCallsBeforeAMapChangeNeverReachLateJoiners) {
    Context& a = Add("a");
    Context& late = Add("late");
    ASSERT_TRUE(h.ConnectToLobby(a, "1.0", "a"));
    nc(a).automaticallySyncScene = true;
    nc(late).automaticallySyncScene = true;
    {
        ContextScope s(a);
        nc(a).CreateRoom("R");
        nc(a).LoadLevel("MapA");
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(a).inRoom() && !a.isLoadingScene(); }));
    {
        ContextScope s(a);
        NetView* hub = nc(a).FindView(1);
        hub->RPC("EndGame", RpcTarget::AllBuffered, std::string("time"));
        (void)nc(a).Instantiate("Avatar", {}, {});
        // Sends the call and the avatar on their way first, so the clearing has something to
        // remove at the service.
        h.Step(1);
        ASSERT_TRUE(nc(a).ClearBufferedRpcs(hub));
        nc(a).LoadLevel("MapB");
        // No frame has run since LoadLevel, so the old map's hub can still be used here. The call
        // comes after the change in sending order and therefore counts for MapB, whose hub also
        // has id 1.
        hub->RPC("Mark", RpcTarget::AllBuffered, std::string("after"));
    }
    h.Step(4);
    Join(late, "R");
    h.Step(2);
    EXPECT_EQ(late.activeSceneName(), "MapB");
    EXPECT_EQ(nc(late).FindView(1)->gameObject()->GetComponent<CallSink>()->local,
              (std::vector<std::string>{"Mark(after) from 1"}));
    // This was a's avatar, the first object of actor 1. It was never destroyed by a call; the
    // change of map removed it from the replay.
    EXPECT_EQ(nc(late).FindView(1001), nullptr) << "the old map's avatar died with it";
}

// The crate starts out as a room object under the master, a. The new owner must be known to those
// present and also be part of what a later joiner receives.
TEST_F(NetClientSync, OwnershipTransferIsSeenByAllAndByLateJoiners) {
    Context& a = Add("a");
    Context& b = Add("b");
    Context& late = Add("late");
    Host(a, "R");
    Join(b, "R");
    {
        ContextScope s(a);
        (void)nc(a).InstantiateRoomObject("Crate", {}, {});
    }
    h.Step(3);
    {
        ContextScope s(b);
        NetView* seat = nc(b).FindView(1001);
        ASSERT_TRUE(seat->RequestOwnership());
        // The requester owns it at once, without waiting for an answer; the others follow a few
        // frames later.
        EXPECT_TRUE(seat->isMine());
    }
    h.Step(3);
    EXPECT_FALSE(nc(a).FindView(1001)->isMine());
    EXPECT_EQ(nc(a).FindView(1001)->ownerActor(), 2);
    Join(late, "R");
    // The replay creates the crate with its present owner, not with the one it had at first.
    EXPECT_EQ(nc(late).FindView(1001)->ownerActor(), 2);
}

TEST_F(NetClientSync, NickNamesChangeInTheRoom) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    {
        ContextScope s(b);
        nc(b).SetNickName("b2");
    }
    h.Step(3);
    EXPECT_EQ(nc(a).FindPlayer(2)->nickName(), "b2");
    EXPECT_EQ(nc(b).nickName(), "b2");
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

struct FaultRow {
    const char* name;
    wire::LinkConditions link;
};
// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

// The fixture is already a GoogleTest class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ReliableUnderFaults : public NetClientFixture, public ::testing::WithParamInterface<FaultRow> {};

// Loss and reordering hit only the unreliable channel: calls and property writes arrive whole,
// once each and in order whatever the link does.
TEST_P(ReliableUnderFaults, CallsAndPropertiesArriveInOrder) {
    Context& a = Add("a", GetParam().link);
    Context& b = Add("b", GetParam().link);
    Host(a, "R");
    Join(b, "R");
    GameObject* crate;
    {
        ContextScope s(a);
        crate = nc(a).InstantiateRoomObject("Crate", {}, {});
    }
    // The crate must exist on b before the calls start, since b's sink is what records them.
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).FindView(1001) != nullptr; }));
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        ContextScope s(a);
        crate->GetComponent<NetView>()->RPC("Mark", RpcTarget::Others, std::to_string(i));
        nc(a).currentRoom()->SetCustomProperties({{"n", Value(int32_t(i))}});
        expected.push_back("Mark(" + std::to_string(i) + ") from 1");
        // Frames run after 0, 3, 6 and so on, so one frame carries a single round and the later
        // ones three each.
        if (i % 3 == 0) h.Step();
    }
    auto* sink = nc(b).FindView(1001)->gameObject()->GetComponent<CallSink>();
    ASSERT_TRUE(h.RunUntil([&] { return sink->local.size() >= expected.size(); }, 400)) << GetParam().name;
    // The wait above ends at the fortieth call; these frames give a duplicate time to show up
    // before the exact comparison.
    h.Step(20);
    EXPECT_EQ(sink->local, expected) << GetParam().name;
    EXPECT_EQ(nc(b).currentRoom()->customProperties().GetInt("n", -1), 39);
    // Every write is announced on its own, even when three leave in the same frame: none is merged
    // into a later value.
    EXPECT_EQ(probe(b).CountOf("RoomProps:{n="), 40);
}

// The link's numbers are delay, jitter, loss and reordering, in that order. The last argument
// turns the row's name into the test's name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Links, ReliableUnderFaults,
                         ::testing::Values(FaultRow{"clean", {}}, FaultRow{"lag", {60, 0, 0, 0}},
                                           FaultRow{"jitter", {30, 40, 0, 0}}, FaultRow{"loss", {20, 10, 30, 0}},
                                           FaultRow{"reorder", {20, 20, 10, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

using NetClientLimits = NetClientFixture;

// What the service would reject as malformed is refused here, so it cannot take the rest of
// the frame's batch down with it.
TEST_F(NetClientLimits, WritesTheWireCannotCarryAreRefusedAndTheRestStillArrives) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    LogCapture quiet;
    {
        ContextScope s(a);
        NetRoom* room = nc(a).currentRoom();
        // The first byte announces a two-byte UTF-8 character, but the second cannot continue one,
        // so the text is invalid.
        EXPECT_FALSE(room->SetCustomProperties({{"bad", Value(std::string("\xC3\x28"))}}));
        EXPECT_FALSE(room->SetCustomProperties({{std::string(100, 'k'), Value(int32_t(1))}}));
        // This would fit into the room's 8 KiB table; it is the single value that is too long.
        EXPECT_FALSE(room->SetCustomProperties({{"long", Value(std::string(2000, 'x'))}}));
        nc(a).LoadLevel(std::string(100, 's'));
        // No frame has run since the refused writes, so this one leaves in the batch they would
        // have spoiled.
        EXPECT_TRUE(room->SetCustomProperties({{"good", Value(int32_t(7))}}));
        // A refused write does not stay in the local copy either, or a would see a value that
        // nobody else has.
        EXPECT_FALSE(room->customProperties().Has("bad"));
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).currentRoom()->customProperties().Has("good"); }));
    EXPECT_EQ(h.service().stats().malformed, 0u);
    EXPECT_EQ(quiet.Count(LogLevel::Warning, "refused"), 3);
}

}  // namespace
}  // namespace ft::test
