// PlayerInteractables.cpp -- the local avatar's trigger memory, use points, vehicle entry, damage
// zones, mines, water and the suicide key.
#include "game/player/PlayerInteractables.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "game/match/DamageRules.h"
#include "game/match/GameManager.h"
#include "game/match/MatchHud.h"
#include "game/match/PlayerProperties.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerInputManager.h"
#include "net/NetClient.h"
#include "net/NetView.h"

namespace ft {

namespace {

constexpr int32_t kSuicideDamage = kLethalHazardDamage;
constexpr int32_t kMineDamage = kLethalHazardDamage;
constexpr int kUseScore = 5;
constexpr int32_t kMineEffect = 0;  // the hub's effect list: explosion
constexpr float kVehicleReach = 0.6f;  // metres beyond the entry box a player still gets in from

NetPlayer* LocalPlayer() {
    NetClient* net = NetClient::Current();
    return net ? net->localPlayer() : nullptr;
}

bool HubAlive() {
    GameManager* hub = GameManager::instance();
    return hub && hub->IsAlive;
}

// The zones answer only to the owner's character controller: its object carries the tag "Player"
// (remote avatars' hit boxes carry another tag, and their controllers are disabled).
GameObject* PlayerObject(Collider* other) {
    if (!other || !other->gameObject()) return nullptr;
    GameObject* g = other->gameObject();
    return g->CompareTag("Player") ? g : nullptr;
}

// A vehicle's entry box holding `at`, grown by an arm's reach: a player at a wheel or beside the
// hull may get in, whether or not the physics has told him he stands in the box.
GameObject* VehicleZoneWithinReach(const Vector3& at) {
    for (GameObject* zone : Context::current().FindObjectsWithTag("VehicleTrigger")) {
        if (!zone->activeInHierarchy()) continue;
        auto* box = zone->GetComponent<BoxCollider>();
        if (!box || !box->enabled()) continue;
        const Vector3 p = zone->transform()->InverseTransformPoint(at) - box->center();
        const Vector3 half = box->size() * 0.5f + Vector3{kVehicleReach, kVehicleReach, kVehicleReach};
        if (std::fabs(p.x) <= half.x && std::fabs(p.y) <= half.y && std::fabs(p.z) <= half.z) return zone;
    }
    return nullptr;
}

}  // namespace

// Avatar side -----------------------------------------------------------------------------------

PlayerInteractables::PlayerInteractables() {
    Expose("PlayerHurtTrigger", &PlayerInteractables::PlayerHurtTrigger);
    Expose("PlayerLandMine", &PlayerInteractables::PlayerLandMine);
}

void PlayerInteractables::Update() {
    OnPlayerSuicide();
    MonitorTriggers();
}

// Trigger callbacks reach every component of the avatar, disabled ones too; only the enabled
// component of the owner's avatar keeps a memory.
void PlayerInteractables::OnTriggerEnter(Collider* other) {
    if (!isActiveAndEnabled() || !other) return;
    CurrentTrigger = other;
    PlayerInTrigger = true;
}

void PlayerInteractables::OnTriggerExit(Collider* other) {
    if (!isActiveAndEnabled() || !other) return;
    // Whichever volume was left: with two overlapping volumes the memory is lost until the next entry.
    ForgetTrigger();
}

void PlayerInteractables::ForgetTrigger() {
    CurrentTrigger = nullptr;
    PlayerInTrigger = false;
}

// A remote avatar's copy (disabled) never sends: the calls carry the local participant as attacker.
void PlayerInteractables::PlayerHurtTrigger(int32_t dmg) {
    if (dmg == 0 || !isActiveAndEnabled()) return;
    NetView* view = PlayerVarnetView.get();
    if (!view) return;
    SendPlayerDamage(view, {dmg, 1.0f, LocalPlayer(), hazard::Zone, true});
}

void PlayerInteractables::PlayerLandMine() {
    if (!isActiveAndEnabled()) return;
    NetView* view = PlayerVarnetView.get();
    if (!view) return;
    SendPlayerDamage(view, {kMineDamage, 1.0f, LocalPlayer(), hazard::Mine, true});
    view->RPC("PlayFXAtPosition", RpcTarget::All, kMineEffect, transform()->position(), Vector3::zero());
}

void PlayerInteractables::OnPlayerSuicide() {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (!input || !input->Suicide || !HubAlive()) return;
    if (NetView* view = PlayerVarnetView.get())
        SendPlayerDamage(view, {kSuicideDamage, 1.0f, LocalPlayer(), hazard::World, true});
}

void PlayerInteractables::SetUseText(const std::string& text) {
    if (MatchHud* hud = MatchHud::instance()) hud->SetText(HudText::UsePrompt, text);
}

void PlayerInteractables::MonitorTriggers() {
    Collider* volume = CurrentTrigger.get();
    // A remembered volume that has since been destroyed (a vehicle blown up) is left as well.
    if (PlayerInTrigger && !volume) ForgetTrigger();
    GameObject* g = PlayerInTrigger ? volume->gameObject() : nullptr;
    if (g && g->CompareTag("UseTrigger")) {
        MonitorUsePoint(*g);
        return;
    }
    if (GameObject* zone = VehicleZoneWithinReach(transform()->position())) {
        MonitorVehicleZone(*zone);
        vehicleHintShown_ = true;
        return;
    }
    // Any other volume leaves the hint as it is, but not a vehicle's once out of its reach.
    if (!g || g->CompareTag("VehicleTrigger") || vehicleHintShown_) SetUseText("");
    vehicleHintShown_ = false;
}

void PlayerInteractables::MonitorUsePoint(GameObject& point) {
    Trigger* trigger = point.GetComponent<Trigger>();
    if (!trigger) return;
    SetUseText(trigger->Triggered ? std::string() : trigger->ShownHint());
    PlayerInputManager* input = PlayerInputManager::instance();
    if (!input || !input->UseButton || !HubAlive() || trigger->Triggered) return;
    ScoreExtensions::AddScore(LocalPlayer(), kUseScore);
    point.SendMessage("TriggerInteractable");
    trigger->Triggered = true;
}

void PlayerInteractables::MonitorVehicleZone(GameObject& zone) {
    GameManager* hub = GameManager::instance();
    if (!hub || hub->InVehicle || !hub->IsAlive) return;
    GameObject* vehicle = zone.transform()->root()->gameObject();
    EnterableVehicle* seats = nullptr;
    for (auto& c : vehicle->components())
        if (c->alive() && (seats = dynamic_cast<EnterableVehicle*>(c.get()))) break;
    if (seats && !seats->IsVehicleFullCheck() && seats->canEnterNow()) SetUseText(seats->VehicleEnterHint());
    PlayerInputManager* input = PlayerInputManager::instance();
    if (input && input->UseButton) {
        vehicle->SendMessage("OnPlayerVehicleEnterRequest");
        SetUseText("");
    }
}

// Use point -------------------------------------------------------------------------------------

Trigger::Trigger() {
    Expose("TriggerInteractable", &Trigger::TriggerInteractable);
    Expose("SetTriggered", &Trigger::SetTriggered);
}

std::string Trigger::ShownHint() const {
    if (!Texts().Has("en", HintString)) return HintString;
    return TrFormat(HintString, {BoundKeyName(InputAction::Use)});
}

void Trigger::TriggerInteractable() {
    if (Triggered) return;
    GameManager* hub = GameManager::instance();
    NetView* view = hub ? hub->GameManagerVarnetView.get() : nullptr;
    if (!view) {
        Log::Warning("Trigger '{}': the match hub has no network view; the action is not sent", name());
        return;
    }
    view->RPC(TriggerAction, RpcTarget::AllBuffered, int32_t(TriggerIndex));
    view->RPC("SyncInteractableState", RpcTarget::AllBuffered, name(), true);
}

// Zones -----------------------------------------------------------------------------------------

void HurtTrigger::OnTriggerEnter(Collider* other) {
    if (!isActiveAndEnabled()) return;
    if (GameObject* player = PlayerObject(other)) player->SendMessageOptional("PlayerHurtTrigger", int32_t(DamagePerTick));
}

void MineTrigger::OnTriggerEnter(Collider* other) {
    if (!isActiveAndEnabled()) return;
    if (GameObject* player = PlayerObject(other)) player->SendMessageOptional("PlayerLandMine");
}

void WaterTrigger::OnTriggerEnter(Collider* other) {
    if (!isActiveAndEnabled()) return;
    if (GameObject* player = PlayerObject(other)) player->SendMessageOptional("PlayerEnterWater");
}

void WaterTrigger::OnTriggerExit(Collider* other) {
    if (!isActiveAndEnabled()) return;
    if (GameObject* player = PlayerObject(other)) player->SendMessageOptional("PlayerExitWater");
}

}  // namespace ft
