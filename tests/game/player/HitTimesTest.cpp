// HitTimesTest.cpp -- pairing one client's sent hits with another's received ones.
#include <gtest/gtest.h>

#include "game/player/HitTimes.h"

namespace ft {
namespace {

// Checks how sent and received hits are paired into delays, and that hits are recorded only while
// recording is on. A stamp holds the attacker, the view, the time and whether the hit was
// accepted, which is true unless given.
TEST(HitTimes, TheKthHitOfAnAttackerOnAViewPairsWithTheKthItsOwnerReceived) {
    struct Case {
        const char* what;
        std::vector<HitStamp> sent, received;
        std::vector<int64_t> delays;
    };
    // A delay is the received time minus the sent time, listed in the order of receipt: 170-150,
    // 310-300 and 105-100 give 20, 10, 5. In the refused case the second arrival pairs with the
    // second hit, 250-200 = 50; uncounted, it would give 150.
    const std::vector<Case> cases = {
        {"in order, each its own delay", {{2, 1001, 100}, {2, 1001, 200}}, {{2, 1001, 130}, {2, 1001, 260}}, {30, 60}},
        {"a hit refused (spawn protection) gives no sample but is counted",
         {{2, 1001, 100}, {2, 1001, 200}},
         {{2, 1001, 120, false}, {2, 1001, 250}},
         {50}},
        {"hits in flight when the view died never arrive: the last ones", {{2, 1001, 100}, {2, 1001, 110}}, {{2, 1001, 140}}, {40}},
        {"views and attackers are apart: a respawn's new view starts its own count",
         {{2, 1001, 100}, {2, 1002, 300}, {3, 1001, 150}},
         {{3, 1001, 170}, {2, 1002, 310}, {2, 1001, 105}},
         {20, 10, 5}},
        {"more received than sent (someone else's hits, forged ones) pairs nothing", {}, {{2, 1001, 140}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchHitDelays(c.sent, c.received), c.delays) << c.what;
}

TEST(HitTimes, NothingIsKeptUntilEnabled) {
    // The list is shared by the whole process and may already hold entries, so sizes are compared
    // with this one and not with 0.
    const size_t before = HitTimes::sent().size();
    HitTimes::Enable(false);
    HitTimes::Sent(2, 1001);
    EXPECT_EQ(HitTimes::sent().size(), before);
    HitTimes::Enable(true);
    HitTimes::Sent(2, 1001);
    // Switching off again keeps later tests from recording, and must not drop the entry already
    // made.
    HitTimes::Enable(false);
    ASSERT_EQ(HitTimes::sent().size(), before + 1);
    EXPECT_GT(HitTimes::sent().back().monotonicNs, 0);
}

}  // namespace
}  // namespace ft
