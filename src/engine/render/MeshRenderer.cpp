// MeshRenderer.cpp -- per-renderer materials and registration with the renderer.
#include "engine/render/MeshRenderer.h"

#include "engine/render/RenderRegistry.h"

namespace ft {

// Lists the renderer in the registry while it is enabled, and gives it a private material on
// demand.
MeshRenderer::~MeshRenderer() { RenderRegistry<MeshRenderer>::Disable(this); }

Material& MeshRenderer::material() {
    // The flag makes later calls return the same copy; with no shared material, a default one is
    // created.
    if (!ownsMaterial_) {
        sharedMaterial_ = sharedMaterial_ ? sharedMaterial_->Clone() : std::make_shared<Material>();
        ownsMaterial_ = true;
    }
    return *sharedMaterial_;
}

void MeshRenderer::OnEnable() { RenderRegistry<MeshRenderer>::Enable(this); }
void MeshRenderer::OnDisable() { RenderRegistry<MeshRenderer>::Disable(this); }

}  // namespace ft
