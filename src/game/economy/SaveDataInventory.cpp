// SaveDataInventory.cpp -- compact JSON writing and tolerant reading of the inventory record.
#include "game/economy/SaveDataInventory.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace ft {

namespace {

// Turns the inventory record into JSON text and back, keeping what it can of a damaged save.
// FromJson first measures the nesting, then parses, then reads each field; a value that FitsInt
// refuses is logged, left out and noted in one shared flag, while the rest is kept. Text that is
// too deep, invalid or not an object yields no record.
bool FitsInt(const nlohmann::json& v) {
    // Tested first because the library also counts unsigned values as integers, and one above the
    // int64 range would wrap to a negative number in the read below.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max());
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }
    return false;
}

// A short text of a value for the log; the whole of a big one is no help there.
std::string Brief(const nlohmann::json& v) {
    std::string s = v.dump();
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

void ReadIds(const nlohmann::json& j, const char* key, std::vector<int>& out, bool& damaged) {
    auto it = j.find(key);
    // A missing or null array is ordinary and does not count as damage.
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) {
        Log::Warning("inventory save: '{}' is not an array; treated as empty", key);
        damaged = true;
        return;
    }
    for (const auto& v : *it) {
        if (FitsInt(v)) {
            out.push_back(static_cast<int>(v.get<int64_t>()));
        } else {
            Log::Warning("inventory save: '{}' holds {}, which is not an id; skipped", key, Brief(v));
            damaged = true;
        }
    }
}

}  // namespace

// Tracks the open brackets and the highest count reached, so {"cases":[0,2]} gives 2. A stray
// closing bracket at depth 0 is ignored, as the unsigned count would wrap.
size_t JsonNestingDepth(std::string_view text) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char ch : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and the brackets behind it stay uncounted.
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
            continue;
        }
        if (ch == '"') inString = true;
        else if (ch == '[' || ch == '{') deepest = std::max(deepest, ++depth);
        else if ((ch == ']' || ch == '}') && depth > 0) --depth;
    }
    return deepest;
}

namespace {

}  // namespace

std::string SaveDataInventory::ToJson() const {
    // The ordered type keeps the fields as assigned; the default one would sort them by key.
    nlohmann::ordered_json j;
    j["cases"] = cases;
    j["skins"] = skins;
    j["allowedSkins"] = allowedSkins;
    j["money"] = money;
    return j.dump();
}

std::optional<SaveDataInventory> SaveDataInventory::FromJson(std::string_view text, std::string* error, bool* damaged) {
    bool dropped = false;
    if (damaged) *damaged = false;
    // Checked before parsing: the parser, and anything that prints the value, recurse per level.
    if (size_t depth = JsonNestingDepth(text); depth > kMaxJsonDepth) {
        if (error) *error = "nested " + std::to_string(depth) + " levels deep (at most " + std::to_string(kMaxJsonDepth) + ")";
        return std::nullopt;
    }
    // With the last argument false, a syntax error gives a discarded value instead of an
    // exception.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = j.is_discarded() ? "not valid JSON" : "not a JSON object";
        return std::nullopt;
    }
    SaveDataInventory d;
    ReadIds(j, "cases", d.cases, dropped);
    ReadIds(j, "skins", d.skins, dropped);
    ReadIds(j, "allowedSkins", d.allowedSkins, dropped);
    if (auto it = j.find("money"); it != j.end() && !it->is_null()) {
        if (FitsInt(*it)) {
            d.money = static_cast<int>(it->get<int64_t>());
        } else {
            Log::Warning("inventory save: money {} is not a whole number in range; read as 0", Brief(*it));
            dropped = true;
        }
    }
    if (damaged) *damaged = dropped;
    return d;
}

}  // namespace ft
