// DamageRules.cpp -- the known damage sources and the largest amount.
#include "game/match/DamageRules.h"

#include <algorithm>

namespace ft {

DamageRules::DamageRules() : sources_{hazard::Falling, hazard::Zone, hazard::Mine, hazard::World} {}

void DamageRules::AdmitSource(const std::string& name, int32_t largestAmount) {
    sources_.insert(name);
    admitted_ = true;
    largest_ = std::max(largest_, largestAmount);
}

}  // namespace ft
