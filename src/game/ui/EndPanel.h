// EndPanel.h -- the end-of-match panel's contents: the reason, the winner (player or team) and the
// final standings with team totals. Filled from the hub's record of the match when the panel is
// shown; stays as it is until the next map loads.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "game/match/GameManager.h"
#include "game/ui/WidgetTypes.h"

namespace ft {

struct EndStandings {
    bool teamBased = false;
    Team winnerTeam = Team::none;  // team modes; none on a draw
    std::string winnerName;        // modes without teams; empty on a draw or with nobody
    int redScore = 0, blueScore = 0;
    int redKills = 0, blueKills = 0, redDeaths = 0, blueDeaths = 0;
    std::vector<MatchResultRow> rows;  // best first: score, then kills, then fewer deaths, then name
};

// `redScore`/`blueScore` are the team scores the room held at the end (team modes); a team mode
// is one where any row has a team.
EndStandings ComputeStandings(const MatchResult& match, int redScore, int blueScore);

class EndPanel : public Component {
public:
    Ref<Text> reasonText;   // the hub's EndGameReasonText is this same text
    Ref<Text> winnerText;
    Ref<Text> teamTotalsText;
    Ref<Transform> rows;    // parent of the standings rows
    Template rowTemplate;   // a ScoreBoardEntry row
    int maxRows = 10;

    void OnEnable() override;
    // The winner line for `s` in the player's language.
    static std::string WinnerLine(const EndStandings& s);
    // A known reason in the player's language; another peer's own text escaped as it came.
    static std::string ReasonLine(const std::string& reason);

private:
    void Fill(const EndStandings& s, const std::string& reason);
};

}  // namespace ft
