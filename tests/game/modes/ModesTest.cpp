// Every mode of the menu's catalogue: a match starts in each that this game can run, and a mode it
// cannot run never leaves a player on a map where nothing starts.
#include "ModesFixture.h"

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
