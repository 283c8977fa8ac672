// Object.h -- the base of scene objects and components, and generation-checked weak handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ft {

// Anything that can be destroyed and referred to by a Ref. Destroying marks the object absent
// at once (every Ref to it turns null); its memory stays valid until the end of the frame, so
// raw pointers held as locals within a frame stay usable.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // False from the moment Destroy is called on it (or on an ancestor).
    bool alive() const { return !destroyed_; }
    uint32_t handleIndex() const { return index_; }
    uint32_t handleGeneration() const { return generation_; }

protected:
    Object();

private:
    friend class ObjectRegistry;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
    bool destroyed_ = false;
};

// Process-wide table from (index, generation) to live objects. Single-threaded by contract: only
// the thread that runs the contexts touches it.
class ObjectRegistry {
public:
    static Object* Resolve(uint32_t index, uint32_t generation);
    // Marks the object destroyed: every handle to it resolves to null from now on.
    static void Invalidate(Object* o);
    static size_t LiveCount();

private:
    friend class Object;
    static void Register(Object* o);
    static void Release(Object* o);
};

// Weak handle: `get()` is null once the object is destroyed. Cheap to copy; compares by identity.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.ptr_), index_(o.index_), generation_(o.generation_) {}

    void reset(T* p = nullptr) {
        ptr_ = p;
        if (p) {
            const Object* o = p;
            index_ = o->handleIndex();
            generation_ = o->alive() ? o->handleGeneration() : 0;
        } else {
            index_ = generation_ = 0;
        }
    }
    T* get() const {
        if (generation_ == 0) return nullptr;
        return ObjectRegistry::Resolve(index_, generation_) ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Identity, not liveness: two handles to the same (possibly destroyed) object are equal.
    bool operator==(const Ref& o) const { return ptr_ == o.ptr_ && generation_ == o.generation_; }
    bool operator==(const T* p) const { return get() == p; }
    // Was it ever set (even if the object has since been destroyed)?
    bool isSet() const { return ptr_ != nullptr; }

private:
    template <class U>
    friend class Ref;
    T* ptr_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace ft
