// DM.h -- the deathmatch mode, and the lifecycle every mode shares.
//
// A mode is a disabled component on the hub's object. The hub enables it once the room's "gm" is
// known or after a map change; enabling subscribes its events and starts the match: the master
// stamps "StartTime", the spawn menu shows, spawns are equipped, the clock runs from the shared
// start on every client, the master announces the end by time and, 15 s after the end, orders the
// next map. "DisableGameType" unsubscribes and disables it.
//
// The other modes derive from DM and override the marked steps. What a mode shows goes through
// MatchHud (texts, panels, scoreboard rows); a mode never includes the interface.
#pragma once

#include <vector>

#include "engine/core/Context.h"
#include "engine/core/Routine.h"
#include "game/match/MatchHud.h"

namespace ft {

class NetPlayer;
class Transform;

class DM : public Component {
public:
    DM();

    // Event handlers.
    virtual void ShowSpawnMenu();
    virtual void OnPlayerRespawn();
    virtual void OnPlayerSpawn();
    virtual void GameTypeEndGame();
    virtual void OnPlayerKilled();  // the local player killed another player

    void OnEnable() override;
    void Update() override;

protected:
    virtual void Subscribe();
    virtual void Unsubscribe();
    void DisableGameType();
    virtual void StartGameLogic();
    void SetPlayerWeapon();
    virtual Routine WaitToLoadNextMap(int matchSerial);
    void HandleIngameTimer();
    void DisplayIngameTimer();
    void ToggleScoreboard();
    virtual void ShowScoreBoard();
    virtual void HideScoreBoard();
    // Shared pieces of the modes.
    void ReadRoomSettings(bool writeMapText);
    void StampStartTime();
    // The camera over the map, chat closed, `menu` and the room's info shown, the pointer free.
    void ShowSpawnPanel(HudPanel menu);
    // The spawn menu gone, the playing HUD up, the hub told the player lives (and in which team).
    void ShowPlayingHud();
    static void FillScoreBoard(HudBoard board, const std::vector<NetPlayer*>& roster);

    bool timedOut_ = false;  // this client's clock ran out for the match now running
};

}  // namespace ft
