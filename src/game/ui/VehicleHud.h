// VehicleHud.h -- what a seated player sees of his seat: its name and the keys to change seat and
// leave, the main gun's state for the gunner, and a reticle where the gun points.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "game/ui/WidgetTypes.h"

namespace ft {

class Camera;
class VehicleStats;

class VehicleHud : public Component {
public:
    Ref<GameObject> Panel;     // shown while the local player is seated
    Ref<Text> SeatText;        // "Gunner" and the keys
    Ref<Text> GunText;         // the main gun's state; empty outside the gunner's seat
    Ref<GameObject> Reticle;   // placed where the main gun points
    float AimDistance = 300.0f;  // how far the gun's line is followed when it hits nothing

    void LateUpdate() override;

    // The lines, in the player's language, for a seat and a gun that is ready in `reloadLeft` seconds.
    static std::string SeatLine(const std::string& seatName, int seatIndex);
    static std::string GunLine(float reloadLeft);

private:
    void PlaceReticle(Transform& barrel, Camera& camera);
};

}  // namespace ft
