// ZellTeams.h -- teams: the Team values, the "team" key, team scores and colours, and the roster.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

class NetPlayer;

// The team roster: which room participants hold which "team" value. Rebuilt from the room's player
// list (in the service's order) on joining, on every player entering or leaving and on every
// player property change; three empty lists outside a room. Lives beside the network manager.
class ZellTeams : public Component {
public:
    // Sent as a byte. The names are the texts GameManager::SpawnPlayer accepts.
    enum class Team : uint8_t { none = 0, red = 1, blue = 2 };
    static constexpr const char* TeamPlayerProp = "team";

    // The roster of the current context (null without a network manager).
    static ZellTeams* instance();

    // Pointers are valid until the next rebuild (the notifications that change the room rebuild it).
    std::map<Team, std::vector<NetPlayer*>> PlayersPerTeam;

    // Rebuilds from the current room; empties the lists outside a room.
    void UpdateTeams();
    void Clear();
    // A copy of one team's list (empty when the roster does not exist).
    static std::vector<NetPlayer*> Roster(Team team);

    void Awake() override;
};

using Team = ZellTeams::Team;

// "red", "blue", "none"; anything else is empty.
const char* TeamName(Team team);
// Parses a SpawnPlayer team text; false for anything but "red", "blue", "none".
bool TeamFromName(const std::string& name, Team& out);

// Key holder of the team scores (room properties, 32-bit int).
struct ZellTeamProps {
    static constexpr const char* TeamBlueScoreProp = "teambluescore";
    static constexpr const char* TeamRedScoreProp = "teamredscore";
};

// Team scores on the current room and the team colours. Scores of `none` are neither written nor
// read (read as 0). Adding is done by the service, so adds from many clients at once all count;
// `done` gets the score that this add produced (nullopt when refused).
struct ZellTeamsExtensions {
    static void SetTeamScore(Team team, int newTeamScore);
    static void AddTeamScore(Team team, int teamScoreToAdd, std::function<void(std::optional<int32_t>)> done = {});
    static int GetTeamScore(Team team);
    // none and red: red; blue: blue; anything else: white.
    static Color GetTeamColor(Team team);
};

}  // namespace ft
