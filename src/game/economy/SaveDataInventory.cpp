// SaveDataInventory.cpp -- compact JSON writing and tolerant reading of the inventory record.
#include "game/economy/SaveDataInventory.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace ft {

namespace {

bool FitsInt(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max());
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }
    return false;
}

void ReadIds(const nlohmann::json& j, const char* key, std::vector<int>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) {
        Log::Warning("inventory save: '{}' is not an array; treated as empty", key);
        return;
    }
    for (const auto& v : *it) {
        if (FitsInt(v))
            out.push_back(static_cast<int>(v.get<int64_t>()));
        else
            Log::Warning("inventory save: '{}' holds {}, which is not an id; skipped", key, v.dump());
    }
}

}  // namespace

std::string SaveDataInventory::ToJson() const {
    nlohmann::ordered_json j;
    j["cases"] = cases;
    j["skins"] = skins;
    j["allowedSkins"] = allowedSkins;
    j["money"] = money;
    return j.dump();
}

std::optional<SaveDataInventory> SaveDataInventory::FromJson(std::string_view text, std::string* error) {
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = j.is_discarded() ? "not valid JSON" : "not a JSON object";
        return std::nullopt;
    }
    SaveDataInventory d;
    ReadIds(j, "cases", d.cases);
    ReadIds(j, "skins", d.skins);
    ReadIds(j, "allowedSkins", d.allowedSkins);
    if (auto it = j.find("money"); it != j.end() && !it->is_null()) {
        if (FitsInt(*it))
            d.money = static_cast<int>(it->get<int64_t>());
        else
            Log::Warning("inventory save: money {} is not a whole number in range; read as 0", it->dump());
    }
    return d;
}

}  // namespace ft
