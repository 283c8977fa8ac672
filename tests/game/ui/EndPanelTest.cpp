// The end panel's winner and standings, for modes with and without teams.
#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "game/ui/EndPanel.h"

using namespace ft;

namespace {

MatchResult Match(std::string reason, std::vector<MatchResultRow> rows) {
    MatchResult m;
    m.reason = std::move(reason);
    m.rows = std::move(rows);
    return m;
}

// Leaving out the team gives a row for a mode without teams.
MatchResultRow Row(const char* name, int kills, int deaths, int score, Team team = Team::none) {
    MatchResultRow r;
    r.name = name;
    r.kills = kills;
    r.deaths = deaths;
    r.score = score;
    r.team = team;
    return r;
}

}  // namespace

// The winner line and the order of rows are decided separately. Bob and Cy both have 7 points, and
// Bob comes first with 1 death against 2. In the gun game Ann tops the list with 9, yet the reason
// names Cy as the winner. Likewise "Blue team wins!" decides a 3 to 3 match that would otherwise
// be a draw, and red wins 12 to 9 although blue's Bob leads the list.
TEST(EndStandings, WinnerAndOrderInEveryKindOfEnd) {
    Context ctx("end-panel");
    ctx.MakeCurrent();
    struct Case {
        const char* name;
        MatchResult match;
        int red, blue;
        const char* winnerLine;
        const char* first;
    } cases[] = {
        {"deathmatch by score", Match("Time limit Reached!", {Row("Ann", 3, 5, 3), Row("Bob", 7, 1, 7), Row("Cy", 7, 2, 7)}),
         0, 0, "Winner: Bob", "Bob"},
        {"deathmatch level on everything", Match("Time limit Reached!", {Row("Ann", 2, 2, 2), Row("Bob", 2, 2, 2)}), 0, 0,
         "Draw", "Ann"},
        {"gun game names its winner", Match("Cy won!", {Row("Ann", 9, 0, 9), Row("Cy", 5, 3, 5)}), 0, 0, "Winner: Cy",
         "Ann"},
        {"team deathmatch by team score",
         Match("Time limit Reached!", {Row("Ann", 4, 1, 4, Team::red), Row("Bob", 6, 2, 6, Team::blue),
                                       Row("Cy", 1, 5, 1, Team::red)}),
         12, 9, "Red team wins", "Bob"},
        {"team score limit", Match("Blue team wins!", {Row("Ann", 1, 1, 1, Team::red), Row("Bob", 1, 1, 1, Team::blue)}), 3,
         3, "Blue team wins", "Ann"},
        {"teams level", Match("Time limit Reached!", {Row("Ann", 1, 0, 1, Team::red), Row("Bob", 1, 0, 1, Team::blue)}), 5,
         5, "Draw", "Ann"},
        {"nobody played", Match("Time limit Reached!", {}), 0, 0, "Nobody played", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EndStandings s = ComputeStandings(c.match, c.red, c.blue);
        EXPECT_EQ(EndPanel::WinnerLine(s), c.winnerLine);
        // A null name marks the case that has no rows to look at.
        if (c.first) {
            ASSERT_FALSE(s.rows.empty());
            EXPECT_EQ(s.rows[0].name, c.first);
        }
    }
    // The team totals are added up from the rows and not taken from the scores of 12 and 9: red
    // has 4 + 1 = 5 kills and 1 + 5 = 6 deaths.
    const EndStandings team = ComputeStandings(cases[3].match, 12, 9);
    EXPECT_TRUE(team.teamBased);
    EXPECT_EQ(team.redKills, 5);
    EXPECT_EQ(team.blueKills, 6);
    EXPECT_EQ(team.redDeaths, 6);
    // The reason comes from another client: a known one is translated, any other is escaped.
    EXPECT_EQ(EndPanel::ReasonLine("Time limit Reached!"), "Time limit reached");
    // A zero-width space after each "<" stops the text from being read as markup, while it looks
    // the same on screen.
    EXPECT_EQ(EndPanel::ReasonLine("<b>x</b> ends it"), "<\u200Bb>x<\u200B/b> ends it");
    // The gun game's reason only names the winner, whom the winner line names already.
    EXPECT_EQ(EndPanel::ReasonLine("Cy won!"), "");
    // With no name in front of it, " won!" is not taken for the gun game's reason and is shown as
    // it stands.
    EXPECT_EQ(EndPanel::ReasonLine(" won!"), " won!");
}
