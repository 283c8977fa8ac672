// OrderedIntMap.h -- a small map from int keys that iterates in insertion order.
//
// The inventory's maps are saved "in the map's order of entries"; keeping insertion order makes
// the save file list skins in the order they were acquired, stable across runs.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace ft {

template <class V>
class OrderedIntMap {
public:
    using Entry = std::pair<int, V>;

    bool Contains(int key) const { return Find(key) != nullptr; }
    V* Find(int key) {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const V* Find(int key) const {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    // False when the key is already present (the old value stays).
    bool Add(int key, V value) {
        if (Contains(key)) return false;
        entries_.emplace_back(key, std::move(value));
        return true;
    }
    bool Remove(int key) {
        auto it =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
        if (it == entries_.end()) return false;
        entries_.erase(it);
        return true;
    }
    void Clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace ft
