// MapSurround.h -- what closes a map's play space and what stands beyond it: a row of buildings,
// rock faces or warehouses that stand over the boundary wall (so no one sees a bare wall from
// inside), and a backdrop of distant blocks, cranes, ships and a ring of hills, so the horizon is a
// skyline rather than a grey line. Built from the map file's "surround": {"style", "seed"}.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "content/match/MapToolkit.h"

namespace ft {

struct MapSurround {
    // "town" (houses and blocks), "yard" (sheds, silos and cranes), "cliffs" (rock faces and hills),
    // "harbor" (warehouses on three sides, the sea and ships on the fourth, to +z).
    std::string style;
    uint32_t seed = 1;
    float hillHeight = 30;  // the hills' tallest, metres
    std::string hillTint = "grass";
};

bool ParseSurround(const nlohmann::json& j, MapSurround& out, std::string& error);
const std::vector<std::string>& SurroundStyles();

// The brushes of the surround for a play space of `floor` (width, depth) centred on the origin; the
// boundary's inner face at the floor's edge. Colours missing from `look`'s palette are added.
std::vector<MapBrush> SurroundBrushes(const MapSurround& s, const Vector2& floor, MapLook& look);
// The ring of hills beyond, in world space: from about 1.1x to 2.6x the floor's half size.
std::shared_ptr<Mesh> HillRing(const MapSurround& s, const Vector2& floor);

}  // namespace ft
