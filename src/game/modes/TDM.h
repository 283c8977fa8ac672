// TDM.h -- team deathmatch: red against blue, a point for each kill of an opponent; the first team
// to reach the score limit wins, otherwise the time decides.
//
// Team scores are the room's "teamredscore" and "teambluescore". The dying player's client raises
// "AddRedTeamScore"/"AddBlueTeamScore" for the killer's team; the service adds the point, and the
// client whose point reached the limit announces the winner. A limit of 0 is unlimited.
#pragma once

#include <optional>
#include <string>

#include "game/modes/DM.h"
#include "game/match/ZellTeams.h"

namespace ft {

class TDM : public DM {
public:
    void ShowSpawnMenu() override;
    void OnPlayerSpawn() override;
    void Update() override;

    void AddRedTeamScore();
    void AddBlueTeamScore();
    void UpdateTeamScore();

    // The end reason for a team whose score is now `score` under `limit`; empty when the match
    // goes on (a limit of 0 never ends it).
    static std::string ScoreLimitReason(Team team, int score, float limit);

protected:
    void Subscribe() override;
    void Unsubscribe() override;
    void StartGameLogic() override;
    void ShowScoreBoard() override;
    void HideScoreBoard() override;
    Routine WaitToLoadNextMap(int matchSerial) override;

private:
    void AddTeamPoint(Team team);
    void ScoreLimitCheck(Team team, int score, int matchSerial);
};

}  // namespace ft
