// Every mode of the menu's catalogue: a match starts in each that this game can run, and a mode it
// cannot run never leaves a player on a map where nothing starts.
#include "ModesFixture.h"

#include "engine/ui/Button.h"
#include "game/match/TextTable.h"
#include "game/economy/Inventory.h"

using namespace ft;
using namespace ft::test;

class Modes : public ModesFixture {};

TEST_F(Modes, EveryModeOfTheMenuStartsAMatchOrIsRefusedWithTheReason) {
    // One mode without a component, as in a version that does not have it yet.
    struct Unplayable {
        GameModeFactory saved = UnregisterGameMode("Test");
        ~Unplayable() { if (saved) RegisterGameMode("Test", saved); }
    } unplayable;
    std::vector<Context*> players;
    for (int slot = 0; slot < 4; ++slot) players.push_back(&Player("p" + std::to_string(slot), "P" + std::to_string(slot)));
    ASSERT_EQ(Hub(*players[0]).GameTypeList.size(), 4u);
    EXPECT_EQ(Mode(*players[0], kTestMode), nullptr);
    for (int slot = 0; slot < 4; ++slot) {
        Context& c = *players[size_t(slot)];
        const bool runnable = Mode(c, slot) != nullptr;
        Create(c, "Room " + std::to_string(slot), slot, 10.0f);
        if (runnable) {
            EXPECT_TRUE(h.RunUntil([&] { return Running(c, slot); })) << "no match started in slot " << slot;
            EXPECT_FALSE(Hub(c).LoadingPanel->activeSelf());
            continue;
        }
        h.Step(30);
        EXPECT_FALSE(Net(c).inRoom()) << "slot " << slot << " has no component: no room may be made";
        EXPECT_EQ(c.activeSceneName(), "MainMenu");
        EXPECT_TRUE(Hub(c).ErrorMessagePanel->activeSelf());
        EXPECT_NE(Hub(c).ErrorMessageText->text.find("cannot be played"), std::string::npos)
            << Hub(c).ErrorMessageText->text;
        EXPECT_FALSE(Hub(c).LoadingPanel->activeSelf());
    }
    // Deathmatch, team deathmatch and the gun game have components here.
    for (int slot : {kTeamDeathmatch, kDeathmatch, kGunGame}) EXPECT_NE(Mode(*players[0], slot), nullptr) << slot;
}

TEST_F(Modes, ARoomOfAModeThisGameCannotRunSendsItsPlayerBackToTheMenu) {
    Context& a = Player("a", "Anna");
    // A room made by another game version, of a mode this one does not know.
    In(a, [&] {
        matchnet::CreateOptions options;
        options.props.Set("gm", Value("CTF"));
        options.props.Set("map", Value(Hub(a).MapList.at(0).MapName));
        matchnet::CreateRoom("Elsewhere", options);
        matchnet::LoadLevel(Hub(a).MapList.at(0).MapName);
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).ErrorMessagePanel->activeSelf(); }));
    ASSERT_TRUE(h.RunUntil([&] { return Net(a).inLobby() && a.activeSceneName() == "MainMenu"; }));
    EXPECT_NE(Hub(a).ErrorMessageText->text.find("\"CTF\""), std::string::npos) << Hub(a).ErrorMessageText->text;
    EXPECT_FALSE(Hub(a).Ingame);
    EXPECT_FALSE(Hub(a).LoadingPanel->activeSelf());
}

// After every death, in every mode, the spawn menu comes back instead of a respawn on the spot, so a
// player can change his loadout between lives; a team player comes back in his own team only.
TEST_F(Modes, EveryDeathLeadsToTheSpawnMenuWhereTheLoadoutCanChange) {
    struct Case {
        int slot;
        const char* team;
        bool loadout;  // the gun game hands out its own weapons
    } cases[] = {
        {kDeathmatch, "none", true},
        {kTeamDeathmatch, "blue", true},
        {kGunGame, "none", false},
        {kTestMode, "none", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slot);
        Context& a = Player("a" + std::to_string(k.slot), "Anna");
        if (k.slot == kGunGame) dynamic_cast<GG*>(Mode(a, kGunGame))->GungameWeaponOrder = {3, 7};
        CreateAndStart(a, "R" + std::to_string(k.slot), k.slot, 10.0f, 50);
        Hub(a).RespawnDelay = 0.2f;
        Spawn(a, k.team);
        InGameUI& ui = *a.Instance<InGameUI>();
        Kill(a, &a, true);
        h.Step(60);  // well past the delay
        EXPECT_FALSE(Hub(a).IsAlive) << "respawned without the spawn menu";
        GameObject* menu = k.slot == kTeamDeathmatch ? ui.TDMSpawnMenu.get() : ui.DMSpawnMenu.get();
        ASSERT_TRUE(menu->activeSelf()) << "no spawn menu after the death";
        if (k.slot != kTeamDeathmatch) {
            EXPECT_EQ(ui.DMSpawnMenuTitle->text, ModeDisplayName(Hub(a).CurrentGameType.GameTypeLoadName))
                << "the menu is titled with the mode played";
        }
        In(a, [&] { ui.OpenLoadoutMenu(k.slot == kTeamDeathmatch ? "TDM" : "DM"); return 0; });
        EXPECT_EQ(ui.WeaponLoadoutPanel->activeSelf(), k.loadout);
        In(a, [&] {
            ui.SelectPrimaryWeapon(6);
            ui.WeaponLoadoutPanel->SetActive(false);
            ui.OnLoadOutMenuExit();
            return 0;
        });
        if (k.slot == kTeamDeathmatch) {
            In(a, [&] { ui.JoinRedTeam(); return 0; });
            h.Step(10);
            EXPECT_FALSE(Hub(a).IsAlive) << "the other team's button took a dead blue player";
            EXPECT_FALSE(ui.JoinRedButton->interactable());
            EXPECT_TRUE(ui.JoinBlueButton->interactable());
        }
        const bool team = k.slot == kTeamDeathmatch;
        RespawnThroughTheMenu(a, [team](InGameUI& u) { team ? u.AutoAssign() : u.SpawnButton(); });
        if (k.slot == kTeamDeathmatch) {
            EXPECT_EQ(Hub(a).CurrentTeam, Team::blue);
        }
        const int want = k.loadout ? 6 : 3;
        EXPECT_TRUE(h.RunUntil([&] { return InHand(a) == want; }, 60)) << "in hand " << InHand(a);
        In(a, [&] { matchnet::LeaveRoom(); return 0; });
        h.Step(30);
    }
}

// The Score column means something in every mode: a point per kill of another player (in a team
// match the point his team got), the step reached in the gun game, shown in the HUD as well.
TEST_F(Modes, ScoreCountsKillsOrTheGunGameStepOnEveryClient) {
    struct Case {
        int slot;
        const char* teamA;
        const char* teamB;
        int scoreAfterTwoKills;
    } cases[] = {
        {kDeathmatch, "none", "none", 2},
        {kTeamDeathmatch, "red", "blue", 2},
        {kGunGame, "none", "none", 3},  // step 3 of 4 after two kills
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slot);
        const std::string n = std::to_string(k.slot);
        Context& a = Player("a" + n, "Anna");
        Context& b = Player("b" + n, "Bob");
        for (Context* c : {&a, &b})
            if (k.slot == kGunGame) dynamic_cast<GG*>(Mode(*c, kGunGame))->GungameWeaponOrder = {3, 7, 11, 5};
        CreateAndStart(a, "S" + n, k.slot, 10.0f, 50);
        Join(b, "S" + n, k.slot);
        for (Context* c : {&a, &b}) Hub(*c).RespawnDelay = 0.2f;
        Spawn(a, k.teamA);
        Spawn(b, k.teamB);
        InGameUI& ui = *a.Instance<InGameUI>();
        EXPECT_EQ(ui.CurrentMapText->text, Hub(a).CurrentMap.MapName) << "the room box names the map in every mode";
        if (k.slot == kGunGame) EXPECT_EQ(ui.ProgressText->text, "Weapon 1 / 4");
        else EXPECT_EQ(ui.ProgressText->text, "") << "the step is the gun game's only";
        auto scoreOf = [&](Context& on) {
            return In(on, [&] { return ScoreExtensions::GetScore(Net(on).FindPlayer(Actor(a))); });
        };
        for (int kill = 0; kill < 2; ++kill) {
            Kill(b, &a);
            const bool team = k.slot == kTeamDeathmatch;
            RespawnThroughTheMenu(b, [team](InGameUI& u) { team ? u.AutoAssign() : u.SpawnButton(); });
        }
        Kill(a, &a, true);  // his own grenade is no point
        EXPECT_TRUE(Everywhere({&a, &b}, [&](Context& c) { return scoreOf(c) == k.scoreAfterTwoKills; }))
            << "score " << scoreOf(a) << " / " << scoreOf(b);
        if (k.slot == kGunGame) {
            const bool team = false;
            RespawnThroughTheMenu(a, [team](InGameUI& u) { team ? u.AutoAssign() : u.SpawnButton(); });
            EXPECT_EQ(ui.ProgressText->text, "Weapon 3 / 4");
        }
        for (Context* c : {&a, &b}) In(*c, [&] { matchnet::LeaveRoom(); return 0; });
        h.Step(30);
    }
}

// Money besides damage: the killer's client pays for a kill, and every player who spawned in a
// match is paid when it ends; one who never spawned, and a computer player, earn nothing.
TEST_F(Modes, AKillAndAFinishedMatchPayThePlayersWhoPlayedIt) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    Context& c = Player("c", "Cleo");
    CreateAndStart(a, "Pay", kDeathmatch, 10.0f);
    Join(b, "Pay", kDeathmatch);
    Join(c, "Pay", kDeathmatch);
    auto money = [&](Context& on) { return In(on, [] { return Inventory::instance()->money(); }); };
    In(c, [] { Inventory::instance()->SetComputerPlayer(true); return 0; });
    Spawn(a, "none");
    Spawn(b, "none");
    Spawn(c, "none");
    const int a0 = money(a), b0 = money(b), c0 = money(c);
    Kill(b, &a);
    ASSERT_TRUE(h.RunUntil([&] { return money(a) == a0 + Inventory::kKillPayment; })) << "the killer is paid";
    Kill(a, &c);
    h.Step(10);
    EXPECT_EQ(money(b), b0) << "the victim is not";
    EXPECT_EQ(money(c), c0) << "a computer player earns nothing";
    Context& d = Player("d", "Dan");
    Join(d, "Pay", kDeathmatch);
    const int d0 = money(d);
    // The master ends the match.
    In(a, [&] { Hub(a).SendEndGame("Time limit Reached!"); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return Hub(d).matchEnded() && Hub(b).matchEnded(); }));
    h.Step(5);
    EXPECT_EQ(money(a), a0 + Inventory::kKillPayment + Inventory::kMatchPayment);
    EXPECT_EQ(money(b), b0 + Inventory::kMatchPayment);
    EXPECT_EQ(money(c), c0);
    EXPECT_EQ(money(d), d0) << "joined but never spawned";
}
