// PlayerDamage.h -- one hit on a player, as every damage dealer sends it and every client judges it.
//
// A weapon, a projectile, a zone, a fall, a mine, a vehicle shell or the suicide key: each sends
// its hit with SendPlayerDamage, which becomes the avatar's "ApplyPlayerDamage"(int dmg, string
// source, player attacker, float dmgmod, bool SelfInflicted) call to All; every client then hands
// it to PlayerStats::ApplyDamage, the one place a player's health goes down.
#pragma once

#include <cstdint>
#include <string>

namespace ft {

class DamageRules;
class NetPlayer;
class NetView;

struct PlayerDamage {
    int32_t amount = 0;           // before the body-part factor
    float bodyPartFactor = 1.0f;  // the hit box's PlayerBodyPartMultiplier; 1 for hazards
    NetPlayer* attacker = nullptr;
    std::string source;           // weapon or projectile name, or a hazard id (game/match/DamageRules.h)
    bool selfInflicted = false;
};

// Why a hit was refused.
enum class DamageFault : uint8_t {
    None,
    NotFinite,        // the factor is NaN or infinite
    Negative,         // a negative amount or factor would heal
    TooLarge,         // amount times factor beyond the rules' limit
    UnknownAttacker,  // in a room: the attacker is nobody there, or not whoever sent the hit
    UnknownSource,    // no weapon, projectile or hazard of this game
    SpawnProtected,   // the victim has just spawned and has neither fired nor aimed yet
};
inline constexpr int kDamageFaultCount = 7;
const char* DamageFaultName(DamageFault fault);

// What a hit is judged against on this client.
struct DamageJudge {
    double limit = 0;          // DamageRules::Limit()
    bool sourceKnown = true;   // the source names a weapon, projectile or hazard (or cannot be judged)
    bool inRoom = false;       // the hit may come from another client
    NetPlayer* sender = nullptr;  // who sent it, when known
    bool spawnProtected = false;  // the hit's time falls in the victim's spawn protection
};

// In a room the attacker must be a participant and, when the sender is known, the sender itself.
// Spawn protection refuses everything but the suicide key, which a person presses to die.
DamageFault CheckPlayerDamage(const PlayerDamage& hit, const DamageJudge& judge);

// Amount times factor, rounded half to even: the health a hit takes.
int32_t DamageTaken(const PlayerDamage& hit);

// Sends the hit to every client's copy of the avatar behind `view` (nothing without a view).
void SendPlayerDamage(NetView* view, const PlayerDamage& hit);

}  // namespace ft
