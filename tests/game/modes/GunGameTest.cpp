// The gun game across clients: what is in hand after spawn, kills and deaths, the winner's end,
// the loadout menu during and after the match, and the weapon order file.
#include "ModesFixture.h"
#include "game/ui/EndPanel.h"

using namespace ft;
using namespace ft::test;

namespace {

class GunGame : public ModesFixture {
protected:
    GG& Mode(Context& c) { return *dynamic_cast<GG*>(ModesFixture::Mode(c, kGunGame)); }
    InGameUI& Ui(Context& c) { return *c.Instance<InGameUI>(); }
    std::string WinnerLine(Context& c) {
        auto panels = Ui(c).EndGamePanel->GetComponentsInChildren<EndPanel>(true);
        return panels.empty() ? std::string("<no end panel>") : panels[0]->winnerText->text;
    }
    bool Holds(Context& c, int id) {
        return h.RunUntil([&] { return InHand(c) == id; }, 60);
    }
};

}  // namespace

TEST_F(GunGame, EachKillPutsTheNextWeaponInHandADeathKeepsItAndTheLastKillWins) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    for (Context* c : {&a, &b}) Mode(*c).GungameWeaponOrder = {3, 7, 11};
    CreateAndStart(a, "R", kGunGame, 10.0f);
    Join(b, "R", kGunGame);
    for (Context* c : {&a, &b}) Hub(*c).RespawnDelay = 0.2f;
    EXPECT_FALSE(Hub(a).AllowLoadout);
    In(a, [&] { Ui(a).OpenLoadoutMenu("DM"); return 0; });
    EXPECT_FALSE(Ui(a).WeaponLoadoutPanel->activeSelf()) << "no loadout during a gun game";

    Spawn(a, "none");
    Spawn(b, "none");
    EXPECT_TRUE(Holds(a, 3)) << "at spawn: step 0, not the knife; in hand " << InHand(a);
    Kill(b, &a);
    EXPECT_TRUE(Holds(a, 7)) << "after the first kill; in hand " << InHand(a);
    RespawnThroughTheMenu(b, [](InGameUI& ui) { ui.SpawnButton(); });
    Kill(a, &a, true);  // his own grenade: no step
    RespawnThroughTheMenu(a, [](InGameUI& ui) { ui.SpawnButton(); });
    EXPECT_TRUE(Holds(a, 7)) << "a death keeps the step; in hand " << InHand(a);
    EXPECT_EQ(Mode(a).weaponIndex(), 1);
    Kill(b, &a);
    EXPECT_TRUE(Holds(a, 11)) << "after the second kill; in hand " << InHand(a);
    RespawnThroughTheMenu(b, [](InGameUI& ui) { ui.SpawnButton(); });
    Kill(a, &b);  // killed by Bob at step 2
    EXPECT_TRUE(h.RunUntil([&] { return Mode(b).weaponIndex() == 1; })) << "the killer's client steps him on";
    RespawnThroughTheMenu(a, [](InGameUI& ui) { ui.SpawnButton(); });
    EXPECT_TRUE(Holds(a, 11)) << "respawned at step 2; in hand " << InHand(a);
    EXPECT_FALSE(Hub(a).matchEnded());

    Kill(b, &a);  // with the last weapon of the order
    ASSERT_TRUE(Everywhere({&a, &b}, [&](Context& c) { return Hub(c).matchEnded(); }));
    for (Context* c : {&a, &b}) {
        EXPECT_EQ(Hub(*c).EndGameReason, "Anna won!");
        EXPECT_EQ(WinnerLine(*c), "Winner: Anna") << "on every client's end panel";
        EXPECT_EQ(Ui(*c).EndGameReasonText->text, "") << "the winner is named once";
        EXPECT_TRUE(Hub(*c).AllowLoadout);
        EXPECT_EQ(Mode(*c).weaponIndex(), 0) << "the step returns to 0 at the end";
    }
    In(a, [&] { Ui(a).OpenLoadoutMenu("DM"); return 0; });
    EXPECT_TRUE(Ui(a).WeaponLoadoutPanel->activeSelf()) << "the loadout is back after the end";
}

TEST(GunGameOrder, TheOrderFileIsCheckedAgainstTheCatalogue) {
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"weaponOrder": [3, 0, 10]})", true},
        {R"({"weaponOrder": []})", false},
        {R"({"weaponOrder": [3, 12]})", false},
        {R"({"weaponOrder": [3, -1]})", false},
        {R"({"weaponOrder": ["AR7"]})", false},
        {R"({"order": [1]})", false},
        {R"([1, 2])", false},
        {R"({"weaponOrder": [1,)", false},
    };
    for (const Case& k : cases) {
        // 99 appears in none of the cases, so a list left alone can be told from one that was
        // filled.
        std::vector<int> order{99};
        std::string error;
        // With a count of 12 the valid ids run from 0 to 11: 10 is accepted, 12 and -1 are
        // refused.
        EXPECT_EQ(ParseGungameOrder(k.json, 12, order, error), k.ok) << k.json;
        if (k.ok) EXPECT_EQ(order, (std::vector<int>{3, 0, 10}));
        else EXPECT_EQ(order, (std::vector<int>{99})) << "a bad file changes nothing: " << k.json;
        EXPECT_EQ(error.empty(), k.ok) << k.json;
    }
}

// Two winning kills at once over lossy, jittery links: the first claim in the service's order ends
// the match for everybody, every client's report holds the winner's final kill, and a claim for the
// old match that comes after the next map started ends nothing.
TEST_F(GunGame, TwoWinningClaimsAtOnceHaveOneWinnerEverywhere) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    Context& c = Player("c", "Cleo");
    Context& d = Player("d", "Dan");
    std::initializer_list<Context*> all{&a, &b, &c, &d};
    for (Context* x : all) Mode(*x).GungameWeaponOrder = {3};  // the first kill wins
    CreateAndStart(a, "R", kGunGame, 10.0f);
    for (Context* x : {&b, &c, &d}) Join(*x, "R", kGunGame);
    for (Context* x : all) Hub(*x).EndGameTime = 1.0f;
    for (Context* x : all) Spawn(*x, "none");
    for (Context* x : all) h.SetLink(*x, wire::LinkConditions{40, 30, 25.0f, 20.0f});
    const int32_t firstStart = Hub(a).StartTime;
    // Cleo falls to Anna and Dan to Bob in the same frame, each on his own client.
    for (auto [victim, killer] : {std::pair{&c, &a}, std::pair{&d, &b}})
        In(*victim, [&] {
            NetPlayer* attacker = Net(*victim).FindPlayer(Actor(*killer));
            AvatarOf(*victim, *victim)->ApplyPlayerDamage(kLethalHazardDamage, hazard::Mine, attacker, 1.0f, false);
            return 0;
        });
    ASSERT_TRUE(Everywhere(all, [&](Context& x) { return Hub(x).matchEnded(); }, 600));
    const std::string reason = Hub(a).EndGameReason;
    EXPECT_TRUE(reason == "Anna won!" || reason == "Bob won!") << reason;
    const std::string winner = reason.substr(0, reason.find(' '));
    for (Context* x : all) {
        EXPECT_EQ(Hub(*x).EndGameReason, reason) << x->name();
        EXPECT_EQ(WinnerLine(*x), "Winner: " + winner) << x->name();
        ASSERT_EQ(Hub(*x).CompletedMatches.size(), 1u) << x->name();
        for (const MatchResultRow& r : Hub(*x).CompletedMatches[0].rows) {
            if (r.name == winner) {
                EXPECT_EQ(r.kills, 1) << "the winning kill is missing from " << x->name() << "'s report";
            }
        }
    }

    // The next map's match starts; a claim for the first match arriving now is no match at all.
    ASSERT_TRUE(Everywhere(all, [&](Context& x) { return Running(x, kGunGame) && !Hub(x).matchEnded() && Hub(x).StartTime != firstStart; }, 60 * 10));
    In(b, [&] {
        matchnet::Rpc(Hub(b).GameManagerVarnetView.get(), "EndGame", matchnet::Target::AllBufferedViaService,
                      {Value("Bob won!"), Value(firstStart)});
        return 0;
    });
    h.Step(120);
    for (Context* x : all) {
        EXPECT_FALSE(Hub(*x).matchEnded()) << x->name();
        EXPECT_EQ(Hub(*x).CompletedMatches.size(), 1u) << "a phantom match on " << x->name();
    }
}
