// MatchSettings.h -- the records of the match catalogues: game modes and maps.
#pragma once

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

    bool isSet() const { return !GameTypeLoadName.empty(); }
};

// One map: its scene name doubles as display name and as the room property "map".
struct MapSettings {
    std::string MapName;
    std::string MapLoadImage;  // preview picture (an image asset name) shown by the menu
    bool AllowVehicles = false;

    bool isSet() const { return !MapName.empty(); }
};

}  // namespace ft
