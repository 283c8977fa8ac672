// WriteRules.cpp -- a write is checked key by key against the rule of its scope.
#include "service/WriteRules.h"

#include <cstdint>

namespace ft::service {

using namespace ft::wire;

namespace {

bool Matches(uint8_t bits, Writer who) {
    return (bits & kWriterAnyone) || ((bits & kWriterOwner) && who.owner) || ((bits & kWriterMaster) && who.master);
}

// An adder may only raise an integer, by at most maxAdd; an absent value counts as 0. A stale
// sender that writes the value already stored (its add lost a race) changes nothing and passes.
bool IsAllowedAdd(const WriteRule& rule, const Value* stored, const Value& next) {
    const int32_t* to = next.tryGet<int32_t>();
    if (!to) return false;
    int64_t from = 0;
    if (stored) {
        const int32_t* s = stored->tryGet<int32_t>();
        if (!s) return false;
        from = *s;
    }
    int64_t delta = int64_t(*to) - from;
    return delta >= 0 && delta <= rule.maxAdd;
}

}  // namespace

const std::string* DeniedKey(const std::vector<WriteRule>& rules, bool playerScope, Writer who,
                             const PropertyTable& current, const PropertyTable& changes) {
    for (auto& [key, value] : changes) {
        for (auto& rule : rules) {
            if (rule.playerScope != playerScope || rule.key != key) continue;
            if (Matches(rule.setters, who)) break;
            if (Matches(rule.adders, who) && IsAllowedAdd(rule, current.Find(key), value)) break;
            return &key;
        }
    }
    return nullptr;
}

}  // namespace ft::service
