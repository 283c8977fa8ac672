// WeaponShapes.h -- each weapon kind's parts shaped with the modelling kit and merged per finish,
// built once per kind and shared by every copy (first person, third person, menus).
#pragma once

#include <string>
#include <vector>

#include "content/model/ModelKit.h"

namespace ft::weaponcontent {

struct ShapedWeapon {
    // Everything that never moves apart from the weapon, merged per finish; the parts that wear the
    // player's weapon skin apart from the rest.
    std::vector<modelkit::ModelBuilder::Piece> body, skinned;
    // Parts the clips move on their own ("Magazine", "Pump", "Bolt"): placed at `at` (model
    // space), their pieces built about that point.
    struct Moving {
        std::string name;
        Vector3 at;
        std::vector<modelkit::ModelBuilder::Piece> pieces;
    };
    std::vector<Moving> moving;
    size_t triangles = 0;
};

// Built on first use and kept; `distant` for the copies other people carry (seen from metres away).
const ShapedWeapon& ShapeOf(const std::string& kind, bool distant = false);
// The most triangles a kind may take (the third-person copies of twenty people share the frame).
inline constexpr size_t kWeaponTriangleBudget = 3000;
inline constexpr size_t kDistantWeaponTriangleBudget = 1200;

}  // namespace ft::weaponcontent
