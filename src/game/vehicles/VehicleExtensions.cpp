// VehicleExtensions.cpp -- the room's vehicle limit and count.
#include "game/vehicles/VehicleExtensions.h"

#include "engine/core/Log.h"
#include "game/match/MatchNet.h"

namespace ft {

namespace {
// Keeps the vehicle limit and the vehicle count as two integers in the room's properties. A
// missing key reads as 0, and so does a value of another type, after an error is logged.
int ReadRoomInt(const char* key) {
    const Value* v = matchnet::RoomProperties().Find(key);
    if (!v) return 0;
    if (auto* i = v->tryGet<int32_t>()) return *i;
    Log::Error("Room property \"{}\" holds a {} instead of an int", key, ValueTypeName(v->type()));
    return 0;
}
// The cast stores the exact type that ReadRoomInt asks for; another integer type would read back
// as 0.
void WriteRoomInt(const char* key, int value) { matchnet::SetRoomProperties(PropertyTable{{key, Value(int32_t(value))}}); }
}  // namespace

void VehicleExtensions::SetMaxVehicle(VehicleManager*, int n) { WriteRoomInt(MaxVehicleProp, n); }
// An absent count reads as 0, so the first call writes 1.
void VehicleExtensions::AddCurrentVehicle(VehicleManager*) { WriteRoomInt(CurrentVehicleProp, ReadRoomInt(CurrentVehicleProp) + 1); }
void VehicleExtensions::RemoveCurrentVehicle(VehicleManager*) { WriteRoomInt(CurrentVehicleProp, ReadRoomInt(CurrentVehicleProp) - 1); }
int VehicleExtensions::GetCurrentVehicleAmount(VehicleManager*) { return ReadRoomInt(CurrentVehicleProp); }
int VehicleExtensions::GetMaxVehicleAmount(VehicleManager*) { return ReadRoomInt(MaxVehicleProp); }

}  // namespace ft
