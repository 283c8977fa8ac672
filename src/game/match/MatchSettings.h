// MatchSettings.h -- the records of the match catalogues: game modes and maps.
#pragma once

#include <string>

#include <optional>
#include <string>

#include "engine/core/Component.h"

namespace ft {

// One game mode as the menu offers it and the room property "gm" names it.
struct GameType {
    std::string GameTypeFullName;     // shown in the match (server info, scoreboard title)
    std::string GameTypeLoadName;     // the key: "gm", the menu and room-list text; compared exactly
    Ref<Component> GameTypeBehaviour; // the mode component on the hub's object; enabled to run the mode
    bool TimeLimitEnabled = true;     // the menu offers a time limit for this mode
    bool ScoreLimitEnabled = false;   // the menu offers a score limit for this mode
    bool EndsWithoutLimits = false;   // the match ends by itself (the gun game's last step) with no limit set

    bool isSet() const { return !GameTypeLoadName.empty(); }
};

// One map: its scene name doubles as display name and as the room property "map".
struct MapSettings {
    std::string MapName;
    std::string MapLoadImage;  // preview picture (an image asset name) shown by the menu
    bool AllowVehicles = false;

    bool isSet() const { return !MapName.empty(); }
};

// A room to create, as a script or the bot match asks for it: checked against the catalogues
// once, before the menu is reached; unset numbers keep the menu's choice.
struct RoomSettings {
    std::string name;
    std::string mode;  // a mode's load name
    std::string map;   // a map's name; empty: the first of the list
    std::optional<float> timeLimitMinutes;
    std::optional<int> scoreLimit;
    std::optional<int> maxPlayers;
};

}  // namespace ft
