// InteractablesTest.cpp -- use points, vehicle entry zones, hurt zones, mines, water and the suicide key,
// with the owner's avatar entering real trigger volumes.
#include "AvatarFixture.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"
#include "game/match/PlayerProperties.h"
#include "game/ui/InGameUI.h"

namespace ft::test {
namespace {

// Records the zone messages that reach an object.
class ZoneRecorder : public Component {
public:
    // All three handlers feed one counter, so a walk through one hurt zone, one mine and one pond
    // ends at exactly 3. Leaving water is not registered and adds nothing.
    ZoneRecorder() {
        Expose("PlayerHurtTrigger", &ZoneRecorder::PlayerHurtTrigger);
        Expose("PlayerLandMine", &ZoneRecorder::PlayerLandMine);
        Expose("PlayerEnterWater", &ZoneRecorder::PlayerEnterWater);
    }
    void PlayerHurtTrigger(int32_t) { ++messages; }
    void PlayerLandMine() { ++messages; }
    void PlayerEnterWater() { ++messages; }
    int messages = 0;
};

// Sets a floor and a use text around the owner's avatar. The tests place their volumes along the x
// axis at z = 0 and jump the avatar between them with GoTo().
class InteractablesTest : public AvatarFixture {
protected:
    void SetUp() override {
        AvatarFixture::SetUp();
        Floor();
        useText = MakeHud(*owner);
        // Gives the avatar time to come to rest on the floor before a test reads Position().y,
        // which GoTo() carries along to every later spot.
        Step(10);
    }
    static Text* MakeHud(Context& c) {
        // Several clients live in one process, so the scope must last for the whole function. The
        // HUD objects then belong to c and not to whichever client was current before.
        ContextScope s(c);
        GameObject* g = c.CreateObject("InGameUI");
        InGameUI* ui = g->AddComponent<InGameUI>();
        ui->SetEnabled(false);  // only its use text is needed
        Text* t = c.CreateObject("UseText", g->transform())->AddComponent<Text>();
        ui->PlayerUseText = t;
        return t;
    }
    // The same use point on a client: plays ambient clip 0 through the hub.
    static Trigger* MakeUsePoint(Context& c, const Vector3& at) {
        ContextScope s(c);
        GameObject* g = c.CreateObject("MusicPoint");
        g->SetTag("UseTrigger");
        g->transform()->SetPosition(at);
        g->AddComponent<BoxCollider>(Vector3{2, 3, 2})->SetTrigger(true);
        Trigger* t = g->AddComponent<Trigger>();
        t->TriggerAction = "SyncAmbientSoundNetwork";
        t->TriggerIndex = 0;
        t->HintString = "Press F to play music";
        // Looks up the hub inside the scope of c, so each client fills its own clip list. The
        // assignment replaces the list, which makes "Song" clip 0, the one TriggerIndex picks.
        // Without a hub the clip is skipped, so a client needs its hub before this call.
        if (GameManager* hub = GameManager::instance()) hub->AmbientAudioclips = {Tone("Song", 0.5f)};
        return t;
    }
    // Keeps the current height and moves only along x, back on the z = 0 line. The two frames let
    // the avatar's leaving and entering of volumes take effect before the test looks.
    void GoTo(float x) {
        Teleport({x, Position().y, 0});
        Step(2);
    }
    // Holds the flag for exactly one frame, then runs two more with it released so that network
    // calls can arrive. The pointer to member lets one helper press any of the manager's bool
    // buttons.
    void Press(bool PlayerInputManager::*button) {
        input->*button = true;
        Step();
        input->*button = false;
        Step(2);
    }
    // Reads the score from the owner's network player, so it shows what the owner earned even in
    // tests that also look at the observer.
    int Score() { return ScoreExtensions::GetScore(h.client(*owner).localPlayer()); }

    Text* useText = nullptr;
};

// Use points ------------------------------------------------------------------------------------

TEST_F(InteractablesTest, UsePointShowsItsHintAndRunsOnceForEveryone) {
    Trigger* point = MakeUsePoint(*owner, {10, 1, 0});
    // Each client has its own copy of the use point at the same place. The owner's avatar is the
    // one that walks in, so a change in this copy must have come over the network.
    Trigger* observed = MakeUsePoint(*observer, {10, 1, 0});
    GoTo(10);
    ASSERT_TRUE(interact->PlayerInTrigger);
    EXPECT_EQ(useText->text, "Press F to play music");

    Press(&PlayerInputManager::UseButton);
    EXPECT_EQ(Score(), 5);
    EXPECT_TRUE(point->Triggered);
    EXPECT_EQ(useText->text, "");
    EXPECT_EQ(hub->ambientClip(), "Song");
    EXPECT_TRUE(observed->Triggered) << "the used state reaches the other clients";
    EXPECT_EQ(observerHub->ambientClip(), "Song") << "the action runs on every client";

    // Taken after the first use, so whatever that use added to the feed is not counted against the
    // two presses that follow.
    const size_t feed = observerHub->feedLines().size();
    Press(&PlayerInputManager::UseButton);
    Press(&PlayerInputManager::UseButton);
    EXPECT_EQ(Score(), 5) << "further presses do nothing";
    EXPECT_EQ(observerHub->feedLines().size(), feed);
    EXPECT_EQ(useText->text, "");

    // A used point still counts as a volume the avatar is in; the flag drops only when the avatar
    // walks out.
    GoTo(0);
    EXPECT_FALSE(interact->PlayerInTrigger);
}

TEST_F(InteractablesTest, LateJoinerSeesTheUsePointUsed) {
    MakeUsePoint(*owner, {10, 1, 0});
    MakeUsePoint(*observer, {10, 1, 0});
    GoTo(10);
    Press(&PlayerInputManager::UseButton);
    ASSERT_EQ(Score(), 5);

    Context& late = h.AddClient("late");
    ASSERT_TRUE(h.ConnectToLobby(late, "1.0", "Late"));
    // The hub has to exist before MakeUsePoint(), which stores the ambient clip in it. Without the
    // clip the replayed action would have nothing to play.
    GameManager* lateHub = In(late, [&] { return MakeHub(late); });
    Trigger* latePoint = MakeUsePoint(late, {10, 1, 0});
    // Shows that the late copy starts unused and that nothing has reached it before the join, so a
    // later true can only come from the room's buffered state.
    ASSERT_FALSE(latePoint->Triggered);
    In(late, [&] { return h.client(late).JoinRoom("room"); });
    ASSERT_TRUE(RunUntil([&] { return latePoint->Triggered; }, 100)) << "the buffered state never arrived";
    EXPECT_EQ(lateHub->ambientClip(), "Song");
    // The replay on the late client must not pay the owner a second time: 5 points before the
    // join, 5 after.
    EXPECT_EQ(Score(), 5);
}

TEST_F(InteractablesTest, DeadPlayerCannotUseAndLeavingClearsTheHint) {
    Trigger* point = MakeUsePoint(*owner, {10, 1, 0});
    GoTo(10);
    hub->IsAlive = false;
    Press(&PlayerInputManager::UseButton);
    EXPECT_FALSE(point->Triggered);
    EXPECT_EQ(Score(), 0);
    // The refused press leaves the hint in place, since the point is still unused and the avatar
    // is still inside it.
    EXPECT_EQ(useText->text, "Press F to play music");
    // Alive again before walking out, so the last check covers an ordinary exit from an unused
    // point.
    hub->IsAlive = true;
    GoTo(0);
    EXPECT_EQ(useText->text, "");
}

TEST_F(InteractablesTest, OtherVolumesLeaveTheHintAndTheUseKeyAlone) {
    MakeUsePoint(*owner, {10, 1, 0});
    Volume<ZoneRecorder>("Decor", {20, 1, 0}, {2, 3, 2});
    GoTo(10);
    ASSERT_EQ(useText->text, "Press F to play music");
    GoTo(0);
    EXPECT_EQ(useText->text, "");
    GoTo(20);
    // The volume is remembered like any other, although it offers no hint and nothing to use.
    EXPECT_TRUE(interact->PlayerInTrigger);
    // A marker text is needed here: with an empty text, code that wrongly cleared the hint every
    // frame would look the same as code that leaves it alone.
    useText->text = "left by someone";
    Step(2);
    EXPECT_EQ(useText->text, "left by someone");
    Press(&PlayerInputManager::UseButton);
    EXPECT_EQ(useText->text, "left by someone");
    EXPECT_EQ(Score(), 0);
}

// Trigger memory ----------------------------------------------------------------------------------

TEST_F(InteractablesTest, LeavingOneOfTwoOverlappingVolumesClearsTheMemory) {
    // The use point spans x = 9 to 11 and Wide spans 8 to 16, so 8.5 lies in Wide alone, 10 in
    // both and 14 in Wide alone again.
    MakeUsePoint(*owner, {10, 1, 0});
    Collider* wide = Volume<ZoneRecorder>("Wide", {12, 1, 0}, {8, 3, 2})->gameObject()->GetComponent<Collider>();
    GoTo(8.5f);  // in Wide only
    ASSERT_EQ(interact->CurrentTrigger.get(), wide);
    GoTo(10);  // the use point too: the newer volume replaces the memory
    ASSERT_TRUE(interact->PlayerInTrigger);
    EXPECT_NE(interact->CurrentTrigger.get(), wide);
    EXPECT_EQ(useText->text, "Press F to play music");
    GoTo(14);  // left the use point, still inside Wide
    EXPECT_FALSE(interact->PlayerInTrigger);
    // There is one memory slot, not a stack. Leaving the use point empties it, and Wide does not
    // come back because the avatar never entered it anew.
    EXPECT_EQ(interact->CurrentTrigger.get(), nullptr);
    EXPECT_EQ(useText->text, "");
}

TEST_F(InteractablesTest, OnlyTheEnabledComponentRemembersAndSends) {
    MakeUsePoint(*owner, {10, 1, 0});
    Volume<HurtTrigger>("Hurt", {20, 1, 0}, {2, 3, 2});
    Volume<MineTrigger>("Mine", {30, 1, 0}, {2, 3, 2});
    interact->SetEnabled(false);  // a remote avatar's copy
    GoTo(10);
    EXPECT_FALSE(interact->PlayerInTrigger);
    GoTo(20);
    GoTo(30);
    EXPECT_TRUE(local->damage.empty());
    EXPECT_TRUE(local->effects.empty());
    // Moves clear of all volumes before the component is switched on, so that the following
    // GoTo(10) is a real entry.
    GoTo(0);
    interact->SetEnabled(true);
    GoTo(10);
    EXPECT_TRUE(interact->PlayerInTrigger);
}

TEST_F(InteractablesTest, DestroyedVolumeIsForgotten) {
    Trigger* point = MakeUsePoint(*owner, {10, 1, 0});
    GoTo(10);
    ASSERT_EQ(useText->text, "Press F to play music");
    // In() hands back the lambda's result, so a lambda with nothing to report returns 0.
    In(*owner, [&] {
        Destroy(point->gameObject());
        return 0;
    });
    // The avatar stands still throughout. The memory and the hint must go because the volume went,
    // not because the player walked out of it.
    Step(2);
    EXPECT_FALSE(interact->PlayerInTrigger);
    EXPECT_EQ(useText->text, "");
}

// Vehicle entry zones ------------------------------------------------------------------------------

struct VehicleCase {
    const char* name;
    // The state before entry. Without hasSeats the vehicle root gets no FakeVehicle, so nothing
    // there can receive a request.
    bool hasSeats, full, canEnter, inVehicle, alive;
    // Kept apart from requestsOnUse because the two differ: a full or locked vehicle shows no
    // hint, yet pressing use still sends the request.
    bool hint;
    // Requests expected from one press. Without a vehicle component only zero or more than zero
    // can be told apart, from the log.
    int requestsOnUse;
};
// GoogleTest finds this by overload and prints the case's name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const VehicleCase& c, std::ostream* os) { *os << c.name; }

class VehicleZoneTest : public InteractablesTest, public ::testing::WithParamInterface<VehicleCase> {};

TEST_P(VehicleZoneTest, HintAndEntryRequest) {
    const VehicleCase& c = GetParam();
    GameObject* zoneObject = nullptr;
    FakeVehicle* vehicle = In(*owner, [&] {
        GameObject* root = owner->CreateObject("Vehicle");
        root->transform()->SetPosition({30, 1, 0});
        FakeVehicle* v = c.hasSeats ? root->AddComponent<FakeVehicle>() : nullptr;
        if (v) {
            v->full = c.full;
            v->canEnter = c.canEnter;
        }
        // The zone sits two levels below the vehicle, under Body, so a request made at the zone
        // has to find its way up to the root.
        zoneObject = owner->CreateObject("EnterZone", owner->CreateObject("Body", root->transform())->transform());
        zoneObject->SetTag("VehicleTrigger");
        zoneObject->transform()->SetLocalPosition({});
        zoneObject->AddComponent<BoxCollider>(Vector3{3, 3, 3})->SetTrigger(true);
        return v;
    });
    // Both flags are set before GoTo(), so the avatar is already seated or dead when it enters the
    // zone.
    hub->InVehicle = c.inVehicle;
    hub->IsAlive = c.alive;
    useText->text = "";
    GoTo(30);
    ASSERT_TRUE(interact->PlayerInTrigger);
    EXPECT_EQ(useText->text, c.hint ? "Press F to enter" : "");

    // Starts capturing only after the entry, so the warnings counted below come from the press.
    LogCapture log;
    // Pressed by hand because Press() would run two more frames before the text could be checked,
    // and the hint must be gone after the very first one.
    input->UseButton = true;
    Step();
    input->UseButton = false;
    if (c.requestsOnUse > 0) {
        EXPECT_EQ(useText->text, "") << "the hint goes once the request is sent";
    }
    Step(2);
    // With a vehicle the requests are counted at the receiver. Without one, the warning that names
    // the message is the evidence that it was sent.
    if (vehicle) EXPECT_EQ(vehicle->requests, c.requestsOnUse);
    else EXPECT_EQ(log.Count(LogLevel::Warning, "OnPlayerVehicleEnterRequest") > 0, c.requestsOnUse > 0);
    hub->InVehicle = false;
    hub->IsAlive = true;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VehicleZoneTest,
    ::testing::Values(VehicleCase{"open", true, false, true, false, true, true, 1},
                      VehicleCase{"fullStillRequests", true, true, true, false, true, false, 1},
                      VehicleCase{"lockedStillRequests", true, false, false, false, true, false, 1},
                      VehicleCase{"alreadySeated", true, false, true, true, true, false, 0},
                      VehicleCase{"dead", true, false, true, false, false, false, 0},
                      VehicleCase{"noVehicleYet", false, false, true, false, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Damage zones, mines, water ----------------------------------------------------------------------

TEST_F(InteractablesTest, HurtZoneDealsItsDamageOncePerEntry) {
    for (int dmg : {999, 0, 35}) {
        SCOPED_TRACE(dmg);
        // The probes collect calls until they are cleared, so this makes damage[0] belong to the
        // current round.
        local->damage.clear();
        remote->damage.clear();
        HurtTrigger* zone = Volume<HurtTrigger>("Hurt", {40, 1, 0}, {2, 3, 2});
        // Set before the avatar enters, since entry is the moment the damage is dealt.
        zone->DamagePerTick = dmg;
        GoTo(40);
        Step(20);  // staying inside deals nothing more
        // A zone with zero damage sends no call at all, as opposed to a call that carries 0.
        const size_t expected = dmg == 0 ? 0u : 1u;
        ASSERT_EQ(local->damage.size(), expected);
        ASSERT_EQ(remote->damage.size(), expected) << "damage goes to all clients";
        if (expected) {
            EXPECT_EQ(local->damage[0].dmg, dmg);
            EXPECT_EQ(local->damage[0].source, "HurtTrigger");
            EXPECT_EQ(local->damage[0].attacker, ownerActor());
            EXPECT_FLOAT_EQ(local->damage[0].dmgmod, 1.0f);
            EXPECT_TRUE(local->damage[0].selfInflicted);
        }
        // Out and in again doubles the count: 2 calls for 999 or 35, still 0 for 0.
        GoTo(0);
        GoTo(40);
        EXPECT_EQ(local->damage.size(), 2 * expected) << "a new entry hurts again";
        // Leaves first, so the zone is destroyed empty and the next round's zone at the same spot
        // gets a fresh entry.
        GoTo(0);
        In(*owner, [&] {
            Destroy(zone->gameObject());
            return 0;
        });
        Step();
    }
}

TEST_F(InteractablesTest, MineKillsShowsTheEffectAndStaysArmed) {
    Volume<MineTrigger>("Mine", {50, 0.5f, 0}, {1, 1, 1});
    // The lists are not cleared between rounds, so their size must equal the round number: one hit
    // and one effect per entry, and a second entry sets the same mine off again.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        GoTo(50);
        const Vector3 at = Position();
        ASSERT_EQ(remote->damage.size(), size_t(round));
        const CallProbe::Damage& d = remote->damage.back();
        EXPECT_EQ(d.dmg, 999);
        EXPECT_EQ(d.source, "Mine");
        EXPECT_EQ(d.attacker, ownerActor());
        EXPECT_TRUE(d.selfInflicted);
        ASSERT_EQ(remote->effects.size(), size_t(round));
        ASSERT_EQ(local->effects.size(), size_t(round));
        EXPECT_EQ(remote->effects.back().id, 0);
        // The effect belongs where the avatar stands. The margin of 0.2 covers small movement
        // between sending the call and reading Position().
        EXPECT_NEAR(Vector3::Distance(remote->effects.back().position, at), 0.0f, 0.2f);
        EXPECT_EQ(remote->effects.back().direction, Vector3{});
        GoTo(0);
    }
}

TEST_F(InteractablesTest, WalkingThroughWaterSetsInWaterUntilLeft) {
    Volume<WaterTrigger>("Pond", {0, 0.5f, 10}, {6, 2, 6});
    // Walks in through the physics instead of teleporting. The pond spans z = 7 to 13, so the
    // limits 7.6 and 12.4 allow 0.6 inside each edge for the avatar's own width and the length of
    // a frame's step.
    input->InputY = 1;
    ASSERT_TRUE(RunUntil([&] { return move->InWater; }, 100));
    EXPECT_LT(Position().z, 7.6f) << "entered at the pond's near edge";
    ASSERT_TRUE(RunUntil([&] { return !move->InWater; }, 100));
    EXPECT_GT(Position().z, 12.4f) << "left at its far edge";
    input->InputY = 0;
}

TEST_F(InteractablesTest, ZonesAnswerOnlyToTheTaggedPlayer) {
    Volume<HurtTrigger>("Hurt", {60, 1, 0}, {2, 3, 2});
    Volume<MineTrigger>("Mine", {64, 1, 0}, {2, 3, 2});
    Volume<WaterTrigger>("Pond", {68, 1, 0}, {2, 3, 2});
    // A remote avatar's hit box hears nothing; the same path with the player's tag hears every zone.
    for (const char* tag : {"PlayerHitbox", "Player"}) {
        SCOPED_TRACE(tag);
        ZoneRecorder* recorder = In(*owner, [&] {
            GameObject* g = owner->CreateObject("Mover");
            g->SetTag(tag);
            g->transform()->SetPosition({56, kRestAboveFloor, 5});
            g->AddComponent<CharacterController>();
            return g->AddComponent<ZoneRecorder>();
        });
        CharacterController* mover = recorder->gameObject()->GetComponent<CharacterController>();
        for (int i = 0; i < 80; ++i) {
            // Moves 0.2 along x for 80 frames, from 56 to 72. The first 25 frames also bring z
            // from 5 to 0, so the mover is on the zones' line by x = 61 and then crosses the mine
            // and the pond.
            In(*owner, [&] { return mover->Move({0.2f, 0, i < 25 ? -0.2f : 0.0f}); });
            Step();
        }
        // Without this check a mover stuck on the way would also record 0 messages, and the
        // "PlayerHitbox" round would pass for the wrong reason.
        EXPECT_GT(mover->transform()->position().x, 68.0f) << "the mover went through the zones";
        EXPECT_EQ(recorder->messages, std::string(tag) == "Player" ? 3 : 0);
        // Removes the mover before the next round, so a single mover is ever in the zones.
        In(*owner, [&] {
            Destroy(recorder->gameObject());
            return 0;
        });
        Step();
    }
}

TEST_F(InteractablesTest, DisabledZoneDoesNothing) {
    HurtTrigger* zone = Volume<HurtTrigger>("Hurt", {40, 1, 0}, {2, 3, 2});
    // The collider is still there to be entered; only the zone component is off, and that alone
    // must stop the damage.
    zone->SetEnabled(false);
    GoTo(40);
    EXPECT_TRUE(local->damage.empty());
}

// Suicide -------------------------------------------------------------------------------------------

TEST_F(InteractablesTest, SuicideKeyKillsOnlyTheLiving) {
    Press(&PlayerInputManager::Suicide);
    ASSERT_EQ(remote->damage.size(), 1u);
    EXPECT_EQ(remote->damage[0].dmg, 999);
    EXPECT_EQ(remote->damage[0].source, "World");
    EXPECT_EQ(remote->damage[0].attacker, ownerActor());
    EXPECT_TRUE(remote->damage[0].selfInflicted);
    hub->IsAlive = false;
    Press(&PlayerInputManager::Suicide);
    // The count stays at 1, so the dead player's press sent nothing rather than a call with no
    // effect.
    EXPECT_EQ(remote->damage.size(), 1u);
}

}  // namespace
}  // namespace ft::test
