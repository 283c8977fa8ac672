// MeshRenderer.cpp -- per-renderer materials and registration with the renderer.
#include "engine/render/MeshRenderer.h"

#include "engine/render/RenderRegistry.h"

namespace ft {

MeshRenderer::~MeshRenderer() { RenderRegistry<MeshRenderer>::Remove(this); }

Material& MeshRenderer::material() {
    if (!ownsMaterial_) {
        // With no shared material a default one is created, so the returned reference is valid
        // either way. After this first call, later edits to the shared original no longer reach
        // this renderer.
        sharedMaterial_ = sharedMaterial_ ? sharedMaterial_->Clone() : std::make_shared<Material>();
        ownsMaterial_ = true;
    }
    return *sharedMaterial_;
}

void MeshRenderer::OnEnable() { RenderRegistry<MeshRenderer>::Add(this); }
void MeshRenderer::OnDisable() { RenderRegistry<MeshRenderer>::Remove(this); }

}  // namespace ft
