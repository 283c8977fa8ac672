// Shop.cpp -- building the shop list.
#include "game/economy/Shop.h"

#include "engine/ui/Button.h"
#include "game/economy/EconomySprites.h"
#include "game/economy/Inventory.h"
#include "game/economy/ItemVisualize.h"
#include "game/economy/VisualizeMoney.h"

namespace ft {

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
            const int id = int(i);
            b->onClick.AddListener(this, [id] {
                if (Inventory* in = Inventory::instance()) in->BuyCase(id);
            });
        }
    }
}

}  // namespace ft
