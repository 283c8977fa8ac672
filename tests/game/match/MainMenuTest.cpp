// The main menu's choosers, mode settings panel, name entry and room creation options.
#include "MatchFixture.h"
#include "game/match/MatchCatalogue.h"
#include "game/match/TextTable.h"
#include "game/ui/InGameUI.h"

#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Preferences.h"

using namespace ft;
using namespace ft::test;

// Drives the main menu's own methods inside game clients that share one process, and follows each
// choice to where it ends up: the menu's texts, the hub's fields and, once a room is made, the
// properties of that room. AddPlayer returns after the client has joined the lobby, so a test can
// start choosing at once. Calls that act on a client run inside In, which makes that client's
// context current while they last. Scene changes, key presses and room creation need frames, so
// the test steps the harness before it looks at their results.
class MainMenu : public MatchFixture {};

TEST_F(MainMenu, StartOffersARoomNameAndARandomNickName) {
    Context& a = AddPlayer("a");
    MainMenuUI* m = Menu(a);
    const std::string room = m->GameNameInputField->text();
    // An ASSERT, because the lines below cut off the five characters of "Room:" and hand the rest
    // to std::stoi, which throws when it finds no digits.
    ASSERT_EQ(room.rfind("Room:", 0), 0u);
    EXPECT_GE(std::stoi(room.substr(5)), 0);
    EXPECT_LE(std::stoi(room.substr(5)), 9998);
    const std::string nick = m->PlayerNameInputfield->text();
    ASSERT_EQ(nick.rfind("Player:", 0), 0u);
    // The offered name is already the network nickname before the player touches the field.
    EXPECT_EQ(Net(a).nickName(), nick);
    EXPECT_EQ(m->SelectedGameTypeText->text, "Team Deathmatch");
    EXPECT_EQ(m->SelectedMapText->text, "Outpost");
}

TEST_F(MainMenu, ModesShowInThePlayersLanguageAndTheHubKeepsTheLoadName) {
    Context& a = AddPlayer("a");
    MainMenuUI* m = Menu(a);
    In(a, [&] {
        EXPECT_TRUE(SetLanguage("ru"));
        m->NextGameType();
        // Here the Russian title and the load name are the same text, so this step alone could not
        // tell them apart; the next mode can, with "Тренировка" on screen and "Test" in the hub.
        EXPECT_EQ(m->SelectedGameTypeText->text, "Бой насмерть");
        EXPECT_EQ(Hub(a).CurrentGameType.GameTypeLoadName, "Бой насмерть");
        m->NextGameType();
        EXPECT_EQ(m->SelectedGameTypeText->text, "Тренировка");
        EXPECT_EQ(Hub(a).CurrentGameType.GameTypeLoadName, "Test");
        EXPECT_TRUE(SetLanguage("en"));
        m->NextGameType();
        EXPECT_EQ(m->SelectedGameTypeText->text, "Gun Game");
        // A name the text table does not know comes back unchanged.
        EXPECT_EQ(ModeDisplayName("a mode of another version"), "a mode of another version");
        return 0;
    });
}

TEST_F(MainMenu, EscapeClosesTheOpenWindowsOneByOneThenQuits) {
    Context& a = AddPlayer("a");
    BotInput* keys = In(a, [&] { return &a.Get<Input>().UseSource<BotInput>(); });
    // Looks under each root object for a child of that name and gives the first match, or null.
    // The cast on the last return makes both returns the same type, which the lambda's deduced
    // return type requires.
    auto find = [&](const char* name) {
        for (GameObject* r : a.RootObjects())
            if (Transform* t = r->transform()->Find(name)) return t->gameObject();
        return static_cast<GameObject*>(nullptr);
    };
    GameObject* shop = find("EconomyShopPanel");
    GameObject* settings = find("SettingsPanel");
    ASSERT_TRUE(shop && settings);
    shop->SetActive(true);
    settings->SetActive(true);
    // Settings is expected to close on the first press and the shop on the second, the reverse of
    // the order they were opened in. Neither press may ask the game to quit.
    for (GameObject* expectClosed : {settings, shop}) {
        keys->Tap("Escape");
        h.Step(2);
        EXPECT_FALSE(expectClosed->activeSelf()) << expectClosed->name();
        EXPECT_FALSE(a.quitRequested());
    }
    keys->Tap("Escape");
    h.Step(2);
    EXPECT_TRUE(a.quitRequested()) << "the bare menu quits on Escape";
}

TEST_F(MainMenu, StoredNameIsOfferedAndANewOneIsStored) {
    Context& a = AddPlayer("a");
    In(a, [&] { Menu(a)->SetPlayername("Anna"); return 0; });
    // Setting the name must reach both places: the live network nickname and the stored
    // preference.
    EXPECT_EQ(Net(a).nickName(), "Anna");
    EXPECT_EQ(In(a, [] { return Preferences::Current().GetString("PlayerName"); }), "Anna");
    Context& b = AddPlayer("b");  // reads the same preferences file
    EXPECT_EQ(Menu(b)->PlayerNameInputfield->text(), "Anna");
}

// A name given for the run (--name) outlives the match: the menu that comes back after leaving
// offers it again, until the player types his own.
TEST_F(MainMenu, NameGivenForTheRunComesBackWithTheMenu) {
    Context& a = AddPlayer("a");
    In(a, [&] { Menu(a)->UseNickName("Solo"); return 0; });
    // Read before the menu is reloaded, so the check after the loop shows that two reloads leave
    // the stored name as it was.
    const std::string stored = In(a, [] { return Preferences::Current().GetString("PlayerName"); });
    // Two visits, so that a name used up by the first reload would be caught by the second.
    for (int visit = 0; visit < 2; ++visit) {
        In(a, [&] { a.LoadScene("MainMenu"); return 0; });
        h.Step(2);
        // The menu is looked up again after each load; a pointer kept across it could belong to
        // the scene that was left.
        EXPECT_EQ(Menu(a)->PlayerNameInputfield->text(), "Solo") << "visit " << visit;
        EXPECT_EQ(Net(a).nickName(), "Solo");
    }
    EXPECT_EQ(In(a, [] { return Preferences::Current().GetString("PlayerName"); }), stored) << "not stored";
    In(a, [&] { Menu(a)->SetPlayername("Mine"); return 0; });
    In(a, [&] { a.LoadScene("MainMenu"); return 0; });
    h.Step(2);
    EXPECT_EQ(Menu(a)->PlayerNameInputfield->text(), "Mine");
}

TEST_F(MainMenu, ChoosersWrapAndWriteTheHub) {
    Context& a = AddPlayer("a");
    MainMenuUI* m = Menu(a);
    GameManager& hub = Hub(a);
    In(a, [&] {
        // One step back from entry 0 wraps to entry 3, the last of the four modes, and the step
        // forward below wraps to 0 again.
        m->PrevioustGameType();
        EXPECT_EQ(m->selectedGameType(), 3);
        EXPECT_EQ(m->SelectedGameTypeText->text, "Gun Game");
        EXPECT_EQ(hub.CurrentGameType.GameTypeLoadName, "Гонка вооружений ");
        m->NextGameType();
        EXPECT_EQ(m->selectedGameType(), 0);
        EXPECT_EQ(hub.CurrentGameType.GameTypeFullName, "Team Deathmatch");

        // Back from the first map wraps to the catalogue's last entry, whichever map that is.
        MatchCatalogue catalogue;
        std::string error;
        // EXPECT and not ASSERT: this lambda returns a value, and a failed ASSERT is a bare return
        // that would not compile here. The test therefore goes on after a failure, which is why
        // the next lines guard against an empty map list.
        EXPECT_TRUE(LoadMatchCatalogue(catalogue, error)) << error;
        EXPECT_GE(catalogue.maps.size(), 2u);
        const std::string last = catalogue.maps.empty() ? "" : catalogue.maps.back().MapName;
        m->PrevioustMap();
        EXPECT_EQ(hub.CurrentMap.MapName, last);
        EXPECT_EQ(m->SelectedMapText->text, last);
        m->NextMap();
        EXPECT_EQ(hub.CurrentMap.MapName, "Outpost");

        // A room from the menu ends by itself: 10 minutes and a score of 25 until chosen otherwise,
        // shown and held by the hub alike.
        EXPECT_EQ(m->selectedTimeLimit(), 2);
        EXPECT_EQ(m->SelectedTimeLimitText->text, "10");
        EXPECT_FLOAT_EQ(hub.GameTimeLimit, 10.0f);
        EXPECT_EQ(m->selectedScoreLimit(), 2);
        EXPECT_EQ(m->SelectedScoreLimitText->text, "25");
        EXPECT_FLOAT_EQ(hub.GameScoreLimit, 25.0f);
        // The choice is an index into the list: from 2 two steps back reach 0, shown as "Unlim"
        // and held as 0, and a third wraps to the last entry, 30. The score limit below goes the
        // same way, from 25 to "Unlim" to 100.
        m->PrevioustTimeLimit();
        m->PrevioustTimeLimit();
        EXPECT_EQ(m->SelectedTimeLimitText->text, "Unlim");
        EXPECT_EQ(hub.GameTimeLimit, 0.0f);
        m->PrevioustTimeLimit();
        EXPECT_EQ(m->SelectedTimeLimitText->text, "30");

        m->PrevioustScoreLimit();
        m->PrevioustScoreLimit();
        EXPECT_EQ(m->SelectedScoreLimitText->text, "Unlim");
        m->PrevioustScoreLimit();
        EXPECT_EQ(m->SelectedScoreLimitText->text, "100");
        EXPECT_EQ(hub.GameScoreLimit, 100.0f);

        EXPECT_EQ(m->selectedMaxPlayers(), 0);
        m->IncreaseMaxPlayers();
        EXPECT_EQ(hub.MaxPlayers, 2);
        EXPECT_EQ(m->SelectedMaxPlayersText->text, "2");
        // Going down from 2 gives 20, not a smaller room.
        m->DecreaseMaxPlayers();
        EXPECT_EQ(hub.MaxPlayers, 20);
        return 0;
    });
}

TEST_F(MainMenu, SettingsButtonOpensThenClosesAndFollowsTheMode) {
    Context& a = AddPlayer("a");
    MainMenuUI* m = Menu(a);
    In(a, [&] {
        m->OpenGameTypeSettingMenu();
        EXPECT_TRUE(m->GameTypeSettingsPanel->activeSelf());
        EXPECT_EQ(m->menuClip(), "OpenGameTypeMenu");
        // Team deathmatch offers both limits.
        EXPECT_TRUE(m->ScoreLimitPanel->activeSelf());
        EXPECT_TRUE(m->TimeLimitPanel->activeSelf());
        // The mode changes while the panel is open, so the limit rows must follow at once, without
        // reopening it.
        m->NextGameType();  // deathmatch: no score limit
        EXPECT_FALSE(m->ScoreLimitPanel->activeSelf());
        EXPECT_TRUE(m->TimeLimitPanel->activeSelf());
        // The same call toggles: with the panel open it closes it and plays the other clip.
        m->OpenGameTypeSettingMenu();
        EXPECT_FALSE(m->GameTypeSettingsPanel->activeSelf());
        EXPECT_EQ(m->menuClip(), "CloseGameTypeMenu");
        // Opened once more, so that the check after CloseCreateServerMenu does not pass on a panel
        // that was closed already.
        m->OpenGameTypeSettingMenu();
        m->CloseCreateServerMenu();
        EXPECT_FALSE(m->GameTypeSettingsPanel->activeSelf());
        return 0;
    });
}

// Nothing chosen: the room still ends by itself, by time in every mode and by score in a team match;
// and the next visit of the menu, after a match, offers the same.
TEST_F(MainMenu, ARoomMadeWithoutChoosingLimitsHasFiniteOnes) {
    Context& a = AddPlayer("a", "Anna");
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        In(a, [&] {
            // Each visit names its own room, Plain0 and then Plain1.
            Menu(a)->GameNameInputField->SetTextWithoutNotify("Plain" + std::to_string(visit));
            Menu(a)->CreateServer();
            return 0;
        });
        ASSERT_TRUE(h.RunUntil([&] { return Net(a).inRoom() && Hub(a).MatchActive; }));
        const NetRoom* room = Net(a).currentRoom();
        EXPECT_FLOAT_EQ(room->customProperties().GetFloat("tl"), 10.0f);
        EXPECT_EQ(room->customProperties().Find("sl")->get<float>(), 25.0f);
        EXPECT_NE(Hub(a).GameTimeLimit, 0.0f);
        In(a, [&] { a.Instance<InGameUI>()->LeaveGame(); return 0; });
        // The next pass uses the menu and creates a room straight away, so the scene, the menu
        // object and the lobby must all be back first.
        ASSERT_TRUE(h.RunUntil([&] { return a.activeSceneName() == "MainMenu" && Menu(a) && Net(a).inLobby(); }));
    }
}

TEST_F(MainMenu, CreatedRoomCarriesTheChosenSettings) {
    Context& a = AddPlayer("a", "Anna");
    In(a, [&] {
        MainMenuUI* m = Menu(a);
        // Moves from team deathmatch to entry 1, deathmatch. MatchRunning below looks at that
        // entry's behaviour, so with another mode the wait would fail.
        m->NextGameType();
        m->NextMap();
        m->NextTimeLimit();   // 15 minutes, one past the default
        // Deathmatch hides the score limit row, yet the value chosen here still goes into the
        // room.
        m->NextScoreLimit();  // 50
        m->IncreaseMaxPlayers();
        m->IncreaseMaxPlayers();
        m->IncreaseMaxPlayers();  // 6
        m->GameNameInputField->SetTextWithoutNotify("Friday");
        m->CreateServer();
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(a); }));
    EXPECT_EQ(a.activeSceneName(), "Harbor");
    const NetRoom* room = Net(a).currentRoom();
    EXPECT_EQ(room->name(), "Friday");
    EXPECT_EQ(room->maxPlayers(), 6);
    // The lobby keys are the map and the mode, in this order; the limits and the vehicle count are
    // room properties outside that list.
    EXPECT_EQ(room->lobbyKeys(), (std::vector<std::string>{"map", "gm"}));
    EXPECT_FLOAT_EQ(room->customProperties().GetFloat("tl"), 15.0f);
    // The score limit travels as the float 50 and a mode reads it back as the whole number 50.
    EXPECT_EQ(room->customProperties().Find("sl")->get<float>(), 50.0f);
    EXPECT_EQ(Hub(a).GameScoreLimit, 50.0f);
    // Nothing above chooses a vehicle count, so 2 is what a room gets unasked.
    EXPECT_EQ(room->customProperties().GetInt("maxveh"), 2);
    EXPECT_EQ(Hub(a).GameName, "Friday");
}
