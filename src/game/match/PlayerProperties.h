// PlayerProperties.h -- the player properties "kills", "deaths", "score" and "team" and their accessors.
//
// Reads: absent = 0 (`none` for the team). Writes: a one-key table in the listed type, applied to the
// local copy at once (its change notification runs at once) and sent to the room. Any client may
// write any participant's values (the dying player's client credits the killer). A null player is
// ignored (reads as 0).
#pragma once

#include <vector>

#include "game/match/ZellTeams.h"
#include "net/wire/WriteRule.h"

namespace ft {

class NetPlayer;

struct ZellPlayerKillsDeaths {
    static constexpr const char* PlayerKillProp = "kills";
    static constexpr const char* PlayerDeathProp = "deaths";
};

// Deaths that credited nobody (falls, zones, mines, the suicide key, one's own explosion).
struct ZellPlayerSuicides {
    static constexpr const char* PlayerSuicideProp = "suicides";
};
struct ZellPlayerScores {
    static constexpr const char* PlayerScoreProp = "score";
};

struct KillsDeathsExtensions {
    static void SetKills(NetPlayer* player, int newKills);
    static void AddKill(NetPlayer* player, int killToAddToCurrent);
    static int GetKills(const NetPlayer* player);
    static void SetDeaths(NetPlayer* player, int newDeaths);
    static void AddDeath(NetPlayer* player, int deathToAddToCurrent);
    static int GetDeaths(const NetPlayer* player);
    static void SetSuicides(NetPlayer* player, int newSuicides);
    static void AddSuicide(NetPlayer* player, int suicidesToAdd);
    static int GetSuicides(const NetPlayer* player);
};

// A computer player: its client marks it so scoreboards and the room's host can tell.
struct BotExtensions {
    static constexpr const char* BotProp = "bot";
    static bool IsBot(const NetPlayer* player);
    static void SetBot(NetPlayer* player);
};

struct ScoreExtensions {
    static void SetScore(NetPlayer* player, int newScore);
    static void AddScore(NetPlayer* player, int scoreToAddToCurrent);
    static int GetScore(const NetPlayer* player);
    // The round trip the service measured and published (ms); -1 before its first measurement.
    static int GetPing(const NetPlayer* player);
};

// Declared with every room the game creates: each player alone sets his kills, deaths, suicides
// and score; another client may only credit him one kill at a time, as the dying client does.
std::vector<wire::WriteRule> PlayerPropertyWriteRules();

struct TeamExtensions {
    static Team GetTeam(const NetPlayer* player);
    // Skipped (warning) while not connected and ready; nothing is sent when the team is unchanged.
    static void SetTeam(NetPlayer* player, Team team);
};

}  // namespace ft
