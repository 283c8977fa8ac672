// SkinApply.cpp -- skin textures on tagged mesh renderers.
#include "game/economy/SkinApply.h"

#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/render/MeshRenderer.h"
#include "game/economy/Inventory.h"

namespace ft {

namespace {
// The texture a renderer had before its first skin, so "no skin" can restore it.
class OriginalSkinTexture : public Component {
public:
    std::shared_ptr<Texture> texture;
    Color color;
};
}  // namespace

int ApplySkinTexture(GameObject& model, const std::shared_ptr<Texture>& texture) {
    int changed = 0;
    for (MeshRenderer* r : model.GetComponentsInChildren<MeshRenderer>(true)) {
        if (!r->CompareTag("SkinMesh")) continue;
        GameObject* owner = r->gameObject();
        auto* original = owner->GetComponent<OriginalSkinTexture>();
        if (!original) {
            original = owner->AddComponent<OriginalSkinTexture>();
            if (const Material* m = r->sharedMaterial().get()) {
                original->texture = m->mainTexture;
                original->color = m->color;
            }
        }
        // A skin shows its own colours; the model's tint would darken it.
        Material& m = r->material();
        m.mainTexture = texture ? texture : original->texture;
        m.color = texture ? Color::white() : original->color;
        ++changed;
    }
    return changed;
}

int ApplyChosenSkin(GameObject& model, int weaponId) {
    Inventory* inv = Inventory::instance();
    bool have = false;
    std::shared_ptr<Texture> tex;
    if (inv) {
        const Skin& s = inv->GetSkin(weaponId, have);
        if (have) tex = s.skinTexture;
    }
    return ApplySkinTexture(model, tex);
}

}  // namespace ft
