// VizualizeInventory.cpp -- building the inventory list.
#include "game/economy/VizualizeInventory.h"

#include "engine/core/SingleInstance.h"
#include "engine/ui/Image.h"
#include "game/economy/EconomySprites.h"
#include "game/economy/ItemVisualize.h"
#include "game/economy/OpenCase.h"

namespace ft {

// Rebuilds the inventory list from the Inventory and turns clicks into StartOpen or ApplySkin
// calls. UpdateVisualize destroys the old rows and instantiates one per case, then one per skin.
// The case buttons it collects are what Update later locks and unlocks as OpenCase becomes busy or
// free.
VizualizeInventory* VizualizeInventory::instance() { return CurrentInstance<VizualizeInventory>(); }

void VizualizeInventory::Awake() {
    context().SetInstance(this);
    // Registered under the base type as well, so that code knowing only InventoryView finds this
    // screen.
    context().SetInstance<InventoryView>(this);
}

void VizualizeInventory::UpdateVisualize() {
    Transform* parent = parentForItems.get();
    Inventory* inv = Inventory::instance();
    if (!parent) return;
    // Iterates over a copy, because destroying a child may change the parent's own list.
    for (Transform* child : std::vector<Transform*>(parent->children()))
        context().Destroy(child->gameObject());
    caseButtons_.clear();
    if (!inv) return;

    for (const std::shared_ptr<Case>& c : inv->casesInInventory) {
        GameObject* item = context().Instantiate(templateItem, {}, {}, parent);
        if (!item) return;
        if (auto* v = item->GetComponentInChildren<ItemVisualize>(true)) {
            v->SetName(c->name);
            v->SetSprite(SpriteOf(c->icon));
            v->SetPrice("");
            v->id = c->id;
        }
        if (auto* b = item->GetComponentInChildren<Button>(true)) {
            // A weak reference keeps the listener from holding an opened case alive. The slot is
            // searched at the click: with cases A, B, C, once A is gone C is found at slot 1, not
            // 2.
            std::weak_ptr<Case> which = c;
            b->onClick.AddListener(this, [which] {
                Inventory* in = Inventory::instance();
                OpenCase* opener = OpenCase::instance();
                auto target = which.lock();
                if (!in || !opener || !target) return;
                // The slot at the time of the click: earlier cases may have been opened since.
                for (size_t slot = 0; slot < in->casesInInventory.size(); ++slot)
                    if (in->casesInInventory[slot] == target) {
                        opener->StartOpen(int(slot));
                        return;
                    }
            });
            OpenCase* opener = OpenCase::instance();
            // Rows built while a case is opening start locked.
            b->SetInteractable(!(opener && opener->isBusy()));
            caseButtons_.push_back(b);
        }
    }

    for (const auto& [id, skin] : inv->skinsInInventory) {
        GameObject* item = context().Instantiate(templateItem, {}, {}, parent);
        if (!item) return;
        if (auto* v = item->GetComponentInChildren<ItemVisualize>(true)) {
            v->SetName(skin.name);
            v->SetSprite(SpriteOf(skin.icon));
            v->SetPrice("");
            v->id = id;
        }
        if (auto* b = item->GetComponentInChildren<Button>(true)) {
            // The listener keeps its own copy of the id, so it does not depend on the map entry
            // still existing.
            const int skinId = id;
            b->onClick.AddListener(this, [skinId] {
                if (Inventory* in = Inventory::instance()) in->ApplySkin(skinId);
            });
        }
        bool have = false;
        const Skin& chosen = inv->GetSkin(skin.weapoID, have);
        // The returned skin counts only when have is true; a weapon without a chosen skin tints
        // nothing.
        if (have && chosen.id == skin.id)
            if (auto* image = item->GetComponentInChildren<Image>(true)) image->color = selectColor;
    }
}

void VizualizeInventory::Update() {
    OpenCase* opener = OpenCase::instance();
    const bool allow = !(opener && opener->isBusy());
    // Buttons destroyed since the last rebuild yield null and are skipped; the others are written
    // only when their state differs.
    for (auto& ref : caseButtons_)
        if (Button* b = ref.get(); b && b->interactable() != allow) b->SetInteractable(allow);
}

}  // namespace ft
