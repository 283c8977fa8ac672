// PropertyTable.cpp -- ordered key-value table operations.
#include "net/wire/PropertyTable.h"

#include <algorithm>

namespace ft {

// Stores properties as key-value entries in insertion order and finds them by linear scan. Set
// keeps keys unique, and Merge builds on Set and Remove to apply a batch of changes. The typed
// getters go through Find and return the caller's fallback when the key is absent or holds another
// type.
PropertyTable::PropertyTable(std::initializer_list<Entry> entries) {
    for (auto& e : entries) Set(e.first, e.second);
}

// An existing key keeps its position and only its value changes; a new key goes to the end.
void PropertyTable::Set(std::string key, Value value) {
    for (auto& e : entries_)
        if (e.first == key) { e.second = std::move(value); return; }
    entries_.emplace_back(std::move(key), std::move(value));
}

// The pointer refers into entries_, so do not hold it across a Set or Remove.
const Value* PropertyTable::Find(std::string_view key) const {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

bool PropertyTable::Remove(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

void PropertyTable::Merge(const PropertyTable& changes) {
    for (auto& e : changes.entries_) {
        // Null in a change set means delete: {a=1, b=2} merged with {a=null, c=3} gives {b=2,
        // c=3}.
        if (e.second.isNull()) Remove(e.first);
        else Set(e.first, e.second);
    }
}

// The result follows this table's order, not that of keys; keys it lacks are skipped.
PropertyTable PropertyTable::Filtered(const std::vector<std::string>& keys) const {
    PropertyTable out;
    for (auto& e : entries_)
        if (std::find(keys.begin(), keys.end(), e.first) != keys.end()) out.entries_.push_back(e);
    return out;
}

std::string PropertyTable::ToString() const {
    std::string s = "{";
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i) s += ", ";
        s += entries_[i].first + "=" + entries_[i].second.ToString();
    }
    return s + "}";
}

int32_t PropertyTable::GetInt(std::string_view key, int32_t fallback) const {
    auto* v = Find(key);
    // The type must match exactly, with no conversion: a stored float yields the fallback here.
    return v && v->is<int32_t>() ? v->get<int32_t>() : fallback;
}
float PropertyTable::GetFloat(std::string_view key, float fallback) const {
    auto* v = Find(key);
    return v && v->is<float>() ? v->get<float>() : fallback;
}
uint8_t PropertyTable::GetByte(std::string_view key, uint8_t fallback) const {
    auto* v = Find(key);
    return v && v->is<uint8_t>() ? v->get<uint8_t>() : fallback;
}
std::string PropertyTable::GetString(std::string_view key, std::string fallback) const {
    auto* v = Find(key);
    return v && v->is<std::string>() ? v->get<std::string>() : fallback;
}

}  // namespace ft
