// EconomyCatalogue.cpp -- parsing the economy catalogue and building its textures.
#include "game/economy/EconomyCatalogue.h"

#include <nlohmann/json.hpp>
#include <type_traits>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/render/Texture.h"
#include "game/economy/SkinPattern.h"

namespace ft {

namespace {

// Typed reads that never throw: a value of the wrong type gives the fallback (logged).
template <class T>
T Field(const nlohmann::json& j, const char* key, T fallback, std::string_view origin,
        const std::string& what) {
    // A missing key and an explicit null both take the fallback silently; a value of the wrong
    // type is logged as well.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    // The test is chosen at compile time from T. A float field takes 8 as well as 8.5, an int
    // field refuses 8.0 because it parses as floating point, and an unsigned field also refuses
    // -1.
    bool ok;
    if constexpr (std::is_same_v<T, std::string>)
        ok = it->is_string();
    else if constexpr (std::is_floating_point_v<T>)
        ok = it->is_number();
    else if constexpr (std::is_unsigned_v<T>)
        ok = it->is_number_unsigned();
    else
        ok = it->is_number_integer();
    if (!ok) {
        Log::Warning("{}: {} has {} = {} of the wrong type; using the default", origin, what, key,
                     it->dump());
        return fallback;
    }
    return it->get<T>();
}

// A rejected entry leaves no gap, so later colours move up: [5, "#e0c050"] returns one colour,
// which ReadCase then takes as the body and not the accent. A missing or non-array list returns
// empty.
std::vector<Color> ReadColors(const nlohmann::json& j, std::string_view origin, const std::string& what) {
    std::vector<Color> out;
    auto it = j.find("colors");
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& c : *it) {
        Color col;
        if (c.is_string() && Color::FromHex(c.get<std::string>().c_str(), col))
            out.push_back(col);
        else
            Log::Warning("{}: {} has colour {} that is not #RRGGBB; ignored", origin, what, c.dump());
    }
    return out;
}

// Builds a skin with both textures whatever state the entry is in, so ids keep matching positions
// in the list. The caller's pattern is overwritten on the way and is the input for the drawing.
Skin ReadSkin(const nlohmann::json& j, size_t index, std::string_view origin, SkinPattern& pattern) {
    Skin s;
    s.id = int(index);
    const std::string what = "skin " + std::to_string(index);
    if (!j.is_object()) {
        Log::Error("{}: {} is not an object; kept as a plain grey skin so later ids stay put", origin, what);
        s.name = "Skin " + std::to_string(index);
        pattern = SkinPattern{};
    } else {
        s.name = Field<std::string>(j, "name", "Skin " + std::to_string(index), origin, what);
        s.weapoID = Field<int>(j, "weapon", 0, origin, what);
        pattern.kind = SkinPatternKind::Solid;
        std::string kind = Field<std::string>(j, "pattern", "solid", origin, what);
        if (!ParseSkinPatternKind(kind, pattern.kind))
            Log::Warning("{}: {} has unknown pattern '{}'; drawn as solid", origin, what, kind);
        pattern.colors = ReadColors(j, origin, what);
        pattern.scale = Field<float>(j, "scale", 8.0f, origin, what);
        // Without a seed in the file each position gets its own: skin 0 uses 1, skin 4 uses 5.
        pattern.seed = Field<unsigned>(j, "seed", unsigned(index + 1), origin, what);
    }
    Bitmap tex = GenerateSkinPattern(pattern, EconomyCatalogue::kTextureSize);
    s.skinTexture = Texture::FromBitmap(tex);
    s.skinTexture->name = "skin:" + s.name;
    s.icon = Texture::FromBitmap(MakeSkinIcon(tex, EconomyCatalogue::kIconSize, Color(0.1f, 0.1f, 0.12f)));
    s.icon->name = "skinicon:" + s.name;
    return s;
}

// skinCount is the size of the finished skin list; drops are checked against it, so an id stored
// here can index that list. An entry that is no object still yields a named, empty case, which
// keeps later case ids in place.
Case ReadCase(const nlohmann::json& j, size_t index, size_t skinCount, std::string_view origin) {
    Case c;
    c.id = int(index);
    const std::string what = "case " + std::to_string(index);
    if (!j.is_object()) {
        Log::Error("{}: {} is not an object; kept as an empty case", origin, what);
        c.name = "Case " + std::to_string(index);
    } else {
        c.name = Field<std::string>(j, "name", "Case " + std::to_string(index), origin, what);
        c.price = Field<int>(j, "price", 0, origin, what);
        if (auto d = j.find("drops"); d != j.end() && d->is_array()) {
            for (const auto& e : *d) {
                if (!e.is_object() || !e.contains("skin") || !e["skin"].is_number_integer()) {
                    Log::Error("{}: {} has a drop without a skin id; dropped", origin, what);
                    continue;
                }
                int skin = e["skin"].get<int>();
                if (skin < 0 || size_t(skin) >= skinCount) {
                    Log::Error("{}: {} drops skin {}, outside the {} skins; dropped", origin, what, skin,
                               skinCount);
                    continue;
                }
                // File order is kept because chance is a cumulative threshold. A skipped entry's
                // share goes to the next one: if 80 is refused from 50, 80, 100, draws 51 to 99
                // pick the entry with 100.
                c.skins.push_back({skin, Field<float>(e, "chance", 0.0f, origin, what)});
            }
        }
        if (c.skins.empty()) Log::Warning("{}: {} has no drops; opening it grants nothing", origin, what);
    }
    // Done for malformed cases too, so that they also get an icon. Each colour has its own
    // default: one listed colour sets the body and leaves the accent as it is.
    std::vector<Color> colors = j.is_object() ? ReadColors(j, origin, what) : std::vector<Color>{};
    Color body = colors.size() > 0 ? colors[0] : Color(0.35f, 0.38f, 0.42f);
    Color accent = colors.size() > 1 ? colors[1] : Color(0.9f, 0.75f, 0.2f);
    c.icon = Texture::FromBitmap(MakeCaseIcon(EconomyCatalogue::kIconSize, body, accent));
    c.icon->name = "caseicon:" + c.name;
    return c;
}

}  // namespace

std::optional<EconomyCatalogue> EconomyCatalogue::Parse(std::string_view json, std::string_view origin) {
    // The final false turns off exceptions, so broken text comes back as a discarded value, which
    // the next line tests first.
    nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("skins") || !j["skins"].is_array()) {
        Log::Error("{}: not a JSON object with a \"skins\" array; no skins or cases are available", origin);
        return std::nullopt;
    }
    EconomyCatalogue cat;
    // Skins are read before cases, since ReadCase needs their final count to check drops.
    const auto& skins = j["skins"];
    for (size_t i = 0; i < skins.size(); ++i) {
        SkinPattern pattern;
        cat.skins.push_back(ReadSkin(skins[i], i, origin, pattern));
    }
    if (auto cs = j.find("cases"); cs != j.end() && cs->is_array())
        for (size_t i = 0; i < cs->size(); ++i)
            cat.cases.push_back(ReadCase((*cs)[i], i, cat.skins.size(), origin));
    return cat;
}

std::optional<EconomyCatalogue> EconomyCatalogue::LoadDefault() {
    const std::string path = Paths::Asset("economy.json");
    auto text = Files::ReadText(path);
    if (!text) {
        Log::Error("economy catalogue {} is missing; set FIRETEAM_ASSETS to the assets folder", path);
        return std::nullopt;
    }
    return Parse(*text, path);
}

const EconomyCatalogue& EconomyCatalogue::Shared() {
    // Initialised on the first call and kept for the process, so a failed load is not retried:
    // later calls return the same empty catalogue.
    static const EconomyCatalogue shared = LoadDefault().value_or(EconomyCatalogue{});
    return shared;
}

}  // namespace ft
