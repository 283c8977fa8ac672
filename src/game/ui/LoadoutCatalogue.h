// LoadoutCatalogue.h -- what the loadout menu shows of the hub's weapon catalogue.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Image.h"

namespace ft {

enum class LoadoutSlot : uint8_t { Primary, Secondary, Knife };

struct LoadoutEntry {
    int id = -1;  // index in the hub's AllGameWeapons
    std::string name;
    std::string description;
    Sprite icon;
    LoadoutSlot slot = LoadoutSlot::Primary;
    bool allowed = true;  // not listed in the hub's NotAllowedWeapons
    // From the weapon catalogue's tuning; < 0 when unknown.
    int damage = -1;
    int roundsPerMinute = -1;
    int magazine = -1;
    int blastDamage = -1;  // a launcher's: what its projectile does at the centre of the blast
};

// The description with the weapon's numbers under it, in the player's language.
std::string LoadoutDescription(const LoadoutEntry& e);

// Where the entries come from. By default the hub's AllGameWeapons (when the weapon record is part
// of the build); a catalogue kept elsewhere, or a test, installs its own. Null restores the default.
using LoadoutSource = std::function<std::vector<LoadoutEntry>()>;
void SetLoadoutSource(LoadoutSource source);

// False for an id outside the catalogue (or when there is no catalogue yet).
bool FindLoadoutEntry(int id, LoadoutEntry& out);
// Every catalogue entry in id order; empty without a catalogue.
std::vector<LoadoutEntry> AllLoadoutEntries();
// The picture the loadout shows for the weapon with this display name; unset for a name the
// catalogue does not know.
Sprite WeaponIconByName(const std::string& weaponName);

}  // namespace ft
