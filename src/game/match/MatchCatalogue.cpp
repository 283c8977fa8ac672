// MatchCatalogue.cpp -- reading and checking the match catalogues; the game-mode registry.
#include "game/match/MatchCatalogue.h"

#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/match/GameManager.h"

namespace ft {

using nlohmann::json;

// Built on the first call and never changed afterwards, so the returned reference stays valid.
// ParseModes compares these strings byte for byte, spelling and blanks included: changing one here
// makes it refuse a modes.json that still has the old form.
const std::vector<std::string>& GameModeLoadNames() {
    static const std::vector<std::string> names = {"Коммандный бой", "Бой насмерть", "Test", "Гонка вооружений "};
    return names;
}

namespace {

// The result is always false, so a parser can set the error and leave in a single return
// statement.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// Appends to out.modes first and checks number and order afterwards, so a refused list leaves
// entries behind. ParseMatchCatalogue therefore passes a scratch catalogue.
bool ParseModes(const json& j, MatchCatalogue& out, std::string& error) {
    if (!j.is_array()) return Fail(error, "modes.json: expected a list of game modes");
    for (size_t i = 0; i < j.size(); ++i) {
        const json& m = j[i];
        // The order of these tests matters: operator[] on a const json needs the key to exist, so
        // contains() has to come before it.
        if (!m.is_object() || !m.contains("fullName") || !m.contains("loadName") || !m["fullName"].is_string() ||
            !m["loadName"].is_string())
            return Fail(error, fmt::format("modes.json: entry {} needs the strings \"fullName\" and \"loadName\"", i));
        GameType t;
        t.GameTypeFullName = m["fullName"].get<std::string>();
        t.GameTypeLoadName = m["loadName"].get<std::string>();
        // A mode that gives only its two names is limited by time, not by score, and does not end
        // without limits.
        t.TimeLimitEnabled = m.value("timeLimitEnabled", true);
        t.ScoreLimitEnabled = m.value("scoreLimitEnabled", false);
        t.EndsWithoutLimits = m.value("endsWithoutLimits", false);
        out.modes.push_back(std::move(t));
    }
    const auto& names = GameModeLoadNames();
    // The count is checked before the names, which keeps out.modes[i] in range in the loop below.
    // Three entries end here with "expected exactly 4 game modes, found 3".
    if (out.modes.size() != names.size())
        return Fail(error, fmt::format("modes.json: expected exactly {} game modes, found {}", names.size(), out.modes.size()));
    for (size_t i = 0; i < names.size(); ++i)
        if (out.modes[i].GameTypeLoadName != names[i])
            return Fail(error, fmt::format("modes.json: entry {} must have the load name \"{}\", found \"{}\"", i, names[i],
                                           out.modes[i].GameTypeLoadName));
    return true;
}

// Appends to maps and mapFiles in step, so one index serves both lists.
bool ParseMaps(const json& j, MatchCatalogue& out, std::string& error) {
    if (!j.is_array() || j.empty()) return Fail(error, "maps.json: expected a non-empty list of maps");
    std::set<std::string> seen;
    for (size_t i = 0; i < j.size(); ++i) {
        const json& m = j[i];
        if (!m.is_object() || !m.contains("name") || !m["name"].is_string() || m["name"].get<std::string>().empty())
            return Fail(error, fmt::format("maps.json: entry {} needs a non-empty string \"name\"", i));
        MapSettings s;
        s.MapName = m["name"].get<std::string>();
        // insert() reports false in .second when the name is already in the set. Names must be
        // unique because the rotation refers to maps by name alone.
        if (!seen.insert(s.MapName).second) return Fail(error, fmt::format("maps.json: map \"{}\" is listed twice", s.MapName));
        s.MapLoadImage = m.value("image", std::string());
        s.AllowVehicles = m.value("allowVehicles", false);
        // A map without a layout still adds an empty string, otherwise the later entries would
        // shift against out.maps.
        out.mapFiles.push_back(m.value("layout", std::string()));
        out.maps.push_back(std::move(s));
    }
    return true;
}

// Needs out.maps filled already, since every rotation entry is looked up there.
bool ParseMatch(const json& j, MatchCatalogue& out, std::string& error) {
    if (!j.is_object()) return Fail(error, "match.json: expected an object");
    try {
        // at() and get() throw on an absent key or a wrong type, and the catch below turns that
        // into the error text. These four keys are therefore required, unlike the two defaults
        // further down.
        out.timeLimits = j.at("timeLimits").get<std::vector<float>>();
        out.scoreLimits = j.at("scoreLimits").get<std::vector<int>>();
        out.rotation = j.at("rotation").get<std::vector<std::string>>();
        out.gameVersion = j.at("gameVersion").get<std::string>();
    } catch (const json::exception& e) {
        return Fail(error, fmt::format("match.json: {}", e.what()));
    }
    if (out.timeLimits.empty() || out.timeLimits[0] != 0.0f)
        return Fail(error, "match.json: \"timeLimits\" must start with 0, the unlimited choice");
    // Written as a negation so that a NaN, which fails every comparison, would be refused as well.
    for (float t : out.timeLimits)
        if (!(t >= 0.0f)) return Fail(error, "match.json: time limits are minutes, 0 or more");
    if (out.scoreLimits.empty()) return Fail(error, "match.json: \"scoreLimits\" must not be empty");
    if (out.rotation.empty()) return Fail(error, "match.json: \"rotation\" needs at least one map");
    // Only unlisted names are refused; the same map may stand in the rotation more than once.
    for (const std::string& r : out.rotation) {
        bool known = false;
        for (const MapSettings& m : out.maps) known = known || m.MapName == r;
        if (!known) return Fail(error, fmt::format("match.json: rotation names \"{}\", which maps.json does not list", r));
    }
    if (out.gameVersion.empty()) return Fail(error, "match.json: \"gameVersion\" must not be empty");
    // The defaults name values of the lists; without them the first limited entry is taken.
    auto pick = [&](const char* key, auto& list, int& index) {
        index = list.size() > 1 ? 1 : 0;
        if (!j.contains(key)) return true;
        const json& v = j[key];
        // The search starts at 1, so the unlimited entry cannot be chosen as a default. With
        // timeLimits [0, 5, 10], a defaultTimeLimit of 10 gives index 2, no key gives index 1, and
        // 0 is refused. A value that is not a number matches nothing and is refused too.
        for (size_t i = 1; i < list.size(); ++i)
            if (v.is_number() && double(list[i]) == v.get<double>()) {
                index = int(i);
                return true;
            }
        return Fail(error, fmt::format("match.json: \"{}\" must be one of the limited entries of its list", key));
    };
    return pick("defaultTimeLimit", out.timeLimits, out.defaultTimeLimit) &&
           pick("defaultScoreLimit", out.scoreLimits, out.defaultScoreLimit);
}

// The map is made on first use, so a mode can register during static initialisation whatever order
// the source files are initialised in.
std::map<std::string, GameModeFactory>& Modes() {
    static std::map<std::string, GameModeFactory> modes;
    return modes;
}

}  // namespace

bool ParseMatchCatalogue(const std::string& modesJson, const std::string& mapsJson, const std::string& matchJson,
                         MatchCatalogue& out, std::string& error) {
    // Everything is read into this local and moved to `out` only at the end, so a failure leaves
    // the caller's catalogue as it was.
    MatchCatalogue c;
    json modes, maps, match;
    try {
        modes = json::parse(modesJson);
        maps = json::parse(mapsJson);
        match = json::parse(matchJson);
    } catch (const json::exception& e) {
        return Fail(error, fmt::format("match catalogue: not valid JSON: {}", e.what()));
    }
    // Maps must be parsed before the match settings, which check the rotation against them. The
    // first failure stops the chain, so its message is the one kept.
    if (!ParseModes(modes, c, error) || !ParseMaps(maps, c, error) || !ParseMatch(match, c, error)) return false;
    out = std::move(c);
    return true;
}

bool LoadMatchCatalogue(MatchCatalogue& out, std::string& error) {
    std::string texts[3];
    // The order is that of ParseMatchCatalogue's parameters, as the texts are passed on by
    // position.
    const char* files[3] = {"modes.json", "maps.json", "match.json"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = Paths::Asset(files[i]);
        std::optional<std::string> text = Files::ReadText(path);
        if (!text) return Fail(error, fmt::format("cannot read {}", path));
        texts[i] = std::move(*text);
    }
    return ParseMatchCatalogue(texts[0], texts[1], texts[2], out, error);
}

// mapFiles and gameVersion are not handed to the hub here; code that needs them takes them from
// the catalogue.
void ApplyMatchCatalogue(const MatchCatalogue& c, GameManager& hub) {
    hub.GameTypeList = c.modes;
    hub.MapList = c.maps;
    hub.TimeLimits = c.timeLimits;
    hub.ScoreLimits = c.scoreLimits;
    hub.DefaultTimeLimit = c.defaultTimeLimit;
    hub.DefaultScoreLimit = c.defaultScoreLimit;
    hub.ServerRotation = c.rotation;
}

// Registering a name again replaces the earlier factory.
void RegisterGameMode(const std::string& loadName, GameModeFactory factory) { Modes()[loadName] = std::move(factory); }

GameModeFactory UnregisterGameMode(const std::string& loadName) {
    GameModeFactory out;
    if (auto it = Modes().find(loadName); it != Modes().end()) {
        // Moved out before the erase destroys the entry, so the caller can register the same
        // factory again later.
        out = std::move(it->second);
        Modes().erase(it);
    }
    return out;
}

// The pointer leads into the registry. std::map keeps it valid while other names come and go, but
// unregistering this name ends it. The name must match exactly, trailing blank included.
const GameModeFactory* FindGameMode(const std::string& loadName) {
    auto it = Modes().find(loadName);
    return it == Modes().end() ? nullptr : &it->second;
}

}  // namespace ft
