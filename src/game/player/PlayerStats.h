// PlayerStats.h -- an avatar's health and life cycle: damage by call, the owner's death bookkeeping,
// the respawn, the name tag, the team as every client sees it, remote footsteps and effects.
//
// Every client keeps a copy of every avatar's health; only the owner's client declares a death.
// Remote calls received on the avatar's NetView:
//   "ApplyPlayerDamage"(int dmg, string source, player attacker, float dmgmod, bool SelfInflicted)  All
//   "OnPlayerKilled"(string source, player attacker, bool SelfInflicted)                           All
//   "SyncPlayerTeam"(byte team)                                                           AllBuffered
//   "PlayFootstepSoundNetwork"(string Type)                                                    Others
//   "PlayFXAtPosition"(int EffectID, vector Position, vector EffectDirection)                     All
//   "SpawnProtection"(int untilServerMs)                                                   AllBuffered
// Spawn protection: from the spawn until a server time the owner announces (2 s on, shortened when
// he fires or aims), every client refuses the hits the service stamped before it.
#pragma once

#include <array>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "game/match/ZellTeams.h"
#include "game/player/PlayerDamage.h"

namespace ft {

class AudioSource;
class GameManager;
class NetPlayer;
class NetView;
class WorldText;
class PlayerMovementController;
class PlayerThirdPersonController;

class PlayerStats : public Component {
public:
    PlayerStats();

    int PlayerHealth = 100;  // 0: dead
    bool isAlive = true;     // false on every client once the death is announced
    Team PlayerTeam = Team::none;
    float FootStepVolume = 0.5f;
    Ref<AudioSource> FootstepAudiosource;
    std::vector<AudioClipPtr> FootstepSounds;
    float StepInterval = 3.0f;  // base step interval; divided by the speed (Part of the movement step)
    float RunMultiplier = 1.0f;
    float StepTimer = 0.0f;
    AudioClipPtr PlayerWaterWadeSound;
    float GearSoundVolume = 0.4f;
    AudioClipPtr GearPlayerLandSound;
    Ref<AudioSource> PlayerGearAudioSource;
    float BreathSoundVolume = 0.4f;
    std::vector<AudioClipPtr> PlayerSprintBreathSounds;
    float SprintBreathInterval = 2.0f;
    float SprintBreathTimer = 0.0f;
    Ref<WorldText> PlayerNameText;
    Ref<::ft::PlayerMovementController> PlayerMovementController;
    Ref<Component> PlayerWeaponManager;  // a WeaponCarrier; disabled on death
    Ref<::ft::PlayerThirdPersonController> PlayerThirdPersonController;
    Ref<NetView> PlayerVarnetView;
    float SpawnProtectionSeconds = 2.0f;
    Ref<GameObject> SpawnShield;  // shown to others around the avatar while it is protected

    void Start() override;
    void Update() override;

    // Remote calls. "ApplyPlayerDamage" hands its arguments to ApplyDamage as they came.
    void ApplyPlayerDamage(int32_t dmg, std::string source, NetPlayer* attacker, float dmgmod, bool SelfInflicted);

    // The one way a player's health goes down. Refuses (logs and counts, applies nothing) a hit
    // CheckPlayerDamage faults, judged against the hub's damage rules and the call's sender; skips
    // friendly fire (an attacker of this avatar's own team other than its owner); on the owner's
    // client flashes the hit screen and, at 0 health, announces the death ("OnPlayerKilled" to All,
    // which raises the kill and score events). True when the health went down.
    bool ApplyDamage(const PlayerDamage& hit);
    // Hits refused so far, by fault.
    int refusedHits(DamageFault fault) const { return refused_[size_t(fault)]; }
    int refusedHits() const;
    // "OnPlayerKilled" calls refused because someone other than the owner sent them.
    int refusedDeaths() const { return refusedDeaths_; }
    void OnPlayerKilled(std::string source, NetPlayer* attacker, bool SelfInflicted);
    void SyncPlayerTeam(Team team);
    void PlayFootstepSoundNetwork(std::string Type);
    void PlayFXAtPosition(int32_t EffectID, Vector3 Position, Vector3 EffectDirection);
    // The owner's announcement of the protection's end (server milliseconds); it only ever shortens.
    void SpawnProtection(int32_t untilServerMs);

    // Whether a hit the service stamped at `serverMs` is refused by the protection.
    bool SpawnProtectedAt(int32_t serverMs) const;
    // Seconds of protection left by this client's server clock; 0 when none.
    float spawnProtectionLeft() const;
    // The owner fired or aimed: the protection ends for everyone (once; later calls do nothing).
    void EndSpawnProtection();
    void SetPlayerNameText();
    // Scheduled RespawnDelay seconds after the owner's death.
    void PlayerRespawn();

    // The avatar's owner is this client.
    bool isMine() const;

private:
    NetPlayer* Owner() const;
    // Publishes the local death for the interface (killer, distance, his health left).
    void RecordDeath(GameManager& hub, const std::string& source, NetPlayer* attacker, bool self);

    void ShowProtection();

    std::array<int, kDamageFaultCount> refused_{};
    bool protectionKnown_ = false;  // an announcement has come; before it the avatar is not protected
    int32_t protectedUntil_ = 0;    // server milliseconds
    bool protectionEndSent_ = false;
    bool shieldShown_ = false;
    int refusedDeaths_ = 0;
};

// Marks a hit-box collider of the third-person model (tag "PlayerHitbox") with its damage factor.
class PlayerBodyPartMultiplier : public Component {
public:
    float DamageModifier = 1.0f;
};

}  // namespace ft
