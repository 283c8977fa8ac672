// VehicleExtensions.h -- the room's vehicle limit "maxveh" and count "currentveh" (32-bit int, absent = 0).
#pragma once

namespace ft {

class VehicleManager;

// The spawner is passed along by its callers and not used.
struct VehicleExtensions {
    static constexpr const char* MaxVehicleProp = "maxveh";
    static constexpr const char* CurrentVehicleProp = "currentveh";

    static void SetMaxVehicle(VehicleManager* manager, int newMaxVehicles);
    static void AddCurrentVehicle(VehicleManager* manager);
    static void RemoveCurrentVehicle(VehicleManager* manager);
    static int GetCurrentVehicleAmount(VehicleManager* manager);
    static int GetMaxVehicleAmount(VehicleManager* manager);
};

}  // namespace ft
