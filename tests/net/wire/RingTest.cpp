// RingTest.cpp -- the connection queues' ring: order kept across wrap-around and growth.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "net/wire/Ring.h"

namespace ft::test {
namespace {

using ft::wire::Ring;

// Pushes and pops at random against a deque, so growth happens while the ring has wrapped.
TEST(Ring, KeepsOrderAgainstADequeThroughWrapsAndGrowth) {
    Ring<std::vector<int>> ring;
    std::deque<std::vector<int>> model;
    std::mt19937 rng(7);
    int next = 0;
    for (int step = 0; step < 20000; ++step) {
        bool push = model.empty() || rng() % 100 < (step < 10000 ? 55u : 45u);
        if (push) {
            ring.push_back(std::vector<int>(size_t(1 + next % 3), next));
            model.push_back(std::vector<int>(size_t(1 + next % 3), next));
            ++next;
        } else {
            ASSERT_EQ(ring.front(), model.front());
            ring.pop_front();
            model.pop_front();
        }
        ASSERT_EQ(ring.size(), model.size());
        if (step % 97 == 0) {
            size_t i = 0;
            for (const auto& v : ring) ASSERT_EQ(v, model[i++]);
            ASSERT_EQ(i, model.size());
        }
    }
    EXPECT_GT(next, 9000);
}

// A burst grows the ring; running empty gives the storage back, steady traffic keeps its own.
TEST(Ring, GivesBackWhatABurstGrewOnceEmpty) {
    Ring<std::vector<int>> ring;
    for (int i = 0; i < 1000; ++i) ring.push_back(std::vector<int>(4, i));
    EXPECT_GE(ring.capacity(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ring.front()[0], i);
        ring.pop_front();
    }
    EXPECT_EQ(ring.capacity(), 0u);
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 20; ++i) ring.push_back({i});
        for (int i = 0; i < 20; ++i) ring.pop_front();
    }
    EXPECT_EQ(ring.capacity(), 32u);
    ring.push_back({7});
    EXPECT_EQ(ring.front(), std::vector<int>{7});
}

}  // namespace
}  // namespace ft::test
