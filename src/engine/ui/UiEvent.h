// UiEvent.h -- a list of listeners that a widget calls (a click, a changed value).
//
// Listeners run in the order added. One added with an owner component is skipped once that
// component is destroyed, so a widget that outlives its listener's object never calls a dead one.
// Adding or removing listeners from inside a listener takes effect on the next Invoke.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace ft {

template <class... A>
class UiEvent {
public:
    using Listener = std::function<void(A...)>;

    int AddListener(Listener f) { return Add(std::move(f), nullptr); }
    int AddListener(Component* owner, Listener f) { return Add(std::move(f), owner); }
    void RemoveListener(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { entries_.clear(); }
    size_t listenerCount() const { return entries_.size(); }

    void Invoke(A... args) const {
        std::vector<Entry> snapshot = entries_;
        for (const Entry& e : snapshot) {
            if (e.hasOwner && !e.owner.get()) continue;
            e.fn(args...);
        }
    }

private:
    struct Entry {
        int id;
        Listener fn;
        Ref<Component> owner;
        bool hasOwner;
    };
    int Add(Listener f, Component* owner) {
        int id = nextId_++;
        entries_.push_back({id, std::move(f), Ref<Component>(owner), owner != nullptr});
        return id;
    }
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

}  // namespace ft
