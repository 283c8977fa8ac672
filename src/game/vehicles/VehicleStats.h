// VehicleStats.h -- a vehicle's seats and the seat protocol: enter at the vehicle's trigger, move
// between the first two seats, leave at the seat's exit point.
//
// Remote calls on `VehicleVarnetView` (all sent AllBuffered, so a late joiner replays them in order
// and rebuilds the seat table):
//   "OnPlayerEnter"(player, int SeatIndex)
//   "OnPlayerSeatChange"(player, int SeatIndex, int OldSeatIndex)
//   "OnPlayerExit"(player, int SeatIndex)
// Engine message: "OnPlayerVehicleEnterRequest"() from the local avatar's interactables monitor.
//
// Receivers validate every call against their own seat table: a call whose sender is not the
// player it names, a seat index out of range, a seat change or exit by someone who does not hold
// that seat, or a second seat for one player is dropped with a log line. Two players who pick one seat at once: the first "OnPlayerEnter" in
// the service's order keeps it on every client (an enter and a seat change likewise). Other clients see that order directly; the
// sender, which ran its own call at once, learns it through a barrier on the service connection
// (NetClient::RunAfterServiceOrder) and, having lost, is put back on foot at the seat's exit.
// A seat is also freed when its occupant dies (his client sends "OnPlayerExit") or leaves the
// room (every client frees it locally; the service hands his views to the room).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "engine/core/Routine.h"
#include "game/match/ZellTeams.h"
#include "game/player/PlayerInteractables.h"
#include "net/NetCallbacks.h"

namespace ft {

class NetPlayer;
class NetView;
class Rigidbody;
class Transform;
class WheelCollider;
class ParticleSystem;

enum class VehicleType : int32_t { FourWheeled = 0, Helicopter = 1 };

struct VehicleSeat {
    std::string SeatName;
    std::string SeatOwnerName;              // nick name of the occupant; empty when free
    NetPlayer* SeatOwner = nullptr;         // null when free (the client keeps NetPlayers alive)
    std::vector<Ref<Component>> SeatBehaviours;  // run only on the occupant's client
    Ref<Transform> SeatPlayerPos;           // attach point of the occupant's avatar
    Ref<Transform> SeatExit;                // where the occupant is put on leaving
    Ref<NetView> SeatVarnetView;            // owned by the occupant; the room's when free
};

struct Vehicle {
    std::string VehicleName;
    Team VehicleTeam = Team::none;          // team of whoever entered last; never reset
    std::vector<NetPlayer*> PlayersInVehicle;  // in order of entering
    VehicleType Type = VehicleType::FourWheeled;
    Ref<GameObject> Object;
    std::vector<VehicleSeat> Seats;
};

class VehicleStats : public Component, public NetCallbacks, public EnterableVehicle {
public:
    VehicleStats();

    Ref<Rigidbody> VehicleRigidbody;
    Vehicle VehicleStatistics;
    Ref<NetView> VehicleVarnetView;  // every seat call travels on it; its owner never changes
    Ref<ParticleSystem> VehicleDamageSmoke;
    Ref<ParticleSystem> VehicleDamageFire;
    Ref<ParticleSystem> VehicleDamageExplosion;
    std::vector<Ref<WheelCollider>> VehicleWheels;
    // Carried by the template; nothing reads or changes them (vehicles take no damage).
    int VehicleHealth = 500;
    bool VehicleAlive = true;
    int VehicleSmokeDamagePoint = 250;
    int VehicelFireDamagePoint = 75;
    bool CanEnter = true;  // false for 1 s after any enter or exit: nobody enters or leaves
    Ref<GameObject> VehicleDeathCam;

    bool IsVehicleFullCheck() override;
    bool IsVehicleEmptyCheck();
    int GetPlayerCurrentSeatIndex() const;
    // The seat `player` holds here; -1 when none.
    int SeatOf(const NetPlayer* player) const;

    void OnPlayerVehicleEnterRequest();
    void OnPlayerEnter(NetPlayer* player, int32_t SeatIndex);
    void OnPlayerSeatChange(NetPlayer* player, int32_t SeatIndex, int32_t OldSeatIndex);
    void OnPlayerExit(NetPlayer* player, int32_t SeatIndex);
    Routine PlayerEnterDelay(float TimeToWait);

    // EnterableVehicle
    bool canEnterNow() const override { return CanEnter; }
    std::string VehicleEnterHint() const override;

    // NetCallbacks: a participant who left frees his seats on every client.
    void OnVarnetPlayerDisconnected(NetPlayer* player) override;

    void Update() override;

    // Read-outs for tests: enters this client refused (the seat was taken first), and whether
    // the local participant's own enter still waits for the service's order.
    int refusedEnters() const { return refusedEnters_; }
    bool localEnterPending() const { return pendingSeat_ >= 0; }

private:
    void ExitRequestCheck();
    void SeatChangeRequestCheck();
    void DeathCheck();
    void SendExit(int seat, bool showHud);
    void SetSeatBehaviours(int seat, bool enabled);
    void GiveSeatView(int seat, NetPlayer* player);
    void Attach(GameObject* avatar, int seat, bool remoteAvatar);
    void Detach(GameObject* avatar);
    void FreeSeat(int seat);
    // The local participant goes back on foot at `seat`'s exit point (his exit, or his enter lost).
    void PutLocalOnFoot(GameObject* avatar, int seat);
    void OnOwnEnterOrdered(int seat);
    void LoseOwnEnter(int seat, NetPlayer* winner);
    void LoseOwnSeatChange(NetPlayer* winner);
    bool ValidSeat(int32_t index, const char* call) const;
    bool FromThePlayer(const NetPlayer* player, const char* call) const;

    int count = 0;
    int pendingSeat_ = -1;  // local enter sent, its place in the service's order not known yet
    int pendingFrom_ = -1;  // likewise a local seat change, from and to
    int pendingTo_ = -1;
    int refusedEnters_ = 0;
};

}  // namespace ft
