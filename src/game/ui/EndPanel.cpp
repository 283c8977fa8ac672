// EndPanel.cpp -- standings, winner and the filling of the end panel.
#include "game/ui/EndPanel.h"

#include <algorithm>

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchRules.h"
#include "game/ui/ScoreBoardEntry.h"
#include "game/match/TextTable.h"
#include "game/match/ZellTeams.h"

namespace ft {

// Works on a copy of the match rows: sorts them, adds up kills and deaths per team, then settles
// the winner. A team result sets winnerTeam and leaves winnerName empty; a teamless one does the
// reverse.
EndStandings ComputeStandings(const MatchResult& match, int redScore, int blueScore) {
    EndStandings s;
    s.rows = match.rows;
    std::stable_sort(s.rows.begin(), s.rows.end(), [](const MatchResultRow& a, const MatchResultRow& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.kills != b.kills) return a.kills > b.kills;
        if (a.deaths != b.deaths) return a.deaths < b.deaths;
        return a.name < b.name;
    });
    // One row with a team is enough to make the whole result a team result. Rows without a team
    // stay in the standings but add to neither side's totals.
    for (const MatchResultRow& r : s.rows) {
        if (r.team == Team::red) {
            s.teamBased = true;
            s.redKills += r.kills;
            s.redDeaths += r.deaths;
        } else if (r.team == Team::blue) {
            s.teamBased = true;
            s.blueKills += r.kills;
            s.blueDeaths += r.deaths;
        }
    }
    // The modes name their winner in the reason ("Red team wins!", "<nick> won!"); that decides
    // over the numbers, which may still be settling when the panel opens.
    const std::string& reason = match.reason;
    const std::string wonSuffix = " won!";
    // The scores give a first answer and the two fixed reasons then overrule it: 3 to 3 gives
    // none, but with "Red team wins!" red is the winner.
    if (s.teamBased) {
        s.redScore = redScore;
        s.blueScore = blueScore;
        s.winnerTeam = redScore > blueScore ? Team::red : blueScore > redScore ? Team::blue : Team::none;
        if (reason == "Red team wins!") s.winnerTeam = Team::red;
        if (reason == "Blue team wins!") s.winnerTeam = Team::blue;
    } else if (reason.size() > wonSuffix.size() && reason.ends_with(wonSuffix)) {
        // The size check asks for at least one character before the suffix. "Ann won!" has 8
        // characters and the suffix 5, which leaves "Ann".
        s.winnerName = reason.substr(0, reason.size() - wonSuffix.size());
    } else if (!s.rows.empty()) {
        const MatchResultRow& a = s.rows[0];
        // After the sort a rival for first place can only be in the second row. Names are left out
        // of the comparison, as they only order the list: two players at 10 points, 4 kills and 2
        // deaths are a draw.
        const bool tied = s.rows.size() > 1 && s.rows[1].score == a.score && s.rows[1].kills == a.kills &&
                          s.rows[1].deaths == a.deaths;
        if (!tied) s.winnerName = a.name;
    }
    return s;
}

std::string EndPanel::WinnerLine(const EndStandings& s) {
    if (s.teamBased) {
        if (s.winnerTeam == Team::red) return Tr("end.redWins");
        if (s.winnerTeam == Team::blue) return Tr("end.blueWins");
        return Tr("end.draw");
    }
    // An empty winner name has two meanings, told apart by the rows: nobody was there, or the best
    // were level.
    if (s.winnerName.empty()) return Tr(s.rows.empty() ? "end.nobody" : "end.draw");
    return TrFormat("end.winner", {EscapeRichText(s.winnerName)});
}

std::string EndPanel::ReasonLine(const std::string& reason) {
    return ShownEndReason(reason);
}

void EndPanel::OnEnable() {
    GameManager* hub = GameManager::instance();
    // Without a finished match on record the panel keeps the contents it had.
    if (!hub || hub->CompletedMatches.empty()) return;
    const MatchResult& match = hub->CompletedMatches.back();
    Fill(ComputeStandings(match, ZellTeamsExtensions::GetTeamScore(Team::red),
                          ZellTeamsExtensions::GetTeamScore(Team::blue)),
         match.reason);
}

void EndPanel::Fill(const EndStandings& s, const std::string& reason) {
    frontend::SetText(reasonText, ReasonLine(reason));
    frontend::SetText(winnerText, WinnerLine(s));
    // Stays empty in modes without teams, which clears the totals of an earlier team match.
    std::string totals;
    if (s.teamBased)
        totals = TrFormat("end.teamTotals", {std::to_string(s.redScore), std::to_string(s.redKills),
                                             std::to_string(s.blueScore), std::to_string(s.blueKills)});
    frontend::SetText(teamTotalsText, totals);
    Transform* parent = rows.get();
    if (!parent) return;
    // Walks a copy of the child list, so the loop does not depend on the parent's own list staying
    // the same while children are destroyed.
    for (Transform* child : std::vector<Transform*>(parent->children())) context().Destroy(child->gameObject());
    int shown = 0;
    for (const MatchResultRow& r : s.rows) {
        if (shown++ >= maxRows) break;
        GameObject* row = context().InstantiateIn(rowTemplate, parent);
        auto* e = row ? row->GetComponent<ScoreBoardEntry>() : nullptr;
        if (!e) continue;
        frontend::SetText(e->PlayerNameText, EscapeRichText(r.name) + (r.bot ? BotMark() : std::string()));
        frontend::SetText(e->PlayerScoreText, std::to_string(r.score));
        frontend::SetText(e->PlayerKillsText, std::to_string(r.kills));
        frontend::SetText(e->PlayerDeathsText, std::to_string(r.deaths));
        frontend::SetText(e->PlayerPingText, "");
        if (auto* bg = row->GetComponent<Image>(); bg && r.team != Team::none)
            bg->color = r.team == Team::red ? Color{0.86f, 0.22f, 0.20f, 0.30f} : Color{0.23f, 0.48f, 0.92f, 0.30f};
    }
}

}  // namespace ft
