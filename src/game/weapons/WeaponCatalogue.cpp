// WeaponCatalogue.cpp -- reads and checks assets/weapons.json.
#include "game/weapons/WeaponCatalogue.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/match/GameManager.h"

namespace ft {
namespace {

using json = nlohmann::json;

// Turns the catalogue's JSON text into checked weapon entries and hands them to the hub. Loading
// passes the text to the parser, which reads entries in order, each with optional tuning, and
// stops at the first error with a message that gains its location on the way up. The caller's
// catalogue is replaced only when everything passed. The class names here are converted to
// WeaponClass by position, so their order must match that enum.
const char* const kClassNames[] = {"Rifle", "Sniper", "LightMachine", "Shotgun", "Launcher", "SubMachine", "Pistol", "Special"};
const char* const kModes[] = {"none", "bullet", "burst", "shotgun", "launcher", "knife"};
const char* const kModels[] = {"rifle", "sniper", "lmg", "shotgun", "launcher", "smg", "pistol", "knife"};

// N is deduced from the array, so a name added to a table is checked without changing a count.
template <size_t N>
bool OneOf(const std::string& v, const char* const (&names)[N]) {
    for (const char* n : names)
        if (v == n) return true;
    return false;
}

// The output is written only after all three elements proved numeric, so a failed read leaves it
// unchanged.
bool ReadVector(const json& j, Vector3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (const auto& e : j)
        if (!e.is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

// Reads the optional tuning fields; a field of the wrong type is an error, a missing one keeps its default.
bool ReadTuning(const json& t, WeaponTuning& w, std::string& error) {
    // The three readers return true for a missing key, which keeps the default and lets the chain
    // below go on. The comma expression sets the error and yields false in one return.
    auto num = [&](const char* key, auto& field) {
        if (!t.contains(key)) return true;
        if (!t[key].is_number()) return (error = fmt::format("\"{}\" must be a number", key), false);
        // Converts to the field's own type, so a fraction given for an int field is cut: 2.7
        // becomes 2.
        field = t[key].get<std::remove_reference_t<decltype(field)>>();
        return true;
    };
    auto str = [&](const char* key, std::string& field) {
        if (!t.contains(key)) return true;
        if (!t[key].is_string()) return (error = fmt::format("\"{}\" must be a string", key), false);
        field = t[key].get<std::string>();
        return true;
    };
    auto vec = [&](const char* key, Vector3& field) {
        if (!t.contains(key)) return true;
        if (!ReadVector(t[key], field)) return (error = fmt::format("\"{}\" must be three numbers", key), false);
        return true;
    };
    // The chain stops at the first bad field, so the error names that one. Fields read earlier
    // stay changed, which is harmless because the caller drops the entry on failure.
    bool ok = str("model", w.model) && num("damage", w.Damage) && num("clipSize", w.ClipSize) && num("clips", w.Clips) &&
              num("fireRate", w.FirstModeFireRate) && num("secondFireRate", w.SecondModeFireRate) &&
              num("range", w.WeaponRange) && num("impactForce", w.WeaponImpactForce) && str("firstMode", w.FirstMode) &&
              str("firstFiring", w.FirstModeFiringType) && str("secondMode", w.SecondMode) &&
              str("secondFiring", w.SecondModeFiringType) && vec("recoilRotation", w.RecoilRotation) &&
              vec("recoilKickback", w.RecoilKickback) && num("aimFov", w.AimFov) && num("aimSpeed", w.AimSpeedModifier) &&
              num("pellets", w.pelletsPerShot) && num("shotsPerBurst", w.shotsPerBurst) && num("burstTime", w.BurstTime) &&
              str("movement", w.movement) && num("reloadSeconds", w.reloadSeconds) && num("drawSeconds", w.drawSeconds) &&
              num("switchSeconds", w.switchSeconds) && num("fireSeconds", w.fireSeconds) && str("projectile", w.projectile) &&
              num("soundWeight", w.soundWeight);
    if (!ok) return false;
    // From here the checks see the merged values, defaults included. Setting only "firstMode" to
    // "launcher" fails, for instance, because the default projectile is empty.
    if (!OneOf(w.model, kModels)) return (error = fmt::format("unknown model \"{}\"", w.model), false);
    // "none" is in the shared mode table but is valid only for the second mode.
    if (!OneOf(w.FirstMode, kModes) || w.FirstMode == "none")
        return (error = fmt::format("unknown first mode \"{}\"", w.FirstMode), false);
    if (!OneOf(w.SecondMode, kModes)) return (error = fmt::format("unknown second mode \"{}\"", w.SecondMode), false);
    for (const std::string* f : {&w.FirstModeFiringType, &w.SecondModeFiringType})
        if (*f != "semi" && *f != "auto") return (error = fmt::format("firing type \"{}\" is neither semi nor auto", *f), false);
    if (w.movement != "Rifle" && w.movement != "Pistol") return (error = "movement must be Rifle or Pistol", false);
    if (w.ClipSize < 1 || w.Clips < 0 || w.Damage < 0) return (error = "clipSize must be at least 1, clips and damage not negative", false);
    // The second rate is checked even when the second mode is "none"; its default passes.
    if (w.FirstModeFireRate <= 0 || w.SecondModeFireRate <= 0) return (error = "fire rates must be above 0", false);
    if (w.reloadSeconds <= 0 || w.drawSeconds <= 0 || w.switchSeconds <= 0 || w.fireSeconds <= 0)
        return (error = "clip lengths must be above 0", false);
    if ((w.FirstMode == "launcher" || w.SecondMode == "launcher") && w.projectile.empty())
        return (error = "a launcher needs a \"projectile\" template", false);
    return true;
}

bool ReadEntry(const json& e, size_t index, WeaponCatalogueEntry& out, std::string& error) {
    if (!e.is_object()) return (error = "not an object", false);
    // Ids serve as indexes into the entries, so the second element must carry id 1. The type is
    // tested before the value is read, because a mismatched get would throw.
    if (!e.contains("id") || !e["id"].is_number_integer() || e["id"].get<int64_t>() != int64_t(index))
        return (error = fmt::format("\"id\" must be {} (ids are dense from 0, in order)", index), false);
    for (const char* key : {"key", "name", "class", "desc"})
        if (!e.contains(key) || !e[key].is_string() || e[key].get<std::string>().empty())
            return (error = fmt::format("\"{}\" must be a non-empty string", key), false);
    out.key = e["key"].get<std::string>();
    out.weapon.WeaponName = e["name"].get<std::string>();
    out.weapon.WeaponDesc = e["desc"].get<std::string>();
    const std::string cls = e["class"].get<std::string>();
    bool found = false;
    // The position in the table becomes the enum value: "Sniper" at index 1 gives WeaponClass(1).
    for (size_t i = 0; i < std::size(kClassNames); ++i)
        if (cls == kClassNames[i]) out.weapon.WeaponType = WeaponClass(i), found = true;
    if (!found) return (error = fmt::format("unknown class \"{}\"", cls), false);
    // Template and icon names come from the key, not the display name: key "scout" gives FP_scout,
    // TP_scout and WeaponIcon_scout. Renaming a key therefore requires matching assets.
    out.weapon.FirstPersonTemplate = Template(FirstPersonTemplateName(out.key));
    out.weapon.ThirdPersonTemplate = Template(ThirdPersonTemplateName(out.key));
    out.weapon.WeaponIcon = WeaponIconName(out.key);
    // An entry without "tuning" keeps every default and skips ReadTuning's checks.
    if (e.contains("tuning")) {
        if (!e["tuning"].is_object()) return (error = "\"tuning\" must be an object", false);
        if (!ReadTuning(e["tuning"], out.tuning, error)) return false;
    }
    return true;
}

}  // namespace

std::string FirstPersonTemplateName(const std::string& key) { return "FP_" + key; }
std::string ThirdPersonTemplateName(const std::string& key) { return "TP_" + key; }
std::string WeaponIconName(const std::string& key) { return "WeaponIcon_" + key; }

bool ParseWeaponCatalogue(const std::string& text, WeaponCatalogue& out, std::string& error) {
    json root;
    // Only the parse is guarded against exceptions; the reads that follow test presence and type
    // first.
    try {
        root = json::parse(text);
    } catch (const json::exception& ex) {
        error = fmt::format("not JSON: {}", ex.what());
        return false;
    }
    if (!root.is_object() || !root.contains("weapons") || !root["weapons"].is_array() || root["weapons"].empty()) {
        error = "expected an object with a non-empty \"weapons\" array";
        return false;
    }
    // Entries collect in a local catalogue, so an early return leaves the caller's one as it was.
    WeaponCatalogue c;
    const json& list = root["weapons"];
    for (size_t i = 0; i < list.size(); ++i) {
        WeaponCatalogueEntry entry;
        std::string why;
        if (!ReadEntry(list[i], i, entry, why)) {
            // Adds the position to the inner reason, as in: weapons[3]: unknown class "Bow".
            error = fmt::format("weapons[{}]: {}", i, why);
            return false;
        }
        // Keys must be unique because two equal ones would name the same templates and icon.
        for (const auto& other : c.entries)
            if (other.key == entry.key) return (error = fmt::format("weapons[{}]: key \"{}\" is used twice", i, entry.key), false);
        c.entries.push_back(std::move(entry));
    }
    // Read after the weapons because the valid range depends on their number: with three weapons,
    // ids 0 to 2 pass. Repeated ids are kept.
    if (root.contains("notAllowed")) {
        if (!root["notAllowed"].is_array()) return (error = "\"notAllowed\" must be an array of weapon ids", false);
        for (const auto& id : root["notAllowed"]) {
            if (!id.is_number_integer() || id.get<int64_t>() < 0 || id.get<int64_t>() >= int64_t(c.entries.size()))
                return (error = "\"notAllowed\" holds something that is not a weapon id", false);
            c.notAllowed.push_back(id.get<int>());
        }
    }
    out = std::move(c);
    return true;
}

bool LoadWeaponCatalogue(WeaponCatalogue& out, std::string& error) {
    const std::string path = Paths::Asset("weapons.json");
    auto text = Files::ReadText(path);
    if (!text) return (error = fmt::format("cannot read {}", path), false);
    if (!ParseWeaponCatalogue(*text, out, error)) {
        // The new text is built in full before it is assigned, so the old error can be part of it.
        error = fmt::format("{}: {}", path, error);
        return false;
    }
    return true;
}

const WeaponCatalogue* SharedWeaponCatalogue() {
    static std::unique_ptr<WeaponCatalogue> shared;
    static bool tried = false;
    if (!tried) {
        // Set before loading, so a failure is logged once and later calls return null without
        // reading the file again. The static keeps ownership; callers must not delete the pointer.
        tried = true;
        auto c = std::make_unique<WeaponCatalogue>();
        std::string error;
        if (LoadWeaponCatalogue(*c, error)) shared = std::move(c);
        else Log::Error("Weapon catalogue: {}; no weapons can be given", error);
    }
    return shared.get();
}

void ApplyWeaponCatalogue(const WeaponCatalogue& catalogue, GameManager& hub) {
    if (hub.AllGameWeapons.empty()) {
        // The hub gets its own copy of each weapon, so changes made there do not reach the
        // catalogue.
        for (const auto& e : catalogue.entries) hub.AllGameWeapons.push_back(std::make_shared<Weapon>(e.weapon));
    }
    // Tested apart from the weapon list, so a scene may preset either one and still receive the
    // other.
    if (hub.NotAllowedWeapons.empty()) hub.NotAllowedWeapons = catalogue.notAllowed;
    // Runs even when the hub's lists were preset. Sources are admitted under the display name,
    // with the tuned damage beside it.
    for (const auto& e : catalogue.entries) hub.damageRules.AdmitSource(e.weapon.WeaponName, e.tuning.Damage);
}

}  // namespace ft
