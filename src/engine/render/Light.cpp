// Light.cpp -- sun lookup.
#include "engine/render/Light.h"

#include "engine/core/GameObject.h"
#include "engine/render/RenderRegistry.h"

namespace ft {

// Keeps each light in the registry from enable to disable or destruction, and finds the sun by
// scanning a context's registered lights for the first active directional one.
Light::~Light() { RenderRegistry<Light>::Disable(this); }
void Light::OnEnable() { RenderRegistry<Light>::Enable(this); }
void Light::OnDisable() { RenderRegistry<Light>::Disable(this); }

Light* Light::Sun(const Context& ctx) {
    for (Light* l : RenderRegistry<Light>::In(ctx))
        if (l->type == LightType::Directional && l->isActiveAndEnabled()) return l;
    return nullptr;
}

}  // namespace ft
