// SingleInstance.h -- the one component of a kind in the current context (a hub, a manager, a menu).
//
// A component of such a kind looks itself up with CurrentInstance<T>() and, in Awake, claims the
// slot with ClaimInstance (a later copy replaces an earlier one) or ClaimFirstInstance (a copy a
// reloaded scene brings destroys itself, so the first keeps its state).
#pragma once

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"

namespace ft {

// Null without a current context or without a live instance.
template <class T>
T* CurrentInstance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->Instance<T>() : nullptr;
}

// `self` becomes the instance of T in its context.
template <class T>
void ClaimInstance(T* self) {
    self->context().template SetInstance<T>(self);
}

// `self` becomes the instance of T unless another live one is; then `self`'s object is destroyed
// and false returned.
template <class T>
bool ClaimFirstInstance(T* self) {
    Context& ctx = self->context();
    if (T* existing = ctx.template Instance<T>(); existing && existing != self) {
        ctx.Destroy(self->gameObject());
        return false;
    }
    ctx.template SetInstance<T>(self);
    return true;
}

}  // namespace ft
