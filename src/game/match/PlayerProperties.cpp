// PlayerProperties.cpp -- typed reads and one-key writes of the player properties.
#include "game/match/PlayerProperties.h"

#include "game/match/ZellTeams.h"

#include "engine/core/Log.h"
#include "game/match/MatchNet.h"
#include "net/wire/Messages.h"

namespace ft {

namespace {

// Gives typed access to values held in the participants' property tables, which are reached
// through matchnet. Getters look up one key, check the stored type and fall back to a default;
// setters send a one-entry table. Deaths, suicides and score grow by reading the value and writing
// the sum, while a kill is passed on as an increment. The write rules describe who may do which,
// so accessors and rules have to change together.
int ReadInt(const NetPlayer* player, const char* key) {
    if (!player) return 0;
    const Value* v = matchnet::PlayerProperties(player).Find(key);
    if (!v) return 0;
    // A value of another type reads as 0, just like an absent one; only the log tells the two
    // apart.
    if (auto* i = v->tryGet<int32_t>()) return *i;
    Log::Error("Player property \"{}\" of {} holds a {} instead of an int", key, matchnet::NickName(player),
               ValueTypeName(v->type()));
    return 0;
}

void WriteInt(NetPlayer* player, const char* key, int value) {
    if (!player) return;
    // The cast fixes the stored type to the one ReadInt accepts; a value written in another type
    // would read back as 0 with an error.
    matchnet::SetPlayerProperties(player, PropertyTable{{key, Value(int32_t(value))}});
}

}  // namespace

std::vector<wire::WriteRule> PlayerPropertyWriteRules() {
    using namespace wire;
    return {
        {ZellPlayerKillsDeaths::PlayerKillProp, true, kWriterOwner, kWriterAnyone, 1},
        {ZellPlayerKillsDeaths::PlayerDeathProp, true, kWriterOwner, 0, 0},
        {ZellPlayerSuicides::PlayerSuicideProp, true, kWriterOwner, 0, 0},
        {ZellPlayerScores::PlayerScoreProp, true, kWriterOwner, 0, 0},
        {BotExtensions::BotProp, true, kWriterOwner, 0, 0},
        // A death gives the killer's team one point; only the master puts the scores back to 0.
        {ZellTeamProps::TeamRedScoreProp, false, kWriterMaster, kWriterAnyone, 1},
        {ZellTeamProps::TeamBlueScoreProp, false, kWriterMaster, kWriterAnyone, 1},
    };
}

void KillsDeathsExtensions::SetKills(NetPlayer* p, int v) { WriteInt(p, ZellPlayerKillsDeaths::PlayerKillProp, v); }
// The victim's client credits the killer: two victims of one killer at once must both count.
void KillsDeathsExtensions::AddKill(NetPlayer* p, int v) {
    // No count is read first: at 3 kills, two clients that each wrote 4 would lose one, while two
    // increments of 1 make 5. The null test stands here because this path bypasses WriteInt.
    if (p) matchnet::AddPlayerProperty(p, ZellPlayerKillsDeaths::PlayerKillProp, int32_t(v));
}
int KillsDeathsExtensions::GetKills(const NetPlayer* p) { return ReadInt(p, ZellPlayerKillsDeaths::PlayerKillProp); }
void KillsDeathsExtensions::SetDeaths(NetPlayer* p, int v) { WriteInt(p, ZellPlayerKillsDeaths::PlayerDeathProp, v); }
// Reading and then writing suits this key because the rules let the owner alone write it. For a
// null player the read gives 0 and the write does nothing.
void KillsDeathsExtensions::AddDeath(NetPlayer* p, int v) { SetDeaths(p, GetDeaths(p) + v); }
int KillsDeathsExtensions::GetDeaths(const NetPlayer* p) { return ReadInt(p, ZellPlayerKillsDeaths::PlayerDeathProp); }
void KillsDeathsExtensions::SetSuicides(NetPlayer* p, int v) { WriteInt(p, ZellPlayerSuicides::PlayerSuicideProp, v); }
void KillsDeathsExtensions::AddSuicide(NetPlayer* p, int v) { SetSuicides(p, GetSuicides(p) + v); }
int KillsDeathsExtensions::GetSuicides(const NetPlayer* p) { return ReadInt(p, ZellPlayerSuicides::PlayerSuicideProp); }

bool BotExtensions::IsBot(const NetPlayer* player) {
    if (!player) return false;
    const Value* v = matchnet::PlayerProperties(player).Find(BotProp);
    // The mark is a byte, and a value of another type counts as no mark, without a log line.
    const uint8_t* b = v ? v->tryGet<uint8_t>() : nullptr;
    return b && *b != 0;
}
void BotExtensions::SetBot(NetPlayer* player) {
    // The IsBot test keeps a repeated call from sending the property again.
    if (player && !IsBot(player)) matchnet::SetPlayerProperties(player, PropertyTable{{BotProp, Value(uint8_t(1))}});
}

void ScoreExtensions::SetScore(NetPlayer* p, int v) { WriteInt(p, ZellPlayerScores::PlayerScoreProp, v); }
void ScoreExtensions::AddScore(NetPlayer* p, int v) { SetScore(p, GetScore(p) + v); }
int ScoreExtensions::GetScore(const NetPlayer* p) { return ReadInt(p, ZellPlayerScores::PlayerScoreProp); }
int ScoreExtensions::GetPing(const NetPlayer* p) {
    // ReadInt would not do here: it turns an absent value into 0, which would pass for a measured
    // ping.
    const Value* v = p ? matchnet::PlayerProperties(p).Find(wire::kPingProperty) : nullptr;
    const int32_t* ms = v ? v->tryGet<int32_t>() : nullptr;
    return ms ? *ms : -1;
}

Team TeamExtensions::GetTeam(const NetPlayer* player) {
    if (!player) return Team::none;
    const Value* v = matchnet::PlayerProperties(player).Find(ZellTeams::TeamPlayerProp);
    if (!v) return Team::none;
    if (auto* b = v->tryGet<uint8_t>()) return static_cast<Team>(*b);
    Log::Error("Player property \"team\" of {} holds a {} instead of a byte", matchnet::NickName(player),
               ValueTypeName(v->type()));
    return Team::none;
}

void TeamExtensions::SetTeam(NetPlayer* player, Team team) {
    if (!player) return;
    // Tested before the comparison below, so the warning appears even when the team would not have
    // changed.
    if (!matchnet::IsConnectedAndReady()) {
        Log::Warning("SetTeam was called in state {}: not connected and ready, the team is not set",
                     matchnet::ConnectionStateName());
        return;
    }
    // An absent team reads as none, so setting none on a player who has no team yet sends nothing.
    if (GetTeam(player) == team) return;
    matchnet::SetPlayerProperties(player, PropertyTable{{ZellTeams::TeamPlayerProp, Value(uint8_t(team))}});
}

}  // namespace ft
