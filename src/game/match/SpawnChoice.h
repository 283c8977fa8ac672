// SpawnChoice.h -- where a spawning player comes in: away from the living enemies and out of their
// sight, near his living team-mates in a team match, not always at the same point.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

class Random;

// A standing person's eye above his avatar's origin (the middle of its capsule), which is where a
// spawn point puts it.
inline constexpr float kSpawnEyeHeight = 0.7f;
// The choice is drawn among this many of the best points, so a spawn cannot be foretold.
inline constexpr int kSpawnBestFew = 3;
// Metres of enemy distance one metre closer to the nearest team-mate is worth.
inline constexpr float kSpawnMateWeight = 0.5f;
// A point with somebody standing this close to it is taken.
inline constexpr float kSpawnTakenRadius = 1.2f;

// What the spawning player's client knows of the others' living avatars.
struct SpawnSurroundings {
    std::vector<Vector3> enemyEyes;  // living enemies (everybody else in deathmatch)
    std::vector<Vector3> mates;      // living team-mates' origins (team matches only)
    // A clear line between two points (walls and props block it, bodies do not); null: all clear.
    std::function<bool(const Vector3& from, const Vector3& to)> clearSight;
};

// How one point fares, best first when sorted by (seen, taken, -score).
struct SpawnRating {
    int index = 0;
    bool seen = false;   // some living enemy has it in sight
    bool taken = false;  // somebody stands on it
    float score = 0;     // nearest enemy's distance, less the weighted nearest team-mate's distance
};
std::vector<SpawnRating> RateSpawnPoints(const std::vector<Vector3>& points, const SpawnSurroundings& around);

// An index into `points` (-1 when empty): uniformly among the best few of the points no enemy sees
// (of all points when every one is seen).
int ChooseSpawnPoint(const std::vector<Vector3>& points, const SpawnSurroundings& around, Random& random);

}  // namespace ft
