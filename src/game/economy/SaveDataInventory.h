// SaveDataInventory.h -- the inventory save file's record and its JSON text.
//
// Written as one line of compact JSON with the fields in declaration order, e.g.
//   {"cases":[0,2,2],"skins":[5,12],"allowedSkins":[5],"money":340}
// Read tolerantly: keys in any order, a missing array is empty, a missing `money` is 0. Keys this
// build does not read (a newer build's) are carried in `otherFields` and written back after the
// known ones, so running an older build loses nothing. Entries of the wrong type, and money below
// 0 or past the int range, are dropped with a warning; only text that is not a JSON object fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ft {

struct SaveDataInventory {
    std::vector<int> cases;         // case ids in inventory order, duplicates kept
    std::vector<int> skins;         // owned skin ids
    std::vector<int> allowedSkins;  // chosen skin ids, at most one per weapon
    int money = 0;
    // The keys other than the four above with their values, as the text of one JSON object
    // (empty when there are none).
    std::string otherFields;

    bool operator==(const SaveDataInventory&) const = default;

    [[nodiscard]] std::string ToJson() const;
    // Null (with `error` set) when the text is not a JSON object or is nested deeper than
    // kMaxJsonDepth. `damaged` tells that a value was dropped (wrong type, out of range).
    [[nodiscard]] static std::optional<SaveDataInventory> FromJson(std::string_view text,
                                                                   std::string* error = nullptr,
                                                                   bool* damaged = nullptr);
};

inline constexpr size_t kMaxJsonDepth = 64;
// The deepest nesting of arrays and objects in a JSON text, found without parsing it.
size_t JsonNestingDepth(std::string_view text);

}  // namespace ft
