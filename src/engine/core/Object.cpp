// Object.cpp -- the process-wide handle table behind Ref.
#include "engine/core/Object.h"

#include <vector>

namespace ft {

namespace {
struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
std::vector<Slot>& Slots() {
    // A function-local static is built on first use, so objects constructed during static
    // initialisation still find the table ready.
    static std::vector<Slot> slots(1);  // index 0 is never used
    return slots;
}
std::vector<uint32_t>& FreeList() {
    static std::vector<uint32_t> free;
    return free;
}
size_t g_live = 0;
}  // namespace

Object::Object() { ObjectRegistry::Register(this); }
Object::~Object() { ObjectRegistry::Release(this); }

void ObjectRegistry::Register(Object* o) {
    auto& slots = Slots();
    auto& free = FreeList();
    uint32_t index;
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.push_back({});
    }
    // A recycled slot keeps the generation raised when its last object went, so old handles to
    // that index do not match the new object.
    slots[index].object = o;
    o->index_ = index;
    o->generation_ = slots[index].generation;
    ++g_live;
}

void ObjectRegistry::Invalidate(Object* o) {
    // A second call must not raise the generation again. The index stays off the free list here,
    // because the object's memory still exists; Release returns it.
    if (o->destroyed_) return;
    o->destroyed_ = true;
    auto& slot = Slots()[o->index_];
    if (slot.object == o) {
        slot.object = nullptr;
        // Generation 0 means "never set" in Ref, so skip it on wrap.
        if (++slot.generation == 0) slot.generation = 1;
    }
}

void ObjectRegistry::Release(Object* o) {
    auto& slots = Slots();
    if (o->index_ >= slots.size()) return;
    auto& slot = slots[o->index_];
    // False if Invalidate already cleared the slot, in which case the generation has been raised
    // and only the index needs returning.
    if (slot.object == o) {
        slot.object = nullptr;
        if (++slot.generation == 0) slot.generation = 1;
    }
    FreeList().push_back(o->index_);
    --g_live;
}

Object* ObjectRegistry::Resolve(uint32_t index, uint32_t generation) {
    auto& slots = Slots();
    if (index >= slots.size()) return nullptr;
    const Slot& s = slots[index];
    return s.generation == generation ? s.object : nullptr;
}

size_t ObjectRegistry::LiveCount() { return g_live; }

}  // namespace ft
