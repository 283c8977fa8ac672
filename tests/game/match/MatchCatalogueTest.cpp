// The match catalogues as shipped, and the checks that reject a malformed one.
#include <gtest/gtest.h>

#include "content/match/MatchContent.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/match/MatchCatalogue.h"

using namespace ft;

namespace {

// Loads the shipped match catalogue and its map layouts, then parses small ones held as strings to
// check defaults and rejections. The three texts below form a valid catalogue together; a
// rejection case replaces one of them with a faulty text, so the reported reason must come from
// that one. The layout test works the same way, joining one fault to a shared block of valid
// spawns.
const char* kModes = R"([
  {"fullName": "Team Deathmatch", "loadName": "Коммандный бой", "scoreLimitEnabled": true},
  {"fullName": "Deathmatch", "loadName": "Бой насмерть"},
  {"fullName": "Test Mode", "loadName": "Test"},
  {"fullName": "Gun Game", "loadName": "Гонка вооружений "}])";
// Map A leaves allowVehicles out to show its default, and B sets it.
const char* kMaps = R"([{"name": "A"}, {"name": "B", "allowVehicles": true}])";
// No default limits are given, so the parser has to pick them, and the rotation names only maps
// listed in kMaps.
const char* kMatch = R"({"gameVersion": "v", "timeLimits": [0, 5], "scoreLimits": [0, 10], "rotation": ["A", "B"]})";

}  // namespace

TEST(MatchCatalogue, ShippedCataloguesLoad) {
    MatchCatalogue c;
    std::string error;
    ASSERT_TRUE(LoadMatchCatalogue(c, error)) << error;
    // An ASSERT, since the lines below index the modes up to 3.
    ASSERT_EQ(c.modes.size(), 4u);
    EXPECT_EQ(c.modes[3].GameTypeLoadName, "Гонка вооружений ");  // with its trailing blank
    EXPECT_EQ(c.modes[1].GameTypeFullName, "Deathmatch");
    EXPECT_TRUE(c.modes[0].ScoreLimitEnabled);
    EXPECT_FALSE(c.modes[1].ScoreLimitEnabled);
    EXPECT_EQ(c.timeLimits.front(), 0.0f);
    // A room made from the menu ends by itself.
    EXPECT_EQ(c.timeLimits.at(size_t(c.defaultTimeLimit)), 10.0f);
    EXPECT_EQ(c.scoreLimits.at(size_t(c.defaultScoreLimit)), 25);
    EXPECT_GE(c.maps.size(), 2u);
    EXPECT_GE(c.rotation.size(), 1u);
    // Every shipped map has a valid layout with the three kinds of spawn point.
    for (size_t i = 0; i < c.maps.size(); ++i) {
        // mapFiles runs parallel to maps: entry i is the layout file of map i.
        auto text = Files::ReadText(Paths::Asset(c.mapFiles[i]));
        ASSERT_TRUE(text) << c.mapFiles[i];
        MapLayout layout;
        EXPECT_TRUE(ParseMapLayout(c.maps[i].MapName, *text, layout, error)) << c.maps[i].MapName << ": " << error;
    }
}

TEST(MatchCatalogue, DefaultsAndFlags) {
    MatchCatalogue c;
    std::string error;
    ASSERT_TRUE(ParseMatchCatalogue(kModes, kMaps, kMatch, c, error)) << error;
    // The deathmatch entry has no time limit flag, so a mode has a time limit unless told
    // otherwise.
    EXPECT_TRUE(c.modes[1].TimeLimitEnabled);
    EXPECT_FALSE(c.maps[0].AllowVehicles);
    EXPECT_TRUE(c.maps[1].AllowVehicles);
    EXPECT_EQ(c.gameVersion, "v");
    // In [0, 5] entry 0 means unlimited, so the pick is index 1, the 5.
    EXPECT_EQ(c.defaultTimeLimit, 1) << "without a default the first limited entry";
    EXPECT_EQ(c.defaultScoreLimit, 1);
}

TEST(MatchCatalogue, MalformedCataloguesAreRejectedWithTheReason) {
    struct Case { std::string modes, maps, match; const char* mentions; };
    // A copy of kModes that lacks only the blank at the end of the last load name, which has to
    // match exactly. If kModes stopped containing that text, find would give npos and replace
    // would throw.
    std::string noBlank = kModes;
    const std::string withBlank = "вооружений \"";
    noBlank.replace(noBlank.find(withBlank), withBlank.size(), "вооружений\"");
    // The two last cases concern the defaults: index 0 exists in its list but is refused, and so
    // is a score default given as the string "9".
    const Case cases[] = {
        {"{", kMaps, kMatch, "not valid JSON"},
        {R"([{"fullName": "x", "loadName": "Test"}])", kMaps, kMatch, "exactly 4"},
        {noBlank, kMaps, kMatch, "must have the load name"},
        {kModes, "[]", kMatch, "non-empty list of maps"},
        {kModes, R"([{"name": "A"}, {"name": "A"}])", kMatch, "listed twice"},
        {kModes, kMaps, R"({"gameVersion": "v", "timeLimits": [5], "scoreLimits": [0], "rotation": ["A"]})", "start with 0"},
        {kModes, kMaps, R"({"gameVersion": "v", "timeLimits": [0], "scoreLimits": [0], "rotation": []})", "at least one map"},
        {kModes, kMaps, R"({"gameVersion": "v", "timeLimits": [0], "scoreLimits": [0], "rotation": ["C"]})", "\"C\""},
        {kModes, kMaps, R"({"timeLimits": [0], "scoreLimits": [0], "rotation": ["A"]})", "gameVersion"},
        {kModes, kMaps, R"({"gameVersion": "v", "timeLimits": [0, 5], "scoreLimits": [0], "rotation": ["A"], "defaultTimeLimit": 0})", "defaultTimeLimit"},
        {kModes, kMaps, R"({"gameVersion": "v", "timeLimits": [0, 5], "scoreLimits": [0, 9], "rotation": ["A"], "defaultScoreLimit": "9"})", "defaultScoreLimit"},
    };
    for (const Case& c : cases) {
        MatchCatalogue out;
        // A marker set beforehand: a failed parse must leave the caller's catalogue as it was.
        out.gameVersion = "untouched";
        std::string error;
        EXPECT_FALSE(ParseMatchCatalogue(c.modes, c.maps, c.match, out, error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
        EXPECT_EQ(out.gameVersion, "untouched");
    }
}

TEST(MapLayout, MalformedLayoutsAreRejected) {
    // A spawn is four numbers, position and then yaw. Only the red one has a yaw of 90, which lets
    // the last check recognise it.
    const std::string spawns = R"("spawns": {"DeathMatchSpawn": [[0,0,0,0]], "RedTeamSpawn": [[1,0,0,90]], "BlueTeamSpawn": [[2,0,0,0]]})";
    struct Case { std::string json; const char* mentions; };
    // For faults in a list the message must carry the entry's index, such as walls[0], so that a
    // map's author can find it.
    const Case cases[] = {
        {"[1,2]", "expected an object"},
        {"{" + spawns + R"(, "floor": [0, 10]})", "floor"},
        {"{" + spawns + R"(, "walls": [{"at": [0,0], "size": [1,1,1]}]})", "walls[0]"},
        {"{" + spawns + R"(, "boxes": [{"at": [0,0,0], "size": [1,-1,1]}]})", "boxes[0]"},
        {R"({"spawns": {"DeathMatchSpawn": [[0,0,0,0]], "RedTeamSpawn": [[1,0,0,0]]}})", "BlueTeamSpawn needs"},
        {R"({"spawns": {"DeathMatchSpawn": [[0,0,0]], "RedTeamSpawn": [[1,0,0,0]], "BlueTeamSpawn": [[2,0,0,0]]}})",
         "DeathMatchSpawn[0]"},
    };
    for (const Case& c : cases) {
        MapLayout m;
        std::string error;
        EXPECT_FALSE(ParseMapLayout("X", c.json, m, error)) << c.json;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
    }
    // The shared spawns alone are a valid layout. This shows that the cases above did not fail
    // because of them, and that floor, walls and boxes may be left out.
    MapLayout ok;
    std::string error;
    ASSERT_TRUE(ParseMapLayout("X", "{" + spawns + "}", ok, error)) << error;
    EXPECT_EQ(ok.spawns.size(), 3u);
    EXPECT_FLOAT_EQ(ok.spawns[1].yawDegrees, 90.0f);
}
