// ServiceRelayTest.cpp -- properties, calls, the room cache, scene changes and ownership as the service relays them.
#include "ServiceFixture.h"

namespace ft::test {
namespace {

using namespace ft::wire;

using ServiceRelay = ServiceFixture;

// Has two or three members act in one room and compares what the service relays to each of them
// with what a later joiner is given. A test sends its messages, steps the network so that the
// service handles them, and then reads the inboxes; a fresh member entering afterwards shows what
// the room has stored. Target, sender or owner 0 means the room or the service, and other numbers
// are actors in join order, the creator being 1 and the room's first master.
InstantiateCall Spawn(int32_t firstView, bool roomObject = false, int views = 1) {
    InstantiateCall c;
    c.data.templateName = "Thing";
    c.data.isRoomObject = roomObject;
    for (int i = 0; i < views; ++i) c.data.viewIds.push_back(firstView + i);
    return c;
}

TEST_F(ServiceRelay, PropertyWritesRelayOnlyWrittenKeysToOthersAndReachJoiners) {
    auto& a = MakeRoom("R", 0, "1.0", {{"map", Value("Desert")}, {"tl", Value(5.0f)}});
    auto& b = EnterRoom("R");
    a.Clear();
    // Target 0 writes the room's table and target 1, in the next line, the creator's own. The two
    // writes therefore end up in different tables of the JoinedRoom checked last.
    a.Send(SetProperties{0, {{"StartTime", Value(int32_t(777))}}});
    b.Send(SetProperties{1, {{"kills", Value(int32_t(1))}}});  // anyone may write anyone's
    Step(2);
    auto room = b.Last<PropertiesChanged>();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->targetActor, 0);
    EXPECT_EQ(room->senderActor, 1);
    EXPECT_EQ(room->props, (PropertyTable{{"StartTime", Value(int32_t(777))}}));
    // The single message a receives is b's write to a's table; a second one would be the echo of
    // StartTime.
    ASSERT_EQ(a.Count<PropertiesChanged>(), 1u) << "the writer gets no echo of its own write";
    EXPECT_EQ(a.Last<PropertiesChanged>()->targetActor, 1);
    EXPECT_EQ(a.Last<PropertiesChanged>()->senderActor, 2);

    auto& c = EnterRoom("R");
    auto joined = c.Last<JoinedRoom>();
    EXPECT_EQ(joined->props, (PropertyTable{{"map", Value("Desert")}, {"tl", Value(5.0f)}, {"StartTime", Value(int32_t(777))}}));
    EXPECT_EQ(joined->players.at(0).props, (PropertyTable{{"kills", Value(int32_t(1))}}));
}

TEST_F(ServiceRelay, NullRemovesAKeyAndTablesStayWithinTheirLimit) {
    auto& a = MakeRoom("R", 0, "1.0", {{"x", Value(int32_t(1))}});
    // Removing x has to come first: with it still stored, the kMaxTableEntries keys that follow
    // would be one too many.
    a.Send(SetProperties{0, {{"x", Value()}}});
    Step(1);
    PropertyTable many;
    for (size_t i = 0; i < kMaxTableEntries; ++i) many.Set("k" + std::to_string(i), Value(int32_t(i)));
    a.Send(SetProperties{0, many});
    a.Send(SetProperties{0, {{"one-too-many", Value(true)}}});
    Step(1);
    auto& b = EnterRoom("R");
    EXPECT_FALSE(b.Last<JoinedRoom>()->props.Has("x"));
    EXPECT_EQ(b.Last<JoinedRoom>()->props.size(), kMaxTableEntries);
    // Only the extra key is counted; filling the table exactly to its limit is allowed.
    EXPECT_EQ(svc->stats().oversize, 1u);
}

TEST_F(ServiceRelay, AddsFromManyMembersAllCountAndEveryoneHearsEachSum) {
    auto& a = MakeRoom("R", 0, "1.0", {{"name", Value("x")}});
    auto& b = EnterRoom("R");
    a.Clear();
    // Both add in the same tick, as two clients whose players died at once.
    a.Send(AddProperty{0, "teamredscore", 1});
    b.Send(AddProperty{0, "teamredscore", 1});
    Step(2);
    for (NetRawClient* c : {&a, &b}) {
        auto sums = c->All<PropertiesChanged>();
        ASSERT_EQ(sums.size(), 2u) << "every sum reaches every member, the adder included";
        EXPECT_EQ(sums[0].props, (PropertyTable{{"teamredscore", Value(int32_t(1))}}));
        EXPECT_EQ(sums[1].props, (PropertyTable{{"teamredscore", Value(int32_t(2))}}));
        EXPECT_NE(sums[0].senderActor, sums[1].senderActor) << "each sum names the member whose add made it";
    }
    auto& c = EnterRoom("R");
    EXPECT_EQ(c.Last<JoinedRoom>()->props.GetInt("teamredscore"), 2);
}

TEST_F(ServiceRelay, RefusedAddsChangeNothingAndAnswerOnlyTheAdder) {
    auto& a = MakeRoom("R", 0, "1.0", {{"name", Value("x")}, {"big", Value(int32_t(INT32_MAX))}});
    // Kills: their owner sets them, anyone else may only add one.
    a.Send(DeclareWriteRules{{{"kills", true, kWriterOwner, kWriterAnyone, 1}}});
    auto& b = EnterRoom("R");
    Step(2);
    struct Case {
        int32_t target;
        const char* key;
        int32_t delta;
        Value answer;  // the stored value the adder is told
    } cases[] = {
        {0, "name", 1, Value("x")},                // not an integer
        {0, "big", 1, Value(int32_t(INT32_MAX))},  // would overflow
        {7, "kills", 1, Value()},                  // no such member
        {1, "kills", 2, Value()},                  // a write rule: others add one at most
    };
    for (const Case& k : cases) {
        a.Clear();
        b.Clear();
        b.Send(AddProperty{k.target, k.key, k.delta});
        Step(2);
        auto answer = b.Last<PropertiesChanged>();
        ASSERT_TRUE(answer.has_value()) << k.key;
        EXPECT_EQ(answer->senderActor, 0) << "a refusal comes from the service";
        EXPECT_EQ(answer->props, (PropertyTable{{k.key, k.answer}})) << k.key;
        EXPECT_TRUE(b.Last<OperationFailed>().has_value()) << k.key;
        EXPECT_EQ(a.Count<PropertiesChanged>(), 0u) << "the others hear nothing of a refused add: " << k.key;
    }
    // The first three rows are denied for the value or the target, and only the last breaks a
    // write rule, so the two counters split three to one.
    EXPECT_EQ(svc->stats().denied, 3u);
    EXPECT_EQ(svc->stats().writeDenied, 1u);
    b.Send(AddProperty{1, "kills", 1});  // within the rule
    Step(2);
    ASSERT_TRUE(a.Last<PropertiesChanged>().has_value());
    EXPECT_EQ(a.Last<PropertiesChanged>()->props, (PropertyTable{{"kills", Value(int32_t(1))}}));
    auto& c = EnterRoom("R");
    // Reads the room through a new member, which shows that the refused adds left the stored text
    // and the largest integer as they were.
    EXPECT_EQ(c.Last<JoinedRoom>()->props.GetString("name"), "x");
    EXPECT_EQ(c.Last<JoinedRoom>()->props.GetInt("big"), INT32_MAX);
}

TEST_F(ServiceRelay, CallsReachTheirTargetsStampedWithTheSender) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    auto& c = EnterRoom("R");
    struct Row { WireTarget target; bool toA, toB, toC; };
    // b sends each time; All runs on the sender by itself, so the service never echoes it.
    for (Row row : {Row{WireTarget::All, true, false, true}, Row{WireTarget::Others, true, false, true},
                    Row{WireTarget::MasterClient, true, false, false}, Row{WireTarget::AllBuffered, true, false, true},
                    Row{WireTarget::OthersBuffered, true, false, true}}) {
        a.Clear(); b.Clear(); c.Clear();
        b.Send(RpcCall{1, row.target, "Hit", {Value(int32_t(5)), Value(PlayerRef{1})}});
        // Exactly one step, because the stamp is compared with the service's clock below; another
        // step would move that clock 10 ms past the stamp.
        Step(1);
        EXPECT_EQ(a.Count<RpcEvent>(), size_t(row.toA)) << int(row.target);
        EXPECT_EQ(b.Count<RpcEvent>(), size_t(row.toB)) << int(row.target);
        EXPECT_EQ(c.Count<RpcEvent>(), size_t(row.toC)) << int(row.target);
        if (auto e = a.Last<RpcEvent>()) {
            EXPECT_EQ(e->senderActor, 2);
            EXPECT_EQ(e->serverTimeMs, svc->serverTimeMs());
            EXPECT_EQ(e->args.size(), 2u);
        }
    }
}

TEST_F(ServiceRelay, LateJoinerGetsTheCacheInSendOrder) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    // Six messages from two clients are sent before any step. The expected order mixes both
    // senders, so the cache has to follow the order of sending across clients, not one client
    // after the other.
    a.Send(Spawn(1001));
    a.Send(RpcCall{1001, WireTarget::AllBuffered, "First", {}});
    b.Send(RpcCall{1, WireTarget::OthersBuffered, "Second", {}});
    a.Send(RpcCall{1, WireTarget::All, "NotKept", {}});
    b.Send(Spawn(2001));
    a.Send(RpcCall{2001, WireTarget::AllBuffered, "Third", {Value("x")}});
    Step(2);
    auto& c = EnterRoom("R");
    // Turns the joiner's inbox into short labels, with the sender's actor after the @ sign. That
    // lets one comparison check order, senders, the absence of NotKept and the closing marker.
    std::vector<std::string> order;
    for (auto& m : c.inbox) {
        if (auto* r = std::get_if<RpcEvent>(&m)) order.push_back(r->method + "@" + std::to_string(r->senderActor));
        if (auto* i = std::get_if<InstantiateEvent>(&m)) order.push_back("spawn" + std::to_string(i->data.viewIds[0]));
        if (std::holds_alternative<CacheReplayed>(m)) order.push_back("end");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"spawn1001", "First@1", "Second@2", "spawn2001", "Third@1", "end"}));
    EXPECT_EQ(c.Names().front(), "JoinedRoom");
}

TEST_F(ServiceRelay, ClearingAViewsCallsAndDestroyingAnObjectPruneTheCache) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    a.Send(RpcCall{1, WireTarget::AllBuffered, "EndGame", {Value("time")}});
    a.Send(RpcCall{2, WireTarget::AllBuffered, "SyncAmbient", {Value(int32_t(1))}});
    // One object with two views, 1001 and 1002; the call in the next line is buffered on the
    // second of them.
    a.Send(Spawn(1001, false, 2));
    a.Send(RpcCall{1002, WireTarget::AllBuffered, "OnChild", {}});
    Step(1);
    b.Send(ClearRpcs{1});       // not the master, not its view: refused
    b.Send(DestroyCall{1001});  // not its object: refused
    Step(1);
    // Both refused requests must leave the cache whole: two calls on scene views, one spawn and
    // one call on the spawned child.
    EXPECT_EQ(svc->CachedEvents("1.0", "R").size(), 4u);
    EXPECT_EQ(svc->stats().notOwner, 2u);

    a.Send(ClearRpcs{1});
    // Destroying by the first view id also drops the call cached for the object's other view,
    // 1002. With EndGame cleared as well, only SyncAmbient on view 2 remains.
    a.Send(DestroyCall{1001});
    Step(1);
    auto cached = svc->CachedEvents("1.0", "R");
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].viewId, 2);
    EXPECT_EQ(b.Last<DestroyEvent>()->viewId, 1001);
    EXPECT_EQ(b.Last<DestroyEvent>()->senderActor, 1);
}

TEST_F(ServiceRelay, LeaverTakesHisObjectsAlongRoomObjectsStay) {
    service::ServiceConfig cfg;
    cfg.rejoinWindowMs = 0;  // a closed connection leaves at once
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    a.Send(Spawn(1001, true));   // a room object (a is master)
    b.Send(Spawn(2001));         // b's avatar
    b.Send(RpcCall{2001, WireTarget::AllBuffered, "SetWeapon", {}});
    b.Send(TransferOwnership{1001, 2});  // b takes the vehicle's seat
    Step(2);
    a.Clear();
    b.Disconnect();
    Step(2);
    auto destroyed = a.All<DestroyEvent>();
    // Only b's avatar is destroyed. The seat 1001 was in b's control too, but as a room object it
    // falls back to owner 0 instead.
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].viewId, 2001);
    EXPECT_EQ(destroyed[0].senderActor, 0);
    auto back = a.Last<OwnershipChanged>();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->viewId, 1001);
    EXPECT_EQ(back->owner, 0);
    // The call buffered on 2001 must go with the avatar, or a later joiner would be sent a call
    // for a view that does not exist.
    auto cached = svc->CachedEvents("1.0", "R");
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].viewId, 1001);
}

TEST_F(ServiceRelay, OwnershipTransfersReachLateJoiners) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    a.Send(Spawn(1001, true));
    b.Send(TransferOwnership{1001, 2});
    Step(2);
    EXPECT_EQ(a.Last<OwnershipChanged>()->owner, 2);
    auto& c = EnterRoom("R");
    auto done = c.Last<CacheReplayed>();
    ASSERT_TRUE(done.has_value());
    // The list alternates view and owner, so this is the single record that view 1001 belongs to
    // actor 2.
    EXPECT_EQ(done->ownedViews, (std::vector<int32_t>{1001, 2}));
}

TEST_F(ServiceRelay, SceneChangeFromMasterBecomesTheRoomsSceneAndDropsObjects) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    a.Send(Spawn(1001));
    // Tied to a spawned view, so the scene change drops it together with its object. The next call
    // sits on scene view 1 and is the one that survives.
    a.Send(RpcCall{1001, WireTarget::AllBuffered, "OnAvatar", {}});
    a.Send(RpcCall{1, WireTarget::AllBuffered, "Ambient", {}});
    b.Send(LoadScene{"Hijack"});  // not the master
    Step(1);
    EXPECT_EQ(b.Count<SceneChanged>(), 0u);
    a.Send(LoadScene{"Desert"});
    Step(1);
    EXPECT_EQ(b.Last<SceneChanged>()->scene, "Desert");
    auto& c = EnterRoom("R");
    // The joiner learns the scene from JoinedRoom itself and needs no SceneChanged message.
    EXPECT_EQ(c.Last<JoinedRoom>()->scene, "Desert");
    EXPECT_EQ(c.Count<InstantiateEvent>(), 0u);
    ASSERT_EQ(c.Count<RpcEvent>(), 1u);
    EXPECT_EQ(c.Last<RpcEvent>()->method, "Ambient");
}

TEST_F(ServiceRelay, StreamsRelayOnlyForViewsTheSenderControls) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    a.Send(Spawn(1001, true));
    Step(1);
    // Both members send the same four entries, so the difference in what arrives comes from the
    // sender alone. View 2001 is never spawned here; lying in b's block is enough for b to stream
    // it.
    StreamData s{10, {StreamEntry{2001, {1}}, StreamEntry{1001, {2}}, StreamEntry{1, {3}}, StreamEntry{3001, {4}}}};
    b.Send(s, Channel::Unreliable);   // b owns only 2001
    a.Send(s, Channel::Unreliable);   // a is master: room object 1001 and scene view 1
    Step(1);
    auto toA = a.Last<StreamEvent>();
    ASSERT_TRUE(toA.has_value());
    ASSERT_EQ(toA->updates.size(), 1u);
    EXPECT_EQ(toA->updates[0].senderActor, 2);
    ASSERT_EQ(toA->updates[0].entries.size(), 1u);
    EXPECT_EQ(toA->updates[0].entries[0].viewId, 2001);
    auto toB = b.Last<StreamEvent>();
    ASSERT_TRUE(toB.has_value());
    ASSERT_EQ(toB->updates.size(), 1u);
    // The two permitted entries keep the order they had in the sent message.
    ASSERT_EQ(toB->updates[0].entries.size(), 2u);
    EXPECT_EQ(toB->updates[0].entries[0].viewId, 1001);
    EXPECT_EQ(toB->updates[0].entries[1].viewId, 1);
    // b loses three entries, 1001, 1 and 3001, and a loses two, 2001 and 3001. The counter goes by
    // entry, not by message.
    EXPECT_EQ(svc->stats().notOwner, 3u + 2u);
}

TEST_F(ServiceRelay, NoOneInstantiatesInAnotherActorsViewBlock) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    b.Send(Spawn(1005));          // a's block
    b.Send(Spawn(2000));          // the block's reserved zero
    b.Send(Spawn(2001, true));    // a room object from a non-master
    b.Send(Spawn(2002));
    b.Send(Spawn(2002));          // in use
    Step(2);
    // The first spawn of 2002 is the one that gets through, and the other four account for the
    // denied count.
    EXPECT_EQ(a.Count<InstantiateEvent>(), 1u);
    EXPECT_EQ(svc->stats().denied, 4u);
}

TEST_F(ServiceRelay, NickNameChangesReachOthers) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R", "1.0", "Player:12");
    // This message arrived while b was entering; a has not been cleared since, so it can still be
    // read.
    EXPECT_EQ(a.Last<PlayerJoined>()->player.nickName, "Player:12");
    b.Send(SetNickName{"Player:1257"});
    Step(1);
    EXPECT_EQ(a.Last<NickNameChanged>()->nickName, "Player:1257");
    EXPECT_EQ(a.Last<NickNameChanged>()->actor, 2);
    auto& c = EnterRoom("R");
    // Index 1 is b, second in join order, and the stored name has to be the new one, not the one b
    // connected with.
    EXPECT_EQ(c.Last<JoinedRoom>()->players.at(1).nickName, "Player:1257");
}

}  // namespace
}  // namespace ft::test
