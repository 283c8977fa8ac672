// MatchCatalogue.h -- the match catalogues read from assets/ (modes.json, maps.json, match.json),
// and the registry that gives each game mode's load name its component.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/match/MatchSettings.h"

namespace ft {

class GameObject;
class GameManager;

struct MatchCatalogue {
    std::vector<GameType> modes;     // exactly four, in the order the hub's slots fix
    std::vector<MapSettings> maps;
    std::vector<float> timeLimits;   // minutes; entry 0 is 0 (unlimited)
    std::vector<int> scoreLimits;    // entry 0 is the unlimited choice
    // What a room made from the menu starts with: indices into the two lists above, never the
    // unlimited entry, so a match always ends.
    int defaultTimeLimit = 0;
    int defaultScoreLimit = 0;
    std::vector<std::string> rotation;
    std::vector<std::string> mapFiles;  // per map: its layout file under assets/maps/
    std::string gameVersion;
};

// The four load names in slot order; compared as exact strings (the last one ends in a blank).
const std::vector<std::string>& GameModeLoadNames();

// Checks every rule above; false with `error` saying what is wrong and where.
bool ParseMatchCatalogue(const std::string& modesJson, const std::string& mapsJson, const std::string& matchJson,
                         MatchCatalogue& out, std::string& error);
// Reads the three files from the assets folder.
bool LoadMatchCatalogue(MatchCatalogue& out, std::string& error);
// Copies the catalogues into the hub (GameTypeBehaviour is left for the scene to fill).
void ApplyMatchCatalogue(const MatchCatalogue& catalogue, GameManager& hub);

// Adds the mode component for a load name to the hub's object, disabled.
using GameModeFactory = std::function<Component*(GameObject& hubObject)>;
void RegisterGameMode(const std::string& loadName, GameModeFactory factory);
const GameModeFactory* FindGameMode(const std::string& loadName);
// Takes a mode's component away and hands it back (empty when there was none): the refusal of a
// mode nothing plays stays testable once every shipped mode has its component.
GameModeFactory UnregisterGameMode(const std::string& loadName);

}  // namespace ft
