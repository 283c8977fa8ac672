// WriteRule.h -- a room's rule for writing one property key (declared by the game, kept by the service).
#pragma once

#include <cstdint>
#include <string>

namespace ft::wire {

// Who may write one property key of a room (playerScope false) or of every player (true).
// A sender in `setters` writes any value; one only in `adders` may raise an integer by
// 0..maxAdd over the stored value (absent = 0). Keys without a rule: anyone, any value.
enum WriterBits : uint8_t { kWriterOwner = 1, kWriterMaster = 2, kWriterAnyone = 4 };
struct WriteRule {
    std::string key;
    bool playerScope = true;
    uint8_t setters = kWriterAnyone;
    uint8_t adders = 0;
    int32_t maxAdd = 0;
    template <class A> void Fields(A& a) { a.Name(key); a.Bool(playerScope); a.U8(setters); a.U8(adders); a.I32(maxAdd); }
    bool operator==(const WriteRule&) const = default;
};

}  // namespace ft::wire
