// PlayerInteractables.h -- what the local avatar does with the trigger volumes it stands in: use
// points, vehicle entry zones, damage zones, mines, water; and the suicide key.
//
// Only the owner's avatar reacts: its character controller (tag "Player") is the one collider the
// zones answer to, and both it and this component are enabled only on the owner's avatar.
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace ft {

class Collider;
class NetView;

// What the interactables monitor asks of a vehicle at its entry zone. The vehicle's seat component
// (on the vehicle's root object) implements it; without one the zone shows no hint but still
// forwards the entry request.
class EnterableVehicle {
public:
    virtual ~EnterableVehicle() = default;
    virtual bool IsVehicleFullCheck() = 0;
    virtual bool canEnterNow() const = 0;             // the vehicle's `CanEnter`
    virtual std::string VehicleEnterHint() const = 0; // the vehicle manager's enter hint
};

class PlayerInteractables : public Component {
public:
    PlayerInteractables();

    Ref<NetView> PlayerVarnetView;
    bool PlayerInTrigger = false;
    Ref<Collider> CurrentTrigger;  // the one remembered volume

    void Update() override;
    void OnTriggerEnter(Collider* other) override;
    void OnTriggerExit(Collider* other) override;

    // Engine messages from the zones.
    void PlayerHurtTrigger(int32_t dmg);
    void PlayerLandMine();
    // Per-frame steps.
    void OnPlayerSuicide();
    void MonitorTriggers();

private:
    void SetUseText(const std::string& text);
    void ForgetTrigger();
    void MonitorUsePoint(GameObject& point);
    void MonitorVehicleZone(GameObject& zone);

    bool vehicleHintShown_ = false;
};

// A use point: runs a hub call once per match for everybody (tag "UseTrigger").
class Trigger : public Component {
public:
    Trigger();
    std::string TriggerAction;  // a hub remote call taking one int
    int TriggerIndex = 0;
    bool Triggered = false;     // used; shared with every client through the hub
    std::string HintString;     // shown while usable; a texts-table key gets the bound Use key as {0}
    std::string ShownHint() const;
    void TriggerInteractable();
    // The hub's "SyncInteractableState" marks the point used by name on every client.
    void SetTriggered(bool state) { Triggered = state; }
};

// Sends "PlayerHurtTrigger"(DamagePerTick) to whatever enters.
class HurtTrigger : public Component {
public:
    int DamagePerTick = 999;
    void OnTriggerEnter(Collider* other) override;
};

// Sends "PlayerLandMine" to whatever enters; stays armed.
class MineTrigger : public Component {
public:
    void OnTriggerEnter(Collider* other) override;
};

// Sends "PlayerEnterWater" / "PlayerExitWater".
class WaterTrigger : public Component {
public:
    void OnTriggerEnter(Collider* other) override;
    void OnTriggerExit(Collider* other) override;
};

}  // namespace ft
