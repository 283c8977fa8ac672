// KeepNewestChildren.cpp -- trims the oldest children of a feed panel.
#include "game/ui/KeepNewestChildren.h"

#include <vector>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"

namespace ft {

void KeepNewestChildren::LateUpdate() {
    Transform* t = transform();
    std::vector<GameObject*> alive;
    for (int i = 0; i < t->childCount(); ++i) {
        GameObject* g = t->GetChild(i)->gameObject();
        if (g->alive()) alive.push_back(g);
    }
    // Children are in creation order: the first ones are the oldest.
    const size_t keep = maxChildren > 0 ? size_t(maxChildren) : 0;
    for (size_t i = 0; i + keep < alive.size(); ++i) context().Destroy(alive[i]);
}

}  // namespace ft
