// Light.cpp -- sun lookup.
#include "engine/render/Light.h"

#include "engine/core/GameObject.h"
#include "engine/render/RenderRegistry.h"

namespace ft {

// Lights enter a registry shared by all contexts when enabled and leave it on disable or
// destruction; the sun lookup scans it, filtering by context, type and active state.
Light::~Light() { RenderRegistry<Light>::Remove(this); }
void Light::OnEnable() { RenderRegistry<Light>::Add(this); }
void Light::OnDisable() { RenderRegistry<Light>::Remove(this); }

Light* Light::Sun(const Context& ctx) {
    for (Light* l : RenderRegistry<Light>::All())
        if (&l->context() == &ctx && l->type == LightType::Directional && l->isActiveAndEnabled()) return l;
    return nullptr;
}

}  // namespace ft
