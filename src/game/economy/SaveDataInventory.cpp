// SaveDataInventory.cpp -- compact JSON writing and tolerant reading of the inventory record.
#include "game/economy/SaveDataInventory.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace ft {

namespace {

// Turns the inventory record into JSON text and back. Reading runs a depth scan, then the parser,
// then one step per known key; what remains is packed as text into otherFields, which writing
// unpacks again. An unusable value is left out and noted in a flag that all the reading steps
// share. Text that is too deep, does not parse or is not an object gives no record at all.
template <class Json>
bool FitsInt(const Json& v) {
    // Tested first because is_number_integer is true for unsigned values too: 18446744073709551615
    // read as int64_t would become -1 and pass the range test below.
    if (v.is_number_unsigned()) return v.template get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max());
    if (v.is_number_integer()) {
        int64_t i = v.template get<int64_t>();
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }
    // Floats end here as well, so 5.0 is refused although its value is whole.
    return false;
}

// A short text of a value for the log; the whole of a big one is no help there.
template <class Json>
std::string Brief(const Json& v) {
    std::string s = v.dump();
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

// Appends the good ids in file order and sets `damaged` without ever clearing it, so one flag can
// gather the result of several calls. [0,"x",2] gives 0 and 2 and sets it; an absent or null key
// does not.
void ReadIds(const nlohmann::ordered_json& j, const char* key, std::vector<int>& out, bool& damaged) {
    auto it = j.find(key);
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

// One pass without recursion, so the scan itself copes with any depth. Brackets inside strings do
// not count: [{"a":"]"}] gives 2. A closing bracket at depth 0 is skipped, since the unsigned
// counter would wrap.
size_t JsonNestingDepth(std::string_view text) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char ch : text) {
        if (inString) {
            // The character after a backslash is passed over, so \" does not end the string, while
            // in \\" the quote does.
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

std::string SaveDataInventory::ToJson() const {
    nlohmann::ordered_json j;
    // ordered_json keeps insertion order, so these four assignments fix the order of the text.
    j["cases"] = cases;
    j["skins"] = skins;
    j["allowedSkins"] = allowedSkins;
    j["money"] = money;
    if (!otherFields.empty()) {
        auto other = nlohmann::ordered_json::parse(otherFields, nullptr, false);
        // Text that does not parse to an object adds nothing, and a carried key that equals a
        // known one loses to the field.
        if (other.is_object())
            for (auto& [key, value] : other.items())
                if (!j.contains(key)) j[key] = value;
    }
    return j.dump();
}

std::optional<SaveDataInventory> SaveDataInventory::FromJson(std::string_view text, std::string* error, bool* damaged) {
    bool dropped = false;
    // Cleared before any return, so a refused text leaves it false: the flag tells of dropped
    // values, not of failure.
    if (damaged) *damaged = false;
    // Checked before parsing: the parser, and anything that prints the value, recurse per level.
    if (size_t depth = JsonNestingDepth(text); depth > kMaxJsonDepth) {
        if (error) *error = "nested " + std::to_string(depth) + " levels deep (at most " + std::to_string(kMaxJsonDepth) + ")";
        return std::nullopt;
    }
    // Ordered, so that the fields carried for another build keep their order through a rewrite.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = j.is_discarded() ? "not valid JSON" : "not a JSON object";
        return std::nullopt;
    }
    SaveDataInventory d;
    ReadIds(j, "cases", d.cases, dropped);
    ReadIds(j, "skins", d.skins, dropped);
    ReadIds(j, "allowedSkins", d.allowedSkins, dropped);
    // -5, 2.5 and 3000000000 all leave money at 0 and set the flag; null leaves 0 without setting
    // it.
    if (auto it = j.find("money"); it != j.end() && !it->is_null()) {
        // Money is earned and spent, never owed: below 0 the file is damaged or edited.
        if (FitsInt(*it) && it->get<int64_t>() >= 0) {
            d.money = static_cast<int>(it->get<int64_t>());
        } else {
            Log::Warning("inventory save: money {} is not a whole number from 0 to {}; read as 0", Brief(*it),
                         std::numeric_limits<int>::max());
            dropped = true;
        }
    }
    nlohmann::ordered_json other = nlohmann::ordered_json::object();
    for (auto& [key, value] : j.items())
        if (key != "cases" && key != "skins" && key != "allowedSkins" && key != "money") other[key] = value;
    // With no other keys the text stays empty rather than "{}", so the record still equals one
    // built without it.
    if (!other.empty()) d.otherFields = other.dump();
    if (damaged) *damaged = dropped;
    return d;
}

}  // namespace ft
