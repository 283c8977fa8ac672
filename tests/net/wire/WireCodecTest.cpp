// WireCodecTest.cpp -- round trips of every message and the decoder's rejection of bad input.
#include <gtest/gtest.h>

#include "net/wire/Messages.h"
#include "net/wire/WireLimits.h"
#include "net/wire/WireValue.h"

namespace ft::wire {
namespace {

// Sends messages through the encoder and back through DecodeBatch, then feeds the decoder damaged
// or hand-built bytes and checks which error comes back. SampleMessages supplies the values for
// the round-trip, ordering and truncation tests, so a new message type is covered by those three
// once it has an entry here. Framed and Body build raw datagrams that the encoder is not asked to
// produce, such as counts that lie or keys that repeat. The tests share no state, since each
// builds its own buffers. The last two exercise PropertyTable directly, without the wire.
std::vector<Message> SampleMessages() {
    PropertyTable props{{"map", Value("Desert")}, {"tl", Value(10.0f)}, {"maxveh", Value(int32_t(2))},
                        {"team", Value(uint8_t(1))}};
    PlayerState p{7, "Player:12", props};
    InstantiateData inst{"Soldier_Red", {1, 2, 3}, {0, 0.7071f, 0, 0.7071f}, 0, true, {7001, 7002}};
    std::vector<Value> args{Value(int32_t(25)), Value("Head"), Value(PlayerRef{3}), Value(1.5f), Value(true),
                            Value(Vector3{1, 2, 3}), Value(Quaternion{0, 0, 0, 1}), Value(uint8_t(2)), Value()};
    return {
        Hello{kHelloMagic, kProtocolVersion, "1.0", "Zed"},
        Welcome{kProtocolVersion, 123456},
        Refused{"protocol version 9 is not supported (this service speaks 1)"},
        Ping{77},
        Pong{77, 0xFFFFFFF0u},
        JoinLobby{},
        JoinedLobby{},
        RoomList{{RoomListing{"Room:1", 3, 20, true, PropertyTable{{"map", Value("Desert")}}}, RoomListing{}}},
        CreateRoom{"Room:1", 20, true, false, props, {"map", "gm"}, 2},
        JoinRoom{"Room:1"},
        JoinRandomRoom{},
        OperationFailed{Operation::JoinRoom, ErrorCode::RoomFull, "full"},
        JoinedRoom{"Room:1", 20, true, true, false, props, {"map"}, "Desert", 1, 7, {p, PlayerState{1, "A", {}}}},
        CacheReplayed{{7001, 0, 8001, 3}},
        LeaveRoom{},
        LeftRoom{},
        PlayerJoined{p},
        PlayerLeft{7},
        MasterChanged{2},
        SetMasterClient{2},
        SetRoomFlags{false, true},
        SetProperties{7, props},
        PropertiesChanged{0, 7, props},
        SetNickName{"Zed"},
        NickNameChanged{7, "Zed2"},
        RpcCall{7001, WireTarget::OthersBuffered, "ApplyPlayerDamage", args},
        RpcEvent{7, 99, 7001, "ApplyPlayerDamage", args},
        ClearRpcs{1},
        InstantiateCall{inst},
        InstantiateEvent{7, 5, inst},
        DestroyCall{7001},
        DestroyEvent{0, 7001},
        TransferOwnership{7001, 3},
        OwnershipChanged{7, 7001, 3},
        StreamData{42, {StreamEntry{7001, {1, 2, 3}}, StreamEntry{7002, {}}}},
        StreamEvent{{StreamUpdate{7, 42, {StreamEntry{7001, std::vector<uint8_t>(300, 9)}, StreamEntry{1, {}}}},
                     StreamUpdate{0, 65535, {StreamEntry{999, {1}}}}}},
        LoadScene{"Desert"},
        SceneChanged{1, "Desert"},
        Redirect{Operation::JoinRandomRoom, "127.0.0.1:47801", "00ff"},
        JoinWithTicket{"00ff"},
        RoomListPage{{{"Room-1", 3, 10, true, props}}},
        RoomPlayersPage{{p}},
        DeclareWriteRules{{{"kills", true, kWriterOwner, kWriterAnyone, 1}, {"StartTime", false, kWriterMaster, 0, 0}}},
        RejoinTicket{"0123abcd"},
        RejoinRoom{"0123abcd"},
        AddProperty{0, "teamredscore", -3},
        Probe{123456},
        ProbeEcho{123456},
        LobbyQuery{"fun", {{"gm", Value("TDM")}}, 2, 512},
        RoomListInfo{1300, 512},
        SpectateRoom{"Room:1"},
    };
}

std::vector<uint8_t> Encode(const Message& m) {
    std::vector<uint8_t> out;
    EncodeMessage(m, out);
    return out;
}

TEST(WireCodec, EveryMessageRoundTrips) {
    auto samples = SampleMessages();
    // Only the number of samples is compared, so the list has to hold exactly one per alternative
    // of Message: a second sample of one type would hide the lack of another.
    ASSERT_EQ(samples.size(), std::variant_size_v<Message>) << "add a sample for the new message";
    for (auto& m : samples) {
        auto bytes = Encode(m);
        std::vector<Message> out;
        auto res = DecodeBatch(bytes, out);
        ASSERT_TRUE(res.ok()) << MessageName(m) << ": " << WireErrorName(res.error);
        ASSERT_EQ(out.size(), 1u);
        // Compares whole variants, so a message decoded as the wrong type fails here just as a
        // changed field does.
        EXPECT_TRUE(out[0] == m) << MessageName(m);
    }
}

TEST(WireCodec, BatchOfManyMessagesKeepsOrder) {
    std::vector<uint8_t> batch;
    auto samples = SampleMessages();
    // EncodeMessage appends to the buffer it is given, which is how a batch is built: the messages
    // lie end to end with nothing between them.
    for (auto& m : samples) EncodeMessage(m, batch);
    std::vector<Message> out;
    ASSERT_TRUE(DecodeBatch(batch, out).ok());
    ASSERT_EQ(out.size(), samples.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out[i] == samples[i]) << i;
}

TEST(WireCodec, LongBodyUsesWideLength) {
    // The 900-character string takes the body past 127, the largest value a varint holds in one
    // byte, so the length field must grow. A short sample would not show a length written too
    // narrow.
    RpcEvent e{1, 2, 3, "AddChatMessage", {Value(std::string(900, 'x'))}};
    auto bytes = Encode(e);
    std::vector<Message> out;
    ASSERT_TRUE(DecodeBatch(bytes, out).ok());
    EXPECT_TRUE(out.at(0) == Message(e));
}

TEST(WireCodec, EveryTruncationIsRejected) {
    for (auto& m : SampleMessages()) {
        auto bytes = Encode(m);
        // Starts at 1 because the empty datagram has its own test, and stops short of the full
        // size, which is valid. Each buffer holds a single message, so no cut can fall on a
        // boundary between messages and leave a shorter but valid batch.
        for (size_t len = 1; len < bytes.size(); ++len) {
            std::vector<Message> out;
            auto res = DecodeBatch(std::span(bytes.data(), len), out);
            EXPECT_FALSE(res.ok()) << MessageName(m) << " cut at " << len;
            // A message cut short must not be handed over half filled.
            EXPECT_TRUE(out.empty());
        }
    }
}

// Hand-built bodies that each break one rule.
struct BadCase {
    const char* name;
    // The complete datagram with type byte and length, not just a body.
    std::vector<uint8_t> bytes;
    WireError expected;
};

// Builds one message as type byte, varint body length, body. The length is taken from the real
// body, so the decoder gets past the framing and the fault under test is the one inside. Cases
// about the length itself have to write their bytes by hand.
std::vector<uint8_t> Framed(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out{type};
    WireWriter w(out);
    w.VarU(uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Runs the callback on a writer over a fresh buffer and returns what it wrote. The writer does not
// tie a count to the items after it, so a case may announce 50 characters and supply 3.
std::vector<uint8_t> Body(const std::function<void(WireWriter&)>& f) {
    std::vector<uint8_t> b;
    WireWriter w(b);
    f(w);
    return b;
}

// Type bytes as they appear on the wire. They match the zero-based positions in SampleMessages
// (Ping is 3, RpcCall is 25) and are written out here, so they must be changed by hand if the
// numbering changes.
constexpr uint8_t kRpcCall = 25, kSetProperties = 21, kJoinRoom = 9, kPing = 3;

TEST(WireCodec, MalformedInputIsRejectedWithItsReason) {
    // Each row should break a single rule, because the test compares the exact error and a second
    // fault could be reported first. For example, {kPing, 10, 1, 2} announces ten bytes and
    // carries two, which is Truncated, while five bytes framed correctly for a ping leave some
    // unread, which is TrailingBytes.
    std::vector<BadCase> cases = {
        {"unknown type", Framed(200, {}), WireError::BadTag},
        {"trailing bytes", Framed(kPing, {1, 2, 3, 4, 5}), WireError::TrailingBytes},
        {"body longer than datagram", {kPing, 10, 1, 2}, WireError::Truncated},
        {"body over message limit", Body([](WireWriter& w) { w.U8(kPing); w.VarU(uint32_t(kMaxMessage + 1)); }),
         WireError::TooLong},
        {"varint of six bytes", {kPing, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, WireError::BadVarint},
        {"name over limit", Framed(kJoinRoom, Body([](WireWriter& w) { w.Str(std::string(kMaxName + 1, 'a')); })),
         WireError::TooLong},
        {"string count lies", Framed(kJoinRoom, Body([](WireWriter& w) { w.VarU(50); w.Raw("abc", 3); })),
         WireError::Truncated},
        {"bad utf-8", Framed(kJoinRoom, Body([](WireWriter& w) { w.Str("\xC3\x28"); })), WireError::BadUtf8},
        {"overlong utf-8", Framed(kJoinRoom, Body([](WireWriter& w) { w.Str("\xC0\xAF"); })), WireError::BadUtf8},
        {"too many args", Framed(kRpcCall, Body([](WireWriter& w) {
             w.I32(1); w.U8(0); w.Str("M"); w.VarU(uint32_t(kMaxArgs + 1));
             // With <= the loop writes kMaxArgs + 1 tag bytes, as many as announced. The count is
             // therefore true, and only the limit can be at fault, not missing data.
             for (size_t i = 0; i <= kMaxArgs; ++i) w.U8(0);
         })), WireError::TooLong},
        {"arg count lies", Framed(kRpcCall, Body([](WireWriter& w) { w.I32(1); w.U8(0); w.Str("M"); w.VarU(12); w.U8(0); })),
         WireError::Truncated},
        {"bad value tag", Framed(kRpcCall, Body([](WireWriter& w) { w.I32(1); w.U8(0); w.Str("M"); w.VarU(1); w.U8(42); })),
         WireError::BadTag},
        {"bad bool", Framed(kRpcCall, Body([](WireWriter& w) { w.I32(1); w.U8(0); w.Str("M"); w.VarU(1); w.U8(1); w.U8(2); })),
         WireError::BadBool},
        {"bad target", Framed(kRpcCall, Body([](WireWriter& w) { w.I32(1); w.U8(kWireTargetCount); w.Str("M"); w.VarU(0); })),
         WireError::BadTag},
        {"too many keys", Framed(kSetProperties, Body([](WireWriter& w) {
             w.I32(0); w.VarU(uint32_t(kMaxTableEntries + 1));
             // The same key is repeated, so the table would end up with one entry. Expecting
             // TooLong means the limit applies to the entries announced, not to the distinct keys
             // left afterwards.
             for (size_t i = 0; i <= kMaxTableEntries; ++i) { w.Str("k"); w.U8(0); }
         })), WireError::TooLong},
    };
    for (auto& c : cases) {
        std::vector<Message> out;
        auto res = DecodeBatch(c.bytes, out);
        EXPECT_EQ(res.error, c.expected) << c.name << " gave " << WireErrorName(res.error);
    }
}

TEST(WireCodec, EmptyAndOversizedDatagramsAreRejected) {
    std::vector<Message> out;
    EXPECT_FALSE(DecodeBatch({}, out).ok());
    // One byte over the limit. TooLong is expected whatever the zero bytes would mean as messages.
    std::vector<uint8_t> huge(kMaxDatagram + 1, 0);
    EXPECT_EQ(DecodeBatch(huge, out).error, WireError::TooLong);
}

TEST(WireCodec, MalformedMessageKeepsTheWholeOnesBeforeIt) {
    std::vector<uint8_t> batch;
    EncodeMessage(Ping{1}, batch);
    EncodeMessage(Ping{2}, batch);
    auto bad = Framed(200, {});
    // The bad frame goes third, with a sound ping after it. Decoding stops at the bad frame, so
    // Ping 3 is lost although it is whole, and both decoded and out.size() are 2.
    batch.insert(batch.end(), bad.begin(), bad.end());
    EncodeMessage(Ping{3}, batch);
    std::vector<Message> out;
    auto res = DecodeBatch(batch, out);
    EXPECT_EQ(res.error, WireError::BadTag);
    EXPECT_EQ(res.decoded, 2u);
    EXPECT_EQ(out.size(), 2u);
}

TEST(WireCodec, DuplicateKeysKeepTheLastValue) {
    auto body = Body([](WireWriter& w) {
        // The count is 2 because it counts entries as sent, although both carry the key "k". The
        // later one wins, leaving one entry with the value 2.
        w.I32(0); w.VarU(2);
        w.Str("k"); PutValue(w, Value(int32_t(1)));
        w.Str("k"); PutValue(w, Value(int32_t(2)));
    });
    std::vector<Message> out;
    ASSERT_TRUE(DecodeBatch(Framed(kSetProperties, body), out).ok());
    auto& sp = std::get<SetProperties>(out[0]);
    EXPECT_EQ(sp.props.size(), 1u);
    EXPECT_EQ(sp.props.GetInt("k"), 2);
}

TEST(PropertyTableTest, MergeWritesOnlyGivenKeysAndNullRemoves) {
    PropertyTable t{{"a", Value(int32_t(1))}, {"b", Value("x")}};
    // Covers the three outcomes in one merge: "b" is given as null and goes, "c" is new and is
    // added, "a" is overwritten with 5. The order given differs from the table's, so the check on
    // the first entry shows that an overwritten key keeps its place.
    t.Merge(PropertyTable{{"b", Value()}, {"c", Value(2.0f)}, {"a", Value(int32_t(5))}});
    EXPECT_EQ(t.GetInt("a"), 5);
    EXPECT_FALSE(t.Has("b"));
    EXPECT_EQ(t.GetFloat("c"), 2.0f);
    EXPECT_EQ(t.entries().front().first, "a");  // order kept
    EXPECT_EQ(t.Filtered({"c"}).size(), 1u);
}

TEST(PropertyTableTest, TypedReadsFallBackOnOtherTypes) {
    PropertyTable t{{"sl", Value(25.0f)}, {"team", Value(uint8_t(2))}};
    // A float is not converted to an int even when it is whole: 25.0f read through GetInt gives
    // the fallback, -1.
    EXPECT_EQ(t.GetInt("sl", -1), -1);
    EXPECT_EQ(t.GetFloat("sl"), 25.0f);
    EXPECT_EQ(t.GetByte("team"), 2);
    EXPECT_EQ(t.GetString("missing", "none"), "none");
}

}  // namespace
}  // namespace ft::wire
