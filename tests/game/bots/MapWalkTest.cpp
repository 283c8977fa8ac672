// Every shipped map is a place a person can walk: spawns on standing ground, every spawn area
// reaching the others, upper levels reachable; and bots use them.
#include <gtest/gtest.h>

#include <set>

#include "content/Content.h"
#include "content/match/MatchContent.h"
#include "engine/core/Context.h"
#include "engine/core/TriangleGrid.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/bots/BotBrain.h"
#include "game/bots/WalkGrid.h"
#include "game/match/MatchFixture.h"
#include "game/player/PlayerStats.h"

namespace ft::test {
namespace {

std::vector<Vector3> BoxTriangles(const Vector3& c, const Vector3& s) {
    MapBrush b;
    b.at = c;
    b.size = s;
    std::vector<Vector3> out;
    BrushTriangles(b, true, out);
    return out;
}

// A 3 m platform beside the ground; stairs (as brushes) make it reachable.
TEST(WalkGrid, StairsJoinLevelsAndWallsSplitThem) {
    for (bool stairs : {false, true}) {
        std::vector<Vector3> tris = BoxTriangles({0, -0.5f, 0}, {20, 1, 20});
        for (const Vector3& p : BoxTriangles({5, 1.5f, 0}, {6, 3, 6})) tris.push_back(p);
        // A wall across the ground, with a gap at one end.
        for (const Vector3& p : BoxTriangles({-5, 1.5f, -2}, {0.3f, 3, 16})) tris.push_back(p);
        if (stairs) {
            MapBrush s;
            s.shape = BrushShape::Stairs;
            s.steps = 12;
            s.at = {0, 1.5f, 0};
            s.size = {2, 3, 4};
            s.yawDegrees = 90;  // rises towards +x, onto the platform's west edge at x = 2
            BrushTriangles(s, true, tris);
        }
        TriangleGrid level(tris);
        Bounds area;
        area.center = {0, 2, 0};
        area.extents = {9.5f, 3, 9.5f};
        WalkGrid g = WalkGrid::Build(level, area);
        const int ground = g.Nearest({-2, 1, 0}), top = g.Nearest({5, 4, 0}), behindWall = g.Nearest({-8, 1, -6});
        ASSERT_GE(ground, 0);
        ASSERT_GE(top, 0);
        ASSERT_GE(behindWall, 0);
        EXPECT_NEAR(g.point(top).y, 3.0f, 0.05f);
        std::vector<Vector3> path;
        EXPECT_EQ(g.FindPath(ground, top, path), stairs) << (stairs ? "the stairs lead up" : "a 3 m wall is not a step");
        // Round the wall's end, never through it.
        ASSERT_TRUE(g.FindPath(ground, behindWall, path));
        for (const Vector3& p : path) EXPECT_FALSE(std::fabs(p.x + 5) < 0.3f && p.z < 5.9f) << p.x << "," << p.z;
        // Under the platform's edge there is no standing point inside it.
        EXPECT_LT(g.Nearest({5, 1.0f, 0}, 0.5f), 0);
    }
}

class ShippedMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllContent(); }
};

TEST_F(ShippedMaps, SpawnsStandOnWalkableGroundAndEveryAreaReachesTheOthersAndAnUpperLevel) {
    const MatchContentData* data = MatchContent();
    ASSERT_TRUE(data);
    ASSERT_GE(data->maps.size(), 3u);
    for (const MapLayout& layout : data->maps) {
        SCOPED_TRACE(layout.name);
        EXPECT_GE(layout.floorSize.x, 80.0f);
        EXPECT_GE(layout.floorSize.y, 80.0f);
        Context ctx("walk-" + layout.name);
        ctx.AddSubsystem<PhysicsWorld>();
        ctx.LoadScene(layout.name);
        ctx.Step(0.02f);
        MapNavigation* nav = MapNavigation::Find(ctx);
        ASSERT_TRUE(nav);
        const WalkGrid& g = nav->grid();
        ASSERT_GT(g.size(), 1000u);
        std::set<int> regions;
        int red = -1, blue = -1;
        for (const MapSpawn& s : layout.spawns) {
            if (s.tag == "VehicleSpawn") continue;
            const int n = g.Nearest(s.at, 1.5f);
            ASSERT_GE(n, 0) << s.tag << " at " << s.at.x << "," << s.at.y << "," << s.at.z << " has no standing room";
            EXPECT_LT(std::fabs(g.point(n).x - s.at.x) + std::fabs(g.point(n).z - s.at.z), 1.5f);
            regions.insert(g.region(n));
            if (s.tag == "RedTeamSpawn") red = n;
            if (s.tag == "BlueTeamSpawn") blue = n;
        }
        EXPECT_EQ(regions.size(), 1u) << "some spawn area is cut off from the others";
        ASSERT_GE(red, 0);
        ASSERT_GE(blue, 0);
        std::vector<Vector3> path;
        ASSERT_TRUE(g.FindPath(red, blue, path));
        // Three routes: each found with the ground within 5 m of the earlier ones closed (the spawn
        // areas themselves stay open).
        std::vector<bool> closed(g.size(), false);
        int routes = 0;
        for (std::vector<Vector3> route = path; routes < 3; ++routes) {
            for (size_t n = 0; n < g.size(); ++n) {
                const Vector3& p = g.point(int(n));
                if (Vector3::Distance(p, g.point(red)) < 10 || Vector3::Distance(p, g.point(blue)) < 10) continue;
                for (size_t i = 0; i < route.size() && !closed[n]; i += 2)
                    closed[n] = Vector3::Distance({p.x, 0, p.z}, {route[i].x, 0, route[i].z}) < 5.0f;
            }
            if (!g.FindPath(red, blue, route, &closed)) break;
        }
        EXPECT_GE(routes + 1, 3) << "routes between the team spawn areas: " << routes + 1;
        // No team spawn point sees the other team's spawn area: its points and the ground a few
        // steps around each, where a player stands in his first second.
        for (const MapSpawn& r : layout.spawns)
            for (const MapSpawn& b : layout.spawns) {
                const bool teams = (r.tag == "RedTeamSpawn" && b.tag == "BlueTeamSpawn") ||
                                   (r.tag == "BlueTeamSpawn" && b.tag == "RedTeamSpawn");
                if (!teams) continue;
                const Vector3 eyeR = r.at + Vector3{0, 0.7f, 0};
                for (const Vector3& step : {Vector3{}, Vector3{3, 0, 0}, Vector3{-3, 0, 0}, Vector3{0, 0, 3}, Vector3{0, 0, -3}}) {
                    const int n = g.Nearest(b.at + step, 1.0f);
                    if (step.sqrMagnitude() > 0 && (n < 0 || g.region(n) != g.region(g.Nearest(b.at, 1.5f)))) continue;
                    const Vector3 eyeB = b.at + step + Vector3{0, 0.7f, 0};
                    EXPECT_TRUE(nav->level->Raycast(eyeR, eyeB - eyeR, Vector3::Distance(eyeR, eyeB)))
                        << r.tag << " " << r.at.x << "," << r.at.z << " sees the area of " << b.tag << " " << b.at.x
                        << "," << b.at.z << " at " << step.x << "," << step.z;
                }
            }
        // At least one standing point 2.5 m up belongs to the same walk.
        bool upper = false;
        for (size_t i = 0; i < g.size() && !upper; ++i) upper = g.point(int(i)).y > 2.5f && g.region(int(i)) == *regions.begin();
        EXPECT_TRUE(upper) << "no upper level can be walked to";
        EXPECT_FALSE(nav->highPoints().empty());
    }
}

class BotsOnMaps : public MatchFixture {};

// A bot sent to the high points climbs to one within a minute on every map.
TEST_F(BotsOnMaps, ABotReachesAnUpperLevelWithinAMinute) {
    const MatchContentData* data = MatchContent();
    ASSERT_TRUE(data);
    for (int map = 0; map < int(data->maps.size()); ++map) {
        SCOPED_TRACE(data->maps[size_t(map)].name);
        Context& a = AddPlayer("climber" + std::to_string(map), "Climber");
        a.AddSubsystem<PhysicsWorld>();
        BotSettings settings;
        settings.seed = 7;
        settings.sightRange = 0;  // nothing to shoot at: it only walks
        settings.preferHeights = true;
        AttachBot(a, settings);
        CreateDeathmatch(a, "Climb" + std::to_string(map), 10.0f, map);
        ASSERT_TRUE(h.RunUntil([&] { return Hub(a).IsAlive; }, 60 * 5));
        // Standing on a surface 2 m up or more: its walking point lies just under the avatar.
        float highest = 0;
        const bool up = h.RunUntil([&] {
            return In(a, [&] {
                auto* stats = a.FindObjectOfType<PlayerStats>();
                MapNavigation* nav = MapNavigation::Find(a);
                if (!stats || !nav) return false;
                const Vector3 pos = stats->transform()->position();
                const int n = nav->grid().Nearest(pos, 1.3f);
                if (n < 0) return false;
                highest = std::max(highest, nav->grid().point(n).y);
                return nav->grid().point(n).y > 2.0f;
            });
        }, 60 * 60);
        EXPECT_TRUE(up) << "highest surface stood on: " << highest;
        h.RemoveClient(a);
    }
}

}  // namespace
}  // namespace ft::test
