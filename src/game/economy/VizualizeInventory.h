// VizualizeInventory.h -- the inventory screen: unopened cases first, then owned skins; a click on a
// case opens it, a click on a skin chooses it; chosen skins are tinted.
#pragma once

#include <vector>

#include "engine/core/Context.h"
#include "engine/ui/Button.h"
#include "game/economy/Inventory.h"

namespace ft {

class VizualizeInventory : public InventoryView {
public:
    static VizualizeInventory* instance();

    Ref<Transform> parentForItems;              // the list container
    Color selectColor{0.55f, 0.85f, 0.45f, 1};  // tint of the items of chosen skins
    Template templateItem;                      // an ItemVisualize, a Button and an Image

    // Rebuilds the list; called when the screen is enabled and by the inventory after each change.
    void UpdateVisualize() override;

    void Awake() override;
    void OnEnable() override { UpdateVisualize(); }
    // Case buttons are not interactable while a case is being opened.
    void Update() override;

private:
    std::vector<Ref<Button>> caseButtons_;
};

}  // namespace ft
