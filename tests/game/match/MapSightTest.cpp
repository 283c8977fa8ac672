// Sight lines on the shipped maps: from the ground, at eye height, a look along the ground meets
// cover or a wall within a few tens of metres in most directions, so a fight is a run from cover
// to cover rather than a shooting gallery down long open lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/match/MatchContent.h"
#include "engine/core/TriangleGrid.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/match/MatchCatalogue.h"

using namespace ft;

namespace {

struct Lanes {
    int looks = 0, long_ = 0;
    float longest = 0;
};

Lanes ScanLanes(const MapLayout& m, float longer) {
    std::vector<Vector3> all;
    for (const MapBrush& b : m.brushes) BrushTriangles(b, false, all);
    const TriangleGrid world(all, 4.0f);
    Lanes l;
    for (float x = -m.floorSize.x * 0.5f + 2; x < m.floorSize.x * 0.5f - 1; x += 4)
        for (float z = -m.floorSize.y * 0.5f + 2; z < m.floorSize.y * 0.5f - 1; z += 4) {
            TriangleGrid::Hit ground;
            if (!world.Raycast({x, 30, z}, Vector3::down(), 60, &ground) || ground.normal.y < 0.7f || ground.point.y > 1.0f) continue;
            if (world.Raycast(ground.point + Vector3{0, 0.05f, 0}, Vector3::up(), 1.9f)) continue;
            const Vector3 eye = ground.point + Vector3{0, 1.6f, 0};
            for (int a = 0; a < 24; ++a) {
                const float az = float(a) * 15 * Mathf::Deg2Rad;
                const Vector3 dir{std::sin(az), 0, std::cos(az)};
                TriangleGrid::Hit h;
                const float d = world.Raycast(eye, dir, 500, &h) ? h.distance : 500;
                ++l.looks;
                if (d > longer) ++l.long_;
                l.longest = std::max(l.longest, d);
            }
        }
    return l;
}

}  // namespace

// The open ground of every map had a fifth to a third of its looks from the ground run past 35 m
// (Outpost's ring round the fort, Harbor's quay and yard, Depot's yards, Quarry's floor); containers
// set across those lanes, clear of the roads, spawns, stairs and doors, leave about one in six.
// Looks are taken every 15 degrees from every ground place with headroom on a 4 m grid, at eye
// height.
TEST(MapSight, EveryMapsLooksFromTheGroundMeetCoverWithinThirtyFiveMetres) {
    MatchCatalogue c;
    std::string error;
    ASSERT_TRUE(LoadMatchCatalogue(c, error)) << error;
    ASSERT_FALSE(c.maps.empty());
    for (size_t i = 0; i < c.maps.size(); ++i) {
        SCOPED_TRACE(c.maps[i].MapName);
        auto text = Files::ReadText(Paths::Asset(c.mapFiles[i]));
        MapLayout layout;
        ASSERT_TRUE(text && ParseMapLayout(c.maps[i].MapName, *text, layout, error)) << error;
        const Lanes l = ScanLanes(layout, 35);
        ASSERT_GT(l.looks, 5000) << "too few ground places sampled";
        EXPECT_LE(l.long_ * 100, l.looks * 18) << l.long_ << " of " << l.looks << " looks run past 35 m";
    }
}
