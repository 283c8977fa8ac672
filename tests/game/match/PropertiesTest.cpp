// Room and player properties through the service: defaults, types, one-key writes, team scores,
// vehicle counts, colours and the roster.
#include "MatchFixture.h"

#include <limits>

#include "game/vehicles/VehicleExtensions.h"

using namespace ft;
using namespace ft::test;

// Property calls work on the room and players of the current client, so each of these tests first
// brings a client into a running match and then makes its calls inside In. What another client
// wrote is read there after a wait.
class Properties : public MatchFixture {};

TEST_F(Properties, AbsentValuesReadAsZeroAndNone) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    In(a, [&] {
        NetPlayer* me = matchnet::LocalPlayer();
        EXPECT_EQ(KillsDeathsExtensions::GetKills(me), 0);
        EXPECT_EQ(ScoreExtensions::GetScore(me), 0);
        EXPECT_EQ(TeamExtensions::GetTeam(me), Team::none);
        EXPECT_EQ(ZellTeamsExtensions::GetTeamScore(Team::red), 0);
        // The vehicle calls take nullptr here and still reach the current room.
        EXPECT_EQ(VehicleExtensions::GetCurrentVehicleAmount(nullptr), 0);
        EXPECT_EQ(VehicleExtensions::GetMaxVehicleAmount(nullptr), 2);  // "maxveh" of the created room
        EXPECT_EQ(KillsDeathsExtensions::GetKills(nullptr), 0);
        EXPECT_EQ(ZellTeams::Roster(Team::none).size(), 1u);
        return 0;
    });
}

TEST_F(Properties, WritesReachEveryClientInTheirTypes) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    In(b, [&] {
        // The dying player's client credits the killer on the killer's player.
        NetPlayer* anna = nullptr;
        // Keeps the last other player, which with two clients is Anna.
        for (NetPlayer* p : matchnet::OtherPlayers()) anna = p;
        KillsDeathsExtensions::AddKill(anna, 1);
        KillsDeathsExtensions::AddDeath(matchnet::LocalPlayer(), 1);
        ScoreExtensions::AddScore(matchnet::LocalPlayer(), 5);
        ZellTeamsExtensions::AddTeamScore(Team::blue, 1);
        // Adding does not touch the local copy, so a read straight after it still gives the old
        // score.
        EXPECT_EQ(ZellTeamsExtensions::GetTeamScore(Team::blue), 0) << "the service adds; the sum comes back";
        // Team none has no score of its own, and these calls must not land on red: Anna later
        // finds no "teamredscore" key.
        ZellTeamsExtensions::AddTeamScore(Team::none, 3);
        ZellTeamsExtensions::SetTeamScore(Team::none, 3);
        // Two added and one removed leaves the 1 that Anna reads.
        VehicleExtensions::AddCurrentVehicle(nullptr);
        VehicleExtensions::AddCurrentVehicle(nullptr);
        VehicleExtensions::RemoveCurrentVehicle(nullptr);
        VehicleExtensions::SetMaxVehicle(nullptr, 4);
        return 0;
    });
    // The maximum was written last, so its arrival is taken as the sign that the earlier writes
    // are in as well.
    ASSERT_TRUE(h.RunUntil([&] { return In(a, [] { return VehicleExtensions::GetMaxVehicleAmount(nullptr) == 4; }); }));
    In(a, [&] {
        EXPECT_EQ(KillsDeathsExtensions::GetKills(matchnet::LocalPlayer()), 1);
        NetPlayer* bob = matchnet::OtherPlayers().at(0);
        EXPECT_EQ(KillsDeathsExtensions::GetDeaths(bob), 1);
        EXPECT_EQ(ScoreExtensions::GetScore(bob), 5);
        EXPECT_EQ(ZellTeamsExtensions::GetTeamScore(Team::blue), 1);
        EXPECT_TRUE(matchnet::RoomProperties().Find("teambluescore")->is<int32_t>());
        EXPECT_FALSE(matchnet::RoomProperties().Has("teamredscore"));
        EXPECT_EQ(VehicleExtensions::GetCurrentVehicleAmount(nullptr), 1);
        EXPECT_TRUE(matchnet::PlayerProperties(bob).Find("score")->is<int32_t>());
        return 0;
    });
}

TEST_F(Properties, SetTeamWritesAByteOnlyWhenItChanges) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    In(a, [&] {
        NetPlayer* me = matchnet::LocalPlayer();
        TeamExtensions::SetTeam(me, Team::blue);
        // The team is stored as one byte; blue is 2.
        EXPECT_EQ(matchnet::PlayerProperties(me).Find("team")->get<uint8_t>(), 2);
        EXPECT_EQ(ZellTeams::Roster(Team::blue).size(), 1u);
        return 0;
    });
    // A write raises the writer's own change notification at once; the same team writes nothing.
    struct Writes : NetCallbacks {
        int n = 0;
        void OnVarnetPlayerPropertiesChanged(NetPlayer*, const PropertyTable&) override { ++n; }
    } writes;
    // Registered after the first SetTeam, so that write is not counted.
    Net(a).AddCallbackTarget(&writes);
    In(a, [&] { TeamExtensions::SetTeam(matchnet::LocalPlayer(), Team::blue); return 0; });
    EXPECT_EQ(writes.n, 0);
    In(a, [&] { TeamExtensions::SetTeam(matchnet::LocalPlayer(), Team::red); return 0; });
    EXPECT_EQ(writes.n, 1);
    // The target is a local of this test while the client lives on in the fixture, so it must be
    // taken off before the test returns.
    Net(a).RemoveCallbackTarget(&writes);
    In(a, [&] {
        LogCapture capture;
        matchnet::Disconnect();
        TeamExtensions::SetTeam(matchnet::LocalPlayer(), Team::blue);
        // Without a connection the write ends in a warning instead of a failure.
        EXPECT_GE(capture.Count(LogLevel::Warning, "not connected and ready"), 1);
        return 0;
    });
}

TEST(TeamColours, NoneAndRedAreRedBlueIsBlueOthersWhite) {
    EXPECT_EQ(ZellTeamsExtensions::GetTeamColor(Team::none), Color(1, 0, 0, 1));
    EXPECT_EQ(ZellTeamsExtensions::GetTeamColor(Team::red), Color(1, 0, 0, 1));
    EXPECT_EQ(ZellTeamsExtensions::GetTeamColor(Team::blue), Color(0, 0, 1, 1));
    // A value outside the named teams falls through to white.
    EXPECT_EQ(ZellTeamsExtensions::GetTeamColor(static_cast<Team>(7)), Color(1, 1, 1, 1));
    Team t;
    EXPECT_TRUE(TeamFromName("blue", t));
    EXPECT_EQ(t, Team::blue);
    // Names are matched with case.
    EXPECT_FALSE(TeamFromName("Blue", t));
}

// Builds rooms with settings the menu would not write. A negative number, a text and NaN all give
// 0 minutes, a text limit gives 0, and an integer 7 is accepted as 7.0.
TEST_F(Properties, MalformedRoomSettingsAreReadSafely) {
    struct Case { Value tl, sl; float minutes; float scoreLimit; };
    const Case cases[] = {
        {Value(-5.0f), Value(10.0f), 0.0f, 10.0f},
        {Value("soon"), Value("many"), 0.0f, 0.0f},
        {Value(std::numeric_limits<float>::quiet_NaN()), Value(int32_t(7)), 0.0f, 7.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each round adds another client and leaves the earlier ones in their rooms. The counter
        // keeps the room names apart, as a name already in use is refused.
        Context& a = AddPlayer("a" + std::to_string(n), "Anna");
        In(a, [&] {
            matchnet::CreateOptions o;
            o.props = PropertyTable{{"map", Value("Depot")}, {"gm", Value("Бой насмерть")}, {"tl", c.tl}, {"sl", c.sl}};
            matchnet::CreateRoom("Bad" + std::to_string(n), o);
            matchnet::LoadLevel("Depot");
            return 0;
        });
        ASSERT_TRUE(h.RunUntil([&] { return MatchRunning(a); })) << n;
        EXPECT_EQ(Hub(a).GameTimeLimit, c.minutes) << n;
        EXPECT_EQ(Hub(a).GameScoreLimit, c.scoreLimit) << n;
        h.Step(30);
        // A limit of 0 minutes must not be taken for a clock that has already run out.
        EXPECT_FALSE(Hub(a).matchEnded()) << n;
        ++n;
    }
}
