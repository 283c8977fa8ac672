// LoadoutCatalogue.cpp -- reads the hub's weapon catalogue for the loadout menu.
#include "game/ui/LoadoutCatalogue.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "game/match/GameManager.h"
#include "game/match/TextTable.h"
#include "game/ui/IconRegistry.h"
#include "game/ui/WeaponSilhouettes.h"

#include "game/match/Weapon.h"
#include "game/weapons/ProjectileBehaviour.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {
namespace {

// Turns weapon records into the entries the loadout menu shows, and looks them up by id or by
// display name. Every query asks the installed source first and falls back to the hub's weapon
// list when none is set. Entries are built anew on each call, so they follow the hub's current
// list and its banned weapons. An entry joins the weapon record with the tuning catalogue, and
// numbers that stay unknown are left out of the description.
LoadoutSource& Source() {
    static LoadoutSource source;
    return source;
}

}  // namespace

void SetLoadoutSource(LoadoutSource source) { Source() = std::move(source); }

namespace {

LoadoutEntry MakeEntry(const GameManager& hub, int id, const Weapon& w) {
    LoadoutEntry e;
    e.id = id;
    e.name = w.WeaponName;
    e.description = w.WeaponDesc;
    e.icon = FindIcon(w.WeaponIcon);
    if (!e.icon.isSet()) e.icon = WeaponSilhouette(uint8_t(w.WeaponType));  // nobody drew this one
    // Every class other than Pistol and Special keeps the default slot, Primary.
    if (w.WeaponType == WeaponClass::Pistol) e.slot = LoadoutSlot::Secondary;
    else if (w.WeaponType == WeaponClass::Special) e.slot = LoadoutSlot::Knife;
    e.allowed = std::find(hub.NotAllowedWeapons.begin(), hub.NotAllowedWeapons.end(), id) ==
                hub.NotAllowedWeapons.end();
    // The tuning is found by the same index as the hub's list. Without a catalogue or an entry
    // there, the numbers stay at -1 and LoadoutDescription skips them.
    if (const WeaponCatalogue* c = SharedWeaponCatalogue(); c && id >= 0 && size_t(id) < c->entries.size()) {
        const WeaponTuning& t = c->entries[size_t(id)].tuning;
        // The catalogue's own words are English; the table has them in every language.
        if (const std::string key = "weapon.desc." + c->entries[size_t(id)].key; Texts().Has("en", key))
            e.description = Tr(key);
        // A launcher's round hurts by its blast alone: the hit itself does nothing.
        if (t.FirstMode == "launcher") e.blastDamage = int(std::lround(kRocketBlastDamage));
        else e.damage = t.Damage;
        e.magazine = t.ClipSize;
        // The rate is the seconds between two rounds: 0.09 gives 666.7, shown as 667. Zero would
        // divide by zero, so the number stays unknown.
        if (t.FirstModeFireRate > 0) e.roundsPerMinute = int(std::lround(60.0f / t.FirstModeFireRate));
    }
    return e;
}

}  // namespace

static bool HubEntry(int id, LoadoutEntry& out) {
    GameManager* hub = GameManager::instance();
    if (!hub || id < 0 || size_t(id) >= hub->AllGameWeapons.size() || !hub->AllGameWeapons[size_t(id)]) {
        Log::Warning("Loadout: no weapon with id {} in the catalogue", id);
        return false;
    }
    out = MakeEntry(*hub, id, *hub->AllGameWeapons[size_t(id)]);
    return true;
}

static std::vector<LoadoutEntry> HubEntries() {
    std::vector<LoadoutEntry> out;
    GameManager* hub = GameManager::instance();
    if (!hub) return out;
    // Empty slots are skipped, so a position in the result is not an id: with slot 1 empty, the
    // second entry has id 2.
    for (size_t i = 0; i < hub->AllGameWeapons.size(); ++i)
        if (hub->AllGameWeapons[i]) out.push_back(MakeEntry(*hub, int(i), *hub->AllGameWeapons[i]));
    return out;
}


std::string LoadoutDescription(const LoadoutEntry& e) {
    std::string stats;
    auto add = [&stats](const char* key, const std::string& value) {
        if (!stats.empty()) stats += "\n";
        stats += Tr(key) + ": " + value;
    };
    // Damage of 0 is still shown, as only negative values mean unknown; rate and magazine must be
    // above 0.
    if (e.damage >= 0) add("loadout.damage", std::to_string(e.damage));
    if (e.blastDamage >= 0) add("loadout.blastDamage", std::to_string(e.blastDamage));
    if (e.roundsPerMinute > 0) add("loadout.fireRate", TrFormat("loadout.perMinute", {std::to_string(e.roundsPerMinute)}));
    if (e.magazine > 0 && e.slot != LoadoutSlot::Knife) add("loadout.magazine", std::to_string(e.magazine));
    if (stats.empty()) return e.description;
    return e.description.empty() ? stats : e.description + "\n\n" + stats;
}

// With a source installed, the entry can be moved out because the list is this call's own copy.
bool FindLoadoutEntry(int id, LoadoutEntry& out) {
    if (!Source()) return HubEntry(id, out);
    for (LoadoutEntry& e : Source()())
        if (e.id == id) {
            out = std::move(e);
            return true;
        }
    Log::Warning("Loadout: no weapon with id {} in the catalogue", id);
    return false;
}

std::vector<LoadoutEntry> AllLoadoutEntries() { return Source() ? Source()() : HubEntries(); }

// Compares the exact display name and takes the first match. Each call builds the whole list, so
// keep the result rather than asking every frame.
Sprite WeaponIconByName(const std::string& weaponName) {
    for (const LoadoutEntry& e : AllLoadoutEntries())
        if (e.name == weaponName) return e.icon;
    return {};
}

}  // namespace ft
