// EconomyCatalogue.h -- the skin and case catalogues read from assets/economy.json.
//
// Format:
//   {"skins":[{"name":"Default","weapon":0,"pattern":"solid","colors":["#8a8d91"],"scale":8,"seed":1},...],
//    "cases":[{"name":"Field Case","price":100,"colors":["#4a6b3a","#e0c050"],
//              "drops":[{"skin":1,"chance":50},{"skin":2,"chance":80},{"skin":3,"chance":100}]},...]}
// A skin's id is its position, so a bad skin entry is kept as a plain grey skin (logged) rather
// than dropped, which would shift every later id. A drop naming a skin outside the catalogue is
// dropped (logged).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/economy/Case.h"
#include "game/economy/Skin.h"

namespace ft {

struct EconomyCatalogue {
    std::vector<Skin> skins;
    std::vector<Case> cases;

    static constexpr int kTextureSize = 128;
    static constexpr int kIconSize = 64;

    // Null (logged) when the text is not a JSON object with a "skins" array.
    [[nodiscard]] static std::optional<EconomyCatalogue> Parse(std::string_view json,
                                                               std::string_view origin = "economy.json");
    // Reads Paths::Asset("economy.json").
    [[nodiscard]] static std::optional<EconomyCatalogue> LoadDefault();
    // LoadDefault once per process (textures are shared by every client); empty when it failed.
    static const EconomyCatalogue& Shared();
};

}  // namespace ft
