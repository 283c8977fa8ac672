// SpawnChoice.cpp -- rating spawn points against the living enemies and team-mates.
#include "game/match/SpawnChoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Random.h"

namespace ft {

std::vector<SpawnRating> RateSpawnPoints(const std::vector<Vector3>& points, const SpawnSurroundings& around) {
    std::vector<SpawnRating> out;
    out.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SpawnRating r;
        r.index = int(i);
        const Vector3 eye = points[i] + Vector3{0, kSpawnEyeHeight, 0};
        float nearestEnemy = std::numeric_limits<float>::infinity();
        for (const Vector3& e : around.enemyEyes) {
            nearestEnemy = std::min(nearestEnemy, Vector3::Distance(e, eye));
            if (!r.seen && (!around.clearSight || around.clearSight(e, eye))) r.seen = true;
            const Vector3 body = e - Vector3{0, kSpawnEyeHeight, 0};
            if (Vector3::Distance({body.x, 0, body.z}, {points[i].x, 0, points[i].z}) < kSpawnTakenRadius &&
                std::fabs(body.y - points[i].y) < 2.0f)
                r.taken = true;
        }
        float nearestMate = std::numeric_limits<float>::infinity();
        for (const Vector3& m : around.mates) {
            const float d = Vector3::Distance(m, points[i]);
            nearestMate = std::min(nearestMate, d);
            if (d < kSpawnTakenRadius) r.taken = true;
        }
        // No enemy at all: every point is as far as any other.
        r.score = around.enemyEyes.empty() ? 0.0f : std::min(nearestEnemy, 1e6f);
        if (!around.mates.empty()) r.score -= kSpawnMateWeight * nearestMate;
        out.push_back(r);
    }
    return out;
}

int ChooseSpawnPoint(const std::vector<Vector3>& points, const SpawnSurroundings& around, Random& random) {
    if (points.empty()) return -1;
    std::vector<SpawnRating> rated = RateSpawnPoints(points, around);
    std::stable_sort(rated.begin(), rated.end(), [](const SpawnRating& a, const SpawnRating& b) {
        if (a.seen != b.seen) return !a.seen;
        if (a.taken != b.taken) return !a.taken;
        return a.score > b.score;
    });
    // The best few of the first group; points that tie with the last of them stay in the draw (with
    // nobody about, every point ties and the draw is over all of them).
    size_t group = 1;
    while (group < rated.size() && rated[group].seen == rated[0].seen && rated[group].taken == rated[0].taken) ++group;
    size_t few = std::min(group, size_t(kSpawnBestFew));
    while (few < group && rated[few].score >= rated[few - 1].score - 1e-4f) ++few;
    return rated[size_t(random.Range(0, int(few)))].index;
}

}  // namespace ft
