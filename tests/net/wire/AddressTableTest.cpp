// AddressTableTest.cpp -- the connection table: look-ups stay right through puts, replacements,
// erasures (which shift runs back) and growth.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "net/wire/AddressTable.h"

namespace ft::test {
namespace {

using ft::wire::AddressTable;

// Against a map, with few addresses and ids so runs form and erasures have to shift them.
TEST(AddressTable, AgreesWithAMapThroughPutsReplacementsAndErasures) {
    std::vector<int> values(64);
    AddressTable<int> table(12345);
    std::map<std::pair<uint64_t, uint32_t>, int*> model;
    std::mt19937 rng(3);
    for (int step = 0; step < 50000; ++step) {
        uint64_t address = rng() % 4;
        uint32_t id = rng() % 300;
        unsigned op = rng() % 10;
        if (op < 5) {
            int* v = &values[rng() % values.size()];
            table.Put(address, id, v);
            model[{address, id}] = v;
        } else if (op < 8) {
            table.Erase(address, id);
            model.erase({address, id});
        }
        auto it = model.find({address, id});
        ASSERT_EQ(table.Find(address, id), it == model.end() ? nullptr : it->second) << "step " << step;
        ASSERT_EQ(table.size(), model.size());
        if (step % 1000 == 0) {
            for (auto& [k, v] : model) ASSERT_EQ(table.Find(k.first, k.second), v) << "step " << step;
        }
    }
    EXPECT_GT(model.size(), 100u);
}

}  // namespace
}  // namespace ft::test
