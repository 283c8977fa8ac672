// The test mode's world objects and the armoured vehicle across clients: spawning once per stay,
// driving on real physics with the body in the same place everywhere, the unmanned brake, the
// main gun's rate and visuals, the turret's stream, and a shell breaking a prop.
#include "game/weapons/DestroyAbleObjectManager.h"
#include "game/weapons/DestroyableObject.h"
#include "game/bots/BotBrain.h"
#include "game/vehicles/VehicleFixture.h"

namespace ft::test {
namespace {

// Checks that two clients agree on vehicles, seats, the turret and breakable props. Alice creates
// the room and Bob joins it; SetUpRoom must run first in a test, because it fills the two client
// pointers the other helpers and the tests use. Most steps are taken on Alice's client and waited
// for or compared on Bob's, so a pass means the change crossed the network. Two tests add Carol as
// a third client, once as a late joiner and once as a bot.
class VehicleRoad : public VehicleFixture {
protected:
    void SetUpRoom(bool spawn = true) {
        a = &Player("Alice");
        b = &Player("Bob");
        CreateTestRoom(*a, "Road");
        Join(*b, "Road");
        ASSERT_TRUE(h.RunUntil([&] { return VehiclesEverywhere(2); }));
        // Without spawning, both clients stay in the match but have no avatars.
        if (!spawn) return;
        Spawn(*a);
        Spawn(*b);
        h.Step(5);
    }
    void Board(Context& c, size_t vehicle, size_t seat) {
        WalkTo(c, vehicle);
        Tap(c, "F");
        // Boarding goes through seat 0 first, whichever seat is asked for. The wait looks at Bob's
        // copy, so the seat change has reached the other client before the test goes on.
        ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, vehicle, 0) == PlayerOn(*b, c); }, 30));
        if (seat == 1) {
            Wait(1.1f);
            Tap(c, "F2");
            ASSERT_TRUE(h.RunUntil([&] { return SeatOwner(*b, vehicle, 1) == PlayerOn(*b, c); }, 30));
        }
    }
    static int Count(Context& on, const char* name) {
        int n = 0;
        // The comparison adds 0 or 1, and the whole name must match.
        for (GameObject* g : on.AllObjects()) n += g->name() == name;
        return n;
    }
    Vector3 Pos(Context& on, size_t vehicle) { return VehicleAt(on, vehicle)->transform()->position(); }
    Context* a = nullptr;
    Context* b = nullptr;
};

TEST_F(VehicleRoad, TheFirstMatchPutsAVehicleOnEachSpawnPointAndTheNextMapGetsNone) {
    SetUpRoom();
    std::vector<Vector3> points;
    // Point i is compared with vehicle i below, so the test relies on view ids rising in the order
    // this search returns the points.
    for (GameObject* g : a->FindObjectsWithTag("VehicleSpawn")) points.push_back(g->transform()->position());
    ASSERT_EQ(points.size(), 2u);
    for (Context* on : {a, b}) {
        ASSERT_EQ(Vehicles(*on).size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_LT(Vector3::Distance(Pos(*on, i), points[i]), 0.1f) << "resting where it was put";
            // A room object belongs to the room and not to one player.
            EXPECT_TRUE(VehicleAt(*on, i)->VehicleVarnetView->isRoomObject());
        }
        EXPECT_EQ(Count(*on, "DestroyableCrate"), 1) << "the master's prop, on every client";
    }
    EXPECT_EQ(a->Instance<VehicleManager>()->CurrentVehicles.size(), 2u);
    EXPECT_TRUE(b->Instance<VehicleManager>()->CurrentVehicles.empty()) << "only the master spawns";
    EXPECT_FALSE(Hub(*a).CanSpawnVehicles);

    // The next map of the rotation has vehicle spawn points too, and the room's map allows them.
    In(*a, [&] {
        Hub(*a).GameManagerVarnetView->RPC("LoadNextMap", RpcTarget::All, std::string("TestMap"));
        return 0;
    });
    // The old match is still running when the wait begins, so TestRunning alone could pass at
    // once. Asking for a higher serial ties the wait to the new match.
    const int serial = Hub(*a).matchSerial();
    ASSERT_TRUE(h.RunUntil([&] { return Hub(*a).matchSerial() > serial && TestRunning(*a) && TestRunning(*b); }, 600));
    // The extra steps give vehicles time to appear; without them the check for none could pass too
    // early.
    h.Step(30);
    // The new map does have spawn points, so an empty vehicle list cannot be put down to the map.
    EXPECT_FALSE(a->FindObjectsWithTag("VehicleSpawn").empty());
    for (Context* on : {a, b}) {
        EXPECT_TRUE(Vehicles(*on).empty()) << "vehicles come once per stay";
        EXPECT_EQ(Count(*on, "DestroyableCrate"), 1) << "props come at every start";
    }
}

TEST_F(VehicleRoad, TheDriversBodyMovesTheSameEverywhereAndRestsBrakedWhereItStopped) {
    SetUpRoom();
    const Vector3 start = Pos(*a, 0);
    Board(*a, 0, 0);
    VehicleStats* mine = VehicleAt(*a, 0);
    Keys(*a).SetAxis("Vertical", 1.0f);
    Keys(*a).SetAxis("Horizontal", 0.5f);
    h.Step(5);
    for (size_t i = 0; i < mine->VehicleWheels.size(); ++i) {
        EXPECT_FLOAT_EQ(mine->VehicleWheels[i]->motorTorque, 2000.0f);
        EXPECT_FLOAT_EQ(mine->VehicleWheels[i]->brakeTorque, 0.0f);
        // Half steering gives 35 * 0.5 = 17.5 degrees. The wheel list must hold the front axles
        // first, at indices 0 to 3; the wheels after them stay straight.
        EXPECT_FLOAT_EQ(mine->VehicleWheels[i]->steerAngle, i < 4 ? 17.5f : 0.0f) << "35 degrees at full lock, front axles";
    }
    Wait(3.0f);
    // A bot on the other client keeps out of the road ahead of the moving vehicle.
    In(*b, [&] {
        // VehiclePaths takes no client argument, which is why the call sits inside In for Bob's
        // client.
        const std::vector<Bounds> paths = VehiclePaths();
        EXPECT_EQ(paths.size(), 3u) << "two footprints and the moving one's road";
        const Vector3 at = VehicleAt(*b, 0)->transform()->position();
        const Vector3 ahead = at + VehicleAt(*b, 0)->transform()->forward() * 12.0f;
        const Vector3 side = VehicleAt(*b, 0)->transform()->right() * 15.0f;
        EXPECT_TRUE(PathCrossesHazard(ahead - side, ahead + side, paths)) << "across its road";
        EXPECT_FALSE(PathCrossesHazard(at - VehicleAt(*b, 0)->transform()->forward() * 12.0f - side,
                                       at - VehicleAt(*b, 0)->transform()->forward() * 12.0f + side, paths))
            << "behind it is clear";
        return 0;
    });
    Keys(*a).SetAxis("Vertical", 0.0f);
    Keys(*a).SetAxis("Horizontal", 0.0f);
    h.Step(2);
    // Letting go of the throttle makes the vehicle coast: neither drive nor brake torque is
    // applied until Space is pressed.
    EXPECT_FLOAT_EQ(mine->VehicleWheels[0]->motorTorque, 0.0f);
    EXPECT_FLOAT_EQ(mine->VehicleWheels[0]->brakeTorque, 0.0f) << "released throttle: no brake either";
    Keys(*a).Press("Space");
    h.Step(10);
    EXPECT_FLOAT_EQ(mine->VehicleWheels[0]->brakeTorque, 4000.0f) << "the brake holds while the key does";
    Keys(*a).Release("Space");
    h.Step(2);
    EXPECT_FLOAT_EQ(mine->VehicleWheels[0]->brakeTorque, 0.0f);
    // This is the straight line from the start. The vehicle steers in a curve, so the way it
    // travelled is longer.
    const float driven = Vector3::Distance(Pos(*a, 0), start);
    EXPECT_GT(driven, 5.0f) << "it drives";
    // One client simulates the body, here the driver's, and the other follows what it is sent.
    EXPECT_TRUE(mine->gameObject()->GetComponentInChildren<VehicleBodySync>()->simulatingHere());
    EXPECT_FALSE(VehicleAt(*b, 0)->gameObject()->GetComponentInChildren<VehicleBodySync>()->simulatingHere());
    Wait(0.3f);
    // The vehicle may still be rolling, so Bob's copy can trail it and a metre is allowed. Once it
    // rests, the limit drops to 0.05.
    EXPECT_LT(Vector3::Distance(Pos(*a, 0), Pos(*b, 0)), 1.0f) << "the other client follows closely";

    Wait(1.1f);
    Tap(*a, "F");
    // The wheels are read only after Bob's client also sees the driver's seat empty.
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*b, 0, 0); }, 30));
    for (auto& w : mine->VehicleWheels) {
        EXPECT_FLOAT_EQ(w->motorTorque, 0.0f);
        // With nobody driving, the brake goes on at every wheel without any key held.
        EXPECT_FLOAT_EQ(w->brakeTorque, kUnmannedBrakeNm);
    }
    // Time for the body to stop and for Bob's copy to settle on the final place.
    Wait(4.0f);
    const Vector3 restA = Pos(*a, 0), restB = Pos(*b, 0);
    EXPECT_LT(Vector3::Distance(restA, restB), 0.05f) << "an empty vehicle rests in one place on every client";
    // Alice was the driver and is also the master, so the simulation stays on her client when she
    // gets out.
    EXPECT_TRUE(VehicleAt(*a, 0)->gameObject()->GetComponentInChildren<VehicleBodySync>()->simulatingHere())
        << "the master simulates the empty vehicle";
    Wait(1.0f);
    EXPECT_LT(Vector3::Distance(Pos(*a, 0), restA), 0.02f) << "and it stays braked";

    // A late joiner sees it there.
    Context& c = Player("Carol");
    Join(c, "Road");
    ASSERT_TRUE(h.RunUntil([&] { return Vehicles(c).size() == 2; }, 60));
    // Carol's copies exist by now; the extra second lets them take up the place and rotation of
    // the originals.
    Wait(1.0f);
    EXPECT_LT(Vector3::Distance(Pos(c, 0), Pos(*a, 0)), 0.05f);
    EXPECT_LT(Quaternion::Angle(VehicleAt(c, 0)->transform()->rotation(), VehicleAt(*a, 0)->transform()->rotation()), 1.0f);
}

TEST_F(VehicleRoad, TheMainGunFiresEveryHalfSecondWithVisualsEverywhereAndGivesBackTheAutoFlag) {
    SetUpRoom();
    PlayerInputManager* input = a->Instance<PlayerInputManager>();
    // Cleared by hand, so a true value after boarding can only have been set since this line.
    input->IsAuto = false;  // a semi-automatic weapon in hand
    Board(*a, 0, 1);
    EXPECT_TRUE(input->IsAuto) << "the main gun fires while the control is held";
    Stryker_Weapons* gun = VehicleAt(*a, 0)->gameObject()->GetComponentInChildren<Stryker_Weapons>(true);
    Stryker_Weapons* remoteGun = VehicleAt(*b, 0)->gameObject()->GetComponentInChildren<Stryker_Weapons>(true);
    Keys(*a).Press("Mouse0");
    h.Step(2);
    EXPECT_EQ(gun->shotsFired(), 1) << "the first shot goes at once";
    // Stopping at about 1.1 s leaves a margin on both sides: the shot at 1.0 has gone, and the
    // next would be due at 1.5.
    h.Step(int(1.1f * 1000 / h.frameMs));  // 1.1 s more: shots at 0.5 and 1.0
    Keys(*a).Release("Mouse0");
    // These steps let the last visuals reach Bob, and would also show a shot fired after the
    // release.
    h.Step(10);
    EXPECT_EQ(gun->shotsFired(), 3);
    EXPECT_EQ(gun->visualsShown(), 3);
    EXPECT_EQ(remoteGun->visualsShown(), 3) << "flash and sound on every client";
    // Bob's gun component is disabled and still showed three visuals, so they do not depend on it
    // being enabled.
    EXPECT_FALSE(remoteGun->enabled());
    // A shell may already have burst by now, so shells in flight and explosions both count.
    EXPECT_GE(Count(*b, "StrykerShell") + Count(*b, "RocketExplosion"), 1) << "the shells fly on the other client";

    Wait(0.5f);
    Tap(*a, "F");
    ASSERT_TRUE(h.RunUntil([&] { return !SeatOwner(*b, 0, 1); }, 30));
    // True is expected although the test set false before boarding: the flag comes from the weapon
    // in hand, not from a saved value.
    EXPECT_TRUE(input->IsAuto) << "the rifle in hand (the spawn's primary) is automatic again";
}

TEST_F(VehicleRoad, TheGunnerTurnsTheTurretAndTheOthersFollowItsStream) {
    SetUpRoom();
    Stryker_Turret* remote = VehicleAt(*b, 0)->gameObject()->GetComponentInChildren<Stryker_Turret>();
    Transform* remoteBase = remote->Stryker_Turret_Base.get();
    const Quaternion rest = remoteBase->localRotation();
    // Nobody has taken the gunner's seat yet, so any turn seen here would come from a default
    // value and not from input.
    h.Step(30);
    EXPECT_LT(Quaternion::Angle(remoteBase->localRotation(), rest), 0.01f) << "before any value the turret keeps still";

    Board(*a, 0, 1);
    Keys(*a).SetAxis("Mouse X", 1.0f);
    Keys(*a).SetAxis("Mouse Y", 0.5f);
    Wait(1.5f);
    Keys(*a).ClearAxis("Mouse X");
    Keys(*a).ClearAxis("Mouse Y");
    // The axes are cleared and time passes before comparing; during the turn the difference would
    // include the delay of the stream.
    Wait(1.5f);
    Stryker_Turret* mine = VehicleAt(*a, 0)->gameObject()->GetComponentInChildren<Stryker_Turret>();
    const float yaw = mine->Stryker_Turret_Base->localEulerAngles().y;
    EXPECT_GT(Quaternion::Angle(mine->Stryker_Turret_Base->localRotation(), Quaternion::identity()), 20.0f) << "yaw " << yaw;
    EXPECT_LT(Quaternion::Angle(remoteBase->localRotation(), mine->Stryker_Turret_Base->localRotation()), 1.0f);
    // The gun's elevation is a rotation of its own, so it is compared apart from the turret base.
    EXPECT_LT(Quaternion::Angle(remote->Stryker_Turret_Gun->localRotation(), mine->Stryker_Turret_Gun->localRotation()), 1.0f);
    EXPECT_GT(Quaternion::Angle(mine->Stryker_Turret_Gun->localRotation(), Quaternion::identity()), 1.0f) << "the gun elevates";
}

TEST_F(VehicleRoad, AShellBreaksAPropOnEveryClient) {
    SetUpRoom();
    Board(*a, 0, 1);
    // The master puts a crate 8 m in front of the gun, which looks along the hull.
    const Vector3 muzzle = VehicleAt(*a, 0)->gameObject()->GetComponentInChildren<Stryker_Weapons>(true)->Stryker_Main_Barrel->position();
    Ref<GameObject> crate = In(*a, [&] {
        auto* props = a->Instance<DestroyAbleObjectManager>();
        // The 8 m run along world +Z, so the shot only meets the crate while vehicle 0 stands with
        // its hull facing that way.
        props->SpawnObject(0, muzzle + Vector3{0, 0, 8}, Quaternion::identity());
        // The newest entry is the crate just spawned. It is held as a Ref because the test later
        // waits for it to become null.
        return props->CurrentDestroyAbleObjects.back();
    });
    ASSERT_TRUE(crate.get());
    // One crate came with the start of the match, and this one makes two.
    ASSERT_TRUE(h.RunUntil([&] { return Count(*b, "DestroyableCrate") == 2; }, 30));
    Ref<GameObject> remoteCrate;
    // Bob's copy is a separate object, so it is found by its place, within 0.1 of Alice's crate.
    for (DestroyableObject* d : b->FindObjectsOfType<DestroyableObject>())
        if (Vector3::Distance(d->transform()->position(), crate->transform()->position()) < 0.1f) remoteCrate = d->gameObject();
    ASSERT_TRUE(remoteCrate.get());
    Keys(*a).Tap("Mouse0");
    // Bob must show the debris first; the removal of both copies is awaited after that.
    ASSERT_TRUE(h.RunUntil([&] { return Count(*b, "CrateDebris") == 1; }, 120)) << "the other client shows it breaking";
    ASSERT_TRUE(h.RunUntil([&] { return !crate.get() && !remoteCrate.get(); }, 60)) << "the master removes it for everybody";
    EXPECT_EQ(Count(*b, "DestroyableCrate"), 1) << "the other crate stands";
}

TEST_F(VehicleRoad, ABotThatMayDriveTakesAFreeVehicleDrivesItAndGetsOut) {
    SetUpRoom(false);  // nobody in sight: a bot with an enemy in view fights instead of driving
    Context& c = Player("Carol");
    Join(c, "Road");
    BotSettings s;
    s.mayDrive = true;
    BotBrain* bot = AttachBot(c, s);
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(c, c) != nullptr; }, 600)) << "the bot spawns itself";
    // Taken before the bot can board, to measure later how far the chosen vehicle went.
    const Vector3 starts[] = {Pos(*a, 0), Pos(*a, 1)};
    // Gives the index of the vehicle whose driver's seat Carol holds, as Alice's client sees it,
    // or -1. Index 0 is a real vehicle, so callers test the sign.
    auto driven = [&]() -> int {
        for (int i = 0; i < 2; ++i)
            if (SeatOwner(*a, size_t(i), 0) == PlayerOn(*a, c)) return i;
        return -1;
    };
    ASSERT_TRUE(h.RunUntil([&] { return driven() >= 0; }, 60 * 25)) << "it gets into a free vehicle";
    // Kept in a variable because driven() falls back to -1 once the bot gets out.
    const int v = driven();
    EXPECT_EQ(bot->activity(), BotBrain::Activity::Driving);
    Wait(8.0f);
    EXPECT_GT(Vector3::Distance(Pos(*a, size_t(v)), starts[v]), 8.0f) << "and drives it";
    ASSERT_TRUE(h.RunUntil([&] { return driven() < 0; }, 60 * 30)) << "and gets out again";
    // Alice's client saw the seat empty; this checks that Carol's own client has left the vehicle
    // state too.
    EXPECT_FALSE(Hub(c).InVehicle);
}

}  // namespace
}  // namespace ft::test
