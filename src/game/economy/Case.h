// Case.h -- a case of the catalogue with its drop table.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ft {

// Held by pointer only, so screens can include this without the renderer's headers.
class Texture;

// One possible drop. `chance` is a cumulative threshold in percent: the first entry whose
// chance is >= a draw r in 0..99 wins (see OpenCase).
struct ChanceCaseItem {
    int skinID = 0;
    float chance = 0.0f;
};

struct Case {
    std::shared_ptr<Texture> icon;
    std::string name;
    int price = 0;
    std::vector<ChanceCaseItem> skins;  // possible drops in order
    int id = 0;                         // index in Inventory::cases; written when a case is added

    // Price and id are not carried over (0 until the inventory sets the id).
    [[nodiscard]] Case CloneObject() const {
        Case c;
        c.name = name;
        c.skins = skins;
        c.icon = icon;
        return c;
    }
};

}  // namespace ft
