// VehicleHud.cpp -- the seated player's seat line, gun state and reticle.
#include "game/ui/VehicleHud.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/match/GameManager.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"
#include "game/vehicles/Stryker.h"
#include "game/vehicles/VehicleStats.h"

namespace ft {
namespace {

void SetLine(const Ref<Text>& t, const std::string& s) {
    if (Text* p = t.get(); p && p->text != s) p->SetText(s);
}

// The seat's name as the table has it ("Driver", "Gunner"), else as the vehicle names it.
std::string SeatDisplayName(const std::string& seatName) {
    std::string key = "vehicle.seat." + seatName;
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return Texts().Has("en", key) ? Tr(key) : seatName;
}

}  // namespace

std::string VehicleHud::SeatLine(const std::string& seatName, int seatIndex) {
    // The key of the seat he is not in: the one that moves him.
    const std::string other = BoundKeyName(seatIndex == 0 ? InputAction::SecondSeat : InputAction::FirstSeat);
    return TrFormat("vehicle.seatLine", {SeatDisplayName(seatName), BoundKeyName(InputAction::Use), other});
}

std::string VehicleHud::GunLine(float reloadLeft) {
    if (reloadLeft <= 0.0f) return Tr("vehicle.gunReady");
    return TrFormat("vehicle.gunReloading", {fmt::format("{:.1f}", reloadLeft)});
}

void VehicleHud::LateUpdate() {
    GameManager* hub = GameManager::instance();
    GameObject* vehicle = hub && hub->InVehicle && hub->IsAlive ? hub->CurrentVehicle.get() : nullptr;
    VehicleStats* stats = vehicle ? vehicle->GetComponent<VehicleStats>() : nullptr;
    const int seat = stats ? stats->GetPlayerCurrentSeatIndex() : -1;
    GameObject* panel = Panel.get();
    const bool seated = stats && seat >= 0 && size_t(seat) < stats->VehicleStatistics.Seats.size();
    if (panel && panel->activeSelf() != seated) panel->SetActive(seated);
    if (!seated) return;
    SetLine(SeatText, SeatLine(stats->VehicleStatistics.Seats[size_t(seat)].SeatName, seat));
    // The gun answers to the seat whose components it is among: enabled only for its occupant.
    Stryker_Weapons* gun = nullptr;
    for (Stryker_Weapons* w : vehicle->GetComponentsInChildren<Stryker_Weapons>(true))
        if (w->isActiveAndEnabled()) gun = w;
    SetLine(GunText, gun ? GunLine(gun->reloadLeft()) : std::string());
    Camera* camera = Camera::main();
    Transform* barrel = gun ? gun->Stryker_Main_Barrel.get() : nullptr;
    GameObject* reticle = Reticle.get();
    if (gun && barrel && camera) PlaceReticle(*barrel, *camera);
    else if (reticle && reticle->activeSelf()) reticle->SetActive(false);
}

// Where the shell would go: the first thing along the barrel, else a point far down its line.
void VehicleHud::PlaceReticle(Transform& barrel, Camera& camera) {
    GameObject* reticle = Reticle.get();
    if (!reticle) return;
    const Vector3 from = barrel.position(), dir = barrel.forward();
    Vector3 aim = from + dir * AimDistance;
    RaycastHit hit;
    // The hull and the turret are the shooter's own: step past them.
    Vector3 origin = from;
    float left = AimDistance;
    for (int i = 0; i < 8 && left > 0; ++i) {
        if (!Physics::Raycast(origin, dir, hit, left, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore)) break;
        Transform* root = hit.transform ? hit.transform->root() : nullptr;
        if (root != barrel.root()) {
            aim = hit.point;
            break;
        }
        origin = hit.point + dir * 0.05f;
        left -= hit.distance + 0.05f;
    }
    const Vector3 v = camera.WorldToViewportPoint(aim);
    const bool inView = v.z > 0 && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
    if (reticle->activeSelf() != inView) reticle->SetActive(inView);
    if (!inView) return;
    if (auto* rt = reticle->GetComponent<RectTransform>()) {
        rt->SetAnchors({v.x, v.y}, {v.x, v.y});
        rt->SetAnchoredPosition({0, 0});
    }
}

}  // namespace ft
