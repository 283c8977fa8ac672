// Shop.h -- the shop list: one item per catalogue case with its price; a click buys one.
#pragma once

#include "engine/core/Context.h"

namespace ft {

class Shop : public Component {
public:
    // Template data: one shop item (an ItemVisualize and a Button), instantiated under this object.
    Template templateCaseShop;

    // Builds the list; runs once, when the shop starts.
    void VizualizeShopMenu();
    void Start() override { VizualizeShopMenu(); }
};

}  // namespace ft
