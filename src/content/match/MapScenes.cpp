// MapScenes.cpp -- the map scenes, built from their layouts in assets/maps/: overview camera
// "SceneCamera", sun, floor, walls and cover boxes (with colliders when the context has physics),
// tagged spawn points, the map's ambience and the in-game interface.
#include "content/Content.h"
#include "content/match/MatchContent.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/core/TriangleGrid.h"
#include "game/bots/WalkGrid.h"
#include "game/match/TestMap_Global.h"

namespace ft {

namespace {

// Registers a scene builder for each map layout and, when one runs, fills the Context from that
// layout. Objects are made in a fixed order: camera, sun and render settings, level geometry,
// surround, floor, walls, cover, spawns, then the match objects. A layout with brushes gets its
// ground and navigation from them, while one without gets a plain checkered floor. Renderer and
// physics are both optional, so the same builder also serves a context that lacks either: render
// settings or colliders are then left out, and the objects are still created.
void Solid(Context& ctx, const std::string& name, const MapBox& box, bool physics) {
    GameObject* g = ctx.CreateObject(name);
    g->transform()->SetPosition(box.at);
    g->AddComponent<MeshRenderer>(Mesh::Box(box.size), Material::Create(box.color));
    if (physics) g->AddComponent<BoxCollider>(box.size);
}

}  // namespace

void BuildMapScene(Context& ctx, const MapLayout& layout) {
    // Asked once and handed on to Solid, so the hills, floor, walls and cover all agree on whether
    // they collide. BuildBrushes asks the context for itself.
    const bool physics = ctx.TryGet<PhysicsWorld>() != nullptr;

    GameObject* cam = ctx.CreateObject("SceneCamera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition(layout.cameraAt);
    cam->transform()->LookAt(layout.cameraLookAt);
    cam->AddComponent<Camera>()->fieldOfView = 60;

    const MapLook& look = layout.look;
    GameObject* sun = ctx.CreateObject("Sun");
    sun->transform()->SetEulerAngles({look.sunPitch, look.sunYaw, 0});
    Light* light = sun->AddComponent<Light>();
    light->color = look.sunColor;
    light->intensity = look.sunIntensity;
    if (Renderer* r = ctx.TryGet<Renderer>()) {
        RenderSettings& s = r->renderSettings();
        s.ambientLight = look.ambient;
        s.groundAmbient = look.groundAmbient;
        s.exposure = look.exposure;
        s.saturation = look.saturation;
        s.lift = look.lift;
        s.gain = look.gain;
        s.skyColor = look.skyTop;
        s.skyHorizonColor = look.skyHorizon;
        s.cloudCover = look.clouds;
        s.fog = look.fog;
        s.fogMode = FogMode::Linear;
        s.fogColor = look.fogColor;
        s.fogStartDistance = look.fogStart;
        s.fogEndDistance = look.fogEnd;
        s.shadowDistance = 60.0f;
    }

    if (!layout.brushes.empty()) {
        // Occlusion is only worth its rays when someone will look at it.
        Renderer* r = ctx.TryGet<Renderer>();
        std::shared_ptr<TriangleGrid> solid;
        BuildBrushes(ctx, layout.brushes, look, r && !r->isHeadless(), &solid);
        auto* nav = ctx.CreateObject("MapNavigation")->AddComponent<MapNavigation>();
        // The grid holds the collision triangles of the brushes. It stays null when BuildBrushes
        // finds no material catalogue, because that path returns before filling it.
        nav->level = solid;
        float top = 0;
        // Starts at 0, so a level whose brushes all lie below ground still gets a box of valid
        // height. Only the upright half height counts, which a yaw does not change.
        for (const MapBrush& b : layout.brushes) top = std::max(top, b.at.y + b.size.y / 2);
        // Centre and half sizes span from 1 m under the ground to 1 m over the highest brush. With
        // a top of 8 m the centre is at 4 and the half height is 5, giving -1 to 9.
        nav->area.center = {0, top / 2, 0};
        nav->area.extents = {layout.floorSize.x / 2, top / 2 + 1, layout.floorSize.y / 2};
    }

    if (layout.hasSurround) {
        // Seen from inside only, at a distance or from its face: no occlusion to bake.
        BuildBrushes(ctx, layout.surroundBrushes, look, false);
        if (auto hills = HillRing(layout.surround, layout.floorSize)) {
            GameObject* h = ctx.CreateObject("Backdrop_Hills");
            auto it = look.palette.find(layout.surround.hillTint);
            // A tint the palette does not hold is no error; the hills fall back to a dull green.
            const Color c = it != look.palette.end() ? it->second : Color{0.45f, 0.5f, 0.32f, 1};
            auto* r = h->AddComponent<MeshRenderer>(hills, Material::Create(c));
            r->castShadows = false;
            if (physics) {
                std::vector<Vector3> tris;
                // Unrolls the indexed mesh into one position per triangle corner, so the index
                // list below simply counts up. The hill vertices are already in world space, which
                // is why the object keeps its default transform.
                for (uint32_t i : hills->indices()) tris.push_back(hills->vertices()[i].position);
                std::vector<uint32_t> idx(tris.size());
                for (uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
                h->SetTag("Sand");
                h->AddComponent<MeshCollider>(tris, idx);
            }
        }
    }

    // With brushes the level brings its own ground, and a second floor at height 0 would lie in
    // the same plane.
    GameObject* floor = layout.brushes.empty() ? ctx.CreateObject("Floor") : nullptr;
    if (floor) {
    auto floorMat = Material::Create(layout.floorColor, Texture::Checker(64, 8, layout.floorColor,
                                                                          Color{layout.floorColor.r * 0.8f, layout.floorColor.g * 0.8f,
                                                                                layout.floorColor.b * 0.8f, 1}));
    // One texture repeat per 10 m, so a 40 m side shows 4 repeats and the squares keep their size
    // on every map.
    floorMat->mainTextureScale = {layout.floorSize.x / 10.0f, layout.floorSize.y / 10.0f};
    floor->AddComponent<MeshRenderer>(Mesh::Plane(layout.floorSize.x, layout.floorSize.y), floorMat);
    // The box is 0.2 m thick and shifted down by 0.1 m, which puts its top exactly at height 0,
    // level with the drawn plane.
    if (physics) floor->AddComponent<BoxCollider>(Vector3{layout.floorSize.x, 0.2f, layout.floorSize.y}, Vector3{0, -0.1f, 0});
    }

    for (size_t i = 0; i < layout.walls.size(); ++i) Solid(ctx, "Wall" + std::to_string(i), layout.walls[i], physics);
    for (size_t i = 0; i < layout.boxes.size(); ++i) Solid(ctx, "Cover" + std::to_string(i), layout.boxes[i], physics);

    for (size_t i = 0; i < layout.spawns.size(); ++i) {
        const MapSpawn& s = layout.spawns[i];
        // The number counts through all spawns, not per tag: tags A, A, B give A0, A1, B2. The tag
        // itself is set without the number.
        GameObject* point = ctx.CreateObject(s.tag + std::to_string(i));
        point->SetTag(s.tag);
        point->transform()->SetPosition(s.at);
        point->transform()->SetEulerAngles({0, s.yawDegrees, 0});
    }

    ctx.CreateObject("TestMap_Global")->AddComponent<TestMap_Global>();
    if (TemplateRegistry::Has("InGameUI")) (void)ctx.Instantiate(Template("InGameUI"));
    else Log::Warning("Map {}: no \"InGameUI\" template is registered; the match runs without its interface", layout.name);
}

// Only registers the builders; no scene object is made until a registered function is called with
// a context. Without match content no map scene is registered.
FT_CONTENT_REGISTRAR(MatchMaps) {
    const MatchContentData* data = MatchContent();
    if (!data) return;
    for (const MapLayout& layout : data->maps) {
        // The builder keeps a pointer into the content's map list, not a copy, so that list must
        // neither move nor shrink while the scenes stay registered.
        const MapLayout* l = &layout;
        SceneRegistry::Register(layout.name, [l](Context& ctx) { BuildMapScene(ctx, *l); });
    }
}

}  // namespace ft
