// ZellTeams.cpp -- the team roster, team names, team scores and team colours.
#include "game/match/ZellTeams.h"

#include "engine/core/Context.h"
#include "game/match/MatchNet.h"
#include "game/match/PlayerProperties.h"

namespace ft {

// Groups the room's players by their team property and keeps the two team scores as room
// properties. UpdateTeams rebuilds the roster from scratch, so it has to run again after a
// membership or team change; Roster then hands out copies of the lists. The score methods share
// ScoreKey, which has no key for none, and so they leave that team out.
ZellTeams* ZellTeams::instance() { return Context::current().Instance<ZellTeams>(); }

void ZellTeams::Awake() {
    // The first component to wake becomes the context's instance; a later one only prepares its
    // own lists.
    if (!Context::current().Instance<ZellTeams>()) context().SetInstance(this);
    Clear();
}

void ZellTeams::Clear() {
    PlayersPerTeam.clear();
    // Indexing creates the empty list, so all three teams are present in the map even with no
    // players.
    PlayersPerTeam[Team::none];
    PlayersPerTeam[Team::red];
    PlayersPerTeam[Team::blue];
}

void ZellTeams::UpdateTeams() {
    Clear();
    if (!matchnet::InRoom()) return;
    // Players without a team property land under none, and each list keeps the order of Players().
    for (NetPlayer* p : matchnet::Players()) PlayersPerTeam[TeamExtensions::GetTeam(p)].push_back(p);
}

std::vector<NetPlayer*> ZellTeams::Roster(Team team) {
    ZellTeams* teams = instance();
    if (!teams) return {};
    auto it = teams->PlayersPerTeam.find(team);
    return it == teams->PlayersPerTeam.end() ? std::vector<NetPlayer*>{} : it->second;
}

const char* TeamName(Team team) {
    switch (team) {
        case Team::none: return "none";
        case Team::red: return "red";
        case Team::blue: return "blue";
    }
    return "";
}

bool TeamFromName(const std::string& name, Team& out) {
    if (name == "none") out = Team::none;
    else if (name == "red") out = Team::red;
    else if (name == "blue") out = Team::blue;
    else return false;
    return true;
}

namespace {
const char* ScoreKey(Team team) {
    if (team == Team::red) return ZellTeamProps::TeamRedScoreProp;
    if (team == Team::blue) return ZellTeamProps::TeamBlueScoreProp;
    return nullptr;
}
}  // namespace

void ZellTeamsExtensions::SetTeamScore(Team team, int newTeamScore) {
    const char* key = ScoreKey(team);
    if (!key) return;
    matchnet::SetRoomProperties(PropertyTable{{key, Value(int32_t(newTeamScore))}});
}

void ZellTeamsExtensions::AddTeamScore(Team team, int teamScoreToAdd, std::function<void(std::optional<int32_t>)> done) {
    const char* key = ScoreKey(team);
    // For none the method returns without calling `done`, so a caller must not wait for it.
    if (!key) return;
    matchnet::AddRoomProperty(key, int32_t(teamScoreToAdd), std::move(done));
}

int ZellTeamsExtensions::GetTeamScore(Team team) {
    const char* key = ScoreKey(team);
    if (!key) return 0;
    const Value* v = matchnet::RoomProperties().Find(key);
    if (!v) return 0;
    if (auto* i = v->tryGet<int32_t>()) return *i;
    Log::Error("Room property \"{}\" holds a {} instead of an int", key, ValueTypeName(v->type()));
    return 0;
}

Color ZellTeamsExtensions::GetTeamColor(Team team) {
    switch (team) {
        case Team::none:
        case Team::red: return Color(1, 0, 0, 1);
        case Team::blue: return Color(0, 0, 1, 1);
    }
    // Reached only by a value outside the enum, such as a team byte of 7 that GetTeam has cast.
    return Color(1, 1, 1, 1);
}

}  // namespace ft
