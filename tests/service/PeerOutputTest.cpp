// PeerOutputTest.cpp -- one peer's tick of output: datagram cuts, stream replacement, framing the codec accepts.
#include <gtest/gtest.h>

#include "ServiceFixture.h"
#include "service/PeerOutput.h"

namespace ft::test {
namespace {

using namespace ft::wire;
using service::PeerOutput;

struct Datagram {
    uint8_t channel;
    std::vector<Message> messages;
};

std::vector<Datagram> DrainAll(PeerOutput& out) {
    std::vector<Datagram> got;
    out.Drain([&](uint8_t ch, std::span<const uint8_t> bytes) {
        EXPECT_LE(bytes.size(), kBatchTarget);
        Datagram d{ch, {}};
        BatchResult r = DecodeBatch(bytes, d.messages);
        EXPECT_TRUE(r.ok()) << WireErrorName(r.error);
        got.push_back(std::move(d));
    });
    return got;
}

TEST(PeerOutput, ReliableMessagesStayWholeAndInOrderAcrossDatagramCuts) {
    PeerOutput out;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 200; ++i) {
        bytes.clear();
        EncodeMessage(RpcEvent{2, 0, 1001, "Mark", {Value(std::string(40, char('a' + i % 26))), Value(int32_t(i))}}, bytes);
        out.AppendReliable(bytes);
    }
    auto got = DrainAll(out);
    ASSERT_GT(got.size(), 1u);
    int next = 0;
    for (auto& d : got) {
        EXPECT_EQ(d.channel, 0);
        for (auto& m : d.messages) EXPECT_EQ(std::get<RpcEvent>(m).args[1].get<int32_t>(), next++);
    }
    EXPECT_EQ(next, 200);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(DrainAll(out).empty());  // nothing is sent twice
}

TEST(PeerOutput, NewerStreamUpdateOfAViewReplacesTheWaitingOne) {
    PeerOutput out;
    out.PutStream(2, 100, 2001, std::vector<uint8_t>{1, 1, 1});
    out.PutStream(3, 105, 3001, std::vector<uint8_t>{3});
    out.PutStream(2, 150, 2001, std::vector<uint8_t>{2, 2, 2, 2, 2});  // longer than the first
    out.PutStream(2, 150, 2002, std::vector<uint8_t>{});
    EXPECT_EQ(out.superseded(), 1u);
    auto got = DrainAll(out);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].channel, 1);
    ASSERT_EQ(got[0].messages.size(), 1u);
    // The replaced view keeps its place and now carries the newer time.
    EXPECT_EQ(std::get<StreamEvent>(got[0].messages[0]),
              (StreamEvent{{StreamUpdate{2, 150, {StreamEntry{2001, {2, 2, 2, 2, 2}}}}, StreamUpdate{3, 105, {StreamEntry{3001, {3}}}},
                            StreamUpdate{2, 150, {StreamEntry{2002, {}}}}}}));
}

TEST(PeerOutput, ManyStreamUpdatesSplitIntoDatagramsUnderTheTarget) {
    PeerOutput out;
    for (int actor = 1; actor <= 60; ++actor)
        for (int v = 1; v <= 3; ++v)
            out.PutStream(actor, 7, actor * kViewIdsPerActor + v, std::vector<uint8_t>(40, uint8_t(v)));
    auto got = DrainAll(out);  // checks every datagram against the target
    ASSERT_GT(got.size(), 1u);
    size_t entries = 0;
    for (auto& d : got)
        for (auto& m : d.messages)
            for (auto& u : std::get<StreamEvent>(m).updates) entries += u.entries.size();
    EXPECT_EQ(entries, 180u);
}

// The service holds output for one tick (10 ms here) and no longer; a quiet one sends at once.
using ServiceTick = ServiceFixture;

TEST_F(ServiceTick, OutputLeavesOncePerTickAndNewestStreamWins) {
    auto& a = MakeRoom("R");
    auto& b = EnterRoom("R");
    a.Clear();
    b.Clear();
    Step(3);  // the tick after the join has passed: quiet now
    uint64_t datagrams = svc->stats().datagramsOut;
    // Three calls and two poses of one view inside one tick: one datagram per channel.
    b.SendBatch({RpcCall{1, WireTarget::Others, "Mark", {Value("1")}}, RpcCall{1, WireTarget::Others, "Mark", {Value("2")}}});
    b.Send(StreamData{40, {StreamEntry{2001, {1}}}}, Channel::Unreliable);
    net->Advance(1);
    svc->Step(0);  // a quiet service sends at once
    b.Send(RpcCall{1, WireTarget::Others, "Mark", {Value("3")}});
    b.Send(StreamData{41, {StreamEntry{2001, {2}}}}, Channel::Unreliable);
    b.Send(StreamData{42, {StreamEntry{2001, {3}}}}, Channel::Unreliable);
    net->Advance(1);
    svc->Step(0);  // inside the tick: held
    for (auto& c : clients) c->Poll();
    EXPECT_EQ(a.Count<RpcEvent>(), 2u);
    EXPECT_EQ(svc->stats().datagramsOut - datagrams, 2u);
    Step(1);  // the tick is due
    EXPECT_EQ(a.Count<RpcEvent>(), 3u);
    EXPECT_EQ(a.Count<StreamEvent>(), 2u);
    ASSERT_TRUE(a.Last<StreamEvent>().has_value());
    EXPECT_EQ(a.Last<StreamEvent>()->updates.at(0).serverTimeMs, 42);
    EXPECT_EQ(svc->stats().datagramsOut - datagrams, 4u);
    EXPECT_EQ(svc->stats().streamsSuperseded, 1u);
}

}  // namespace
}  // namespace ft::test
