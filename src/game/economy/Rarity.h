// Rarity.h -- how rare a drop is, from its share of the case's drop table, and its colour.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/economy/Case.h"

namespace ft {

enum class Rarity : uint8_t { Common, Uncommon, Rare, Epic, Legendary };

// Draws out of 100 that give entry `entry` (as OpenCase picks: first chance >= r, else entry 0).
int DropOdds(const std::vector<ChanceCaseItem>& drops, size_t entry);
// 30+ in 100 Common, 20+ Uncommon, 12+ Rare, 8+ Epic, fewer Legendary.
Rarity RarityOfOdds(int oddsIn100);
// The rarity of `skinID` in a case: its first entry's; Common when the case does not drop it.
Rarity SkinRarity(const Case& c, int skinID);
Color RarityColor(Rarity r);
// The text key of the rarity's name ("rarity.Rare").
std::string RarityKey(Rarity r);

}  // namespace ft
