// Where a spawning player comes in: out of the living enemies' sight, far from them, near team-mates,
// and not always at the same point.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/match/MatchFixture.h"
#include "game/match/SpawnChoice.h"
#include "game/player/PlayerStats.h"
#include "game/player/SpawnSight.h"
#include "net/NetView.h"

namespace ft::test {
namespace {

// Five points on a line 10 m apart; a wall (in the sight function) hides the points beyond x = 25
// from anyone standing before it.
const std::vector<Vector3> kLine = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}};
bool WallAt25(const Vector3& a, const Vector3& b) { return (a.x < 25) == (b.x < 25); }

std::map<int, int> Draws(const std::vector<Vector3>& points, const SpawnSurroundings& around, int n = 400) {
    Random random;
    random.Seed(7);
    std::map<int, int> seen;
    for (int i = 0; i < n; ++i) ++seen[ChooseSpawnPoint(points, around, random)];
    return seen;
}

TEST(SpawnChoice, PointsInSightOrNearEnemiesLoseAndTheDrawIsAmongTheBestFew) {
    struct Case {
        const char* what;
        SpawnSurroundings around;
        std::set<int> allowed;  // the points a draw may give
        size_t atLeast;         // how many of them the draws must reach
    } cases[] = {
        {"nobody about: any point", {}, {0, 1, 2, 3, 4}, 5},
        {"enemy at 0, open ground: the three farthest", {{{0, 0.7f, 0}}, {}, nullptr}, {2, 3, 4}, 3},
        {"enemy at 40, open ground: the three farthest", {{{40, 0.7f, 0}}, {}, nullptr}, {0, 1, 2}, 3},
        // Behind the wall only 3 and 4 are hidden from him: never a point he sees, near as 3 is.
        {"enemy at 0 behind a wall: only the hidden points", {{{0, 0.7f, 0}}, {}, WallAt25}, {3, 4}, 2},
        {"enemy at 40 behind a wall", {{{40, 0.7f, 0}}, {}, WallAt25}, {0, 1, 2}, 3},
        // One on each side of the wall: every point is seen; the farthest from both are drawn.
        {"everything seen: still the farthest", {{{0, 0.7f, 0}, {40, 0.7f, 0}}, {}, WallAt25}, {1, 2, 3}, 3},
        // A team-mate at 45, everything in the open: the points far from the enemy and near him.
        {"team-mate pulls, enemy pushes", {{{0, 0.7f, 0}}, {{45, 0, 0}}, nullptr}, {2, 3, 4}, 3},
        // A team-mate standing on 4 takes it.
        {"a point somebody stands on is taken", {{{0, 0.7f, 0}}, {{40, 0, 0}}, WallAt25}, {3}, 1},
    };
    for (const Case& c : cases) {
        const std::map<int, int> got = Draws(kLine, c.around);
        std::set<int> drawn;
        for (auto [index, count] : got) {
            EXPECT_TRUE(c.allowed.count(index)) << c.what << ": drew point " << index;
            drawn.insert(index);
        }
        EXPECT_GE(drawn.size(), c.atLeast) << c.what << ": the draw must not always give the same point";
    }
    Random random;
    EXPECT_EQ(ChooseSpawnPoint({}, {}, random), -1);
}

TEST(SpawnChoice, TeamMatesWeighLessThanEnemies) {
    // Enemy at 0, mate at 0 too (a fight at one end): the far points still win, since a metre
    // nearer a team-mate is worth half a metre from an enemy.
    SpawnSurroundings around{{{0, 0.7f, 0}}, {{0, 0, 2}}, nullptr};
    const auto rated = RateSpawnPoints(kLine, around);
    ASSERT_EQ(rated.size(), kLine.size());
    for (size_t i = 1; i < rated.size(); ++i) EXPECT_GT(rated[i].score, rated[i - 1].score) << i;
}

// On a shipped map: Bob's avatar stands at a deathmatch spawn point; Alice spawns again and again.
class SpawnAgainstPlantedEnemy : public MatchFixture {};

TEST_F(SpawnAgainstPlantedEnemy, NeverInHisSightNorNextToHimAndNotAlwaysTheSamePoint) {
    Context& a = AddPlayer("a", "Alice");
    Context& b = AddPlayer("b", "Bob");
    for (Context* c : {&a, &b}) c->AddSubsystem<PhysicsWorld>();
    CreateDeathmatch(a, "Spawns", 5.0f);
    JoinByName(b, "Spawns");
    In(b, [&] { Hub(b).SpawnPlayer("none"); return 0; });
    const int32_t bob = Net(b).localPlayer()->actorNumber();
    auto bobOn = [&](Context& on) -> PlayerStats* {
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == bob) return s;
        return nullptr;
    };
    ASSERT_TRUE(h.RunUntil([&] { return bobOn(a) != nullptr; }));
    std::vector<Vector3> points;
    for (auto& r : Hub(a).DeathMatchSpawns) points.push_back(r->transform()->position());
    ASSERT_GE(points.size(), 6u);
    // Plant him on the first point and let him settle there on both clients.
    const Vector3 planted = points[0];
    In(b, [&] { bobOn(b)->transform()->SetPosition(planted); return 0; });
    h.Step(40);
    In(b, [&] { bobOn(b)->transform()->SetPosition(planted); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return Vector3::Distance(bobOn(a)->transform()->position(), planted) < 1.5f; }));

    std::map<int, int> chosen;
    for (int round = 0; round < 24; ++round) {
        GameObject* avatar = nullptr;
        In(a, [&] {
            Hub(a).SpawnPlayer("none");
            for (PlayerStats* s : a.FindObjectsOfType<PlayerStats>())
                if (s->isMine()) avatar = s->gameObject();
            return 0;
        });
        ASSERT_TRUE(avatar);
        const Vector3 at = avatar->transform()->position();
        int index = -1;
        for (size_t i = 0; i < points.size(); ++i)
            if (Vector3::Distance(points[i], at) < 0.01f) index = int(i);
        ASSERT_GE(index, 0) << "spawned off the spawn points";
        ++chosen[index];
        In(a, [&] {
            const Vector3 bobEye = bobOn(a)->transform()->position() + Vector3{0, kSpawnEyeHeight, 0};
            const SpawnSurroundings around = AvatarSpawnSurroundings(Team::none);
            EXPECT_EQ(around.enemyEyes.size(), 1u) << "Bob is the one living enemy";
            EXPECT_FALSE(ClearSight(bobEye, at + Vector3{0, kSpawnEyeHeight, 0})) << "point " << index << " is in Bob's sight";
            Net(a).Destroy(avatar);
            return 0;
        });
        h.Step(2);
    }
    EXPECT_EQ(chosen.count(0), 0u) << "the point he stands on";
    EXPECT_GE(chosen.size(), 2u) << "always the same point";
    // The planted point is never the choice; nor is one within 15 m of him.
    for (auto [index, count] : chosen)
        EXPECT_GT(Vector3::Distance(points[size_t(index)], planted), 15.0f) << "point " << index;
}

}  // namespace
}  // namespace ft::test
