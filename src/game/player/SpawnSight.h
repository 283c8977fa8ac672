// SpawnSight.h -- what a spawning player's client sees of the living avatars, for the hub's choice
// of a spawn point.
#pragma once

#include "engine/core/Math.h"
#include "game/match/SpawnChoice.h"
#include "game/match/ZellTeams.h"

namespace ft {

// A clear line from `from` to `to`: walls, props and vehicles block it, bodies and trigger zones do not.
bool ClearSight(const Vector3& from, const Vector3& to);

// The living avatars of the current scene other than the local player's: enemies (everybody in
// deathmatch, the other team when `team` is red or blue) by their eyes, team-mates by their origins.
SpawnSurroundings AvatarSpawnSurroundings(Team team);

}  // namespace ft
