// VehicleManager.cpp -- vehicle spawning on the map's spawn points.
#include "game/vehicles/VehicleManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "game/match/GameManager.h"
#include "game/vehicles/VehicleStats.h"
#include "net/NetClient.h"

namespace ft {

// Spawns vehicles as room objects on the map's tagged points. Init collects the points and calls
// SpawnVehicle once per point with a random template index; SpawnVehicle checks both indices and
// the room, creates the vehicle and remembers its stats component. Both methods can also be called
// by name. Init has to run first, because it fills the list that spawn indices refer to.
VehicleManager::VehicleManager() {
    Expose("Init", &VehicleManager::Init);
    Expose("SpawnVehicle", &VehicleManager::SpawnVehicle);
}

VehicleManager* VehicleManager::instance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->Instance<VehicleManager>() : nullptr;
}

void VehicleManager::Awake() { context().SetInstance(this); }

void VehicleManager::Init() {
    VehicleSpawns.clear();
    for (GameObject* g : context().FindObjectsWithTag("VehicleSpawn")) VehicleSpawns.emplace_back(g);
    GameManager* hub = GameManager::instance();
    const int kinds = hub ? int(hub->VehicleTemplates.size()) : 0;
    if (kinds == 0) {
        // A map without spawn points stays silent; only points that cannot be served are worth a
        // warning.
        if (!VehicleSpawns.empty()) Log::Warning("Vehicles: the hub has no vehicle templates; none spawned");
        return;
    }
    for (size_t i = 0; i < VehicleSpawns.size(); ++i) SpawnVehicle(int32_t(i), Random::RangeI(0, kinds));
}

void VehicleManager::SpawnVehicle(int32_t index, int32_t vehicletype) {
    GameManager* hub = GameManager::instance();
    if (!hub || vehicletype < 0 || size_t(vehicletype) >= hub->VehicleTemplates.size()) {
        Log::Error("Vehicles: no vehicle template with index {}", vehicletype);
        return;
    }
    // The sign is tested before the cast, since -1 would turn into a huge size_t. An entry whose
    // object is gone ends in the same error as a bad index.
    GameObject* point = index >= 0 && size_t(index) < VehicleSpawns.size() ? VehicleSpawns[size_t(index)].get() : nullptr;
    if (!point) {
        Log::Error("Vehicles: no vehicle spawn point with index {}", index);
        return;
    }
    NetClient* net = NetClient::Current();
    if (!net || !net->inRoom()) {
        Log::Warning("Vehicles: not in a room; no vehicle spawned");
        return;
    }
    GameObject* v = net->InstantiateRoomObject(hub->VehicleTemplates[size_t(vehicletype)].name,
                                               point->transform()->position(), point->transform()->rotation());
    if (!v) return;
    // A vehicle without VehicleStats still exists in the room but is not listed in
    // CurrentVehicles.
    if (VehicleStats* stats = v->GetComponent<VehicleStats>()) CurrentVehicles.emplace_back(stats);
}

}  // namespace ft
