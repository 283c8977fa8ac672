// MeshRenderer.h -- draws a mesh with a material at its object's transform.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderRegistry.h"

namespace ft {

class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat)
        : mesh(std::move(m)), sharedMaterial_(std::move(mat)) {}
    ~MeshRenderer() override;

    std::shared_ptr<Mesh> mesh;
    // Not drawn while set; the renderer keeps its place (a disabled component is not drawn either).
    bool hidden = false;
    bool castShadows = true;
    bool receiveShadows = true;
    // Drawn in place of `mesh` (in every pass, shadows too) while the main camera is farther than
    // `lodDistance` from this object (0: always `mesh`): a person 15 m off is a few dozen pixels
    // tall, and a software renderer pays for every vertex on one thread. A null `lodMesh` is not
    // drawn at all out there.
    std::shared_ptr<Mesh> lodMesh;
    float lodDistance = 0;

    // The material drawn: shared with other renderers until material() gives this renderer its own
    // copy (then it is that copy). Setting it drops the own copy.
    const std::shared_ptr<Material>& sharedMaterial() const { return sharedMaterial_; }
    void SetSharedMaterial(std::shared_ptr<Material> m) {
        sharedMaterial_ = std::move(m);
        ownsMaterial_ = false;
    }
    // This renderer's own material: copied from the shared one on first use, so changes made
    // through it (a skin's texture) reach this renderer only.
    Material& material();
    bool hasOwnMaterial() const { return ownsMaterial_; }
    // What is drawn (null draws plain white).
    const Material* drawnMaterial() const { return sharedMaterial_.get(); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderRegistry<MeshRenderer>;
    RenderRegistry<MeshRenderer>::Slot renderSlot_;
    friend class Renderer;
    friend class ShadowPass;
    // Kept by the renderer: how many frames in a row it drew this renderer unmoved. A caster that
    // has settled has its shadow drawn once and kept.
    struct Settling {
        Matrix4x4 model;
        uint64_t meshId = 0, meshVersion = 0;
        uint32_t stillFrames = 0;
    };
    mutable Settling settling_;
    std::shared_ptr<Material> sharedMaterial_;
    bool ownsMaterial_ = false;
};

}  // namespace ft
