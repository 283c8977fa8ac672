// Map files beyond boxes: brushes, props, zones and looks are checked on load, and the shipped maps
// build from sound geometry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/match/MatchContent.h"
#include "content/match/MapToolkit.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/core/TriangleGrid.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

using namespace ft;

namespace {

// Feeds small JSON texts to the map and material parsers, then checks the geometry and materials
// built from brushes. The refusal tests walk tables of broken input paired with a piece of the
// expected error, so they prove which check fired and not just that one did. The later tests turn
// brushes into flat triangle lists, three corners per triangle, and cast rays at them through
// TriangleGrid. That grid has its own test at the end with distances worked out by hand, and the
// check on the shipped maps relies on it.
const std::string kSpawns =
    R"("spawns": {"DeathMatchSpawn": [[0,1,0,0]], "RedTeamSpawn": [[1,1,0,90]], "BlueTeamSpawn": [[2,1,0,0]]})";

// Wraps a fragment into a full layout that already has valid spawn points. Without them a case
// could be refused for its missing spawns, and the fault it is about would go untested.
std::string Map(const std::string& body) { return "{" + kSpawns + (body.empty() ? "" : ", " + body) + "}"; }

}  // namespace

TEST(MapToolkit, MalformedBrushesPropsZonesAndLooksAreRefusedWithTheEntryAtFault) {
    // The body holds only the members to add, without outer braces. The second field needs to be
    // just a part of the error, so the wording around it may change.
    struct Case { std::string body; const char* mentions; };
    const Case cases[] = {
        {R"("brushes": [{"shape": "cone", "at": [0,0,0], "size": [1,1,1], "material": "concrete"}])", "brushes[0]: unknown shape"},
        {R"("brushes": [{"at": [0,0,0], "size": [1,0,1], "material": "concrete"}])", "brushes[0]: \"size\""},
        {R"("brushes": [{"at": [0,0], "size": [1,1,1], "material": "concrete"}])", "brushes[0]: needs \"at\""},
        {R"("brushes": [{"at": [0,0,0], "size": [1,1,1], "material": "cheese"}])", "unknown material \"cheese\""},
        {R"("brushes": [{"at": [0,0,0], "size": [1,1,1]}])", "needs a \"material\""},
        {R"("brushes": [{"at": [0,0,0], "size": [1,1,1], "material": "wood"}, {"shape": "stairs", "at": [0,0,0], "size": [2,2,2], "material": "wood"}])",
         "brushes[1]: stairs need \"steps\""},
        {R"("brushes": [{"shape": "arch", "at": [0,0,0], "size": [3,3,0.3], "opening": [3,2], "material": "brick"}])", "opening must leave"},
        {R"("brushes": [{"at": [0,0,0], "size": [1,1,1], "yaw": "left", "material": "wood"}])", "\"yaw\""},
        {R"("brushes": {"at": [0,0,0]})", "\"brushes\" must be a list"},
        {R"("props": [{"name": "piano", "at": [0,0,0]}])", "props[0]: unknown prop \"piano\""},
        {R"("zones": [{"kind": "lava", "at": [0,0,0], "size": [1,1,1]}])", "zones[0]"},
        {R"("palette": {"stone": [2, 0, 0]})", "palette.stone"},
        {R"("fog": {"start": 100, "end": 50})", "\"fog\""},
        {R"("sun": {"pitch": -20})", "\"sun\""},
        {R"("floor": [5000, 80])", "\"floor\" must be two positive numbers up to 1000"},
    };
    for (const Case& c : cases) {
        // Layout and error are new for each case, so a message left by an earlier one cannot
        // satisfy the search below.
        MapLayout m;
        std::string error;
        EXPECT_FALSE(ParseMapLayout("X", Map(c.body), m, error)) << c.body;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
    }
    // The whole kit in one file.
    MapLayout ok;
    std::string error;
    ASSERT_TRUE(ParseMapLayout("X", Map(R"("brushes": [
        {"at": [0,-0.5,0], "size": [20,1,20], "material": "sand"},
        {"shape": "ramp", "at": [0,1,5], "size": [2,2,4], "yaw": 90, "material": "concrete", "tint": "stone"},
        {"shape": "stairs", "at": [4,1,0], "size": [2,2,4], "steps": 9, "material": "wood"},
        {"shape": "cylinder", "at": [-4,1,0], "size": [1,2,1], "material": "metal"},
        {"shape": "arch", "at": [0,1.5,-5], "size": [4,3,0.3], "opening": [2,2.2], "material": "brick"}],
      "props": [{"name": "crate", "at": [3,0,3], "yaw": 30}, {"name": "container", "at": [-6,0,6]}],
      "zones": [{"kind": "water", "at": [0,0.5,0], "size": [4,1,4]}],
      "palette": {"stone": [0.5,0.5,0.5]}, "fog": {"color": [0.7,0.7,0.7], "start": 20, "end": 90},
      "sky": {"top": [0.3,0.4,0.8], "clouds": 0.5}, "sun": {"pitch": 40, "yaw": 10})"), ok, error))
        << error;
    EXPECT_EQ(ok.brushes.size(), 5u + 2u);  // a crate and a container are one brush each
    EXPECT_EQ(ok.props.size(), 2u);
    EXPECT_EQ(ok.zones.size(), 1u);
    EXPECT_TRUE(ok.look.fog);
    EXPECT_FLOAT_EQ(ok.look.fogEnd, 90.0f);
    // The ramp and the stairs keep their places 1 and 2 from the file, so the brushes that come
    // from props are not put in front of them. The tint stays the palette's name here, not its
    // colour.
    EXPECT_EQ(ok.brushes[1].tint, "stone");
    EXPECT_EQ(ok.brushes[2].steps, 9);
}

TEST(MapToolkit, MalformedMaterialCataloguesAreRefused) {
    struct Case { const char* json; const char* mentions; };
    // The first entry is valid JSON of the wrong kind, a list where an object belongs. The others
    // each spoil one field of a single material "a".
    const Case cases[] = {
        {"[]", "expected"},
        {R"({"materials": {"a": {"pattern": "marble", "color": [1,1,1]}}})", "materials.a: \"pattern\""},
        {R"({"materials": {"a": {"pattern": "brick"}}})", "materials.a: \"color\""},
        {R"({"materials": {"a": {"pattern": "brick", "color": [1,1,1], "tile": 0}}})", "out of range"},
        {R"({"materials": {"a": {"pattern": "brick", "color": [1,1,1], "surface": "Jelly"}}})", "unknown surface"},
    };
    for (const Case& c : cases) {
        std::map<std::string, SurfaceMaterial> out;
        std::string error;
        EXPECT_FALSE(ParseMaterialCatalogue(c.json, out, error)) << c.json;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
    }
    // The shipped catalogue comes as a pointer that may be null, so the test stops here before the
    // loop dereferences it. Further materials may exist; only the listed ones are required.
    ASSERT_TRUE(MaterialCatalogue());
    for (const char* kind : {"concrete", "brick", "metal", "corrugated", "wood", "sand", "grass", "asphalt", "water"})
        EXPECT_TRUE(MaterialCatalogue()->count(kind)) << kind;
}

// Every brush of every shipped map (props included) has triangles of real area, wound outwards:
// a ray from above the brush meets its top from the outside.
TEST(MapToolkit, ShippedMapsHaveNoDegenerateBrushes) {
    MatchCatalogue c;
    std::string error;
    ASSERT_TRUE(LoadMatchCatalogue(c, error)) << error;
    for (size_t i = 0; i < c.maps.size(); ++i) {
        // The lists maps and mapFiles run in parallel: entry i of one names the map whose file is
        // entry i of the other.
        auto text = Files::ReadText(Paths::Asset(c.mapFiles[i]));
        ASSERT_TRUE(text);
        MapLayout layout;
        ASSERT_TRUE(ParseMapLayout(c.maps[i].MapName, *text, layout, error)) << error;
        // A map without brushes would skip the loop below and pass with nothing checked.
        ASSERT_FALSE(layout.brushes.empty()) << c.maps[i].MapName;
        for (size_t b = 0; b < layout.brushes.size(); ++b) {
            std::vector<Vector3> tris;
            BrushTriangles(layout.brushes[b], false, tris);
            // Twelve corners make four triangles, the fewest that can enclose a solid.
            ASSERT_GE(tris.size(), 12u);
            for (size_t t = 0; t + 2 < tris.size(); t += 3) {
                // The length of the cross product is twice the triangle's area. Edges (1,0,0) and
                // (0,1,0) give length 1 and so an area of 0.5; two edges on one line give 0 and
                // fail the check.
                const float area = Vector3::Cross(tris[t + 1] - tris[t], tris[t + 2] - tris[t]).magnitude() * 0.5f;
                EXPECT_GT(area, 1e-5f) << c.maps[i].MapName << " brush " << b;
            }
            TriangleGrid grid(tris);
            const Vector3 centre = layout.brushes[b].at;
            TriangleGrid::Hit hit;
            // The ray starts 1000 above the brush's centre and reaches 1000 below it. It must hit,
            // because the facing read afterwards means nothing on a miss.
            ASSERT_TRUE(grid.Raycast(centre + Vector3{0, 1000, 0}, Vector3::down(), 2000, &hit)) << c.maps[i].MapName << " brush " << b;
            EXPECT_TRUE(hit.frontFace) << c.maps[i].MapName << " brush " << b;
        }
    }
}

// Faces along the axes keep their projected UVs; only slopes, turned walls and curves are drawn
// with High's three-way mapping (it costs three texture lookups per pixel).
TEST(MapToolkit, OnlyFacesThatBlendProjectionsAreMappedThreeWays) {
    // The last argument 0 keeps a driver that is already set in the environment. This has to come
    // before the renderer is added, since SDL reads the variable when its video part starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Context ctx;
    ctx.MakeCurrent();
    RendererOptions o;
    o.width = o.height = 64;
    o.vsync = false;
    if (ctx.AddSubsystem<Renderer>(o).isHeadless()) GTEST_SKIP() << "no GL context: materials are untextured";
    auto brush = [](BrushShape shape, Vector3 at, Vector3 size, float yaw = 0) {
        MapBrush b;
        b.shape = shape;
        b.at = at;
        b.size = size;
        b.yawDegrees = yaw;
        b.material = "concrete";
        return b;
    };
    // The shapes mix both kinds of face. The ramp rises 4 over a length of 4, which gives the 45
    // degree slope, yet its base is level; the turned box has slanted sides but a level top.
    const std::vector<MapBrush> brushes = {brush(BrushShape::Box, {0, 1, 0}, {2, 2, 2}),
                                           brush(BrushShape::Ramp, {5, 2, 0}, {4, 4, 4}),  // 45 degrees
                                           brush(BrushShape::Box, {-5, 1, 0}, {2, 2, 2}, 45),
                                           brush(BrushShape::Cylinder, {0, 2, 6}, {2, 4, 2})};
    BuildBrushes(ctx, brushes, MapLook{}, false);
    int projected = 0, blended = 0;
    for (MeshRenderer* r : ctx.FindObjectsOfType<MeshRenderer>()) {
        // A positive worldTile marks a material drawn with the three-way mapping.
        const bool threeWays = r->drawnMaterial()->worldTile > 0;
        for (const MeshVertex& v : r->mesh->vertices()) {
            // A renderer is compared through its one material, so all its vertices must be of the
            // same kind. A brush with both kinds of face, such as the ramp, therefore has to be
            // spread over several renderers.
            EXPECT_EQ(BlendsProjections(v.normal), threeWays) << r->gameObject()->name();
            ++(threeWays ? blended : projected);
        }
    }
    // Both counts must be above zero, or the loop could have passed by finding no renderers or
    // only one kind of face.
    EXPECT_GT(projected, 0);
    EXPECT_GT(blended, 0);
}

TEST(TriangleGrid, NearestHitFromAnySideAndNothingBeyondReach) {
    std::vector<Vector3> tris;
    MapBrush box;
    // With size 2 around this centre the box covers x 2 to 4, y 0 to 2 and z -3 to -1. The far box
    // is the same with x 29 to 31.
    box.at = {3, 1, -2};
    box.size = {2, 2, 2};
    BrushTriangles(box, true, tris);
    MapBrush far = box;
    far.at = {30, 1, -2};
    BrushTriangles(far, true, tris);
    TriangleGrid grid(tris, 1.5f);
    struct Case { Vector3 from, dir; float reach; bool hits; float distance; bool front; };
    // The distances follow from those extents: from x -10 to the face at 2 is 12, from y 10 down
    // to 2 is 8, and from x 50 back to 31 is 19. The fourth case repeats the first with a reach of
    // 11, one short of the face.
    const Case cases[] = {
        {{-10, 1, -2}, {1, 0, 0}, 100, true, 12, true},   // across several columns to the near box
        {{3, 10, -2}, {0, -1, 0}, 100, true, 8, true},    // straight down: one column
        {{3, 1, -2}, {0, 0, 1}, 100, true, 1, false},     // from inside: leaves through the back of a face
        {{-10, 1, -2}, {1, 0, 0}, 11, false, 0, true},    // out of reach
        {{3, 5, -2}, {0, 1, 0}, 100, false, 0, true},     // away from everything
        {{50, 1, -2}, {-1, 0, 0}, 100, true, 19, true},   // from outside the grid, the far box first
    };
    for (const Case& c : cases) {
        TriangleGrid::Hit hit;
        EXPECT_EQ(grid.Raycast(c.from, c.dir, c.reach, &hit), c.hits) << c.from.x << "," << c.from.y;
        // On a miss the last two columns of the table are only fillers, so they are not compared.
        if (!c.hits) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_EQ(hit.frontFace, c.front);
    }
}
