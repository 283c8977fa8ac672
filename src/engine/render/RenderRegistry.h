// RenderRegistry.h -- the enabled render components of one context, so a frame visits only its own.
//
// Components join in OnEnable and leave in OnDisable (and in their destructor, should a context
// go away without disabling them). Each keeps its place in its registry (a `Slot`), so joining
// and leaving cost no search; a leaver leaves a hole that the next reader closes, keeping the
// order they were enabled in. The registry lives with its context (Context::Local) and outlives
// the context's objects. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Context.h"

namespace ft {

template <class T>
class RenderRegistry {
public:
    // Held by each registered component as its `renderSlot_`.
    struct Slot {
        RenderRegistry* registry = nullptr;
        int32_t index = -1;
    };

    static void Enable(T* item) { item->context().template Local<RenderRegistry>().Add(item); }
    static void Disable(T* item) {
        if (RenderRegistry* r = item->renderSlot_.registry) r->Remove(item);
    }
    // The enabled components of `ctx`, in the order they were enabled.
    static const std::vector<T*>& In(const Context& ctx) {
        static const std::vector<T*> none;
        const RenderRegistry* r = ctx.FindLocal<RenderRegistry>();
        return r ? r->All() : none;
    }

    const std::vector<T*>& All() const {
        if (holes_ > 0) Compact();
        return items_;
    }

private:
    void Add(T* item) {
        Slot& s = item->renderSlot_;
        if (s.registry) return;
        s.registry = this;
        s.index = int32_t(items_.size());
        items_.push_back(item);
    }
    void Remove(T* item) {
        Slot& s = item->renderSlot_;
        items_[size_t(s.index)] = nullptr;
        s = Slot{};
        ++holes_;
    }
    void Compact() const {
        size_t w = 0;
        for (T* item : items_)
            if (item) {
                item->renderSlot_.index = int32_t(w);
                items_[w++] = item;
            }
        items_.resize(w);
        holes_ = 0;
    }

    mutable std::vector<T*> items_;
    mutable size_t holes_ = 0;
};

}  // namespace ft
