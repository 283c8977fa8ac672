// The edge of every shipped map is a place: from anywhere a player can stand, no look sees the bare
// boundary wall (buildings, rock or warehouses stand over it) and no look at or below the horizon
// runs out into nothing (the surround, the sea's far shore and the hills close it).
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "content/match/MapSurround.h"
#include "content/match/MatchContent.h"
#include "engine/core/TriangleGrid.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/render/Mesh.h"
#include "game/match/MatchCatalogue.h"

using namespace ft;

namespace {

// A long, tall box along the floor's edge: what a map without a surround shows as its border.
bool IsBoundaryWall(const MapBrush& b, const Vector2& floor) {
    if (b.shape != BrushShape::Box || b.at.y + b.size.y * 0.5f < 2.0f || std::fabs(b.yawDegrees) > 0.1f) return false;
    const float hx = floor.x * 0.5f, hz = floor.y * 0.5f;
    const bool alongX = b.size.x >= 30 && std::fabs(std::fabs(b.at.z) - b.size.z * 0.5f - hz) < 1.2f;
    const bool alongZ = b.size.z >= 30 && std::fabs(std::fabs(b.at.x) - b.size.x * 0.5f - hx) < 1.2f;
    return alongX || alongZ;
}

std::vector<MapLayout> ShippedLayouts() {
    MatchCatalogue c;
    std::string error;
    EXPECT_TRUE(LoadMatchCatalogue(c, error)) << error;
    std::vector<MapLayout> out;
    for (size_t i = 0; i < c.maps.size(); ++i) {
        auto text = Files::ReadText(Paths::Asset(c.mapFiles[i]));
        MapLayout layout;
        if (text && ParseMapLayout(c.maps[i].MapName, *text, layout, error)) out.push_back(std::move(layout));
        else ADD_FAILURE() << c.maps[i].MapName << ": " << error;
    }
    return out;
}

}  // namespace

struct Scan {
    int eyes = 0, boundaries = 0, wallSeen = 0, voidSeen = 0;
    std::string firstWall, firstVoid;
};

// Looks round from standing places every 4 m, at eye height, in 24 directions and five heights.
Scan LookRound(const MapLayout& m, bool withSurround) {
    Scan s;
    std::vector<Vector3> all, walls;
    for (const MapBrush& b : m.brushes) {
        BrushTriangles(b, false, all);
        if (IsBoundaryWall(b, m.floorSize)) {
            BrushTriangles(b, false, walls);
            ++s.boundaries;
        }
    }
    if (withSurround && m.hasSurround) {
        for (const MapBrush& b : m.surroundBrushes) BrushTriangles(b, false, all);
        if (auto hills = HillRing(m.surround, m.floorSize))
            for (uint32_t i : hills->indices()) all.push_back(hills->vertices()[i].position);
    }
    const TriangleGrid world(all, 4.0f), boundary(walls, 4.0f);
    for (float x = -m.floorSize.x * 0.5f + 2; x < m.floorSize.x * 0.5f - 1; x += 4)
        for (float z = -m.floorSize.y * 0.5f + 2; z < m.floorSize.y * 0.5f - 1; z += 4) {
            // Where someone could stand: the first upward face below 30 m, with headroom.
            TriangleGrid::Hit ground;
            if (!world.Raycast({x, 30, z}, Vector3::down(), 60, &ground) || ground.normal.y < 0.7f) continue;
            const Vector3 eye = ground.point + Vector3{0, 1.6f, 0};
            if (world.Raycast(ground.point + Vector3{0, 0.05f, 0}, Vector3::up(), 1.9f)) continue;
            ++s.eyes;
            for (int a = 0; a < 24; ++a)
                for (float elevation : {-12.0f, -3.0f, 0.0f, 8.0f, 20.0f}) {
                    const float az = float(a) * 15 * Mathf::Deg2Rad, el = elevation * Mathf::Deg2Rad;
                    const Vector3 dir{std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
                    TriangleGrid::Hit h, w;
                    const bool hit = world.Raycast(eye, dir, 1000, &h);
                    const std::string where = fmt::format("from {:.0f} {:.1f} {:.0f} towards {} degrees at {}", eye.x, eye.y, eye.z, a * 15, elevation);
                    if (hit && boundary.Raycast(eye, dir, 1000, &w) && w.distance <= h.distance + 0.01f && !s.wallSeen++) s.firstWall = where;
                    if (!hit && elevation <= 0 && !s.voidSeen++) s.firstVoid = where;
                }
        }
    return s;
}

TEST(MapEdge, NoPlaceInThePlaySpaceSeesTheBareBoundaryOrTheVoid) {
    for (const MapLayout& m : ShippedLayouts()) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(m.hasSurround) << "no surround: the map ends in its wall";
        const Scan s = LookRound(m, true);
        EXPECT_GT(s.boundaries, 0) << "the check found no boundary to look for";
        EXPECT_GT(s.eyes, 100) << "too few standing places sampled";
        EXPECT_EQ(s.wallSeen, 0) << "the bare boundary shows, first " << s.firstWall;
        EXPECT_EQ(s.voidSeen, 0) << "a look at or below the horizon runs out into nothing, first " << s.firstVoid;
    }
}

// The same look round without the surround sees both, so the check above can fail.
TEST(MapEdge, WithoutItsSurroundEveryMapShowsItsWallAndTheVoid) {
    for (const MapLayout& m : ShippedLayouts()) {
        SCOPED_TRACE(m.name);
        const Scan s = LookRound(m, false);
        EXPECT_GT(s.wallSeen, 0);
        EXPECT_GT(s.voidSeen, 0);
    }
}
