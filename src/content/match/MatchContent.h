// MatchContent.h -- what the match scenes share: the catalogues, the generated ambient clips and the
// map layouts, read once from assets/ when content is registered.
#pragma once

#include <string>
#include <vector>

#include "content/match/MapSurround.h"
#include "content/match/MapToolkit.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Math.h"
#include "game/match/MatchCatalogue.h"

namespace ft {

class Context;

inline constexpr const char* kServerListEntryTemplate = "ServerListEntry";
// The hub's network identity: a scene view with the same id on every client.
inline constexpr int32_t kHubViewId = 1;

struct MapBox {
    Vector3 at, size;
    Color color;
};
struct MapSpawn {
    std::string tag;
    Vector3 at;
    float yawDegrees = 0;
};
struct MapLayout {
    std::string name;
    Vector2 floorSize{60, 60};
    Color floorColor{0.55f, 0.57f, 0.52f, 1};
    Vector3 cameraAt{0, 20, -30}, cameraLookAt{0, 0, 0};
    std::vector<MapBox> walls, boxes;  // plain coloured boxes (older layouts)
    std::vector<MapBrush> brushes;     // props already expanded into brushes
    std::vector<MapProp> props;
    std::vector<MapZone> zones;
    MapLook look;
    // What closes the play space and stands beyond it (none when the file has no "surround").
    bool hasSurround = false;
    MapSurround surround;
    std::vector<MapBrush> surroundBrushes;
    std::vector<MapSpawn> spawns;  // tags "DeathMatchSpawn", "RedTeamSpawn", "BlueTeamSpawn", "VehicleSpawn"
};

struct MatchContentData {
    MatchCatalogue catalogue;
    std::vector<AudioClipPtr> ambient;  // 0: menu theme, 1: map ambience
    std::vector<MapLayout> maps;        // the maps whose layouts are valid
};

// Null (after logging why) when the catalogues are missing or malformed.
const MatchContentData* MatchContent();

// Checks a map layout file; false with `error` naming the problem.
bool ParseMapLayout(const std::string& name, const std::string& json, MapLayout& out, std::string& error);

void BuildMainMenuScene(Context& ctx);
void BuildMapScene(Context& ctx, const MapLayout& layout);

}  // namespace ft
