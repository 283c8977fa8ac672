// MapZones.cpp -- the interactive volumes of the "Outpost" map: a radio use point that plays the
// ambient music for everyone, an electrified fence (hurt zone), a land mine and a water pool.
//
// Added on top of the map's layout builder, so the layout file stays plain geometry.
#include "content/Content.h"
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

void AddOutpostZones(Context& ctx) {
    // Radio: using it plays ambient track 1 for everybody, once per match.
    GameObject* radio = Volume(ctx, "OutpostRadio", "UseTrigger", {-3, 0.9f, -6}, {2.4f, 1.8f, 2.4f});
    auto* trigger = radio->AddComponent<Trigger>();
    trigger->TriggerAction = "SyncAmbientSoundNetwork";
    trigger->TriggerIndex = 1;
    trigger->HintString = "Press <color=yellow>F</color> to play the radio";
    Visual(radio, {0.6f, 0.4f, 0.3f}, {0, -0.7f, 0}, Material(Color{0.25f, 0.27f, 0.22f}));
    GameObject* antenna = GameObject::Create("Antenna", radio->transform());
    antenna->transform()->SetLocalPosition({0.2f, -0.3f, 0});
    antenna->AddComponent<MeshRenderer>(Mesh::Cylinder(0.015f, 0.6f, 6), Material::Create(Color{0.1f, 0.1f, 0.1f}));

    // Electrified fence: one entry kills.
    GameObject* fence = Volume(ctx, "ElectricFence", "Untagged", {-14, 1.0f, 2}, {3, 2, 3});
    fence->AddComponent<HurtTrigger>()->DamagePerTick = 999;
    Material spark(Color{1.0f, 0.85f, 0.2f, 0.35f});
    spark.blend = BlendMode::Transparent;
    spark.emission = Color{0.5f, 0.4f, 0.05f};
    Visual(fence, {3, 2, 3}, {}, spark);
    for (float x : {-1.5f, 1.5f})
        for (float z : {-1.5f, 1.5f}) {
            GameObject* post = GameObject::Create("Post", fence->transform());
            post->transform()->SetLocalPosition({x, 0, z});
            post->AddComponent<MeshRenderer>(Mesh::Box({0.12f, 2.0f, 0.12f}), Material::Create(Color{0.35f, 0.35f, 0.38f}));
        }

    // Land mine: stays armed.
    GameObject* mine = Volume(ctx, "LandMine", "Untagged", {6, 0.15f, 6}, {0.8f, 0.3f, 0.8f});
    mine->AddComponent<MineTrigger>();
    GameObject* disc = GameObject::Create("Disc", mine->transform());
    disc->transform()->SetLocalPosition({0, -0.12f, 0});
    disc->AddComponent<MeshRenderer>(Mesh::Cylinder(0.3f, 0.08f, 16), Material::Create(Color{0.22f, 0.24f, 0.18f}));

    // Water pool: wading sounds while inside.
    GameObject* pool = Volume(ctx, "WaterPool", "Untagged", {14, 0.5f, -2}, {6, 1.0f, 6});
    pool->AddComponent<WaterTrigger>();
    Material water(Color{0.2f, 0.45f, 0.75f, 0.55f});
    water.blend = BlendMode::Transparent;
    Visual(pool, {6, 0.05f, 6}, {0, -0.1f, 0}, water);
}

}  // namespace

// Runs after the map scenes are registered (registrars run in name order).
FT_CONTENT_REGISTRAR(ZzMapZones) {
    const SceneBuilder* outpost = SceneRegistry::Find("Outpost");
    if (!outpost) {
        Log::Warning("map zones: no \"Outpost\" scene to add them to");
        return;
    }
    SceneBuilder layout = *outpost;
    SceneRegistry::Register("Outpost", [layout](Context& ctx) {
        layout(ctx);
        AddOutpostZones(ctx);
    });
}

}  // namespace ft
