// Test.cpp -- the test mode's start, spawn and respawn steps.
#include "game/modes/Test.h"

#include "game/match/GameManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchHud.h"
#include "game/match/MatchNet.h"
#include "game/player/PlayerInputManager.h"
#include "game/vehicles/VehicleManager.h"
#include "game/weapons/DestroyAbleObjectManager.h"

namespace ft {

namespace {
// Starts a deathmatch in which the master also sets up destructible props and vehicles, and sends
// a dead player back to the spawn menu instead of respawning him directly. The start time is
// stamped within SpawnWorldObjects, not in StartGameLogic itself.
void Unfreeze() {
    if (PlayerInputManager* input = PlayerInputManager::instance()) input->FreezePlayerControls = false;
}
}  // namespace

void Test::StartGameLogic() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    timedOut_ = false;
    if (MatchHud* hud = MatchHud::instance()) hud->LevelFadeIn();
    Unfreeze();
    hub->HasTeam = false;
    frontend::FreePointer();
    hub->CanSpawn = true;
    hub->InVehicle = false;
    // Must come before SpawnWorldObjects, which compares the map list with the CurrentMap set
    // here.
    ReadRoomSettings(true);
    // Left to the master so that the clients do not each create their own set.
    if (matchnet::IsMasterClient()) SpawnWorldObjects();
    ShowSpawnMenu();
}

void Test::SpawnWorldObjects() {
    GameManager* hub = GameManager::instance();
    if (DestroyAbleObjectManager* props = DestroyAbleObjectManager::instance()) props->Init();
    StampStartTime();
    // The room's own map decides ("map" is never rewritten), once per stay in a game.
    for (const MapSettings& m : hub->MapList) {
        if (m.MapName != hub->CurrentMap.MapName || !m.AllowVehicles || !hub->CanSpawnVehicles) continue;
        if (VehicleManager* vehicles = VehicleManager::instance()) vehicles->Init();
        // Keeps later matches from creating the vehicles again while the flag stays cleared.
        hub->CanSpawnVehicles = false;
    }
}

void Test::OnPlayerRespawn() { ShowSpawnMenu(); }

void Test::OnPlayerSpawn() {
    DM::OnPlayerSpawn();
    Unfreeze();
}

}  // namespace ft
