// Rarity.cpp -- drop odds by counting the draws, and the rarity tiers.
#include "game/economy/Rarity.h"

#include "game/economy/OpenCase.h"

namespace ft {

// Works out a skin's rarity by running all 100 draws through OpenCase::PickDrop, so the tier
// follows the same rule that fills the strip. SkinRarity finds the skin's first entry, counts its
// draws and maps that count to a tier, which RarityColor and RarityKey turn into a colour and a
// text key.
int DropOdds(const std::vector<ChanceCaseItem>& drops, size_t entry) {
    int n = 0;
    for (int r = 0; r < 100; ++r) n += OpenCase::PickDrop(drops, r) == int(entry) ? 1 : 0;
    return n;
}

Rarity RarityOfOdds(int odds) {
    // Tested from the highest bound down: 19 misses 20 and is Rare.
    if (odds >= 30) return Rarity::Common;
    if (odds >= 20) return Rarity::Uncommon;
    if (odds >= 12) return Rarity::Rare;
    if (odds >= 8) return Rarity::Epic;
    return Rarity::Legendary;
}

Rarity SkinRarity(const Case& c, int skinID) {
    for (size_t k = 0; k < c.skins.size(); ++k)
        if (c.skins[k].skinID == skinID) return RarityOfOdds(DropOdds(c.skins, k));
    return Rarity::Common;
}

Color RarityColor(Rarity r) {
    switch (r) {
        case Rarity::Common: return {0.72f, 0.75f, 0.78f, 1};
        case Rarity::Uncommon: return {0.36f, 0.80f, 0.36f, 1};
        case Rarity::Rare: return {0.25f, 0.55f, 1.00f, 1};
        case Rarity::Epic: return {0.70f, 0.35f, 0.95f, 1};
        case Rarity::Legendary: return {1.00f, 0.70f, 0.15f, 1};
    }
    return Color::white();
}

std::string RarityKey(Rarity r) {
    // Indexed by the enum's value, so the order here must match the declaration of Rarity.
    static const char* names[] = {"Common", "Uncommon", "Rare", "Epic", "Legendary"};
    return std::string("rarity.") + names[size_t(r)];
}

}  // namespace ft
