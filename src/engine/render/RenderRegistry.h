// RenderRegistry.h -- the enabled render components of every context, so a frame visits only them.
//
// Components add themselves in OnEnable and leave in OnDisable (and in their destructor, in case
// a context goes away without disabling them). Several contexts may live in one process; the
// renderer keeps only those of its own context. Main thread only.
#pragma once

#include <algorithm>
#include <vector>

namespace ft {

template <class T>
class RenderRegistry {
public:
    static void Add(T* item) {
        auto& v = items();
        if (std::find(v.begin(), v.end(), item) == v.end()) v.push_back(item);
    }
    static void Remove(T* item) {
        auto& v = items();
        auto it = std::find(v.begin(), v.end(), item);
        if (it != v.end()) v.erase(it);
    }
    // In the order they were enabled.
    static const std::vector<T*>& All() { return items(); }

private:
    static std::vector<T*>& items() {
        static std::vector<T*> v;
        return v;
    }
};

}  // namespace ft
