// MapZones.cpp -- the interactive volumes a map file places: a radio use point that plays the
// ambient music for everyone, an electrified fence (hurt zone), a land mine and a water pool.
#include "content/Content.h"
#include "content/match/MatchContent.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/PlayerInteractables.h"

namespace ft {

namespace {

GameObject* Volume(Context& ctx, const char* name, const char* tag, Vector3 at, Vector3 size) {
    GameObject* g = ctx.CreateObject(name);
    g->SetTag(tag);
    g->transform()->SetPosition(at);
    auto* box = g->AddComponent<BoxCollider>(size);
    box->SetTrigger(true);
    return g;
}

MeshRenderer* Visual(GameObject* parent, Vector3 size, Vector3 offset, Material m) {
    GameObject* v = GameObject::Create("Visual", parent->transform());
    v->transform()->SetLocalPosition(offset);
    return v->AddComponent<MeshRenderer>(Mesh::Box(size), std::make_shared<Material>(std::move(m)));
}

void AddRadio(Context& ctx, const MapZone& z) {
    // Radio: using it plays ambient track 1 for everybody, once per match.
    GameObject* radio = Volume(ctx, "OutpostRadio", "UseTrigger", z.at, z.size);
    auto* trigger = radio->AddComponent<Trigger>();
    trigger->TriggerAction = "SyncAmbientSoundNetwork";
    trigger->TriggerIndex = 1;
    trigger->HintString = "use.radio";
    Visual(radio, {0.6f, 0.4f, 0.3f}, {0, -z.size.y / 2 + 0.2f, 0}, Material(Color{0.25f, 0.27f, 0.22f}));
    GameObject* antenna = GameObject::Create("Antenna", radio->transform());
    antenna->transform()->SetLocalPosition({0.2f, -z.size.y / 2 + 0.6f, 0});
    antenna->AddComponent<MeshRenderer>(Mesh::Cylinder(0.015f, 0.6f, 6), Material::Create(Color{0.1f, 0.1f, 0.1f}));
}

void AddFence(Context& ctx, const MapZone& z) {
    // Electrified fence: one entry kills.
    GameObject* fence = Volume(ctx, "ElectricFence", "Untagged", z.at, z.size);
    fence->AddComponent<HurtTrigger>()->DamagePerTick = 999;
    Material spark(Color{1.0f, 0.85f, 0.2f, 0.35f});
    spark.blend = BlendMode::Transparent;
    spark.emission = Color{0.5f, 0.4f, 0.05f};
    Visual(fence, z.size, {}, spark);
    for (float x : {-z.size.x / 2, z.size.x / 2})
        for (float zz : {-z.size.z / 2, z.size.z / 2}) {
            GameObject* post = GameObject::Create("Post", fence->transform());
            post->transform()->SetLocalPosition({x, 0, zz});
            post->AddComponent<MeshRenderer>(Mesh::Box({0.12f, z.size.y, 0.12f}), Material::Create(Color{0.35f, 0.35f, 0.38f}));
        }
}

void AddMine(Context& ctx, const MapZone& z) {
    // Land mine: stays armed.
    GameObject* mine = Volume(ctx, "LandMine", "Untagged", z.at, z.size);
    mine->AddComponent<MineTrigger>();
    GameObject* disc = GameObject::Create("Disc", mine->transform());
    disc->transform()->SetLocalPosition({0, -z.size.y / 2 + 0.03f, 0});
    disc->AddComponent<MeshRenderer>(Mesh::Cylinder(0.3f, 0.08f, 16), Material::Create(Color{0.22f, 0.24f, 0.18f}));
}

void AddWater(Context& ctx, const MapZone& z) {
    // Water pool: wading sounds while inside. The water's surface is a brush of the map.
    GameObject* pool = Volume(ctx, "WaterPool", "Untagged", z.at, z.size);
    pool->AddComponent<WaterTrigger>();
}

void AddZones(Context& ctx, const std::vector<MapZone>& zones) {
    for (const MapZone& z : zones) {
        if (z.kind == "radio") AddRadio(ctx, z);
        else if (z.kind == "fence") AddFence(ctx, z);
        else if (z.kind == "mine") AddMine(ctx, z);
        else if (z.kind == "water") AddWater(ctx, z);
    }
}

}  // namespace

// Runs after the map scenes are registered (registrars run in name order).
FT_CONTENT_REGISTRAR(ZzMapZones) {
    const MatchContentData* data = MatchContent();
    if (!data) return;
    for (const MapLayout& layout : data->maps) {
        if (layout.zones.empty()) continue;
        const std::vector<MapZone>* zones = &layout.zones;
        ExtendScene(layout.name, [zones](Context& ctx) { AddZones(ctx, *zones); });
    }
}

}  // namespace ft
