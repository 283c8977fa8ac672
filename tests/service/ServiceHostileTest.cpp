// ServiceHostileTest.cpp -- traffic that is legal message by message but aims at other rooms, at
// joiners or at other players: budgets, slow peers, pages, ownership and property write rules.
#include "ServiceFixture.h"

#include <random>
#include <set>

#include "net/wire/WireLimits.h"

namespace ft::test {
namespace {

using namespace ft::wire;

using ServiceHostile = ServiceFixture;

// Drives the service with several members at once and checks both sides of each limit: what the
// sender is told or loses, and what the other members still receive. Most of the evidence comes
// from the service's counters and cached state, read after the fixture has stepped the network,
// together with the messages in the clients' inboxes. Actor numbers follow join order, so the
// creator is 1 and the next member 2, and tests rely on that when they pick view ids and targets.
// The two helpers build the spawns and bulky calls the tests send.
InstantiateCall Spawn(std::vector<int32_t> ids, bool roomObject = false) {
    InstantiateCall c;
    c.data.templateName = "Thing";
    c.data.isRoomObject = roomObject;
    c.data.viewIds = std::move(ids);
    return c;
}

// A call of about `bytes` bytes, within every per-message limit.
RpcCall BigCall(size_t bytes, WireTarget target) {
    RpcCall c{1, target, "Big", {}};
    // Fills the call with strings of kMaxString and a shorter last one. The loop also ends at
    // kMaxArgs, so a size above kMaxArgs * kMaxString yields a smaller call than asked for, and
    // byte sums based on the requested size would no longer hold.
    while (bytes > 0 && c.args.size() < kMaxArgs) {
        size_t n = std::min<size_t>(bytes, kMaxString);
        c.args.push_back(Value(std::string(n, 'x')));
        bytes -= n;
    }
    return c;
}

// The transport keeps new connections in a smaller pool until the service says it took one: on its
// hello, never on anything a peer sends before it.
TEST(ServiceAdmission, APeerIsAdmittedOnItsHelloAndNotBefore) {
    struct Spy final : ServerTransport {
        std::unique_ptr<ServerTransport> inner;
        std::vector<uint32_t> admitted;
        void Poll(int w, const TransportHandler& h) override { inner->Poll(w, h); }
        void Send(uint32_t p, uint8_t ch, std::span<const uint8_t> d) override { inner->Send(p, ch, d); }
        void Disconnect(uint32_t p) override { inner->Disconnect(p); }
        void Flush() override { inner->Flush(); }
        void Admitted(uint32_t p) override { admitted.push_back(p); }
    };
    auto net = LoopbackNetwork::Create();
    auto spy = std::make_unique<Spy>();
    spy->inner = net->CreateServer();
    Spy* seen = spy.get();
    service::ServiceConfig cfg;
    cfg.statsIntervalMs = 0;
    auto* n = net.get();
    service::Service svc(std::move(spy), cfg, [n] { return n->nowMs(); });
    auto step = [&] {
        for (int i = 0; i < 5; ++i) {
            net->Advance(10);
            svc.Step(0);
        }
    };
    NetRawClient early(*net);
    LogCapture quiet;
    early.Send(RpcCall{1, WireTarget::Others, "T", {}});
    early.Send(Hello{kHelloMagic, kProtocolVersion + 1, "1.0", "old"});  // refused
    NetRawClient proper(*net);
    const uint32_t properId = net->lastPeer();
    step();
    EXPECT_TRUE(seen->admitted.empty()) << "a call before the hello, or a refused hello, admits no one";
    proper.Send(Hello{kHelloMagic, kProtocolVersion, "1.0", "P"});
    step();
    EXPECT_EQ(seen->admitted, std::vector<uint32_t>{properId});
}

TEST_F(ServiceHostile, OneRoomsFanOutIsCappedAndAnotherRoomIsStillServed) {
    service::ServiceConfig cfg;
    cfg.relayBytesPerSecond = 256 * 1024;
    cfg.relayByteBurst = 256 * 1024;
    // One second allows the room its burst of 1 MiB plus a refill of 1 MiB, about 2 MiB. The 3 MiB
    // bound checked below leaves 1 MiB on top for everything else the service sends in that time.
    cfg.roomRelayBytesPerSecond = 1024 * 1024;
    cfg.roomRelayByteBurst = 1024 * 1024;
    cfg.maxCacheBytes = 256 * 1024;
    cfg.floodKickDrops = 1000000;  // the attackers stay: the budgets must hold them, not the kick
    Start(cfg);
    std::vector<NetRawClient*> attackers{&MakeRoom("Attack")};
    for (int i = 0; i < 9; ++i) attackers.push_back(&EnterRoom("Attack"));
    auto& honestA = MakeRoom("Honest");
    auto& honestB = EnterRoom("Honest");
    LogCapture quiet;
    // Taken after the joins, so only the traffic of the measured second enters the difference.
    uint64_t outBefore = svc->stats().bytesOut;
    int sent = 0;
    for (int tick = 0; tick < 100; ++tick) {  // one second
        // AllBuffered makes each call press on two limits at once, the relay budget and the room's
        // cache. The batch adds 10 x 2 x 15000 bytes, 300 KB, in each tick.
        for (auto* a : attackers) a->SendBatch({BigCall(15000, WireTarget::AllBuffered), BigCall(15000, WireTarget::AllBuffered)});
        honestA.Send(RpcCall{1, WireTarget::Others, "Ping", {Value(int32_t(tick))}});
        ++sent;
        Step(1);
        // Empties only the attackers' inboxes, which nothing checks. honestB must not be cleared
        // here, because its calls are counted over the whole run.
        for (auto* a : attackers) a->Clear();
    }
    Step(2);
    EXPECT_EQ(honestB.Count<RpcEvent>(), size_t(sent)) << "the honest room lost calls";
    EXPECT_GT(svc->stats().overBudget, 0u);
    // Attempted: 10 senders x 200 calls x 15 KB x 9 receivers = 270 MB.
    uint64_t out = svc->stats().bytesOut - outBefore;
    EXPECT_LT(out, uint64_t(3 * 1024 * 1024)) << "the room's share is about 2 MB in this second";
    size_t cached = 0;
    for (auto& e : svc->CachedEvents("1.0", "Attack")) cached += e.isInstantiate ? 0 : 1;
    // Each cached call holds 15000 bytes of arguments, so the 262144-byte cap admits at most 17 of
    // them: 17 x 15000 = 255000, while 18 would make 270000.
    EXPECT_LE(cached * 15000, cfg.maxCacheBytes);
    // Alone in a room nothing is relayed, so only the cache's byte cap stops a buffering member.
    auto& solo = MakeRoom("Solo");
    // Offers 30 x 15000 = 450000 bytes against a cap of 262144, so some of these calls must be
    // turned away.
    for (int i = 0; i < 30; ++i) solo.Send(BigCall(15000, WireTarget::AllBuffered));
    Step(2);
    EXPECT_GT(svc->stats().cacheFull, 0u);
    EXPECT_LE(svc->CachedEvents("1.0", "Solo").size() * 15000, cfg.maxCacheBytes);
}

TEST_F(ServiceHostile, ManyBusyRoomsShareTheServicesOutput) {
    service::ServiceConfig cfg;
    // A sender offers 100 x 8000 bytes a second to a single receiver, 800 KB, far below these 8
    // MiB limits. That leaves the service-wide 1 MiB/s as the budget that holds the traffic back.
    cfg.relayBytesPerSecond = cfg.relayByteBurst = 8 * 1024 * 1024;
    cfg.roomRelayBytesPerSecond = cfg.roomRelayByteBurst = 8 * 1024 * 1024;
    cfg.serviceRelayBytesPerSecond = 1024 * 1024;
    cfg.floodKickDrops = 1000000;
    Start(cfg);
    std::vector<NetRawClient*> senders;
    for (int r = 0; r < 8; ++r) {
        senders.push_back(&MakeRoom("Busy" + std::to_string(r)));
        EnterRoom("Busy" + std::to_string(r));
    }
    LogCapture quiet;
    Step(100);  // a relay window, so every busy room is counted in the next one
    // Read after the idle second, so joins and that window stay out of the measured rate.
    uint64_t before = svc->stats().bytesOut;
    for (int tick = 0; tick < 300; ++tick) {  // three seconds
        for (auto* s : senders) s->Send(BigCall(8000, WireTarget::Others));
        Step(1);
    }
    // 300 ticks of 10 ms are the three seconds divided by here; changing the loop count means
    // changing the divisor too.
    double perSecond = double(svc->stats().bytesOut - before) / 3.0;
    EXPECT_GT(svc->stats().overBudget, 0u);
    // Eight rooms would relay 8 x 100 x 8 KB = 6.4 MB a second on their own budgets.
    EXPECT_LT(perSecond, 2.0 * 1024 * 1024) << "the rooms share the service's 1 MiB/s";
    EXPECT_GT(perSecond, 0.5 * 1024 * 1024) << "and use it";
}

TEST_F(ServiceHostile, PeerThatDoesNotDrainIsDisconnectedAsSlow) {
    service::ServiceConfig cfg;
    cfg.maxQueuedBytes = 64 * 1024;
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    // A member that never reads: its link holds everything sent to it.
    NetRawClient silent(*net);
    silent.Send(Hello{kHelloMagic, kProtocolVersion, "1.0", "silent"});
    // Sent without waiting for the Welcome: the service takes Hello and JoinRoom in order from the
    // same link.
    silent.Send(JoinRoom{"R"});
    Step(2);
    LogCapture quiet;
    // 100 calls of 1000 bytes are 100 KB for each receiver, more than the 64 KiB the service may
    // hold queued for one peer.
    for (int i = 0; i < 100; ++i) {
        a.Send(BigCall(1000, WireTarget::Others));
        Step(1);
    }
    EXPECT_EQ(svc->stats().slow, 1u);
    EXPECT_GE(quiet.Count(LogLevel::Warning, "slow"), 1);
    EXPECT_EQ(b.Count<RpcEvent>(), 100u) << "the reading member keeps getting everything";
    ASSERT_TRUE(a.Last<PlayerLeft>().has_value());
    // Actor 3 is the silent member, the third to enter after a and b.
    EXPECT_EQ(a.Last<PlayerLeft>()->actor, 3);
    EXPECT_EQ(svc->clientCount(), 2u);
}

TEST_F(ServiceHostile, RoomStateThatWouldNotFitAJoinIsRefusedAndManyPlayersArePaged) {
    auto& a = MakeRoom("R");
    LogCapture quiet;
    // Twenty 1000-byte strings would make the join state 20 KB.
    for (int i = 0; i < 20; ++i) a.Send(SetProperties{0, {{"k" + std::to_string(i), Value(std::string(1000, 'r'))}}});
    Step(2);
    auto failed = a.All<OperationFailed>();
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().op, Operation::SetProperties);
    EXPECT_EQ(failed.back().code, ErrorCode::TooLarge);
    EXPECT_GT(svc->stats().oversize, 0u);
    // The refused writer is handed the stored value (here: none) back.
    auto restore = a.Last<PropertiesChanged>();
    ASSERT_TRUE(restore.has_value());
    // Sender 0 stands for the service itself, as opposed to a member whose write is being relayed.
    EXPECT_EQ(restore->senderActor, 0);
    EXPECT_TRUE(restore->props.Find("k19")->isNull());
    // Players fill their own tables to the limit; the joiner still receives all of them.
    std::vector<NetRawClient*> members{&a};
    for (int i = 0; i < 12; ++i) members.push_back(&EnterRoom("R", "1.0", "member" + std::to_string(i)));
    for (auto* m : members) {
        PropertyTable t;
        for (int k = 0; k < 2; ++k) t.Set("p" + std::to_string(k), Value(std::string(900, 'p')));
        // The member's own actor number comes from the JoinedRoom still in its inbox, so these
        // clients must not be cleared between joining and this loop. Two strings of 900 bytes give
        // each player 1.8 KB, about 23 KB for all 13.
        m->Send(SetProperties{m->Last<JoinedRoom>()->localActor, t});
    }
    Step(2);
    auto& late = EnterRoom("R", "1.0", "late");
    auto pages = late.All<RoomPlayersPage>();
    auto joined = late.Last<JoinedRoom>();
    ASSERT_TRUE(joined.has_value());
    EXPECT_FALSE(pages.empty()) << "13 players of 1.8 KB do not fit one message";
    std::vector<int32_t> actors;
    // The pages are read first and the players in JoinedRoom after them. Joining the two lists in
    // that order must give 1 to 14 without gaps or repeats: the creator, twelve members and the
    // late joiner.
    for (auto& pg : pages)
        for (auto& p : pg.players) actors.push_back(p.actor);
    for (auto& p : joined->players) actors.push_back(p.actor);
    std::vector<int32_t> expected;
    for (int32_t i = 1; i <= 14; ++i) expected.push_back(i);
    EXPECT_EQ(actors, expected) << "join order, the joiner last";
    // Pages come before JoinedRoom, so a client that sees JoinedRoom already holds the other
    // players.
    EXPECT_EQ(late.Names().front(), "RoomPlayersPage");
}

TEST_F(ServiceHostile, LobbyListIsPagedAndListedPropertiesAreBounded) {
    service::ServiceConfig cfg;
    cfg.maxRooms = 700;
    // Each Connect steps twice, 20 ms, so 600 of them take about 12 simulated seconds in which the
    // early creators send nothing.
    cfg.timeoutMs = 60000;  // the creators are silent while the others connect
    Start(cfg);
    LogCapture quiet;
    for (int i = 0; i < 600; ++i) {
        auto& c = Connect("1.0", "k");
        // Name and map value come to at least 146 bytes for each room, which makes the whole
        // listing far too large for one message.
        c.Send(CreateRoom{"Room " + std::to_string(i) + std::string(40, '.'), 10, true, true,
                          {{"map", Value(std::string(100, 'm'))}}, {"map"}});
        if (i % 50 == 49) Step(1);
    }
    Step(2);
    auto& lobby = Connect("1.0", "browser");
    lobby.Send(JoinLobby{});
    Step(12);
    auto pages = lobby.All<RoomListPage>();
    auto list = lobby.Last<RoomList>();
    ASSERT_TRUE(list.has_value());
    EXPECT_FALSE(pages.empty());
    size_t rooms = list->rooms.size();
    for (auto& p : pages) rooms += p.rooms.size();
    // Holds only while kMaxRoomsListed is at most the 600 rooms made above; raising the constant
    // past that means creating more rooms here, and lifting maxRooms with them.
    EXPECT_EQ(rooms, kMaxRoomsListed);
    // A listed key past its share of a listing is refused when the room is made.
    auto& big = Connect("1.0", "big");
    // The value alone fills kMaxListedBytes, so the key and the encoding around it push the
    // listing over.
    big.Send(CreateRoom{"Big", 10, true, true, {{"map", Value(std::string(kMaxListedBytes, 'm'))}}, {"map"}});
    Step(2);
    ASSERT_TRUE(big.Last<OperationFailed>().has_value());
    EXPECT_EQ(big.Last<OperationFailed>()->code, ErrorCode::TooLarge);
}

TEST_F(ServiceHostile, CallsThatWouldBeRelayedOverTheLimitAreRefusedAndNeverCached) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    LogCapture quiet;
    // A call whose body is exactly the message limit: legal to send, too big once stamped.
    RpcCall call{1, WireTarget::AllBuffered, "Big", {}};
    for (int i = 0; i < 15; ++i) call.args.push_back(Value(std::string(kMaxString, 'x')));
    // An empty last argument is measured first and then filled up to the limit. The string gets
    // kMaxMessage - body - 1 characters; the one byte held back is what its longer encoding adds,
    // so the total is body + (kMaxMessage - body - 1) + 1 = kMaxMessage.
    call.args.push_back(Value(std::string()));
    std::vector<uint8_t> bytes;
    EncodeMessage(call, bytes);
    size_t body = FramedBodySize(bytes);
    call.args.back() = Value(std::string(kMaxMessage - body - 1, 'x'));
    bytes.clear();
    EncodeMessage(call, bytes);
    // Guards the construction: if the wire format changes and the call no longer lands exactly on
    // the limit, the test stops here instead of checking some other case.
    ASSERT_EQ(FramedBodySize(bytes), kMaxMessage);
    a.Send(call);
    Step(2);
    EXPECT_EQ(b.Count<RpcEvent>(), 0u);
    EXPECT_EQ(svc->stats().oversize, 1u);
    EXPECT_TRUE(svc->CachedEvents("1.0", "R").empty());
    // Joining again shows that the refused call left nothing behind: the replay has to run through
    // to its closing CacheReplayed.
    auto& late = EnterRoom("R");
    EXPECT_TRUE(late.Last<CacheReplayed>().has_value()) << "the replay is not poisoned";
}

TEST_F(ServiceHostile, OwnershipOnlyByItsControllerTheMasterOrATakerOfARoomObject) {
    auto& master = MakeRoom("R");
    auto& b = EnterRoom("R");
    auto& c = EnterRoom("R");
    // View ids come in blocks of a thousand for each actor, so 1001 lies in the master's block and
    // 2001 in b's.
    master.Send(Spawn({1001}, true));  // a room object (a seat)
    b.Send(Spawn({2001}));             // b's avatar
    Step(2);
    LogCapture quiet;
    struct Case {
        NetRawClient* sender;
        int32_t view, newOwner;
        bool allowed;
        // The rows share one room and run in order. Row five makes c, actor 3, the controller of
        // 1001; only then can row seven give it back, and only after that is it the room's again
        // for the master to hand to b in row eight.
        const char* what;
    } cases[] = {
        {&c, 2001, 3, false, "taking another player's view"},
        {&c, 2001, 0, false, "giving another player's view to the room"},
        {&c, 5001, 3, false, "a view that does not exist"},
        {&c, 1001, 2, false, "giving a room object to someone else"},
        {&c, 1001, 3, true, "taking a room object for himself (entering a seat)"},
        {&b, 2001, 0, true, "the controller hands his avatar to the room"},
        {&c, 1001, 0, true, "the controller gives the seat back"},
        {&master, 1001, 2, true, "the master hands a room object over"},
    };
    for (auto& k : cases) {
        // A refusal may be counted as notOwner or as denied depending on the rule it breaks, so
        // the sum of both is compared before and after.
        uint64_t before = svc->stats().notOwner + svc->stats().denied;
        b.Clear();
        k.sender->Send(TransferOwnership{k.view, k.newOwner});
        Step(1);
        bool refused = svc->stats().notOwner + svc->stats().denied > before;
        EXPECT_EQ(!refused, k.allowed) << k.what;
    }
    // A view taken by force could stream and be destroyed; here c owns nothing of b's.
    b.Clear();
    c.Send(StreamData{0, {{2001, {1, 2, 3}}}}, Channel::Unreliable);
    c.Send(DestroyCall{2001});
    Step(1);
    EXPECT_EQ(b.Count<StreamEvent>(), 0u);
    EXPECT_EQ(b.Count<DestroyEvent>(), 0u);
}

TEST_F(ServiceHostile, OwnershipTableHoldsLiveViewsAndLateJoinersGetEveryChange) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    std::vector<int32_t> ids;
    for (int i = 1; i <= 200; ++i) ids.push_back(1000 + i);
    for (int32_t id : ids) a.Send(Spawn({id}, true));
    Step(1);
    for (int32_t id : ids) a.Send(TransferOwnership{id, 2});  // 200 transfers: 400 ids
    Step(2);
    auto& late = EnterRoom("R");
    // ownedViews is a flat list of view and owner in turn, hence the division by two. Changes may
    // also reach the joiner as separate messages, so the test adds both and does not depend on how
    // the 200 are split.
    size_t told = late.Last<CacheReplayed>()->ownedViews.size() / 2 + late.Count<OwnershipChanged>();
    EXPECT_EQ(told, 200u);
    LogCapture quiet;
    // Transfers of views that were never made, or are gone, leave no record behind.
    for (int i = 0; i < 500; ++i) b.Send(TransferOwnership{3000 + (i % 999) + 1, 2});
    // One of the 200 transferred views goes, and its record has to go with it: 200 - 1 = 199.
    a.Send(DestroyCall{1001});
    Step(2);
    EXPECT_EQ(svc->OwnershipRecords("1.0", "R"), 199u);
    b.Send(LeaveRoom{});  // b held the other 199; they pass back to the room and stay
    Step(2);
    EXPECT_EQ(svc->OwnershipRecords("1.0", "R"), 199u);
}

TEST_F(ServiceHostile, PropertyWriteRulesLetOthersAddOneKillButNeverSetKillsDeathsOrScore) {
    auto& a = Connect("1.0", "a");
    // The rules travel in the same batch as the room's creation, so they are in force before
    // anyone else can join. Under them, anyone may raise kills by at most one, while deaths and
    // score take writes from their owner alone.
    a.SendBatch({CreateRoom{"R", 0, true, true, {}, {}},
                 DeclareWriteRules{{{"kills", true, kWriterOwner, kWriterAnyone, 1},
                                    {"deaths", true, kWriterOwner, 0, 0},
                                    {"score", true, kWriterOwner, 0, 0}}}});
    Step(2);
    auto& b = EnterRoom("R");
    auto& c = EnterRoom("R");
    LogCapture quiet;
    struct Case {
        NetRawClient* sender;
        int32_t target;
        const char* key;
        Value value;
        bool allowed;
        const char* what;
    } cases[] = {
        {&b, 2, "kills", Value(int32_t(5)), true, "the owner sets his own kills"},
        {&c, 2, "kills", Value(int32_t(6)), true, "another client adds one kill"},
        {&c, 2, "kills", Value(int32_t(6)), true, "a stale add that writes the stored value"},
        {&c, 2, "kills", Value(int32_t(1000)), false, "another client sets the kills"},
        {&c, 2, "kills", Value(int32_t(-50)), false, "another client lowers the kills"},
        {&c, 2, "kills", Value(std::string("7")), false, "another client writes another type"},
        {&c, 2, "deaths", Value(int32_t(1)), false, "another client writes the deaths"},
        {&c, 2, "score", Value(int32_t(100)), false, "another client writes the score"},
        {&c, 2, "team", Value(uint8_t(2)), true, "a key without a rule"},
        {&b, 2, "deaths", Value(int32_t(-3)), true, "the owner sets his own deaths"},
    };
    for (auto& k : cases) {
        uint64_t before = svc->stats().writeDenied;
        a.Clear();
        k.sender->Clear();
        k.sender->Send(SetProperties{k.target, {{k.key, k.value}}});
        Step(1);
        bool refused = svc->stats().writeDenied > before;
        EXPECT_EQ(!refused, k.allowed) << k.what;
        // The bystander a hears one change for an allowed write, even when the value is unchanged,
        // and nothing for a refused one.
        EXPECT_EQ(a.Count<PropertiesChanged>(), k.allowed ? 1u : 0u) << k.what;
        if (!refused) continue;
        auto why = k.sender->Last<OperationFailed>();
        ASSERT_TRUE(why.has_value()) << k.what;
        EXPECT_EQ(why->code, ErrorCode::WriteDenied);
    }
    // The master cannot loosen them later, nor can anyone else declare.
    b.Send(DeclareWriteRules{{}});
    a.Send(DeclareWriteRules{{}});
    Step(1);
    c.Send(SetProperties{2, {{"score", Value(int32_t(1))}}});
    Step(1);
    // Five refused rows in the table plus the score write just above make six. The two refused
    // declarations are not counted in writeDenied.
    EXPECT_EQ(svc->stats().writeDenied, 6u);
}

TEST_F(ServiceHostile, InstantiationsWithoutOrWithRepeatedViewIdsAreRefused) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    LogCapture quiet;
    a.Send(Spawn({}));
    // 1001 lies in the sender's own block and is not in use, so the repetition is the only thing
    // left to refuse.
    a.Send(Spawn({1001, 1001}));
    Step(1);
    EXPECT_EQ(b.Count<InstantiateEvent>(), 0u);
    EXPECT_EQ(svc->stats().denied, 2u);
    EXPECT_TRUE(svc->CachedEvents("1.0", "R").empty());
}

TEST_F(ServiceHostile, ConnectionLimits) {
    service::ServiceConfig cfg;
    cfg.maxClients = 2;
    Start(cfg);
    Connect("1.0", "one");
    Connect("1.0", "two");
    LogCapture quiet;
    // Over the limit: told, not left hanging.
    clients.push_back(std::make_unique<NetRawClient>(*net));
    auto& third = *clients.back();
    third.Send(Hello{kHelloMagic, kProtocolVersion, "1.0", "three"});
    Step(3);
    ASSERT_TRUE(third.Last<Refused>().has_value());
    EXPECT_NE(third.Last<Refused>()->reason.find("full"), std::string::npos);
    // Not a client of ours at all: said so, not a version mismatch.
    clients.push_back(std::make_unique<NetRawClient>(*net));
    auto& stranger = *clients.back();
    // The service is still full at this point, yet the reason has to name the magic, so that check
    // comes before the one for a free slot.
    stranger.Send(Hello{0x12345678, kProtocolVersion, "1.0", "x"});
    Step(3);
    ASSERT_TRUE(stranger.Last<Refused>().has_value());
    EXPECT_EQ(stranger.Last<Refused>()->reason.find("protocol version"), std::string::npos);
    EXPECT_NE(stranger.Last<Refused>()->reason.find("magic"), std::string::npos);
    // Silent connections lose their slot after the hello deadline.
    clients.push_back(std::make_unique<NetRawClient>(*net));
    auto& mute = *clients.back();
    // With the 60 ticks that follow, this brackets the hello deadline: still connected after 1.5
    // s, gone by 2.1 s.
    Step(150);  // 1.5 s
    EXPECT_FALSE(mute.disconnected());
    Step(60);
    EXPECT_TRUE(mute.disconnected());
    EXPECT_EQ(svc->stats().noHello, 1u);
    Step(2);
    EXPECT_EQ(svc->clientCount(), 2u);
}

// What an attacker does with a seeded 64-bit Mersenne Twister's outputs: 312 of them, untempered,
// are its state, and the state gives every later output.
struct TwisterPredictor {
    static uint64_t Untemper(uint64_t y) {
        y ^= y >> 43;
        y ^= (y << 37) & 0xFFF7EEE000000000ULL;
        uint64_t x = y;
        for (int i = 0; i < 4; ++i) x = y ^ ((x << 17) & 0x71D67FFFEDA60000ULL);
        y = x;
        for (int i = 0; i < 3; ++i) x = y ^ ((x >> 29) & 0x5555555555555555ULL);
        return x;
    }
    static uint64_t Temper(uint64_t y) {
        y ^= (y >> 29) & 0x5555555555555555ULL;
        y ^= (y << 17) & 0x71D67FFFEDA60000ULL;
        y ^= (y << 37) & 0xFFF7EEE000000000ULL;
        return y ^ (y >> 43);
    }
    // The output after 312 consecutive ones.
    static uint64_t Next(const std::vector<uint64_t>& seen) {
        const size_t n = 312, m = 156;
        std::vector<uint64_t> x;
        for (size_t i = seen.size() - n; i < seen.size(); ++i) x.push_back(Untemper(seen[i]));
        uint64_t y = (x[0] & 0xFFFFFFFF80000000ULL) | (x[1] & 0x7FFFFFFFULL);
        uint64_t next = x[m] ^ (y >> 1) ^ ((x[1] & 1) ? 0xB5026F5AA96619E9ULL : 0);
        return Temper(next);
    }
};

// From his own rejoin tickets (he joins and leaves over and over) an attacker must learn nothing
// of the next one, which a victim would get. The predictor is first shown to break the generator.
TEST_F(ServiceHostile, RejoinTicketsCannotBePredictedFromEarlierOnes) {
    std::mt19937_64 seeded(12345);
    std::vector<uint64_t> sample;
    for (int i = 0; i < 400; ++i) sample.push_back(seeded());
    EXPECT_EQ(TwisterPredictor::Next(sample), seeded()) << "the predictor itself works";

    MakeRoom("R");
    auto& spy = Connect("1.0", "spy");
    std::vector<std::string> tickets;
    for (int i = 0; i < 157; ++i) {
        spy.Send(JoinRoom{"R"});
        Step(2);
        auto t = spy.Last<RejoinTicket>();
        ASSERT_TRUE(t.has_value());
        ASSERT_EQ(t->ticket.size(), 32u) << "128 bits in hex";
        tickets.push_back(t->ticket);
        spy.Send(LeaveRoom{});
        Step(2);
        spy.Clear();
    }
    std::set<std::string> distinct(tickets.begin(), tickets.end());
    EXPECT_EQ(distinct.size(), tickets.size());
    // Each ticket is two outputs; which one is printed first depends on the compiler, so both.
    for (bool swapped : {false, true}) {
        std::vector<uint64_t> outputs;
        for (size_t i = 0; i + 1 < tickets.size(); ++i) {
            uint64_t hi = std::stoull(tickets[i].substr(0, 16), nullptr, 16), lo = std::stoull(tickets[i].substr(16), nullptr, 16);
            outputs.push_back(swapped ? lo : hi);
            outputs.push_back(swapped ? hi : lo);
        }
        uint64_t first = TwisterPredictor::Next(outputs);
        outputs.push_back(first);
        uint64_t second = TwisterPredictor::Next(outputs);
        std::string predicted = swapped ? fmt::format("{:016x}{:016x}", second, first) : fmt::format("{:016x}{:016x}", first, second);
        EXPECT_NE(predicted, tickets.back());
    }
}

// Two services started together with the same settings share no secret: a ticket, a generated
// private room's name.
TEST_F(ServiceHostile, TwoServicesStartedTogetherDrawDifferentSecrets) {
    auto& a = MakeRoom("R");
    auto firstTicket = a.Last<RejoinTicket>();
    a.Send(LeaveRoom{});
    a.Send(CreateRoom{"", 4, false, true, {}, {}});
    Step(2);
    auto firstRoom = a.Last<JoinedRoom>();
    Start();  // a second service, same settings, same clock
    clients.clear();
    auto& b = MakeRoom("R");
    auto secondTicket = b.Last<RejoinTicket>();
    b.Send(LeaveRoom{});
    b.Send(CreateRoom{"", 4, false, true, {}, {}});
    Step(2);
    auto secondRoom = b.Last<JoinedRoom>();
    ASSERT_TRUE(firstTicket && secondTicket && firstRoom && secondRoom);
    EXPECT_NE(firstTicket->ticket, secondTicket->ticket);
    EXPECT_NE(firstRoom->name, secondRoom->name);
    EXPECT_GE(firstRoom->name.size(), std::string("Room-").size() + 16) << firstRoom->name;
}

TEST_F(ServiceHostile, ALostMemberComesBackWithItsTicketToTheSameSeat) {
    service::ServiceConfig cfg;
    cfg.timeoutMs = 1000;
    Start(cfg);
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R", "1.0", "b");
    auto ticket = b.Last<RejoinTicket>();
    ASSERT_TRUE(ticket.has_value());
    b.Send(SetProperties{2, {{"kills", Value(int32_t(3))}}});
    b.Send(Spawn({2001}));
    Step(2);
    LogCapture quiet;
    net->SetCut(b.peer(), true);  // the link dies; only the timeout tells the service
    // 15 rounds of 100 ms make 1.5 s, past the 1 s timeout. The pings keep a alive meanwhile;
    // without them a would time out along with b.
    for (int i = 0; i < 15; ++i) {
        a.Send(Ping{0});
        Step(10);
    }
    EXPECT_EQ(svc->stats().timedOut, 1u);
    EXPECT_EQ(a.Count<PlayerLeft>(), 0u) << "the seat is kept";
    // Sent while the seat is empty, so it can reach the returning member only through the room's
    // cache.
    a.Send(RpcCall{1, WireTarget::AllBuffered, "WhileAway", {}});
    Step(2);
    // A made-up ticket takes no seat.
    auto& thief = Connect("1.0", "thief");
    thief.Send(RejoinRoom{"0000"});
    Step(2);
    ASSERT_TRUE(thief.Last<OperationFailed>().has_value());
    EXPECT_EQ(thief.Last<OperationFailed>()->code, ErrorCode::BadTicket);
    auto& back = Connect("1.0", "b");
    back.Send(RejoinRoom{ticket->ticket});
    Step(2);
    auto joined = back.Last<JoinedRoom>();
    ASSERT_TRUE(joined.has_value());
    // The same actor number as before, which keeps his view ids and his entry in the others'
    // player lists valid.
    EXPECT_EQ(joined->localActor, 2);
    EXPECT_EQ(joined->players.back().props.GetInt("kills"), 3);
    EXPECT_EQ(back.Count<InstantiateEvent>(), 1u) << "his avatar is still there";
    EXPECT_EQ(back.Count<RpcEvent>(), 1u) << "and he gets what was buffered meanwhile";
    EXPECT_EQ(svc->stats().rejoined, 1u);
    a.Send(RpcCall{1, WireTarget::Others, "Hello", {}});
    Step(2);
    EXPECT_EQ(back.Last<RpcEvent>()->method, "Hello");
    // The same ticket cannot take the seat twice, and a member who closes on purpose has left.
    auto& again = Connect("1.0", "b2");
    again.Send(RejoinRoom{ticket->ticket});
    Step(2);
    EXPECT_TRUE(again.Last<OperationFailed>().has_value());
    // Unlike the cut link earlier, which produced no PlayerLeft, a deliberate close gives the seat
    // up within three steps.
    back.Disconnect();
    Step(3);
    ASSERT_TRUE(a.Last<PlayerLeft>().has_value());
    EXPECT_EQ(a.Last<PlayerLeft>()->actor, 2);
}

}  // namespace
}  // namespace ft::test
