// The road of a deathmatch through the service: menu, lobby, room creation and joining, the shared
// clock, the end of the match, the wait, the next map of the rotation, and the menu again.
#include "MatchFixture.h"
#include "game/match/MatchCatalogue.h"

#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

using namespace ft;
using namespace ft::test;

namespace {

// Plays whole matches with simulated clients that share one test service, and compares what the
// clients end up seeing. A test adds clients, creates or joins a room, then steps the harness
// until a condition holds, because requests and calls need network steps before their effects
// show. The calls wrapped in In run as the client it is given, so static calls such as
// matchnet::LocalPlayer are answered for that client. The checks then read that client's hub,
// network manager, menu or active scene. Lambdas with nothing to report return 0.
int CountLines(const GameManager& hub, const std::string& needle) {
    int n = 0;
    for (const std::string& l : hub.feedLines()) n += l.find(needle) != std::string::npos;
    return n;
}

}  // namespace

class MatchRoad : public MatchFixture {};

// The client is built by hand with AddClient, unlike in the other tests here, so that the menu can
// be seen before the lobby is reached.
TEST_F(MatchRoad, MenuConnectsAndShowsTheMainPanelOnceInTheLobby) {
    Context& a = h.AddClient("a");
    a.AddSubsystem<Input>();
    a.LoadScene("MainMenu");
    h.Step();
    ASSERT_NE(Menu(a), nullptr);
    // One step has built the menu, but the client is not in the lobby yet, so the panel must still
    // be hidden.
    EXPECT_FALSE(Menu(a)->MainMenuPanel->activeSelf());
    ASSERT_TRUE(h.RunUntil([&] { return Net(a).inLobby(); }));
    EXPECT_EQ(Net(a).gameVersion(), "fireteam-1");
    EXPECT_TRUE(Menu(a)->MainMenuPanel->activeSelf());
    EXPECT_TRUE(Net(a).automaticallySyncScene);
    // The hub reset the mode and map to entry 0 of each catalogue, the time to the menu's default.
    EXPECT_EQ(Hub(a).CurrentGameType.GameTypeLoadName, "Коммандный бой");
    EXPECT_EQ(Hub(a).CurrentMap.MapName, "Outpost");
    EXPECT_EQ(Hub(a).GameTimeLimit, 10.0f);
    EXPECT_EQ(Menu(a)->ConnectionStatusText->text, "Connected");
}

TEST_F(MatchRoad, MasterAndLateJoinerShareTheClockAndTheEnd) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    // The limit is in minutes: 0.1 gives a match of 6 seconds, the figure the clock checks below
    // rely on.
    CreateDeathmatch(a, "R", 0.1f);

    // The room's initial properties, in order and in their types; only map and gm in the lobby.
    const PropertyTable& props = In(a, [&]() -> const PropertyTable& { return matchnet::RoomProperties(); });
    ASSERT_GE(props.size(), 5u);
    const char* keys[] = {"map", "gm", "tl", "sl", "maxveh"};
    // The first five keys are fixed by position. StartTime is looked up by key instead, so its
    // place among the properties is left open.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(props.entries()[size_t(i)].first, keys[i]);
    EXPECT_EQ(props.GetString("map"), "Outpost");
    EXPECT_EQ(props.GetString("gm"), "Бой насмерть");
    EXPECT_TRUE(props.Find("tl")->is<float>());
    EXPECT_TRUE(props.Find("sl")->is<float>());
    EXPECT_TRUE(props.Find("maxveh")->is<int32_t>());
    EXPECT_TRUE(props.Find("StartTime")->is<int32_t>());
    EXPECT_EQ(a.activeSceneName(), "Outpost");
    EXPECT_TRUE(Hub(a).Ingame);

    // The joiner lists the room: one row with its name, players, mode and map.
    ASSERT_TRUE(h.RunUntil([&] { return Net(b).GetRoomList().size() == 1; }));
    // The rows are built from the room list as it stands at the call, so the wait for the room to
    // be listed has to come first.
    In(b, [&] { Menu(b)->DisplayServerList(); return 0; });
    ASSERT_EQ(Menu(b)->serverListEntries().size(), 1u);
    ServerListItem* row = Menu(b)->serverListEntries()[0]->GetComponent<ServerListItem>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ServerNameText->text, "R");
    EXPECT_EQ(row->ServerPlayersText->text, "1/20");
    EXPECT_EQ(row->ServerGameTypeText->text, "Deathmatch") << "the shown name; the room keeps the load name";
    EXPECT_EQ(row->server().props.GetString("gm"), "Бой насмерть");
    EXPECT_EQ(row->ServerMapNameText->text, "Outpost");
    EXPECT_EQ(row->server().props.size(), 2u);

    h.Step(30);  // the match has been running for a while when Bob arrives
    In(b, [&] { row->JoinServer(); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(b); }));
    EXPECT_EQ(b.activeSceneName(), "Outpost");
    // The start stamp is one shared integer and must match exactly. The time left is worked out by
    // each client from its own view of the clock, so it is compared with a tolerance further down.
    EXPECT_EQ(Hub(b).StartTime, Hub(a).StartTime);
    EXPECT_FLOAT_EQ(Hub(b).GameTimeLimit, 0.1f);
    EXPECT_FALSE(Hub(b).LoadingPanel->activeSelf());
    h.Step();
    EXPECT_NEAR(Hub(b).GameTimeLeft, Hub(a).GameTimeLeft, 0.1f);
    // At least 0.3 seconds of the 6 must already be gone for Bob. A clock that began when he
    // joined would still read close to 6.0 and fail here.
    EXPECT_LT(Hub(b).GameTimeLeft, 6.0f - 0.3f);
    EXPECT_EQ(CountLines(Hub(a), "<color=green>Bob</color> joined the game!"), 1);

    // The clock runs out: one "EndGame" reaches both, every client stops.
    Hub(a).EndGameTime = 1.0f;
    // The wait after the end is a field of each client's own hub, so it is shortened on both.
    Hub(b).EndGameTime = 1.0f;
    // The limit is raised because the 6 second clock has to run out before the end is announced.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).matchEnded() && Hub(b).matchEnded(); }, 600));
    for (Context* c : {&a, &b}) {
        GameManager& hub = Hub(*c);
        // An ASSERT, since the lines below index the first record and would read past an empty
        // vector.
        ASSERT_EQ(hub.CompletedMatches.size(), 1u);
        EXPECT_EQ(hub.CompletedMatches[0].reason, "Time limit Reached!");
        EXPECT_EQ(hub.CompletedMatches[0].map, "Outpost");
        EXPECT_EQ(hub.CompletedMatches[0].mode, "Бой насмерть");
        EXPECT_EQ(hub.CompletedMatches[0].rows.size(), 2u);
        EXPECT_FALSE(hub.MatchActive);
        EXPECT_FALSE(hub.CanSpawn);
        // Exactly zero: the raw formula goes negative once the limit is passed, for example at
        // 6001 ms of a 0.1 minute match, and the hub must not show that.
        EXPECT_EQ(hub.GameTimeLeft, 0.0f);
    }

    // After the wait the master orders the next map of the rotation; both restart the mode there.
    const int32_t firstStart = Hub(a).StartTime;
    // The scene name cannot reveal the restart, as the map is Outpost before and after. A changed
    // start stamp on Bob's hub shows that he has received the new match.
    ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(a) && MatchRunning(b) && Hub(b).StartTime != firstStart; }, 300));
    EXPECT_EQ(a.activeSceneName(), "Outpost");  // rotation entry 0, whatever map the room started on
    EXPECT_EQ(b.activeSceneName(), "Outpost");
    EXPECT_EQ(Hub(a).StartTime, Hub(b).StartTime);
    EXPECT_FALSE(Hub(a).matchEnded());
    EXPECT_EQ(Hub(a).CompletedMatches.size(), 1u);
    EXPECT_EQ(Hub(b).CompletedMatches.size(), 1u) << "the old EndGame must not be replayed";
    // The index starts at -1, so the first advance lands on 0.
    EXPECT_EQ(Hub(a).serverRotationIndex(), 0);
}

TEST_F(MatchRoad, SecondEndGameOfAnEndedMatchIsIgnored) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    Hub(a).EndGameTime = 0.5f;
    // Both calls go out in one lambda with no step between them, so the second is sent before the
    // first has had a harness step to take effect.
    In(a, [&] {
        Hub(a).SendEndGame("first");
        Hub(a).SendEndGame("second");
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).matchEnded(); }));
    EXPECT_EQ(Hub(a).EndGameReason, "first");
    ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(a) && !Hub(a).matchEnded(); }, 200));
    // Extra steps give a second wait, had the second call started one, time to show itself as
    // another completed match or as rotation index 1.
    h.Step(60);
    EXPECT_EQ(Hub(a).CompletedMatches.size(), 1u);
    EXPECT_EQ(Hub(a).serverRotationIndex(), 0) << "one wait, one map change";
}

TEST_F(MatchRoad, NewMasterFinishesTheWaitWhenTheMasterLeaves) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    // The wait is set on Bob's hub alone, since he is the one who has to finish it after Anna has
    // gone.
    Hub(b).EndGameTime = 1.0f;
    In(a, [&] {
        Hub(a).SendEndGame("x");
        return 0;
    });
    // Bob must have received the end before Anna is removed, otherwise he would have no wait to
    // take over.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(b).matchEnded(); }));
    // From here on the test works through Bob, because the reference to Anna's client no longer
    // names a live one.
    h.RemoveClient(a);
    // The master role passes on some steps after the removal, so it is awaited separately from the
    // map change that depends on it.
    ASSERT_TRUE(h.RunUntil([&] { return Net(b).isMasterClient(); }, 300));
    ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(b) && !Hub(b).matchEnded(); }, 300));
    // Bob's own index was still -1, as he had advanced nothing while Anna was master. His first
    // advance gives 0.
    EXPECT_EQ(Hub(b).serverRotationIndex(), 0);
    EXPECT_EQ(CountLines(Hub(b), "<color=red>Anna</color> left the game!"), 1);
}

TEST_F(MatchRoad, RotationStartsAtEntryZeroAndCyclesThroughEveryMap) {
    // The shipped rotation, each entry in turn and then the first again.
    MatchCatalogue catalogue;
    std::string error;
    ASSERT_TRUE(LoadMatchCatalogue(catalogue, error)) << error;
    ASSERT_GE(catalogue.rotation.size(), 3u);
    std::vector<std::string> order = catalogue.rotation;
    // With N maps the loop makes N + 1 calls. The extra one shows the step from the last entry
    // back to the first.
    order.push_back(catalogue.rotation.front());
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    // Starting on a map other than Outpost shows that the first call goes to rotation entry 0, and
    // does not carry on from the map being played.
    CreateDeathmatch(a, "R", 10.0f, 1);  // created on Harbor, entry 1
    EXPECT_EQ(a.activeSceneName(), "Harbor");
    JoinByName(b, "R");
    for (const std::string& expected : order) {
        // Taken afresh in each round, so that the wait below cannot be satisfied by the match that
        // is already running.
        const int32_t before = Hub(b).StartTime;
        In(a, [&] {
            // Sent to all, so both clients run LoadNextMap and the master's scene change takes Bob
            // along. The argument does not choose the map: the scene expected is the rotation's
            // entry.
            matchnet::Rpc(Hub(a).GameManagerVarnetView.get(), "LoadNextMap", matchnet::Target::All, {Value("TestMap")});
            return 0;
        });
        ASSERT_TRUE(h.RunUntil([&] {
            return a.activeSceneName() == expected && b.activeSceneName() == expected && MatchRunning(a) &&
                   MatchRunning(b) && Hub(b).StartTime != before;
        })) << expected << " a=" << a.activeSceneName() << " b=" << b.activeSceneName() << " runA=" << MatchRunning(a)
             << " runB=" << MatchRunning(b) << " changedB=" << Hub(b).MapChanged << " activeB=" << Hub(b).MatchActive
             << " dmB=" << Deathmatch(b)->enabled();
    }
    // The room keeps the map it was created on.
    EXPECT_EQ(In(b, [] { return matchnet::RoomProperties().GetString("map"); }), "Harbor");
}

TEST_F(MatchRoad, OneMapRotationReloadsThatMap) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f, 2);
    // The list is replaced on the hub itself. With one entry the next index is 0 from any start,
    // so the two rounds go -1 to 0 and then 0 to 0.
    Hub(a).ServerRotation = {"Depot"};
    for (int i = 0; i < 2; ++i) {
        In(a, [&] { Hub(a).LoadNextMap("TestMap"); return 0; });
        // The flag is raised within the call and drops again once the new match runs. It is what
        // tells a reload from no change at all, since both rounds end on the same scene name.
        EXPECT_TRUE(Hub(a).MapChanged);
        ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(a) && !Hub(a).MapChanged; }));
        EXPECT_EQ(a.activeSceneName(), "Depot");
    }
}

TEST_F(MatchRoad, LoadNextMapOnANonMasterResetsStatsButKeepsItsScene) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    In(a, [&] {
        ZellTeamsExtensions::SetTeamScore(Team::red, 4);
        ZellTeamsExtensions::SetTeamScore(Team::blue, 1);
        return 0;
    });
    // Lets the master's team scores reach Bob before his call. Without it, his reading of 4 and 1
    // at the end would say nothing about what the call left alone.
    h.Step(10);
    In(b, [&] {
        NetPlayer* me = matchnet::LocalPlayer();
        KillsDeathsExtensions::SetKills(me, 3);
        KillsDeathsExtensions::SetDeaths(me, 2);
        ScoreExtensions::SetScore(me, 5);
        // Called directly and not through Rpc, so it runs on Bob's client alone and Anna's match
        // goes on.
        Hub(b).LoadNextMap("TestMap");
        return 0;
    });
    // Gives a mistaken scene change on either client time to happen before the scenes are
    // compared.
    h.Step(20);
    EXPECT_EQ(b.activeSceneName(), "Outpost");
    EXPECT_EQ(a.activeSceneName(), "Outpost");
    // The call stops the mode on the client that ran it. Bob's stays off because no new map was
    // loaded to start it again.
    EXPECT_FALSE(Deathmatch(b)->enabled());
    EXPECT_TRUE(Deathmatch(a)->enabled());
    In(b, [&] {
        NetPlayer* me = matchnet::LocalPlayer();
        EXPECT_EQ(KillsDeathsExtensions::GetKills(me), 0);
        EXPECT_EQ(KillsDeathsExtensions::GetDeaths(me), 0);
        EXPECT_EQ(ScoreExtensions::GetScore(me), 0);
        // The team scores are the master's to reset (his own call does it).
        EXPECT_EQ(ZellTeamsExtensions::GetTeamScore(Team::red), 4);
        EXPECT_EQ(ZellTeamsExtensions::GetTeamScore(Team::blue), 1);
        return 0;
    });
    EXPECT_EQ(Hub(b).serverRotationIndex(), -1) << "only the master advances the rotation";
}

TEST_F(MatchRoad, SameNickNamesBecomeUniqueForTheJoiner) {
    Context& a = AddPlayer("a", "Twin");
    Context& b = AddPlayer("b", "Twin");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    h.Step(5);
    const std::string joiner = Net(b).nickName();
    // The player who was there first keeps his name; the one who arrives gives way.
    EXPECT_EQ(Net(a).nickName(), "Twin");
    // An ASSERT, because an unchanged name would leave an empty string after the fourth character
    // and std::stoi would throw on it.
    ASSERT_NE(joiner, "Twin");
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix.
    EXPECT_EQ(joiner.rfind("Twin", 0), 0u);
    // "Twin" has four characters, so a name such as "Twin57" yields 57.
    const int suffix = std::stoi(joiner.substr(4));
    EXPECT_GE(suffix, 0);
    // The suffix is drawn with an upper bound of 99 that is itself excluded, hence 98.
    EXPECT_LE(suffix, 98);
    // Everybody sees the new name.
    ASSERT_TRUE(h.RunUntil([&] {
        // Searches Anna's copy of the player list, skipping her own entry, so the rename must have
        // travelled over the network.
        for (NetPlayer* p : Net(a).playerList())
            if (!p->isLocal() && p->nickName() == joiner) return true;
        return false;
    }));
}

TEST_F(MatchRoad, JoinAndLeaveMessagesAndRosterFollowMembership) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "<color=green>Bob</color>");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    ASSERT_TRUE(h.RunUntil([&] { return ZellTeams::Roster(Team::none).size() == 2 || In(a, [] { return ZellTeams::Roster(Team::none).size() == 2; }); }));
    EXPECT_EQ(In(a, [] { return ZellTeams::Roster(Team::none).size(); }), 2u);
    // The typed colour tag is shown literally inside the system's green.
    EXPECT_EQ(CountLines(Hub(a), "</color> joined the game!"), 1);
    // A zero-width space after each typed "<" keeps it from being read as a tag. The outer green
    // tag is the system's own and stays intact.
    EXPECT_EQ(CountLines(Hub(a), "<color=green><\u200Bcolor=green>Bob<\u200B/color></color> joined"), 1);

    In(b, [&] { ZellTeamsExtensions::GetTeamScore(Team::red); TeamExtensions::SetTeam(matchnet::LocalPlayer(), Team::blue); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return In(a, [] { return ZellTeams::Roster(Team::blue).size() == 1; }); }));
    // Bob has left the unassigned roster on joining blue, so Anna alone remains there. A player
    // counted in both would give 2.
    EXPECT_EQ(In(a, [] { return ZellTeams::Roster(Team::none).size(); }), 1u);

    In(b, [&] { matchnet::LeaveRoom(); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return CountLines(Hub(a), "</color> left the game!") == 1; }));
    // The departed player must go from the roster of the team he had chosen, not just from the
    // unassigned one he entered with.
    EXPECT_EQ(In(a, [] { return ZellTeams::Roster(Team::blue).size(); }), 0u);
    // Bob's own rosters are emptied too, so nothing of this room is carried into his next one.
    EXPECT_EQ(In(b, [] { return ZellTeams::Roster(Team::none).size(); }), 0u);
}

TEST_F(MatchRoad, RandomJoinWithoutRoomsShowsTheErrorOnAFreshMenu) {
    Context& a = AddPlayer("a", "Anna");
    Ref<MainMenuUI> first = Menu(a);  // a handle: the fresh menu may be built where the first one was
    In(a, [&] { Menu(a)->JoinRandomServer(); return 0; });
    EXPECT_TRUE(Hub(a).LoadingPanel->activeSelf());
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).ErrorMessagePanel->activeSelf(); }));
    // The handle turning null shows that the first menu was destroyed. Without that test, the wait
    // could end on the old menu before the reload.
    ASSERT_TRUE(h.RunUntil([&] { return Net(a).inLobby() && Menu(a) && !first.get(); }));
    EXPECT_EQ(Hub(a).ErrorMessageText->text, "Error: No random game could be found!");
    // The panel belongs to the hub that outlives the reload, so the message is still up on the new
    // menu.
    EXPECT_TRUE(Hub(a).ErrorMessagePanel->activeSelf());
    EXPECT_FALSE(Hub(a).LoadingPanel->activeSelf());
    EXPECT_EQ(a.activeSceneName(), "MainMenu");
    // The reloaded menu's own hub and manager destroyed themselves.
    EXPECT_EQ(a.FindObjectsOfType<GameManager>().size(), 1u);
    EXPECT_EQ(a.FindObjectsOfType<VarnetNetworkManager>().size(), 1u);
}

TEST_F(MatchRoad, ReturningToTheMenuKeepsTheFirstHubAndItsLoadout) {
    Context& a = AddPlayer("a", "Anna");
    // A plain pointer, kept to compare identity after the return to the menu.
    GameManager* hub = &Hub(a);
    hub->PlayerPrimaryWeapon = 7;
    CreateDeathmatch(a, "R", 10.0f);
    In(a, [&] {
        // Ingame is cleared and the settings are reset before the connection is dropped, which
        // marks the exit as deliberate. A connection lost while still in the game ends with an
        // error panel.
        hub->Ingame = false;
        hub->ClearMatchSettings();
        matchnet::Disconnect();
        a.LoadScene("MainMenu");
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return Net(a).inLobby(); }));
    EXPECT_EQ(&Hub(a), hub);
    EXPECT_EQ(hub->PlayerPrimaryWeapon, 7);
    // Filling the list a second time on the way back would leave eight entries instead of four.
    EXPECT_EQ(hub->GameTypeList.size(), 4u);
    EXPECT_FALSE(Deathmatch(a)->enabled());
    EXPECT_TRUE(Menu(a)->MainMenuPanel->activeSelf());
    EXPECT_EQ(hub->CurrentGameType.GameTypeLoadName, "Коммандный бой");
}

TEST_F(MatchRoad, LostConnectionInAMapReturnsToTheMenuWithTheReason) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    Net(a).rejoinWindowMs = 0;  // no seat to go back to: the loss is final at once
    h.network().SetCut(h.peerOf(a), true);  // the service stops hearing this client: it times out
    ASSERT_TRUE(h.RunUntil([&] { return a.activeSceneName() == "MainMenu"; }, 3000));
    EXPECT_TRUE(Hub(a).ErrorMessagePanel->activeSelf());
    // Only the opening words are fixed, as the reason that follows comes from the connection.
    EXPECT_EQ(Hub(a).ErrorMessageText->text.rfind("Connection lost: ", 0), 0u) << Hub(a).ErrorMessageText->text;
    EXPECT_FALSE(Deathmatch(a)->enabled());
    EXPECT_FALSE(Hub(a).Ingame);
}

TEST_F(MatchRoad, LeavingOnPurposeIsNotAnError) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    In(a, [&] {
        Hub(a).Ingame = false;
        Hub(a).ClearMatchSettings();
        matchnet::LeaveRoom();
        matchnet::Disconnect();
        return 0;
    });
    h.Step(30);
    // Leaving the room and disconnecting do not load the menu by themselves; a caller who wants it
    // has to load the scene.
    EXPECT_EQ(a.activeSceneName(), "Outpost");
    EXPECT_FALSE(Hub(a).ErrorMessagePanel->activeSelf());
}

TEST_F(MatchRoad, NewMasterAnnouncesATimeOutTheOldMasterNeverSent) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    // 0.05 minutes is 3 seconds.
    CreateDeathmatch(a, "R", 0.05f);
    JoinByName(b, "R");
    h.SetPaused(a, true);  // the master hangs before its clock runs out
    // Bob's own clock ends play on his side, though the announcement has not come. MatchActive and
    // matchEnded are therefore separate states.
    ASSERT_TRUE(h.RunUntil([&] { return !Hub(b).MatchActive; }, 400));
    EXPECT_EQ(Hub(b).GameTimeLeft, 0.0f);
    h.Step(30);
    EXPECT_FALSE(Hub(b).matchEnded()) << "only the master announces the end";
    h.RemoveClient(a);
    // The removal makes Bob the master, and he then has to announce an end that was already due
    // before he took over.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(b).matchEnded(); }, 1200));
    EXPECT_EQ(Hub(b).EndGameReason, "Time limit Reached!");
    EXPECT_TRUE(Net(b).isMasterClient());
}

TEST_F(MatchRoad, JoinerAfterTheMapChangeDoesNotReceiveTheOldEnd) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 0.05f);
    Hub(a).EndGameTime = 0.5f;
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).matchEnded(); }, 400));
    ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(a) && !Hub(a).matchEnded(); }, 200));
    int buffered = 0;
    // Counts the cached calls kept for the hub's view. Instantiations are left out, since they are
    // not buffered calls.
    for (auto& e : h.service().CachedEvents("fireteam-1", "R")) buffered += !e.isInstantiate && e.viewId == 1;
    EXPECT_EQ(buffered, 0) << "the master cleared the hub's buffered calls before the next map";
    Context& c = AddPlayer("c", "Carl");
    // A random join finds "R", as it is the one room open here.
    In(c, [&] { Menu(c)->JoinRandomServer(); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(c); }));
    // Leaves time for buffered calls to be delivered after the join, so that a stale end would
    // show.
    h.Step(20);
    EXPECT_FALSE(Hub(c).matchEnded());
    EXPECT_TRUE(Hub(c).CompletedMatches.empty());
    EXPECT_EQ(Hub(c).StartTime, Hub(a).StartTime);
}

TEST_F(MatchRoad, RefusedCreateOrJoinReturnsToTheMenuWithTheReason) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    CreateDeathmatch(a, "R", 10.0f);
    // A room of that name exists: the creator's map load is undone.
    In(b, [&] {
        // The name is already taken by Anna's room, which is what makes the service refuse the
        // creation.
        Menu(b)->GameNameInputField->SetTextWithoutNotify("R");
        Menu(b)->CreateServer();
        return 0;
    });
    // The error panel and the return to the menu are awaited together, because the map load begun
    // for the new room has to be undone as well.
    ASSERT_TRUE(h.RunUntil([&] { return Hub(b).ErrorMessagePanel->activeSelf() && b.activeSceneName() == "MainMenu"; }));
    ASSERT_TRUE(h.RunUntil([&] { return Net(b).inLobby(); }));
    EXPECT_EQ(Hub(b).ErrorMessageText->text.rfind("Error: The room could not be created: ", 0), 0u);
    EXPECT_FALSE(Hub(b).LoadingPanel->activeSelf());
    EXPECT_FALSE(Hub(b).Ingame);
    // A room that is not there.
    In(b, [&] {
        // Hidden by hand, otherwise the wait for the second error would be met at once by the
        // first one.
        Hub(b).ErrorMessagePanel->SetActive(false);
        matchnet::RoomListEntry missing;
        // An entry made up here and not taken from the room list, so the refusal has to come from
        // the join itself.
        missing.name = "Nowhere";
        Menu(b)->JoinServer(missing);
        return 0;
    });
    EXPECT_TRUE(Hub(b).LoadingPanel->activeSelf());
    ASSERT_TRUE(h.RunUntil([&] { return Hub(b).ErrorMessagePanel->activeSelf(); }));
    EXPECT_EQ(Hub(b).ErrorMessageText->text.rfind("Error: The room could not be joined: ", 0), 0u);
    EXPECT_FALSE(Hub(b).LoadingPanel->activeSelf());
}
