// The seat protocol across clients: enter, the 1-second window, seat change, exit, team
// reservation, and the seats of players who die, leave or pick a seat at the same moment.
#include "game/match/DamageRules.h"
#include "game/vehicles/VehicleFixture.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/ui/InGameUI.h"
#include "game/ui/VehicleHud.h"

namespace ft::test {
namespace {

// Several clients run in one process, each with its own Context and so its own copies of players,
// avatars and vehicles. A test acts on one client and then reads the seat table on all of them,
// which is why an owner is compared with PlayerOn for the client being read and not with one
// shared pointer.
class SeatRoad : public VehicleFixture {
protected:
    // Alice makes the room and the others join it. Nobody spawns until both vehicles exist on
    // every client, since the tests walk to a vehicle by its index straight afterwards.
    void SetUpRoom(int players = 2) {
        a = &Player("Alice");
        b = &Player("Bob");
        if (players > 2) c = &Player("Carol");
        CreateTestRoom(*a, "Seats");
        Join(*b, "Seats");
        if (c) Join(*c, "Seats");
        ASSERT_TRUE(h.RunUntil([&] { return VehiclesEverywhere(2); })) << "both vehicles on every client";
        Spawn(*a);
        Spawn(*b);
        if (c) Spawn(*c);
        h.Step(5);
    }
    // Puts a and b in without a check and c only if there is one. Once a client has been removed
    // its pointer is null, so a test must then write out its own list; a late joiner is not in
    // here either.
    std::vector<Context*> all() const {
        std::vector<Context*> v{a, b};
        if (c) v.push_back(c);
        return v;
    }
    Context* a = nullptr;
    Context* b = nullptr;
    Context* c = nullptr;
};

// Follows one full stay in the driver's seat, reading the table, the seat's network owner, the
// avatar's parent and the driver's own hub, HUD and controls, since each of them has to change on
// entering and go back on leaving.
TEST_F(SeatRoad, EnteringSeatsInTheLowestFreeSeatAndTheNextPressWaitsOneSecond) {
    SetUpRoom();
    WalkTo(*a, 0);
    EXPECT_EQ(UseText(*a), "Press F to enter the vehicle");
    Tap(*a, "F");
    // Waits on Bob's table and not on Alice's: her own client seats her at once, so only the other
    // client shows that the call has travelled.
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, 0, 0) == PlayerOn(*b, *a); }, 30));
    for (Context* on : all()) {
        EXPECT_EQ(SeatOwner(*on, 0, 0), PlayerOn(*on, *a));
        EXPECT_EQ(VehicleAt(*on, 0)->VehicleStatistics.Seats[0].SeatOwnerName, "Alice");
        EXPECT_EQ(SeatViewOwner(*on, 0, 0), Actor(*a)) << "the seat's identity is the driver's";
        EXPECT_EQ(AvatarOf(*on, *a)->transform()->parent(), VehicleAt(*on, 0)->VehicleStatistics.Seats[0].SeatPlayerPos.get());
    }
    GameManager& hub = Hub(*a);
    EXPECT_TRUE(hub.InVehicle);
    EXPECT_EQ(hub.CurrentVehicle.get(), VehicleAt(*a, 0)->gameObject());
    EXPECT_FALSE(a->Instance<InGameUI>()->PlayerHUDPanel->activeSelf());
    auto* move = VehicleAt(*a, 0)->gameObject()->GetComponentInChildren<Stryker_Movement>(true);
    EXPECT_TRUE(move->enabled()) << "the driver's client drives";
    // Both clients have this component on their copy of the vehicle, but it runs only where the
    // driver sits.
    EXPECT_FALSE(VehicleAt(*b, 0)->gameObject()->GetComponentInChildren<Stryker_Movement>(true)->enabled());

    // The second press comes roughly 0.5 s after entering and is judged at about 0.7 s, still
    // inside the window.
    Wait(0.5f);
    Tap(*a, "F");
    Wait(0.2f);
    EXPECT_EQ(SeatOwner(*a, 0, 0), PlayerOn(*a, *a)) << "inside the 1-second window the press does nothing";

    // This press comes about 1.2 s after entering but only 0.7 s after the ignored one. That it
    // works shows that an ignored press does not start the window again.
    Wait(0.5f);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*b, 0, 0); }, 30));
    // The wait above ends as soon as Bob's table is empty; these frames leave time for the seat's
    // owner and the avatar's parent to follow on both clients.
    h.Step(3);
    for (Context* on : all()) {
        EXPECT_FALSE(SeatOwner(*on, 0, 0));
        EXPECT_EQ(SeatViewOwner(*on, 0, 0), 0) << "back to the room";
        EXPECT_EQ(AvatarOf(*on, *a)->transform()->parent(), nullptr);
    }
    const Vector3 exit = VehicleAt(*a, 0)->VehicleStatistics.Seats[0].SeatExit->position();
    EXPECT_LT(Vector3::Distance(AvatarOf(*a, *a)->transform()->position(), exit), 0.3f);
    EXPECT_FALSE(hub.InVehicle);
    EXPECT_FALSE(hub.CurrentVehicle.get());
    EXPECT_TRUE(a->Instance<InGameUI>()->PlayerHUDPanel->activeSelf());
    EXPECT_FALSE(move->enabled());
    EXPECT_FALSE(a->Instance<PlayerInputManager>()->FreezePlayerControls);
}

// Moves Alice from driver to gunner, lets Bob have the seat she left, then has her get out. Seat
// owner, parent, enabled component and exit point must all belong to seat 1 by then, with nothing
// left over from seat 0.
TEST_F(SeatRoad, ASeatChangeMovesTheComponentsAndTheLaterExitUsesTheNewSeat) {
    SetUpRoom();
    WalkTo(*a, 0);
    Tap(*a, "F");
    Wait(1.1f);
    // The keys count seats from one and the table from zero, so F2 asks for Seats[1] and F1 for
    // Seats[0].
    Tap(*a, "F2");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, 0, 1) == PlayerOn(*b, *a); }, 30));
    VehicleStats* mine = VehicleAt(*a, 0);
    auto* move = mine->gameObject()->GetComponentInChildren<Stryker_Movement>(true);
    auto* gun = mine->gameObject()->GetComponentInChildren<Stryker_Weapons>(true);
    EXPECT_FALSE(move->enabled());
    EXPECT_TRUE(gun->enabled());
    // The brake matters as much as the missing torque: with the driver gone, no component is left
    // on to hold the wheels.
    for (auto& w : mine->VehicleWheels) {
        EXPECT_FLOAT_EQ(w->motorTorque, 0.0f);
        EXPECT_FLOAT_EQ(w->brakeTorque, kUnmannedBrakeNm) << "the driver's seat emptied: braked";
    }
    for (Context* on : all()) {
        EXPECT_FALSE(SeatOwner(*on, 0, 0));
        EXPECT_EQ(SeatViewOwner(*on, 0, 0), 0);
        EXPECT_EQ(SeatViewOwner(*on, 0, 1), Actor(*a));
        EXPECT_EQ(AvatarOf(*on, *a)->transform()->parent(), VehicleAt(*on, 0)->VehicleStatistics.Seats[1].SeatPlayerPos.get());
    }

    // Bob takes the freed seat; Alice's key for it then does nothing.
    WalkTo(*b, 0, 1.0f);
    Tap(*b, "F");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*a, 0, 0) == PlayerOn(*a, *b); }, 30));
    // Past the one-second window, Alice's F1 can only fail because Bob holds the seat, which is
    // the case meant here.
    Wait(1.1f);
    Tap(*a, "F1");
    Wait(0.3f);
    for (Context* on : all()) {
        EXPECT_EQ(SeatOwner(*on, 0, 0), PlayerOn(*on, *b));
        EXPECT_EQ(SeatOwner(*on, 0, 1), PlayerOn(*on, *a));
    }

    // Only about 0.3 s after the refused F1, yet this press gets her out: a seat change that is
    // refused does not start a new window.
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*b, 0, 1); }, 30));
    const Vector3 gunnerExit = VehicleAt(*a, 0)->VehicleStatistics.Seats[1].SeatExit->position();
    EXPECT_LT(Vector3::Distance(AvatarOf(*a, *a)->transform()->position(), gunnerExit), 0.3f);
    EXPECT_EQ(SeatOwner(*b, 0, 0), PlayerOn(*b, *b)) << "Bob still drives";
    EXPECT_FALSE(gun->enabled());
}

// Alice gets in and out again before Bob tries, so the vehicle is empty and it is the team left
// behind by her stay, not an occupied seat, that turns him away.
TEST_F(SeatRoad, AVehicleStaysReservedForTheTeamThatEnteredLast) {
    SetUpRoom();
    // Each player's team is set on his own client, and the frames afterwards give it time to reach
    // the other one before anybody enters.
    In(*a, [&] { TeamExtensions::SetTeam(Net(*a).localPlayer(), Team::red); return 0; });
    In(*b, [&] { TeamExtensions::SetTeam(Net(*b).localPlayer(), Team::blue); return 0; });
    h.Step(5);
    WalkTo(*a, 0);
    Tap(*a, "F");
    Wait(1.1f);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*b, 0, 0); }, 30));
    Wait(1.1f);
    EXPECT_EQ(VehicleAt(*b, 0)->VehicleStatistics.VehicleTeam, Team::red);
    WalkTo(*b, 0, 1.0f);
    EXPECT_EQ(UseText(*b), "Press F to enter the vehicle") << "the hint does not know the team";
    Tap(*b, "F");
    Wait(0.3f);
    // Checked on both clients, so Bob must not have been seated even on his own, where an accepted
    // enter shows first.
    for (Context* on : all()) EXPECT_TRUE(VehicleAt(*on, 0)->IsVehicleEmptyCheck()) << "blue gets no seat";
    EXPECT_FALSE(Hub(*b).InVehicle);
}

// Goes through two ways of losing an occupant without a key press: Alice dies in vehicle 0, then
// Bob's client vanishes from vehicle 1. Carol takes part in neither seat and serves as the
// onlooker whose table is waited on.
TEST_F(SeatRoad, ASeatIsFreedWhenItsOccupantDiesOrLeavesTheRoom) {
    SetUpRoom(3);
    WalkTo(*a, 0);
    Tap(*a, "F");
    WalkTo(*b, 1);
    Tap(*b, "F");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*c, 0, 0) && SeatOwner(*c, 1, 0); }, 30));

    // Carol kills Alice in her seat: Alice's client frees it for everybody.
    In(*c, [&] {
        // The damage is sent through Carol's copy of Alice's avatar to all clients. The casts
        // spell out the argument types, as the call takes them as they are given.
        PlayerStats* victim = AvatarOf(*c, *a);
        victim->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(kLethalHazardDamage), std::string(hazard::World),
                                      Net(*c).localPlayer(), 1.0f, false);
        return 0;
    });
    // Two trips are needed, the damage to Alice's client and her release of the seat back to
    // Carol's, so the limit is twice that of a plain enter.
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*c, 0, 0); }, 60)) << "the dead driver's seat is freed";
    for (Context* on : all()) {
        EXPECT_FALSE(SeatOwner(*on, 0, 0));
        EXPECT_TRUE(VehicleAt(*on, 0)->VehicleStatistics.PlayersInVehicle.empty());
    }
    EXPECT_FALSE(Hub(*a).InVehicle);
    EXPECT_FALSE(Hub(*a).CurrentVehicle.get());

    // After the respawn delay the test mode shows the spawn menu instead of respawning.
    Wait(Hub(*a).RespawnDelay + 0.5f);
    EXPECT_TRUE(a->Instance<InGameUI>()->DMSpawnMenu->activeSelf());
    EXPECT_FALSE(AvatarOf(*a, *a));

    // Bob's client goes away while he sits in the second vehicle.
    const int32_t bob = Actor(*b);
    h.RemoveClient(*b);
    b = nullptr;
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*c, 1, 0); }, 600)) << "the absent player's seat is freed";
    // Written out because all() would hand over the null b. The seat's view is only required not
    // to be Bob's any more; who owns it instead is left open.
    for (Context* on : {a, c}) {
        EXPECT_FALSE(SeatOwner(*on, 1, 0));
        EXPECT_NE(SeatViewOwner(*on, 1, 0), bob);
    }
    // And the vehicle can be entered again.
    Spawn(*c);
    WalkTo(*c, 1);
    Tap(*c, "F");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*a, 1, 0) == PlayerOn(*a, *c); }, 30));
}

// Each client seats its own player before the service has spoken, so for a moment two tables
// disagree. The order in which the service passes on the calls settles it, and the loser has to be
// put back completely: table, hub, parent, position and controls.
TEST_F(SeatRoad, TwoPlayersWhoPickOneSeatAtOnceEndWithTheFirstInTheServicesOrder) {
    SetUpRoom(3);
    WalkTo(*a, 0, -1.0f);
    WalkTo(*b, 0, 1.0f);
    // Both press in the same frame: each client seats its own player at once.
    Keys(*a).Tap("F");
    Keys(*b).Tap("F");
    h.Step(1);
    // After this single frame each client still shows its own player in seat 0; both checks hold
    // at once only because the clients have separate tables.
    EXPECT_EQ(SeatOwner(*a, 0, 0), PlayerOn(*a, *a));
    EXPECT_EQ(SeatOwner(*b, 0, 0), PlayerOn(*b, *b));
    Wait(0.5f);
    // Alice's client is stepped first, so her call reaches the service first.
    for (Context* on : all()) {
        EXPECT_EQ(SeatOwner(*on, 0, 0), PlayerOn(*on, *a)) << on->name();
        EXPECT_EQ(VehicleAt(*on, 0)->VehicleStatistics.PlayersInVehicle.size(), 1u) << on->name();
        EXPECT_EQ(SeatViewOwner(*on, 0, 0), Actor(*a)) << on->name();
    }
    EXPECT_FALSE(Hub(*b).InVehicle) << "Bob is back on foot";
    EXPECT_FALSE(Hub(*b).CurrentVehicle.get());
    EXPECT_EQ(AvatarOf(*b, *b)->transform()->parent(), nullptr);
    // Bob is set down at the exit of the seat he lost, as if he had got out of it, and not where
    // he stood when he pressed.
    const Vector3 exit = VehicleAt(*b, 0)->VehicleStatistics.Seats[0].SeatExit->position();
    EXPECT_LT(Vector3::Distance(AvatarOf(*b, *b)->transform()->position(), exit), 0.5f);
    EXPECT_FALSE(b->Instance<PlayerInputManager>()->FreezePlayerControls);
    // Every client receives both enters in the same order, accepts Alice's and refuses Bob's, so
    // the count is 1 on all three, on Bob's own too.
    EXPECT_EQ(VehicleAt(*b, 0)->refusedEnters(), 1);
    EXPECT_EQ(VehicleAt(*c, 0)->refusedEnters(), 1);
    EXPECT_EQ(VehicleAt(*a, 0)->refusedEnters(), 1);

    // A late joiner replays both calls and comes to the same table.
    Context& d = Player("Dave");
    Join(d, "Seats");
    // Dave must have the vehicle before its table can be read; the order of the two conditions
    // keeps SeatOwner from being asked about a vehicle that is not there yet.
    ASSERT_TRUE(h.RunUntil([&] { return VehicleAt(d, 0) && SeatOwner(d, 0, 0); }, 60));
    EXPECT_EQ(SeatOwner(d, 0, 0), PlayerOn(d, *a));
    EXPECT_FALSE(SeatOwner(d, 0, 1));
    EXPECT_EQ(AvatarOf(d, *a)->transform()->parent(), VehicleAt(d, 0)->VehicleStatistics.Seats[0].SeatPlayerPos.get());
}

// Ending the match turns off what the seat lets a player do, but does not empty the seat.
TEST_F(SeatRoad, WhileTheMatchIsNotActiveEverySeatComponentIsOff) {
    SetUpRoom();
    WalkTo(*a, 0);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, 0, 0); }, 30));
    auto* move = VehicleAt(*a, 0)->gameObject()->GetComponentInChildren<Stryker_Movement>(true);
    ASSERT_TRUE(move->enabled());
    // The match ends.
    In(*a, [&] {
        Hub(*a).SendEndGame("Time limit Reached!");
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return !Hub(*a).MatchActive; }, 60));
    EXPECT_FALSE(move->enabled());
    // Switches the driving component back on by hand. If it were turned off only once, at the
    // moment the match ended, it would stay on after the next frame.
    In(*a, [&] { move->SetEnabled(true); return 0; });
    h.Step(1);
    EXPECT_FALSE(move->enabled()) << "every frame";
    Wait(0.5f);
    for (Context* on : all()) EXPECT_EQ(SeatOwner(*on, 0, 0), PlayerOn(*on, *a)) << "the seat stays his";
    EXPECT_TRUE(a->Instance<PlayerInputManager>()->FreezePlayerControls) << "frozen like everybody at the end";
}

// Alice goes through the menu's way out while seated and never presses F, so leaving itself has to
// free the seat, both for those in the room and for whoever joins later.
TEST_F(SeatRoad, LeavingTheMatchFromItsMenuFreesTheSeatForEverybody) {
    SetUpRoom(3);
    WalkTo(*a, 0);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*c, 0, 0); }, 30));
    In(*a, [&] { a->Instance<InGameUI>()->LeaveGame(); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*b, 0, 0) && !SeatOwner(*c, 0, 0); }, 60));
    // A later joiner replays the seat's buffered calls and finds it free too.
    Context& d = Player("Dave");
    Join(d, "Seats");
    ASSERT_TRUE(h.RunUntil([&] { return VehicleAt(d, 0) != nullptr; }, 60));
    // A vehicle that has just appeared has an empty table anyway. These frames give the buffered
    // enter and whatever undid it time to be replayed, so that empty means freed and not merely
    // new.
    h.Step(10);
    EXPECT_TRUE(VehicleAt(d, 0)->IsVehicleEmptyCheck());
}

// Seat 1 is Alice's and seat 0 is free. Her change to seat 0 comes first in the order and Bob's
// enter for seat 0 second, so his finds it taken.
TEST_F(SeatRoad, AnEnterThatMeetsAnEarlierSeatChangeForTheSameSeatGivesWay) {
    SetUpRoom(3);
    WalkTo(*a, 0);
    Tap(*a, "F");
    Wait(1.1f);
    Tap(*a, "F2");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*c, 0, 1) == PlayerOn(*c, *a); }, 30));
    Wait(1.1f);
    WalkTo(*b, 0, 1.0f);
    Keys(*a).Tap("F1");  // Alice moves back to the driver's seat while Bob enters it
    Keys(*b).Tap("F");
    Wait(0.5f);
    for (Context* on : all()) {
        EXPECT_EQ(SeatOwner(*on, 0, 0), PlayerOn(*on, *a)) << on->name();
        // Alice's move leaves seat 1 free, and it must stay so: Bob's refused enter is dropped and
        // not turned into another seat.
        EXPECT_FALSE(SeatOwner(*on, 0, 1)) << on->name();
        EXPECT_EQ(SeatViewOwner(*on, 0, 0), Actor(*a)) << on->name();
    }
    EXPECT_FALSE(Hub(*b).InVehicle);
    EXPECT_EQ(AvatarOf(*b, *b)->transform()->parent(), nullptr);
}

// The mirror of the test before: Bob holds seat 1, Alice's enter for seat 0 is first and his
// change to seat 0 second. The refused change must leave him in seat 1 and not on foot, since he
// never gave up his place in the vehicle.
TEST_F(SeatRoad, ASeatChangeThatMeetsAnEarlierEnterGoesBackToItsSeat) {
    SetUpRoom(3);
    WalkTo(*b, 0, 1.0f);
    Tap(*b, "F");
    Wait(1.1f);
    Tap(*b, "F2");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*c, 0, 1) == PlayerOn(*c, *b); }, 30));
    Wait(1.1f);
    WalkTo(*a, 0);
    Keys(*a).Tap("F");   // Alice's client is stepped first: her enter is first in the service's order
    Keys(*b).Tap("F1");  // while Bob moves to the same seat
    Wait(0.5f);
    for (Context* on : all()) {
        EXPECT_EQ(SeatOwner(*on, 0, 0), PlayerOn(*on, *a)) << on->name();
        EXPECT_EQ(SeatOwner(*on, 0, 1), PlayerOn(*on, *b)) << on->name();
        EXPECT_EQ(SeatViewOwner(*on, 0, 0), Actor(*a)) << on->name();
        EXPECT_EQ(SeatViewOwner(*on, 0, 1), Actor(*b)) << on->name();
        EXPECT_EQ(AvatarOf(*on, *b)->transform()->parent(), VehicleAt(*on, 0)->VehicleStatistics.Seats[1].SeatPlayerPos.get());
    }
    // The table alone is not enough: on Bob's client the components must match seat 1 again, or he
    // would sit at the gun with the driver's controls.
    auto* gun = VehicleAt(*b, 0)->gameObject()->GetComponentInChildren<Stryker_Weapons>(true);
    auto* move = VehicleAt(*b, 0)->gameObject()->GetComponentInChildren<Stryker_Movement>(true);
    EXPECT_TRUE(gun->enabled()) << "Bob is the gunner again";
    EXPECT_FALSE(move->enabled());
    EXPECT_TRUE(Hub(*b).InVehicle);
}

// Sends the seat calls straight through the vehicle's view, past the keys and their checks, so it
// is the receiving side alone that has to turn them down.
TEST_F(SeatRoad, CallsThatDoNotFitTheSeatTableAreIgnored) {
    SetUpRoom();
    WalkTo(*a, 0);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, 0, 0); }, 30));
    // Bob's client speaks for Alice, for seats it does not hold, and for seats that do not exist.
    In(*b, [&] {
        NetView* view = VehicleAt(*b, 0)->VehicleVarnetView.get();
        NetPlayer* me = Net(*b).localPlayer();
        NetPlayer* alice = PlayerOn(*b, *a);
        // Alice's exit from seat 0 would fit the table; only its sender is wrong. The calls that
        // name Bob himself are honest about the sender but claim seats he does not hold, and 7 and
        // -1 lie beyond the two ends of the table.
        view->RPC("OnPlayerExit", RpcTarget::AllBuffered, alice, int32_t(0));
        view->RPC("OnPlayerSeatChange", RpcTarget::AllBuffered, alice, int32_t(1), int32_t(0));
        view->RPC("OnPlayerExit", RpcTarget::AllBuffered, me, int32_t(0));
        view->RPC("OnPlayerSeatChange", RpcTarget::AllBuffered, me, int32_t(0), int32_t(1));
        view->RPC("OnPlayerEnter", RpcTarget::AllBuffered, me, int32_t(7));
        view->RPC("OnPlayerExit", RpcTarget::AllBuffered, me, int32_t(-1));
        return 0;
    });
    // A fixed wait, because nothing is meant to change and there is no condition to run until.
    Wait(0.3f);
    for (Context* on : all()) {
        EXPECT_EQ(SeatOwner(*on, 0, 0), PlayerOn(*on, *a));
        EXPECT_FALSE(SeatOwner(*on, 0, 1));
        EXPECT_EQ(VehicleAt(*on, 0)->VehicleStatistics.PlayersInVehicle.size(), 1u);
    }
}

// The prompt shows from anywhere within an arm's reach of the hull (a side, a wheel, an end), and
// F gets in from there; a step farther off there is none.
TEST_F(SeatRoad, ThePromptShowsWithinReachOfTheHullAndEnteringWorksFromThere) {
    SetUpRoom();
    // The spots with no prompt lie away from the other vehicle, whose own reach they must not meet.
    const Vector3 other = VehicleAt(*a, 0)->transform()->InverseTransformPoint(VehicleAt(*a, 1)->transform()->position());
    // With the other vehicle at x = 12, awayX is -1 and the far side spot lies at x = -4.3; with
    // it at z = -8, awayZ is 1 and the far end spot lies at z = 6.3.
    const float awayX = other.x > 0 ? -1.0f : 1.0f, awayZ = other.z > 0 ? -1.0f : 1.0f;
    // The spots with a prompt reach 2.65 out to the side and 4.65 to the ends, those without lie
    // at 4.3 and 6.3. Where exactly the reach stops between them is left open.
    struct Spot {
        const char* where;
        Vector3 local;  // in the vehicle's frame, the avatar's middle
        bool prompt;
    } spots[] = {
        {"left side", {-2.65f, 1.0f, 0.0f}, true},
        {"right side", {2.65f, 1.0f, 0.5f}, true},
        {"at a front wheel", {2.6f, 1.0f, 2.4f}, true},
        {"in front", {0.0f, 1.0f, 4.65f}, true},
        {"behind", {0.5f, 1.0f, -4.65f}, true},
        {"two metres off the side", {awayX * 4.3f, 1.0f, 0.0f}, false},
        {"two metres off an end", {0.0f, 1.0f, awayZ * 6.3f}, false},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.where);
        In(*a, [&] {
            AvatarOf(*a, *a)->transform()->SetPosition(VehicleAt(*a, 0)->transform()->TransformPoint(s.local));
            return 0;
        });
        h.Step(3);
        EXPECT_EQ(UseText(*a), s.prompt ? "Press F to enter the vehicle" : "");
    }
    // The last spot of the loop is out of reach, so Alice has to be put back at the front wheel
    // before she can get in.
    In(*a, [&] {
        AvatarOf(*a, *a)->transform()->SetPosition(VehicleAt(*a, 0)->transform()->TransformPoint({2.6f, 1.0f, 2.4f}));
        return 0;
    });
    h.Step(3);
    Tap(*a, "F");
    EXPECT_TRUE(h.RunUntil([&] { return SeatOwner(*b, 0, 0) == PlayerOn(*b, *a); }, 30)) << "in from the wheel";
}

// Seated, the HUD names the seat and its keys; the gunner also sees the main gun's state and a
// reticle where it points, which follows the gun.
TEST_F(SeatRoad, ASeatedPlayerSeesHisSeatItsKeysAndTheGunnersGunAndReticle) {
    SetUpRoom();
    WalkTo(*a, 0);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, 0, 0) == PlayerOn(*b, *a); }, 30));
    h.Step(2);
    VehicleHud* hud = a->Instance<InGameUI>()->gameObject()->GetComponent<VehicleHud>();
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->Panel->activeSelf());
    EXPECT_EQ(hud->SeatText->text, "Driver   ·   F: get out   ·   F2: change seat");
    EXPECT_EQ(hud->GunText->text, "") << "the driver has no gun";
    EXPECT_FALSE(hud->Reticle->activeSelf());

    Wait(1.1f);
    Tap(*a, "F2");
    ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, 0, 1) == PlayerOn(*b, *a); }, 30));
    h.Step(2);
    EXPECT_EQ(hud->SeatText->text, "Gunner   ·   F: get out   ·   F1: change seat");
    EXPECT_EQ(hud->GunText->text, "Main gun ready");
    ASSERT_TRUE(hud->Reticle->activeSelf()) << "the gun points into the view";
    auto* rt = hud->Reticle->GetComponent<RectTransform>();
    const Vector2 before = rt->anchorMin();
    // Anchors are fractions of the parent's width, so this asks for the reticle in the middle
    // three fifths, well away from either edge.
    EXPECT_GT(before.x, 0.2f);
    EXPECT_LT(before.x, 0.8f);

    Keys(*a).Tap("Mouse0");
    h.Step(3);
    // Looks only for the word, so that the rest of the text is free to vary while the gun reloads;
    // the whole text is printed if the word is missing.
    EXPECT_NE(hud->GunText->text.find("reloading"), std::string::npos) << hud->GunText->text;
    ASSERT_TRUE(h.RunUntil([&] { return hud->GunText->text == "Main gun ready"; }, 60)) << "and ready again";

    // The gun turns: the reticle goes with it across the screen.
    Keys(*a).MoveMouse({300, 0});
    h.Step(20);
    // The two distances are added so that a shift along either axis is enough; how far the reticle
    // goes for a given mouse movement is not fixed here.
    EXPECT_GT(std::fabs(rt->anchorMin().x - before.x) + std::fabs(rt->anchorMin().y - before.y), 0.0f);

    Wait(1.1f);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*b, 0, 1); }, 30));
    h.Step(2);
    EXPECT_FALSE(hud->Panel->activeSelf()) << "on foot again";
}

}  // namespace
}  // namespace ft::test
