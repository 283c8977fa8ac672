// Shop.h -- the shop list: one item per catalogue case with its price; a click buys one.
#pragma once

#include <functional>

#include "engine/core/Context.h"

namespace ft {

struct PurchaseResult {
    int caseId = -1;
    bool bought = false;  // false: not enough money, nothing changed
    int price = 0;
    int moneyBefore = 0;
};

class Shop : public Component {
public:
    // Called after every click on an item, bought or refused; may be empty.
    std::function<void(const PurchaseResult&)> onPurchase;
    // Buys case `id` as a click does.
    void Buy(int id);

    // Template data: one shop item (an ItemVisualize and a Button), instantiated under this object.
    Template templateCaseShop;

    // Builds the list; runs once, when the shop starts.
    void VizualizeShopMenu();
    void Start() override { VizualizeShopMenu(); }
};

}  // namespace ft
