// VisualizeMoney.cpp -- the money label.
#include "game/economy/VisualizeMoney.h"

#include "engine/core/GameObject.h"
#include "game/economy/Inventory.h"

namespace ft {

// Formats the inventory's money into the Text beside it, rewriting the label only when the amount
// differs from the last one shown.
std::string VisualizeMoney::Dollar(int money) {
    return std::to_string(money) + " $";
}

void VisualizeMoney::Show(int money) {
    oldMoney = money;
    if (Text* t = textMoney.get()) t->SetText(Dollar(money));
}

void VisualizeMoney::Start() {
    textMoney = gameObject()->GetComponent<Text>();
    // Shown unconditionally, as a balance of 0 equals oldMoney and Update would skip it.
    if (Inventory* inv = Inventory::instance()) Show(inv->money());
}

void VisualizeMoney::Update() {
    Inventory* inv = Inventory::instance();
    if (inv && inv->money() != oldMoney) Show(inv->money());
}

}  // namespace ft
