// LoopbackNetworkTest.cpp -- the in-process network's impairments: what reaches the service.
#include <gtest/gtest.h>

#include <cstring>

#include "net/wire/LoopbackNetwork.h"

namespace ft::test {
namespace {

using namespace ft::wire;

struct Received {
    std::vector<uint32_t> unreliable, reliable;
};

// 2,000 unreliable and 200 reliable messages from one client, 5 ms apart.
Received SendThrough(const LinkConditions& link) {
    auto net = LoopbackNetwork::Create(3);
    auto server = net->CreateServer();
    auto client = net->Connect(link);
    Received got;
    auto poll = [&] {
        server->Poll(0, [&](const TransportEvent& ev) {
            if (ev.kind != TransportEvent::Kind::Received || ev.data.size() < 4) return;
            uint32_t i;
            std::memcpy(&i, ev.data.data(), 4);
            (ev.channel == 1 ? got.unreliable : got.reliable).push_back(i);
        });
        client->Poll([](const TransportEvent&) {});
    };
    for (int i = 0; i < 300 && !client->connected(); ++i) {
        net->Advance(5);
        poll();
    }
    EXPECT_TRUE(client->connected());
    for (uint32_t i = 0; i < 2000; ++i) {
        client->Send(1, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&i), 4));
        if (i % 10 == 0) {
            uint32_t r = i / 10;
            client->Send(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&r), 4));
        }
        net->Advance(5);
        poll();
    }
    for (int i = 0; i < 200; ++i) {
        net->Advance(5);
        poll();
    }
    return got;
}

TEST(LoopbackNetwork, BurstsAndCopiesReachNoFurtherThanTheUnreliableChannelAndCopiesAreDropped) {
    LinkConditions link{40, 20, 0, 10};
    link.duplicatePercent = 30;
    link.burstPercent = 2;
    link.burstLength = 6;
    Received got = SendThrough(link);
    // Reliable: every one, in order, once.
    ASSERT_EQ(got.reliable.size(), 200u);
    for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(got.reliable[i], i);
    // Unreliable: sequenced, so never twice and never backwards, whatever was copied.
    for (size_t i = 1; i < got.unreliable.size(); ++i) ASSERT_GT(got.unreliable[i], got.unreliable[i - 1]);
    // Losses come in runs of the burst's length (or longer, where reordering drops a late one).
    size_t longRuns = 0;
    for (size_t i = 1; i < got.unreliable.size(); ++i) longRuns += got.unreliable[i] - got.unreliable[i - 1] > 6;
    EXPECT_GE(longRuns, 10u);
    EXPECT_LT(got.unreliable.size(), 2000u * 0.95);
    Received clean = SendThrough(LinkConditions{40, 0, 0, 0});
    EXPECT_EQ(clean.unreliable.size(), 2000u) << "nothing lost or copied on a clean link";
}

}  // namespace
}  // namespace ft::test
