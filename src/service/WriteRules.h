// WriteRules.h -- the per-key property write rules a room declares (who may set, who may only add).
#pragma once

#include <string>
#include <vector>

#include "net/wire/Messages.h"

namespace ft::service {

struct Writer {
    bool owner = false;   // writes his own player table
    bool master = false;
};

// Null when `changes` may be written over `current` by `who`; otherwise the first key refused.
// Keys no rule names may be written by anyone.
const std::string* DeniedKey(const std::vector<wire::WriteRule>& rules, bool playerScope, Writer who,
                             const PropertyTable& current, const PropertyTable& changes);

}  // namespace ft::service
