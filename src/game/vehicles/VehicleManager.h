// VehicleManager.h -- puts one vehicle on every "VehicleSpawn" point of the map, as room objects
// (master client), and holds the hint shown at an enterable vehicle.
//
// The room's vehicle limit ("maxveh") is not applied here: every spawn point gets a vehicle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace ft {

class VehicleStats;

class VehicleManager : public Component {
public:
    VehicleManager();
    static VehicleManager* instance();  // the manager of the loaded map; null when none

    static constexpr const char* VehicleCurrentAmountProp = "currentveh";
    static constexpr const char* VehicleMaxAmountProp = "maxveh";

    std::vector<Ref<VehicleStats>> CurrentVehicles;  // spawned by this client (the master)
    // A map's own prompt; empty: the texts table's, naming the key bound to Use.
    std::string VehicleEnterHinstring;
    std::vector<Ref<GameObject>> VehicleSpawns;      // filled by Init

    void Init();
    void SpawnVehicle(int32_t index, int32_t vehicletype);

    void Awake() override;
};

}  // namespace ft
