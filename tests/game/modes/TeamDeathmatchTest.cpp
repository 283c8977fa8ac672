// Team deathmatch across clients: the score limit, points lost to nobody, who scores, late
// joiners, the team board and the next map.
#include "ModesFixture.h"

#include "game/ui/ScoreBoardEntry.h"

using namespace ft;
using namespace ft::test;

namespace {

// Plays team matches with several clients in one room and compares what each of them reads
// afterwards. A test creates the room on one client, which becomes the master, lets the others
// join, and then has them pick teams by spawning. Points are raised on one client with Point and
// read on any client with Score. They cross the simulated network in between, so a changed score
// is awaited with Everywhere or RunUntil, while a score that must not change is read after a fixed
// number of steps.
class TeamDeathmatch : public ModesFixture {
protected:
    // Needs a client whose in-game screen exists, as the instance is dereferenced unchecked. Code
    // that waits through a map change tests the instance itself instead.
    InGameUI& Ui(Context& c) { return *c.Instance<InGameUI>(); }
    // GetTeamScore takes no client, so In decides whose view of the room is read.
    int Score(Context& c, Team t) { return In(c, [&] { return ZellTeamsExtensions::GetTeamScore(t); }); }
    // The dying player's client raises the point for the killer's team, as a death does.
    void Point(Context& dying, const char* event) {
        // The event names the team that gains the point, whatever team the client raising it is
        // in.
        In(dying, [&] { EventManager::TriggerEvent(event); return 0; });
    }
};

}  // namespace

TEST_F(TeamDeathmatch, TheLimitPointEndsTheMatchForEverybodyThenTheMasterResetsAndMovesOn) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    CreateAndStart(a, "R", kTeamDeathmatch, 10.0f, 5);
    Join(b, "R", kTeamDeathmatch);
    EXPECT_TRUE(Ui(a).TDMSpawnMenu->activeSelf());
    EXPECT_TRUE(Hub(a).Teambased);
    Spawn(a, "red");
    Spawn(b, "blue");
    // Shortens the master's wait after the match, and has to be set before the deciding point
    // starts that wait.
    Hub(a).EndGameTime = 0.5f;
    // Each point must reach both clients before the next is raised, so a lost or doubled one fails
    // at its own count. The loop stops at 4, one short of the limit of 5.
    for (int i = 1; i <= 4; ++i) {
        Point(b, "AddRedTeamScore");
        ASSERT_TRUE(Everywhere({&a, &b}, [&](Context& c) { return Score(c, Team::red) == i; }));
    }
    // An end that must not come cannot be waited for, so a wrong one gets ten steps to show
    // itself.
    h.Step(10);
    EXPECT_FALSE(Hub(a).matchEnded());
    Point(b, "AddRedTeamScore");
    ASSERT_TRUE(Everywhere({&a, &b}, [&](Context& c) { return Hub(c).matchEnded(); }));
    for (Context* c : {&a, &b}) {
        EXPECT_EQ(Hub(*c).EndGameReason, "Red team wins!") << c->name();
        EXPECT_EQ(Ui(*c).RedTeamScoreText->text, "5") << c->name();
        EXPECT_EQ(Ui(*c).BlueTeamScoreText->text, "0") << c->name();
        const MatchResult& m = Hub(*c).CompletedMatches.at(0);
        EXPECT_TRUE(m.teams);
        EXPECT_EQ(m.redScore, 5);
        EXPECT_EQ(m.winner, "red");
        EXPECT_FALSE(Hub(*c).CanSpawn);
    }
    // The master's wait, the scores back to 0 and the next map with the team choice again.
    ASSERT_TRUE(Everywhere({&a, &b}, [&](Context& c) {
        // The end of the old match alone would not prove the new map is up. The screen is tested
        // for null before its menu is read, because it may be absent between two maps.
        return Running(c, kTeamDeathmatch) && !Hub(c).matchEnded() && c.Instance<InGameUI>() &&
               c.Instance<InGameUI>()->TDMSpawnMenu->activeSelf();
    }, 600));
    for (Context* c : {&a, &b}) {
        EXPECT_EQ(Score(*c, Team::red), 0);
        EXPECT_EQ(Hub(*c).CurrentTeam, Team::none);
    }
}

// A hostile member may add the one point a death gives, never set a team's score.
TEST_F(TeamDeathmatch, OnlyTheMasterSetsATeamScoreOthersAddOnePoint) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    CreateAndStart(a, "R", kTeamDeathmatch, 10.0f, 50);
    Join(b, "R", kTeamDeathmatch);
    // 40 is below the limit of 50, so even an accepted write would show as a score and not as a
    // finished match.
    In(b, [&] { ZellTeamsExtensions::SetTeamScore(Team::blue, 40); return 0; });
    h.Step(30);
    EXPECT_EQ(Score(a, Team::blue), 0) << "a member that is not the master set a team score";
    EXPECT_EQ(Score(b, Team::blue), 0) << "the refused writer keeps the service's value";
    In(b, [&] { ZellTeamsExtensions::AddTeamScore(Team::blue, 5); return 0; });
    h.Step(30);
    EXPECT_EQ(Score(a, Team::blue), 0) << "an add of more than one point";
    // The same client's single point goes through, so the refusals above concern the kind of
    // write, not the writer. It also leaves 1 on the board, which makes the master's reset to 0
    // visible.
    Point(b, "AddBlueTeamScore");
    ASSERT_TRUE(Everywhere({&a, &b}, [&](Context& c) { return Score(c, Team::blue) == 1; }));
    In(a, [&] { ZellTeamsExtensions::SetTeamScore(Team::blue, 0); return 0; });
    ASSERT_TRUE(Everywhere({&a, &b}, [&](Context& c) { return Score(c, Team::blue) == 0; })) << "the master resets";
}

TEST_F(TeamDeathmatch, AnUnlimitedScoreLimitNeverEndsTheMatch) {
    Context& a = Player("a", "Anna");
    CreateAndStart(a, "R", kTeamDeathmatch, 10.0f, 0);
    Spawn(a, "red");
    for (int i = 0; i < 3; ++i) Point(a, "AddBlueTeamScore");
    ASSERT_TRUE(h.RunUntil([&] { return Score(a, Team::blue) == 3; }));
    h.Step(30);
    EXPECT_FALSE(Hub(a).matchEnded()) << "a limit of 0 is unlimited, not a win for the team still at 0";
    // The arguments are team, score and limit, and an empty reason means play goes on. Score and
    // limit are equal in the first call (0 and 0) as in the second (3 and 3), yet only the second
    // names a winner, so a limit of 0 needs its own case.
    EXPECT_EQ(TDM::ScoreLimitReason(Team::red, 0, 0.0f), "");
    EXPECT_EQ(TDM::ScoreLimitReason(Team::blue, 3, 3.0f), "Blue team wins!");
    EXPECT_EQ(TDM::ScoreLimitReason(Team::blue, 4, 3.0f), "") << "only the point that reaches the limit decides";
}

TEST_F(TeamDeathmatch, TwoDeathsAtOnceOnTwoClientsOverLossyLinksBothScore) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    Context& c = Player("c", "Cleo");
    // With a limit of 2 both points are needed: if either were lost, the match would never end and
    // the wait below would fail.
    CreateAndStart(a, "R", kTeamDeathmatch, 10.0f, 2);
    Join(b, "R", kTeamDeathmatch);
    Join(c, "R", kTeamDeathmatch);
    for (Context* x : {&a, &b, &c}) h.SetLink(*x, wire::LinkConditions{40, 30, 25.0f, 20.0f});
    Spawn(a, "red");
    Spawn(b, "blue");
    Spawn(c, "blue");
    // Both blue players die to red in the same frame, each on his own client.
    Point(b, "AddRedTeamScore");
    // No step runs between the two calls, so neither client can know of the other's point. If each
    // wrote its own total, both would write 1; the points must be added up to reach 2.
    Point(c, "AddRedTeamScore");
    ASSERT_TRUE(Everywhere({&a, &b, &c}, [&](Context& x) { return Hub(x).matchEnded(); }));
    for (Context* x : {&a, &b, &c}) {
        EXPECT_EQ(Score(*x, Team::red), 2) << x->name();
        EXPECT_EQ(Hub(*x).EndGameReason, "Red team wins!");
        EXPECT_EQ(Hub(*x).CompletedMatches.size(), 1u);
    }
}

TEST_F(TeamDeathmatch, OnlyAKillByAnOpponentScoresAndTheDeadComeBackInTheirTeam) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    Context& c = Player("c", "Cleo");
    CreateAndStart(a, "R", kTeamDeathmatch, 10.0f, 50);
    Join(b, "R", kTeamDeathmatch);
    Join(c, "R", kTeamDeathmatch);  // never spawns: no team
    Hub(b).RespawnDelay = 0.2f;
    Spawn(a, "red");
    Spawn(b, "blue");
    // The red field is the running total after the row, not the gain from it, so the rows depend
    // on their order: 0, 0, then 1.
    struct Case {
        const char* what;
        Context* killer;
        bool self;
        int red;
    } cases[] = {
        {"his own fall or grenade", &b, true, 0},
        {"a player without a team", &c, false, 0},
        {"a red player", &a, false, 1},
    };
    for (const Case& k : cases) {
        Kill(b, k.killer, k.self);
        // Two of the rows expect no change, so time is given for a wrong point to arrive before
        // the scores are read.
        h.Step(30);
        EXPECT_EQ(Score(a, Team::red), k.red) << k.what;
        EXPECT_EQ(Score(a, Team::blue), 0) << k.what;
        // Brings the victim back alive for the next row, and shows that auto-assign returns him to
        // blue after each kind of death.
        RespawnThroughTheMenu(b, [](InGameUI& ui) { ui.AutoAssign(); });
        EXPECT_EQ(Hub(b).CurrentTeam, Team::blue);
        // At one of blue's spawn points.
        const Vector3 at = AvatarOf(b, b)->transform()->position();
        float nearest = 1e9f;
        // Compares positions on the ground only, with both heights set to 0. The start value of
        // 1e9 makes the check below fail if there are no blue spawn points.
        for (auto& s : Hub(b).BlueTeamSpawns)
            nearest = std::min(nearest, Vector3::Distance({at.x, 0, at.z}, {s->transform()->position().x, 0, s->transform()->position().z}));
        EXPECT_LT(nearest, 0.5f) << "after " << k.what;
    }
}

TEST_F(TeamDeathmatch, ALateJoinerSeesBothScoresAtOnce) {
    Context& a = Player("a", "Anna");
    Context& late = Player("late", "Lou");
    CreateAndStart(a, "R", kTeamDeathmatch, 10.0f, 50);
    Spawn(a, "red");
    for (const char* e : {"AddRedTeamScore", "AddRedTeamScore", "AddRedTeamScore", "AddBlueTeamScore"}) Point(a, e);
    // The points are settled before the late client joins, so he can only learn them from the
    // room's state. The unequal totals, 3 and 1, would also reveal swapped texts.
    ASSERT_TRUE(h.RunUntil([&] { return Score(a, Team::red) == 3 && Score(a, Team::blue) == 1; }));
    Join(late, "R", kTeamDeathmatch);
    h.Step();
    EXPECT_EQ(Ui(late).RedTeamScoreText->text, "3") << "before spawning: the HUD reads the room every frame";
    EXPECT_EQ(Ui(late).BlueTeamScoreText->text, "1");
}

TEST_F(TeamDeathmatch, TheTeamBoardListsEachTeamUnderItsOwnPanelInRosterOrder) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    Context& c = Player("c", "Cleo");
    Context& d = Player("d", "Dan");
    CreateAndStart(a, "R", kTeamDeathmatch, 10.0f, 50);
    for (Context* x : {&b, &c, &d}) Join(*x, "R", kTeamDeathmatch);
    Spawn(a, "red");
    Spawn(b, "blue");
    Spawn(c, "red");  // d stays without a team
    // Teams reach the other clients over the network, so the board is opened only once this client
    // knows all three members.
    ASSERT_TRUE(h.RunUntil([&] { return In(a, [] { return ZellTeams::Roster(Team::red).size() == 2 && ZellTeams::Roster(Team::blue).size() == 1; }); }));
    PlayerInputManager* input = a.Instance<PlayerInputManager>();
    // Disabled so that the flag set by hand on the next line is not replaced by the state of the
    // keys.
    input->SetEnabled(false);
    input->Scoreboard = true;
    h.Step();
    InGameUI& ui = Ui(a);
    EXPECT_TRUE(ui.TeamScoreBoardPanel->activeSelf());
    EXPECT_FALSE(ui.DeathMatchScoreBoardPanel->activeSelf());
    // Collects the names in the order of the rows, so the comparisons below check the order as
    // well as the members. Dan, who has no team, must appear in neither list.
    auto names = [](Transform* panel) {
        std::vector<std::string> out;
        for (ScoreBoardEntry* e : panel->gameObject()->GetComponentsInChildren<ScoreBoardEntry>()) out.push_back(e->PlayerNameText->text);
        return out;
    };
    EXPECT_EQ(names(ui.RedTeamScoreBoardPanel.get()), (std::vector<std::string>{"Anna", "Cleo"}));
    EXPECT_EQ(names(ui.BlueTeamScoreBoardPanel.get()), (std::vector<std::string>{"Bob"}));
    input->Scoreboard = false;
    h.Step();
    EXPECT_FALSE(ui.TeamScoreBoardPanel->activeSelf());
    EXPECT_TRUE(a.FindObjectsWithTag("ScoreBoardEntry").empty());
}

// Players who press auto-assign at the same moment, over lossy links, end up within one player of
// each other: the master hands out the teams in the order the service brings it the requests.
TEST_F(TeamDeathmatch, AutoAssignmentAtTheSameMomentKeepsTheTeamsWithinOne) {
    // An even and an odd count: a difference of at most 1 means exactly 2 to 2 for four players,
    // and 3 to 2 for five.
    for (int players : {4, 5}) {
        SCOPED_TRACE(players);
        std::vector<Context*> all;
        for (int i = 0; i < players; ++i)
            all.push_back(&Player("p" + std::to_string(players) + std::to_string(i), "P" + std::to_string(i)));
        const std::string room = "A" + std::to_string(players);
        CreateAndStart(*all[0], room, kTeamDeathmatch, 10.0f, 50);
        for (size_t i = 1; i < all.size(); ++i) Join(*all[i], room, kTeamDeathmatch);
        for (Context* x : all) h.SetLink(*x, wire::LinkConditions{40, 30, 25.0f, 20.0f});
        // All press before the next step, so no client has seen another's assignment. Choosing
        // locally, each would see the same empty teams and could pick the same one.
        for (Context* x : all) In(*x, [&] { x->Instance<InGameUI>()->AutoAssign(); return 0; });
        ASSERT_TRUE(h.RunUntil([&] {
            for (Context* x : all)
                if (!Spawned(*x)) return false;
            return true;
        }, 60 * 10)) << "not everybody spawned";
        int red = 0, blue = 0;
        // Counts what each client holds as its own team. Anything but red counts as blue, which is
        // why everybody must have spawned first.
        for (Context* x : all) (Hub(*x).CurrentTeam == Team::red ? red : blue)++;
        EXPECT_LE(std::abs(red - blue), 1) << red << " red against " << blue << " blue";
        for (Context* x : all) In(*x, [&] { matchnet::LeaveRoom(); return 0; });
        h.Step(30);
    }
}
