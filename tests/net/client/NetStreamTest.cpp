// NetStreamTest.cpp -- per-tick streams, the transform view's interpolation under bad links, and small helpers.
#include <cmath>

#include "NetTestKit.h"

namespace ft::test {
namespace {

TEST(NetStreamCodec, ValuesAndRawFieldsRoundTripAndOverrunIsFlagged) {
    NetStream w;
    int32_t hp = 75;
    float aim = 0.25f;
    w.Serialize(hp);
    w.Serialize(aim);
    w.WriteU32(0xDEADBEEF);
    // A stream made from bytes reads, a default one writes, and Serialize goes the way of the
    // stream. Nothing names the fields, so the reads have to follow the order of the writes.
    NetStream r(w.bytes());
    int32_t hp2 = 0;
    float aim2 = 0;
    r.Serialize(hp2);
    r.Serialize(aim2);
    EXPECT_EQ(hp2, 75);
    EXPECT_EQ(aim2, 0.25f);
    EXPECT_EQ(r.ReadU32(), 0xDEADBEEFu);
    EXPECT_FALSE(r.overrun());
    // Everything has been read, so both calls run past the end. They give null and zero rather
    // than fail, which makes overrun() the way to tell a real zero from a missing one.
    EXPECT_TRUE(r.ReceiveNext().isNull());
    EXPECT_EQ(r.ReadI32(), 0);
    EXPECT_TRUE(r.overrun());
}

TEST(NetTransformViewCodec, RotationsSurviveQuantisation) {
    for (Vector3 e : {Vector3{0, 0, 0}, Vector3{0, 90, 0}, Vector3{-30, 170, 5}, Vector3{89, -45, 0},
                      Vector3{10, 359, 180}, Vector3{0, 180, 0}}) {
        Quaternion q = Quaternion::Euler(e);
        Quaternion back = NetTransformView::UnpackRotation(NetTransformView::PackRotation(q));
        // q and -q are the same rotation, hence the absolute value. Rounding can lift the product
        // just above 1, where acos gives NaN, hence the cap.
        float dot = std::fabs(q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w);
        float angleDeg = 2.0f * std::acos(std::min(1.0f, dot)) * Mathf::Rad2Deg;
        EXPECT_LT(angleDeg, 0.3f) << e.x << "," << e.y << "," << e.z;
        // Only a turn about the vertical travels as a 16-bit heading.
        uint16_t heading = 0;
        bool flat = e.x == 0 && e.z == 0;
        ASSERT_EQ(NetTransformView::PackHeading(q, heading), flat) << e.x << "," << e.y << "," << e.z;
        if (!flat) continue;
        for (Quaternion sign : {q, Quaternion{-q.x, -q.y, -q.z, -q.w}}) {
            ASSERT_TRUE(NetTransformView::PackHeading(sign, heading));
            Quaternion h = NetTransformView::UnpackHeading(heading);
            // The smallest float step below 1 already comes out as about 0.04 degrees, so the 0.05
            // allowed is hardly more than the measuring error.
            float hd = std::fabs(q.x * h.x + q.y * h.y + q.z * h.z + q.w * h.w);
            EXPECT_LT(2.0f * std::acos(std::min(1.0f, hd)) * Mathf::Rad2Deg, 0.05f) << e.y;  // float acos near 1
        }
    }
}

TEST(ServiceAddressParse, Cases) {
    struct Row { const char* text; bool ok; const char* host; uint16_t port; };
    // The rules these rows pin down: a missing port means the default, an IPv6 address needs
    // brackets as its colons could not be told from the port's, and the port must be a plain
    // number from 1 to 65535. A missing host or closing bracket is refused.
    for (Row row : {Row{"10.0.0.5:7000", true, "10.0.0.5", 7000}, Row{"example.org", true, "example.org", ServiceAddress::kDefaultPort},
                    Row{"[::1]:9000", true, "::1", 9000}, Row{"[::1]", true, "::1", ServiceAddress::kDefaultPort},
                    Row{"host:0", false, "", 0}, Row{"host:70000", false, "", 0}, Row{":5000", false, "", 0},
                    Row{"host:", false, "", 0}, Row{"host:12ab", false, "", 0}, Row{"::1:5000", false, "", 0},
                    Row{"", false, "", 0}, Row{"[::1", false, "", 0}}) {
        ServiceAddress a;
        std::string error;
        EXPECT_EQ(ParseServiceAddress(row.text, a, &error), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(a.host, row.host) << row.text;
            EXPECT_EQ(a.port, row.port) << row.text;
            ServiceAddress again;
            EXPECT_TRUE(ParseServiceAddress(a.ToString(), again)) << a.ToString();
            EXPECT_EQ(again, a) << "prints back to what parses: " << a.ToString();
        } else {
            EXPECT_NE(error.find("HOST:PORT"), std::string::npos) << row.text;
        }
    }
}

struct LinkRow {
    const char* name;
    wire::LinkConditions link;
};

void PrintTo(const LinkRow& row, std::ostream* os) { *os << row.name; }

class TransformSync : public NetClientFixture, public ::testing::WithParamInterface<LinkRow> {};

// The copy renders a little behind the server clock (two updates plus the jitter it sees): it
// must glide without jumps, never move backwards when updates reorder or go missing, and stay
// within a small bound of where the owner was that long ago.
TEST_P(TransformSync, RemoteCopyFollowsSmoothlyAboutADelayBehind) {
    Context& a = Add("owner");
    Context& b = Add("observer");
    Host(a, "R");
    Join(b, "R");
    // The row's link starts after both have joined, so only what follows, the spawning and the
    // streams, has to cope with it.
    h.SetLink(a, GetParam().link);
    h.SetLink(b, GetParam().link);
    GameObject* runner;
    {
        ContextScope s(a);
        runner = nc(a).Instantiate("Runner", {0, 0, 0}, {});
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).FindView(1001) != nullptr; }));
    Transform* copy = nc(b).FindView(1001)->transform();
    auto* sync = copy->gameObject()->GetComponent<NetTransformView>();
    h.Step(90);
    float lastX = copy->position().x;
    float maxStep = 0, maxBack = 0, maxLagError = 0;
    for (int i = 0; i < 250; ++i) {
        h.Step();
        float x = copy->position().x;
        maxStep = std::max(maxStep, std::fabs(x - lastX));
        maxBack = std::max(maxBack, lastX - x);
        lastX = x;
        // The runner moves 3 units a second, so a copy rendered 100 ms late belongs 0.3 behind.
        // The delay is read anew each frame because it adapts to the link.
        float expected = runner->transform()->position().x - 3.0f * sync->renderDelayMs() * 1e-3f;
        maxLagError = std::max(maxLagError, std::fabs(x - expected));
    }
    // That is 0.048 units a frame; a single step has to stay under three times that, 0.144, which
    // leaves the copy room to catch up a little.
    float perFrame = 3.0f * 0.016f;
    EXPECT_LT(maxStep, perFrame * 3.0f) << GetParam().name << ": the copy jumped";
    EXPECT_LT(maxBack, 0.005f) << GetParam().name << ": the copy went backwards";
    EXPECT_LT(maxLagError, 0.1f) << GetParam().name << ": the copy drifted from the owner";
    EXPECT_LT(sync->renderDelayMs(), 250.0f) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Links, TransformSync,
                         ::testing::Values(LinkRow{"clean", {}}, LinkRow{"lag", {40, 0, 0, 0}},
                                           LinkRow{"jitter", {30, 20, 0, 0}}, LinkRow{"loss", {20, 5, 20, 0}},
                                           LinkRow{"reorder", {25, 10, 5, 30}},
                                           LinkRow{"loss5_jitter50", {30, 50, 5, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams a count that only ever grows; the copy records every value it is handed.
class GrowingCount : public Component, public NetObservable {
public:
    uint32_t next = 0;
    std::vector<uint32_t> seen;
    // One method serves both directions. The owner sends 0, 1, 2 and so on and a copy only
    // records, so a gap in seen means an update that was not applied, and a fall means one applied
    // out of turn.
    void OnVarnetSerializeView(NetStream& stream, RpcInfo&) override {
        if (stream.isWriting()) stream.WriteVarU(next++);
        else seen.push_back(stream.ReadVarU());
    }
};

void RegisterCounter() {
    // More than one test calls this and the registry outlives a test, so the flag keeps the name
    // from being registered twice in one run.
    static bool registered = false;
    if (registered) return;
    registered = true;
    TemplateRegistry::Register("Counter", [](GameObject& root) {
        root.AddComponent<NetView>();
        root.AddComponent<GrowingCount>();
    });
}

TEST_F(NetClientFixture, AStreamValueNeverGoesBackwardsWhenDatagramsReorder) {
    RegisterCounter();
    Context& a = Add("owner");
    Context& b = Add("observer");
    Host(a, "R");
    Join(b, "R");
    // Most updates take a detour long enough to arrive after the next ones.
    h.SetLink(a, {40, 5, 0, 60});
    h.SetLink(b, {40, 5, 0, 60});
    {
        ContextScope s(a);
        (void)nc(a).Instantiate("Counter", {}, {});
    }
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).FindView(1001) != nullptr; }));
    auto* copy = nc(b).FindView(1001)->gameObject()->GetComponent<GrowingCount>();
    h.Step(200);
    // Without a minimum an empty record would pass. The loop wants each value strictly larger, so
    // a repeated update fails as well, while gaps from dropped ones are fine.
    ASSERT_GT(copy->seen.size(), 20u);
    for (size_t i = 1; i < copy->seen.size(); ++i)
        ASSERT_GT(copy->seen[i], copy->seen[i - 1]) << "update " << i << " went backwards";
}

// An update older than one already applied (a writer that sends out of order) is not applied.
TEST_F(NetClientFixture, AnUpdateOlderThanTheAppliedOneIsDropped) {
    RegisterCounter();
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    NetRawClient raw(h.network());
    raw.Send(wire::Hello{wire::kHelloMagic, wire::kProtocolVersion, "1.0", "writer"});
    raw.Send(wire::JoinRoom{"R"});
    h.Step(3);
    raw.Poll();
    auto joined = raw.Last<wire::JoinedRoom>();
    ASSERT_TRUE(joined.has_value());
    // Builds the first id of the newcomer's own range, since streams from a view the sender does
    // not own are ignored: for actor 3 it is 3 * 1000 + 1 = 3001.
    int32_t view = joined->localActor * wire::kViewIdsPerActor + 1;
    wire::InstantiateCall spawn;
    spawn.data.templateName = "Counter";
    spawn.data.viewIds = {view};
    raw.Send(spawn);
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).FindView(view) != nullptr; }));
    auto* copy = nc(b).FindView(view)->gameObject()->GetComponent<GrowingCount>();
    auto send = [&](int32_t ageMs, uint32_t value) {
        NetStream st;
        st.WriteVarU(value);
        // Only the low 16 bits of the time travel. At 70000 ms with an age of 200 that is 69800 -
        // 65536 = 4264, so stamps have to be compared by their wrapped difference.
        uint16_t t = uint16_t(uint32_t(nc(b).ServerTimestamp() - ageMs));
        raw.Send(wire::StreamData{t, {wire::StreamEntry{view, st.bytes()}}}, wire::Channel::Unreliable);
        // Each update is delivered before the next is sent, so they arrive in the order of the
        // calls and only the stamps are out of order.
        h.Step(3);
    };
    send(0, 5);
    // Sent three frames (48 ms) after the first but stamped 200 ms back, so its stamp is about 152
    // ms older.
    send(200, 4);   // written before the one applied
    send(-100, 6);  // newer
    EXPECT_EQ(copy->seen, (std::vector<uint32_t>{5, 6}));
}

TEST_F(NetClientFixture, TeleportSnapsTheRemoteCopy) {
    Context& a = Add("owner");
    Context& b = Add("observer");
    Host(a, "R");
    Join(b, "R");
    GameObject* av;
    {
        ContextScope s(a);
        av = nc(a).Instantiate("Avatar", {0, 0, 0}, {});
    }
    h.Step(30);
    av->transform()->SetPosition({3, 0, 0});
    // Called after the position is set, so the update that carries the jump carries the new place
    // too. Without it the copy would glide from 0 to 3 and the check on between would fail.
    av->GetComponent<NetTransformView>()->Teleport();
    Transform* copy = nc(b).FindView(1001)->transform();
    bool between = false;
    ASSERT_TRUE(h.RunUntil([&] {
        float x = copy->position().x;
        between |= x > 0.01f && x < 2.99f;
        return x > 2.99f;
    }, 30));
    EXPECT_FALSE(between) << "a teleport must snap, not glide";
    h.Step(10);
    EXPECT_NEAR(copy->position().x, 3.0f, 1e-3f);
}

TEST_F(NetClientFixture, StreamsFromAViewTheSenderDoesNotOwnAreIgnored) {
    Context& a = Add("a");
    Context& b = Add("b");
    Host(a, "R");
    Join(b, "R");
    {
        ContextScope s(a);
        (void)nc(a).Instantiate("Avatar", {1, 2, 3}, {});
    }
    h.Step(20);
    Transform* onB = nc(b).FindView(1001)->transform();
    Vector3 before = onB->position();
    // A bare client in the room forges an update for a's avatar.
    NetRawClient raw(h.network());
    raw.Send(wire::Hello{wire::kHelloMagic, wire::kProtocolVersion, "1.0", "forger"});
    raw.Send(wire::JoinRoom{"R"});
    h.Step(3);
    NetStream forged;
    forged.WriteU8(9);
    forged.WriteI32(100000);
    forged.WriteI32(0);
    forged.WriteI32(0);
    forged.WriteU32(3u << 30);
    // 1001 is a's view and the sender is not a. Were this applied, the copy would be thrown far
    // from (1, 2, 3); the service's notOwner count below shows where it was caught.
    raw.Send(wire::StreamData{0, {wire::StreamEntry{1001, forged.bytes()}}}, wire::Channel::Unreliable);
    h.Step(20);
    EXPECT_NEAR(onB->position().x, before.x, 1e-3f);
    EXPECT_GE(h.service().stats().notOwner, 1u);
}

}  // namespace
}  // namespace ft::test

namespace ft::test {
namespace {

TEST_F(NetClientFixture, OnAGapTheCopyCoastsBrieflyThenHolds) {
    Context& a = Add("owner");
    Context& b = Add("observer");
    Host(a, "R");
    Join(b, "R");
    GameObject* runner;
    {
        ContextScope s(a);
        runner = nc(a).Instantiate("Runner", {0, 0, 0}, {});
    }
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(h.RunUntil([&] { return nc(b).FindView(1001) != nullptr; }));
    Transform* copy = nc(b).FindView(1001)->transform();
    h.Step(60);
    h.network().SetCut(h.peerOf(a), true);  // the owner's updates stop arriving
    float atCut = runner->transform()->position().x;
    h.Step(60);  // ~1 s
    float coasted = copy->position().x;
    h.Step(20);
    EXPECT_NEAR(copy->position().x, coasted, 1e-4f) << "after the extrapolation limit the copy holds";
    // It may run on for at most the extrapolation limit past the newest state it had.
    EXPECT_LT(coasted, atCut + 3.0f * 0.25f + 0.1f);
    // Together the two bounds frame the place of the cut: ahead of it at most 0.75 for a quarter
    // second of running on plus 0.1 to spare, behind it at most 0.6.
    EXPECT_GT(coasted, atCut - 3.0f * 0.2f);
}

}  // namespace
}  // namespace ft::test
