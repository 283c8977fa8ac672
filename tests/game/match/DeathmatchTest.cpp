// Deathmatch on one client's interface: the clock text, the hold-to-show scoreboard, the end panel
// and the frozen controls.
#include "MatchFixture.h"

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ui/EndPanel.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/match/MatchRules.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/InGameUI.h"
#include "game/ui/InGameUI.h"
#include "game/ui/ScoreBoardEntry.h"

using namespace ft;
using namespace ft::test;

namespace {

// Borrowed pointers into one client's context. Either may stay null when that context has no such
// instance: MapHud then records a failure and still returns, so the test goes on with the null
// pointer.
struct Hud {
    InGameUI* ui = nullptr;
    PlayerInputManager* input = nullptr;
};

// The map's own interface (the "InGameUI" template). Its input manager is held still, so the
// test presses the scoreboard key itself.
Hud MapHud(Context& c) {
    // Both are looked up in the context passed in, because two clients can run in this one
    // process, each with an interface and input manager of its own.
    Hud hud{c.Instance<InGameUI>(), c.Instance<PlayerInputManager>()};
    EXPECT_NE(hud.ui, nullptr);
    EXPECT_NE(hud.input, nullptr);
    // EXPECT_NE does not stop the function, so the pointer is tested again before use.
    if (hud.input) hud.input->SetEnabled(false);
    return hud;
}

// Collects the board's rows afresh on each call, in the order the tag search returns them; the
// tests rely on that order to tell Anna's row from Bob's. Don't keep the result across a release
// of the key, which clears the rows.
std::vector<ScoreBoardEntry*> Rows(Context& c) {
    std::vector<ScoreBoardEntry*> rows;
    for (GameObject* g : c.FindObjectsWithTag("ScoreBoardEntry"))
        if (auto* e = g->GetComponent<ScoreBoardEntry>()) rows.push_back(e);
    return rows;
}

}  // namespace

class DeathmatchMode : public MatchFixture {};

TEST_F(DeathmatchMode, StartFillsTheInterfaceAndTheClockShowsTimeLeft) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "Room <1>", 10.0f);
    Hud hud = MapHud(a);
    // The brackets in the room name are there on purpose: the label must hold the escaped form, or
    // the text renderer could take <1> for a tag.
    EXPECT_EQ(hud.ui->ServerNameText->text, EscapeRichText("Room <1>"));
    EXPECT_EQ(hud.ui->CurrentMapText->text, "Outpost");
    EXPECT_EQ(hud.ui->ServerGameTypeText->text, "Deathmatch");
    EXPECT_TRUE(hud.ui->DMSpawnMenu->activeSelf());
    EXPECT_FALSE(Hub(a).LoadingPanel->activeSelf());
    ASSERT_TRUE(hud.ui->LevelFadeInImage);
    EXPECT_EQ(hud.ui->LevelFadeInImage->color.a, 0.0f) << "deathmatch does not fade in: the cover is lifted";
    EXPECT_TRUE(hud.ui->ServerInfoPanel->activeSelf());
    EXPECT_TRUE(Hub(a).CanSpawn);
    // The clock is read once the match is active; the three steps after that give the interface
    // time to write it.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).MatchActive; }));
    h.Step(3);
    EXPECT_EQ(hud.ui->IngameTimerText->text, FormatMatchClock(Hub(a).GameTimeLeft));
    // Ten minutes may or may not have dropped below the full mark by now, so both texts pass.
    EXPECT_TRUE(hud.ui->IngameTimerText->text == "10:00" || hud.ui->IngameTimerText->text == "9:59")
        << hud.ui->IngameTimerText->text;
    h.Step(70);  // a little over a second later
    // Comparing three characters accepts 9:50 to 9:59, which keeps the check free of the exact
    // number of steps taken so far.
    EXPECT_EQ(hud.ui->IngameTimerText->text.substr(0, 3), "9:5");
}

TEST_F(DeathmatchMode, UnlimitedTimeShowsUnlimitedAndNeverEnds) {
    Context& a = AddPlayer("a", "Anna");
    // A limit of 0 stands for no limit, not for a match that is over at once.
    CreateDeathmatch(a, "R", 0.0f);
    Hud hud = MapHud(a);
    h.Step(400);
    EXPECT_EQ(hud.ui->IngameTimerText->text, "Unlimited");
    EXPECT_EQ(hud.ui->IngameTimerText->fontSize, 50);
    EXPECT_FALSE(Hub(a).matchEnded());
    EXPECT_TRUE(Hub(a).MatchActive);
}

TEST_F(DeathmatchMode, ScoreboardIsBuiltOnceWhileHeldAndClearedOnRelease) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    Hud hud = MapHud(a);
    // In runs the lambda with Bob's context, so LocalPlayer here is Bob and not Anna.
    In(b, [&] { KillsDeathsExtensions::SetKills(matchnet::LocalPlayer(), 2); return 0; });
    // The score is set on Bob's client and must first reach Anna's. The board copies the scores
    // when it opens, so opening it too early would fix the old number in his row.
    ASSERT_TRUE(h.RunUntil([&] {
        return In(a, [&] {
            for (NetPlayer* p : matchnet::OtherPlayers()) if (KillsDeathsExtensions::GetKills(p) == 2) return true;
            return false;
        });
    }));

    // Setting the field stands in for holding the key; MapHud has disabled the manager, so it does
    // not overwrite the value.
    hud.input->Scoreboard = true;
    h.Step();
    EXPECT_TRUE(hud.ui->ShowScoreBoard) << Deathmatch(a)->enabled() << " ui=" << (a.Instance<InGameUI>() == hud.ui)
                                        << " in=" << (a.Instance<PlayerInputManager>() == hud.input);
    EXPECT_TRUE(hud.ui->DeathMatchScoreBoardPanel->activeSelf());
    EXPECT_EQ(hud.ui->GameTypeNameText->text, "Deathmatch");
    std::vector<ScoreBoardEntry*> rows = Rows(a);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->PlayerNameText->text, "Anna");  // roster order: join order
    EXPECT_EQ(rows[1]->PlayerNameText->text, "Bob");
    EXPECT_EQ(rows[1]->PlayerKillsText->text, "2");
    EXPECT_EQ(rows[1]->PlayerDeathsText->text, "0");
    EXPECT_EQ(rows[1]->PlayerScoreText->text, "0");

    // Ten steps give the new score time to travel, yet the row must still read 2: the board shows
    // the scores as they were when it opened.
    In(b, [&] { KillsDeathsExtensions::SetKills(matchnet::LocalPlayer(), 5); return 0; });
    h.Step(10);
    EXPECT_EQ(Rows(a).size(), 2u) << "the board is not rebuilt while held";
    EXPECT_EQ(Rows(a)[1]->PlayerKillsText->text, "2");

    hud.input->Scoreboard = false;
    h.Step();
    EXPECT_FALSE(hud.ui->ShowScoreBoard);
    EXPECT_FALSE(hud.ui->DeathMatchScoreBoardPanel->activeSelf());
    EXPECT_TRUE(Rows(a).empty());

    // Nobody without a team: the panel opens with no rows.
    for (Context* c : {&a, &b}) In(*c, [&] { TeamExtensions::SetTeam(matchnet::LocalPlayer(), Team::red); return 0; });
    // Wait until Anna's client sees both players in red. Opened earlier, the board could still
    // list someone as having no team.
    ASSERT_TRUE(h.RunUntil([&] { return In(a, [] { return ZellTeams::Roster(Team::red).size() == 2; }); }));
    hud.input->Scoreboard = true;
    h.Step();
    EXPECT_TRUE(hud.ui->DeathMatchScoreBoardPanel->activeSelf());
    EXPECT_TRUE(Rows(a).empty());
}

TEST_F(DeathmatchMode, EndOfMatchFreezesAndShowsTheEndPanelOnEveryClient) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    // The limit is in minutes: 0.05 is 3 seconds of play.
    CreateDeathmatch(a, "R", 0.05f);
    JoinByName(b, "R");
    Hud hudB = MapHud(b);
    // The HUD is opened and the controls are released first, so the checks below see the end of
    // the match change them and not a state they started in.
    In(b, [&] { hudB.ui->PlayerHUDPanel->SetActive(true); return 0; });
    hudB.input->FreezePlayerControls = false;
    Hub(a).EndGameTime = 30.0f;
    // Polls Bob's hub, not the creator's, so the end has to arrive over the network. At about 60
    // steps a second, 400 steps leave more than twice the 3 seconds needed.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(b).matchEnded(); }, 400));
    EXPECT_TRUE(hudB.input->FreezePlayerControls);
    EXPECT_TRUE(hudB.ui->EndGamePanel->activeSelf());
    EXPECT_FALSE(hudB.ui->PlayerHUDPanel->activeSelf());
    // Bob was on the spawn menu: its room box would sit under the end panel's edge.
    EXPECT_FALSE(hudB.ui->ServerInfoPanel->activeSelf());
    EXPECT_EQ(Hub(b).CurrentTeam, Team::none);
    EXPECT_EQ(Hub(b).EndGameReason, "Time limit Reached!");
    EXPECT_EQ(hudB.ui->IngameTimerText->text, "0:00");
    // Only the master announced it: one buffered EndGame in the room's cache.
    int buffered = 0;
    // Adds one for each cached event that is not an instantiation and belongs to view 1. Had both
    // clients announced the end, the count would be 2. Another buffered call on that view would
    // raise it too.
    for (auto& e : h.service().CachedEvents("fireteam-1", "R")) buffered += !e.isInstantiate && e.viewId == 1;
    EXPECT_EQ(buffered, 1);
    // The end panel says why, who won and how everyone stood, in the player's language.
    auto panels = b.FindObjectsOfType<EndPanel>();
    ASSERT_EQ(panels.size(), 1u);
    // The hub keeps the reason as "Time limit Reached!", while the panel shows a wording of its
    // own, so the two strings differ on purpose.
    EXPECT_EQ(panels[0]->reasonText->text, "Time limit reached");
    EXPECT_EQ(panels[0]->winnerText->text, "Draw") << "nobody scored";
    EXPECT_EQ(panels[0]->rows->childCount(), 2u);
}

TEST_F(DeathmatchMode, ThePlayerSpawnsHoldingTheChosenPrimary) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 5.0f);
    In(a, [&] {
        Hub(a).PlayerPrimaryWeapon = 2;
        Hub(a).SpawnPlayer("none");
        return 0;
    });
    // Gives the id of the first active weapon that a manager holds as its current one, or -1 if
    // there is none. An inactive weapon object does not count as being in hand.
    auto inHand = [&]() -> int {
        for (PlayerWeaponManager* m : a.FindObjectsOfType<PlayerWeaponManager>())
            if (GameObject* w = m->CurrentWeapon.get())
                if (auto* pw = w->GetComponent<PlayerWeapon>(); pw && w->activeSelf()) return pw->WeaponID;
        return -1;
    };
    // The weapon comes some time after the spawn, so the test polls for up to 120 steps, about two
    // seconds, and prints what was held if that runs out.
    ASSERT_TRUE(h.RunUntil([&] { return inHand() == 2; }, 120)) << "in hand: " << inHand();
}
