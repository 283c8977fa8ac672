// PropertyTable.h -- string-keyed table of typed values for room and player properties.
//
// Keeps insertion order (a room's initial properties are listed in the order they were set).
// A null value in a write means "remove this key" when merged into a stored table.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Value.h"

namespace ft {

class PropertyTable {
public:
    using Entry = std::pair<std::string, Value>;

    PropertyTable() = default;
    PropertyTable(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, or appends it.
    void Set(std::string key, Value value);
    // Null when absent.
    const Value* Find(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    bool Remove(std::string_view key);
    void Clear() { entries_.clear(); }

    // Each key of `changes` is written over this table; a null value removes the key.
    void Merge(const PropertyTable& changes);
    // Only the entries whose keys are in `keys` (for the lobby listing).
    PropertyTable Filtered(const std::vector<std::string>& keys) const;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    bool operator==(const PropertyTable&) const = default;
    std::string ToString() const;

    // Typed reads: the fallback when absent or of another type.
    int32_t GetInt(std::string_view key, int32_t fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    uint8_t GetByte(std::string_view key, uint8_t fallback = 0) const;
    std::string GetString(std::string_view key, std::string fallback = {}) const;

private:
    std::vector<Entry> entries_;
};

}  // namespace ft
