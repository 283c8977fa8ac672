// Shop.cpp -- building the shop list.
#include "game/economy/Shop.h"

#include "engine/ui/Button.h"
#include "game/economy/EconomySprites.h"
#include "game/economy/Inventory.h"
#include "game/economy/ItemVisualize.h"
#include "game/economy/VisualizeMoney.h"

namespace ft {

// Fills the shop with one item per catalogue case and sells a case when its button is clicked.
// VizualizeShopMenu ties each button to Buy with the case's index, and Buy leaves the purchase to
// the inventory, then reports the outcome through onPurchase. An index outside the catalogue, or
// no inventory, ends Buy with no report.
void Shop::Buy(int id) {
    Inventory* in = Inventory::instance();
    if (!in || id < 0 || id >= int(in->cases.size())) return;
    const int price = in->cases[size_t(id)].price;
    const int before = in->money();
    // Compared with the count after BuyCase: a larger one is the sign that the purchase went
    // through.
    const size_t owned = in->casesInInventory.size();
    in->BuyCase(id);
    // The inventory refuses quietly; the player must be told which it was.
    PurchaseResult r{id, in->casesInInventory.size() > owned, price, before};
    if (onPurchase) onPurchase(r);
}

void Shop::VizualizeShopMenu() {
    Inventory* inv = Inventory::instance();
    if (!inv) {
        Log::Warning("Shop on '{}': no Inventory in this context; the shop stays empty", name());
        return;
    }
    for (size_t i = 0; i < inv->cases.size(); ++i) {
        const Case& c = inv->cases[i];
        GameObject* item = context().Instantiate(templateCaseShop, {}, {}, transform());
        if (!item) return;  // the unknown template was logged
        if (auto* v = item->GetComponentInChildren<ItemVisualize>(true)) {
            v->SetName(c.name);
            v->SetSprite(SpriteOf(c.icon));
            v->SetPrice(VisualizeMoney::Dollar(c.price));
            v->id = int(i);
        }
        if (auto* b = item->GetComponentInChildren<Button>(true)) {
            // Captured by value, so each button keeps its own index after the loop moves on.
            const int id = int(i);
            b->onClick.AddListener(this, [this, id] { Buy(id); });
        }
    }
}

}  // namespace ft
