// ServiceSpectatorTest.cpp -- watching a room (what a spectator gets, what it may not do) and the
// recording of a room's match (what the file holds, its cap, damaged and cut-off files).
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ServiceFixture.h"
#include "net/wire/Recording.h"
#include "service/RoomRecorder.h"

namespace ft::test {
namespace {

using namespace wire;

class ServiceSpectator : public ServiceFixture {
protected:
    // Returns the client whether or not it got in, so a test can also look at a refusal. Callers
    // check for JoinedRoom or OperationFailed themselves.
    NetRawClient& Watch(const std::string& room, const std::string& nick = "watcher") {
        auto& c = Connect("1.0", nick);
        c.Send(SpectateRoom{room});
        Step(2);
        return c;
    }
};

TEST_F(ServiceSpectator, ASpectatorSeesTheRoomAsItsPlayersDoAndIsNoneOfThem) {
    auto& host = MakeRoom("Arena", 2);
    host.Send(SetProperties{0, {{"score", Value(int32_t(3))}}});
    host.Send(InstantiateCall{{"Avatar", {}, {}, 0, false, {1001}}});
    host.Send(RpcCall{1001, WireTarget::AllBuffered, "Hello", {}});
    // The host's state must be in the room before the watcher comes. What the watcher then
    // receives is the replay, not live traffic.
    Step(2);
    auto& watcher = Watch("Arena");
    auto joined = watcher.Last<JoinedRoom>();
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->localActor, 0) << "a watcher has no actor";
    ASSERT_EQ(joined->players.size(), 1u);
    EXPECT_EQ(joined->players[0].actor, host.Last<JoinedRoom>()->localActor);
    EXPECT_EQ(joined->props.GetInt("score"), 3);
    EXPECT_EQ(watcher.Count<InstantiateEvent>(), 1u) << "the cache is replayed to a watcher";
    EXPECT_EQ(watcher.Count<RpcEvent>(), 1u);
    EXPECT_TRUE(watcher.Last<CacheReplayed>().has_value());
    EXPECT_EQ(host.Count<PlayerJoined>(), 0u) << "players are not told of a watcher";

    // Not counted against the players: a two-player room still takes its second player.
    auto& guest = EnterRoom("Arena", "1.0", "guest");
    EXPECT_EQ(guest.Last<JoinedRoom>()->players.size(), 2u) << "the watcher is in no player list";
    Step(2);
    EXPECT_EQ(watcher.Count<PlayerJoined>(), 1u) << "a watcher hears who joins";

    // From here the counts cover live traffic only; the replayed RpcEvent would otherwise make the
    // first one 2.
    watcher.Clear();
    host.Send(RpcCall{1001, WireTarget::Others, "Shot", {Value(int32_t(7))}});
    host.Send(StreamData{0, {{1001, {1, 2, 3}}}}, Channel::Unreliable);
    host.Send(SetProperties{0, {{"score", Value(int32_t(4))}}});
    Step(3);
    EXPECT_EQ(watcher.Count<RpcEvent>(), 1u);
    EXPECT_EQ(watcher.Count<StreamEvent>(), 1u);
    EXPECT_EQ(watcher.Count<PropertiesChanged>(), 1u);
    // The inbox is not cleared before this call, so a count still at 1 means the watcher got
    // "Shot" and nothing for the master.
    host.Send(RpcCall{1001, WireTarget::MasterClient, "ForTheMaster", {}});
    Step(2);
    EXPECT_EQ(watcher.Count<RpcEvent>(), 1u) << "what is for the master only stays with the master";
}

TEST_F(ServiceSpectator, EverythingASpectatorSendsTheRoomWouldActOnIsRefusedAndCounted) {
    auto& host = MakeRoom("Arena");
    host.Send(InstantiateCall{{"Avatar", {}, {}, 0, false, {1001}}});
    Step(2);
    auto& watcher = Watch("Arena");
    ASSERT_TRUE(watcher.Last<JoinedRoom>().has_value());
    // The host's inbox may hold events from its own calls. It is emptied so that the sum below
    // counts what the watcher caused.
    host.Clear();
    // One message of each kind that would change the room or reach its players. They name things
    // that exist, such as view 1001 and actor 1, so a refusal comes from who sends them and not
    // from a bad target.
    const std::vector<Message> writes{
        RpcCall{1001, WireTarget::All, "Fire", {}},
        SetProperties{0, {{"score", Value(int32_t(99))}}},
        AddProperty{0, "score", 1},
        InstantiateCall{{"Tank", {}, {}, 0, true, {1}}},
        DestroyCall{1001},
        TransferOwnership{1001, 0},
        ClearRpcs{1001},
        LoadScene{"Elsewhere"},
        SetRoomFlags{false, false},
        SetMasterClient{1},
        DeclareWriteRules{{}},
    };
    for (auto& m : writes) watcher.Send(m);
    // Stream data goes on the unreliable channel, so it is sent apart from the list and adds the 1
    // to the expected count: 11 writes and this make 12.
    watcher.Send(StreamData{0, {{1001, {9}}}}, Channel::Unreliable);
    Step(3);
    EXPECT_EQ(svc->stats().spectatorWrites, writes.size() + 1);
    // The counts are unsigned, so a sum of 0 means that each one is 0.
    EXPECT_EQ(host.Count<RpcEvent>() + host.Count<PropertiesChanged>() + host.Count<InstantiateEvent>() +
                  host.Count<DestroyEvent>() + host.Count<OwnershipChanged>() + host.Count<SceneChanged>() +
                  host.Count<MasterChanged>() + host.Count<StreamEvent>(),
              0u)
        << "nothing a watcher sends reaches the players";
    // Nor can it become a player on the side.
    watcher.Send(JoinRoom{"Arena"});
    Step(2);
    ASSERT_TRUE(watcher.Last<OperationFailed>().has_value());
    EXPECT_EQ(watcher.Last<OperationFailed>()->code, ErrorCode::AlreadyInRoom);
}

TEST_F(ServiceSpectator, TheCreatorsLimitHoldsAndALeavingWatcherFreesItsSeat) {
    auto& host = Connect("1.0", "host");
    // The create message is sent by hand to set maxSpectators. With one seat the first watcher
    // gets in and the second is turned away.
    CreateRoom create{"Small", 0, true, true, {}, {}};
    create.maxSpectators = 1;
    host.Send(create);
    Step(2);
    auto& first = Watch("Small", "first");
    EXPECT_TRUE(first.Last<JoinedRoom>().has_value());
    auto& second = Watch("Small", "second");
    ASSERT_TRUE(second.Last<OperationFailed>().has_value());
    EXPECT_EQ(second.Last<OperationFailed>()->code, ErrorCode::NoSpectatorSeat);
    EXPECT_EQ(second.Last<OperationFailed>()->op, Operation::Spectate);
    first.Send(LeaveRoom{});
    Step(2);
    EXPECT_TRUE(first.Last<LeftRoom>().has_value());
    // The refused client tries again on the same connection, now that the seat is free.
    second.Send(SpectateRoom{"Small"});
    Step(2);
    EXPECT_TRUE(second.Last<JoinedRoom>().has_value());
    // The room closes with its last player: the watcher is told it is out.
    host.Send(LeaveRoom{});
    Step(2);
    EXPECT_TRUE(second.Last<LeftRoom>().has_value());
    // A watcher does not keep a room alive: it was still inside when the last player left.
    EXPECT_EQ(svc->roomCount(), 0u);
}

class ServiceRecording : public ServiceFixture {
protected:
    void SetUp() override {
        // The process id and test name give each test its own directory, so tests running side by
        // side do not see each other's files.
        dir = std::filesystem::temp_directory_path() / ("ft-recordings-" + std::to_string(getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left; the tests expect
        // exactly one file here.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Restarts the service with recording on. The directory must exist by then, which SetUp sees
    // to. The default cap is 256 MiB, far above what a test writes.
    void StartRecording(uint64_t maxBytes = 256u << 20) {
        service::ServiceConfig cfg;
        cfg.recordDir = dir.string();
        cfg.recordMaxBytes = maxBytes;
        Start(cfg);
    }
    // The order of a directory listing is unspecified, so callers check that there is one file
    // before taking the first.
    std::vector<std::filesystem::path> Files() {
        std::vector<std::filesystem::path> out;
        for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path());
        return out;
    }
    std::filesystem::path dir;
};

TEST_F(ServiceRecording, AMatchIsRecordedAsAWatcherFromTheStartWouldSeeIt) {
    StartRecording();
    auto& host = MakeRoom("Final");
    auto& guest = EnterRoom("Final", "1.0", "guest");
    host.Send(RpcCall{1001, WireTarget::Others, "Shot", {Value(int32_t(7))}});
    guest.Send(StreamData{0, {{2001, {1, 2}}}}, Channel::Unreliable);
    host.Send(SetProperties{0, {{"score", Value(int32_t(1))}}});
    Step(3);
    guest.Send(LeaveRoom{});
    host.Send(LeaveRoom{});
    Step(3);
    // This has to come before the file is opened: until the service is gone, the end of the
    // recording may not be on disk.
    svc.reset();  // the writer finishes the file
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    RecordingReader rec;
    ASSERT_TRUE(rec.Open(files[0].string())) << rec.problem();
    EXPECT_TRUE(rec.complete()) << rec.problem();
    EXPECT_EQ(rec.endReason(), "the room closed");
    EXPECT_EQ(rec.header().room, "Final");
    EXPECT_EQ(rec.header().gameVersion, "1.0");
    std::vector<Message> all;
    // A record can hold several messages. They are appended to one list in file order, so the
    // first entry is what the recording opens with.
    for (auto& r : rec.records()) DecodeBatch(r.bytes, all);
    // The argument serves only to name the message type to count; its contents are not compared.
    auto count = [&](auto type) {
        return std::count_if(all.begin(), all.end(), [](auto& m) { return std::holds_alternative<decltype(type)>(m); });
    };
    ASSERT_FALSE(all.empty());
    ASSERT_TRUE(std::holds_alternative<JoinedRoom>(all.front()));
    EXPECT_EQ(std::get<JoinedRoom>(all.front()).localActor, 0);
    // The guest is the one PlayerJoined. Two players leave but one PlayerLeft is recorded: the
    // last to go closes the room, which shows as the end reason.
    EXPECT_EQ(count(PlayerJoined{}), 1);
    EXPECT_EQ(count(RpcEvent{}), 1);
    EXPECT_EQ(count(StreamEvent{}), 1);
    EXPECT_EQ(count(PropertiesChanged{}), 1);
    EXPECT_EQ(count(PlayerLeft{}), 1);
    // Equal times are allowed, since several records can fall within one tick.
    for (size_t i = 1; i < rec.records().size(); ++i)
        EXPECT_GE(rec.records()[i].serverTimeMs, rec.records()[i - 1].serverTimeMs) << "in the service's order";
}

TEST_F(ServiceRecording, ARecordingStopsAtItsCapAndTheMatchGoesOn) {
    StartRecording(2000);
    auto& host = MakeRoom("Long");
    auto& guest = EnterRoom("Long", "1.0", "guest");
    for (int i = 0; i < 100; ++i) {
        host.Send(RpcCall{1001, WireTarget::Others, "Shot", {Value(int32_t(i))}});
        // A step after each call spreads the 100 calls over time, so the file has several records
        // before it reaches the cap.
        Step(1);
    }
    EXPECT_EQ(guest.Count<RpcEvent>(), 100u) << "the cap stops the recording, not the room";
    svc.reset();
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    // The cap covers the whole file, header included.
    EXPECT_LE(std::filesystem::file_size(files[0]), 2000u);
    RecordingReader rec;
    ASSERT_TRUE(rec.Open(files[0].string()));
    // A capped recording has no end record. It still opens, but reads like a file that was cut
    // off.
    EXPECT_FALSE(rec.complete());
    EXPECT_NE(rec.problem().find("cut off"), std::string::npos) << rec.problem();
    EXPECT_GT(rec.records().size(), 3u) << "what was written before the cap is readable";
}

TEST(RecordingFile, AnotherVersionADamagedOrACutOffFileIsRefusedOrReadAsFarAsItGoes) {
    RecordingHeader h;
    h.protocolVersion = kProtocolVersion;
    h.room = "R";
    h.gameVersion = "1.0";
    std::vector<uint8_t> good;
    EncodeRecordingHeader(h, good);
    std::vector<uint8_t> msg;
    EncodeMessage(PlayerLeft{3}, msg);
    // Three records with the same message at 0, 10 and 20 ms. The cases below damage or cut copies
    // of these bytes.
    for (int i = 0; i < 3; ++i) EncodeRecord(uint32_t(10 * i), RecordKind::Reliable, msg, good);
    std::string why = "the room closed";
    // The end record carries its reason as plain text without a terminator. It takes 6 bytes and
    // the 15 of the text, 21 in all, which the offsets below count back from.
    EncodeRecord(40, RecordKind::End, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(why.data()), why.size()), good);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
        size_t records;
        const char* problem;  // in problem(); empty: none
    };
    auto oldProtocol = good;
    // Byte 6 of the header holds the protocol version. Nothing else is changed, so the refusal
    // must come from the version.
    oldProtocol[6] = uint8_t(kProtocolVersion - 1);
    auto damaged = good;
    damaged[damaged.size() - why.size() - 6 - msg.size()] = 0xFE;  // the third record's message: no such type
    // The cut at 9 takes the end record and the last 3 bytes of the third record, which leaves two
    // whole ones. The cut at 6 takes exactly the end record, so all three remain but the file is
    // not complete.
    std::vector<Case> cases{
        {"whole", good, true, 3, ""},
        {"another protocol", oldProtocol, false, 0, "protocol"},
        {"not a recording", {'P', 'K', 3, 4, 0, 0, 0, 0}, false, 0, "not a match recording"},
        {"cut in the third record", std::vector<uint8_t>(good.begin(), good.end() - long(why.size()) - 9), true, 2, "cut off"},
        {"no end", std::vector<uint8_t>(good.begin(), good.end() - long(why.size()) - 6), true, 3, "cut off"},
        {"damaged", damaged, true, 2, "damaged"},
    };
    for (auto& c : cases) {
        RecordingReader r;
        // A bad header makes Parse fail. Trouble further on does not: the records before it are
        // kept and problem() tells what stopped the reading.
        EXPECT_EQ(r.Parse(c.bytes), c.opens) << c.what << ": " << r.problem();
        if (!c.opens) {
            EXPECT_NE(r.problem().find(c.problem), std::string::npos) << c.what << ": " << r.problem();
            continue;
        }
        EXPECT_EQ(r.records().size(), c.records) << c.what;
        if (*c.problem) EXPECT_NE(r.problem().find(c.problem), std::string::npos) << c.what << ": " << r.problem();
        else EXPECT_TRUE(r.complete()) << c.what << ": " << r.problem();
    }
}

}  // namespace
}  // namespace ft::test
