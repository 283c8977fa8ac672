// MovementTest.cpp -- first-person movement on real physics: pace, stance, jumps, falls, water, look and lean.
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "AvatarFixture.h"

namespace ft::test {
namespace {

// Puts the avatar at rest on a floor, so each test starts grounded with no speed. A frame lasts
// 0.02 s, which the frame counts below rely on.
class MovementTest : public AvatarFixture {
protected:
    void SetUp() override {
        AvatarFixture::SetUp();
        Floor();
        Settle();
    }
    // Lets the avatar land and stand still.
    void Settle(int frames = 10) {
        // Clears the walk axes only. Jump, Crouch and Sprint stay as the test left them, so a test
        // that set them has to reset them itself.
        input->InputX = input->InputY = 0;
        Step(frames);
    }
    Vector3 Velocity() const { return cc->velocity(); }
    // Leaves out the vertical part, so falling or moving down a slope does not count as pace.
    float HorizontalSpeed() const {
        Vector3 v = cc->velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    }
};

// Pace table ----------------------------------------------------------------------------------

struct PaceCase {
    const char* name;
    // Values for InputX and InputY, before any diagonal limit is applied.
    float x, y;
    bool crouch, sprint, limitDiagonal;
    float speedX, speedZ;  // steady velocity, units per second
    WalkingState state;
    PlayerStance stance;
};
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class PaceTest : public MovementTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(PaceTest, ReachesTheSpeedAndStateOfItsPace) {
    const PaceCase& c = GetParam();
    move->limitDiagonalSpeed = c.limitDiagonal;
    input->InputX = c.x;
    input->InputY = c.y;
    input->Crouch = c.crouch;
    input->Sprint = c.sprint;
    // 0.8 seconds, enough for the speed to become steady and for the weapon holder to reach its
    // height for the stance.
    Step(40);
    EXPECT_NEAR(Velocity().x, c.speedX, 0.05f);
    EXPECT_NEAR(Velocity().z, c.speedZ, 0.05f);
    EXPECT_NEAR(Velocity().y, 0.0f, 0.05f) << "the anti-bump push must not sink the avatar";
    EXPECT_EQ(move->PlayerWalkingState, c.state);
    EXPECT_EQ(move->PlayerStanceState, c.stance);
    const bool crouched = c.stance == PlayerStance::Crouching;
    EXPECT_FLOAT_EQ(cc->height, crouched ? 0.8f : 1.8f);
    // The crouched capsule is 1.0 shorter, so around an unmoved centre its foot would sit 0.5
    // higher. That is why height and centre have to change together.
    EXPECT_EQ(cc->center, crouched ? move->PlayerCenterOffset : Vector3{});
    Vector3 holder = move->PlayerWeaponHolder->localPosition();
    EXPECT_NEAR(holder.y, crouched ? move->PlayerCameraOffset.y : 0.0f, 1e-3f);
    EXPECT_EQ(legsAnimator->GetBool("Crouched"), crouched);
    EXPECT_EQ(legsAnimator->GetBool("Sprinting"), c.state == WalkingState::Running);
    EXPECT_TRUE(legsAnimator->GetBool("Grounded"));
    // The animator gets the plain input, not the limited speed: the diagonal case moves at about
    // 4.24 on each axis but still reports 1 and 1.
    EXPECT_NEAR(legsAnimator->GetFloat("Vertical"), c.y, 0.01f);
    EXPECT_NEAR(legsAnimator->GetFloat("Horizontal"), c.x, 0.01f);
    EXPECT_FLOAT_EQ(stats->RunMultiplier, c.state == WalkingState::Running ? 1.3f : 1.0f);
    if (c.state == WalkingState::Running) EXPECT_TRUE(cameraAnimation->isPlaying()) << "the camera bobs";
    else EXPECT_FALSE(cameraAnimation->IsPlaying("CameraRun"));
}

// A diagonal input of (1, 1) is 1.414 long. Limited, each axis gets 6 × 0.7071 = 4.24 and the
// total stays 6; unlimited, each axis gets 6 and the total is about 8.49. With crouch and sprint
// held together, sprint wins and the avatar stands up.
INSTANTIATE_TEST_SUITE_P(
    Paces, PaceTest,
    ::testing::Values(PaceCase{"walk", 0, 1, false, false, true, 0, 6, WalkingState::Walking, PlayerStance::Standing},
                      PaceCase{"diagonal", 1, 1, false, false, true, 6 * 0.7071f, 6 * 0.7071f, WalkingState::Walking,
                               PlayerStance::Standing},
                      PaceCase{"diagonalUnlimited", 1, 1, false, false, false, 6, 6, WalkingState::Walking,
                               PlayerStance::Standing},
                      PaceCase{"backStrafe", -1, 0, false, false, true, -6, 0, WalkingState::Walking,
                               PlayerStance::Standing},
                      PaceCase{"sprint", 0, 1, false, true, true, 0, 11, WalkingState::Running, PlayerStance::Standing},
                      PaceCase{"crouch", 0, 1, true, false, true, 0, 3, WalkingState::Walking, PlayerStance::Crouching},
                      PaceCase{"crouchAndSprintStandsAndRuns", 0, 1, true, true, true, 0, 11, WalkingState::Running,
                               PlayerStance::Standing},
                      PaceCase{"idleCrouched", 0, 0, true, false, true, 0, 0, WalkingState::Idle,
                               PlayerStance::Crouching}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, BodyFacesWhereTheViewTurnedAndWalksThatWay) {
    input->MouseX = 45.0f;  // 90 degrees at sensitivity 2
    Step();
    // Mouse input turns the body on every frame it is present, so leaving it set would add another
    // 90 degrees on each of the 30 walking frames.
    input->MouseX = 0;
    input->InputY = 1;
    Step(30);
    EXPECT_NEAR(Velocity().x, 6.0f, 0.05f) << "forward after a right turn of 90 degrees is +X";
    EXPECT_NEAR(Velocity().z, 0.0f, 0.05f);
}

TEST_F(MovementTest, StartingFromRestKeepsTheSpeedOfTheLastPace) {
    input->InputY = 1;
    input->Sprint = true;
    Step(30);
    input->InputY = 0;
    Step(20);
    ASSERT_EQ(move->PlayerWalkingState, WalkingState::Idle);
    // Standing still does not reset the chosen speed: 20 idle frames after the sprint it is still
    // 11, and this is what the first step below uses.
    EXPECT_FLOAT_EQ(move->playerMovementSpeed(), 11.0f);
    input->Sprint = false;
    input->InputY = 1;
    Step();  // velocity still below 0.1 at this frame: the sprint speed moves the first step
    EXPECT_NEAR(Velocity().z, 11.0f, 0.05f);
    // Once the avatar is moving, the pace is chosen again from the input, and the speed drops to
    // the walking 6.
    Step(5);
    EXPECT_NEAR(Velocity().z, 6.0f, 0.05f);
}

// Jumps ----------------------------------------------------------------------------------------

struct HopCase {
    // The number of grounded frames without the jump flag that must pass before another jump is
    // allowed.
    int antiBunnyHopFactor;
    int releasedFrames;  // grounded frames without the flag before pressing again
    bool jumpsAgain;
};
void PrintTo(const HopCase& c, std::ostream* os) { *os << c.antiBunnyHopFactor << "/" << c.releasedFrames; }

class HopTest : public MovementTest, public ::testing::WithParamInterface<HopCase> {};

// A held jump keeps the timer at 0, so counting starts only on release. With a factor of 3, two
// released frames are refused and three allow the jump; with a factor of 1, a single frame is
// enough.
TEST_P(HopTest, HeldJumpIsRefusedAfterLandingUntilReleasedLongEnough) {
    const HopCase& c = GetParam();
    move->antiBunnyHopFactor = c.antiBunnyHopFactor;
    // Needed because the first jump obeys the same timer. One frame more than the factor leaves no
    // doubt that it is full.
    Step(c.antiBunnyHopFactor + 1);  // the timer fills while standing
    input->Jump = true;
    ASSERT_TRUE(RunUntil([&] { return !move->grounded(); }, 5)) << "the first jump is allowed at once";
    ASSERT_TRUE(RunUntil([&] { return move->grounded(); }, 100));
    const float landedY = Position().y;
    Step(10);  // still held: every grounded frame refuses it
    EXPECT_TRUE(move->grounded());
    EXPECT_NEAR(Position().y, landedY, 1e-3f);
    EXPECT_EQ(move->jumpTimer(), 0);

    input->Jump = false;
    Step(c.releasedFrames);
    input->Jump = true;
    Step(3);
    // Three frames at a little under 8 units per second lift the avatar by roughly 0.4, so 0.1
    // clearly separates a jump from standing.
    EXPECT_EQ(Position().y > landedY + 0.1f, c.jumpsAgain);
}

INSTANTIATE_TEST_SUITE_P(Hops, HopTest,
                         ::testing::Values(HopCase{1, 1, true}, HopCase{3, 2, false}, HopCase{3, 3, true}));

TEST_F(MovementTest, JumpSetsTheJumpParameterUntilLandingAndRisesAtJumpSpeed) {
    input->Jump = true;
    Step();
    // Take-off sets 8, and the same frame already takes off gravity: 20 × 0.02 = 0.4, leaving 7.6.
    EXPECT_NEAR(move->moveDirection().y, 8.0f - 20.0f * 0.02f, 1e-4f);
    input->Jump = false;
    input->Crouch = true;  // the stance at take-off holds for the whole flight
    Step();
    EXPECT_TRUE(legsAnimator->GetBool("Jump"));
    EXPECT_FALSE(legsAnimator->GetBool("Grounded"));
    Step(5);
    EXPECT_EQ(move->PlayerStanceState, PlayerStance::Standing);
    EXPECT_FLOAT_EQ(cc->height, 1.8f);
    ASSERT_TRUE(RunUntil([&] { return move->grounded(); }, 100));
    // The animator is checked one frame after landing, so that it has had an update with the
    // avatar on the ground. The crouch key, held since take-off, is obeyed by then too.
    Step();
    EXPECT_FALSE(legsAnimator->GetBool("Jump"));
    EXPECT_TRUE(legsAnimator->GetBool("Grounded"));
    EXPECT_EQ(move->PlayerStanceState, PlayerStance::Crouching);
}

TEST_F(MovementTest, NoAirControlByDefaultAndSteeringWithIt) {
    for (bool air : {false, true}) {
        SCOPED_TRACE(air ? "air control" : "no air control");
        move->airControl = air;
        Settle();
        // Jumps with no sideways input, so any sideways speed measured later was gained in the
        // air.
        input->Jump = true;
        Step();
        input->Jump = false;
        input->InputX = 1;  // steer sideways only once airborne
        // The flight lasts about 2 × 8 / 20 = 0.8 s, or 40 frames, so ten frames later the avatar
        // is still well off the ground.
        Step(10);
        EXPECT_NEAR(Velocity().x, air ? 6.0f : 0.0f, 0.05f);
        input->InputX = 0;
        RunUntil([&] { return move->grounded(); }, 100);
    }
}

// Falls ----------------------------------------------------------------------------------------

struct FallCase {
    const char* name;
    float height;  // above the resting height
    // Falls of more than 10 units cost 7 per unit, rounded: 10.01 gives 70.07 and so 70, 10.505
    // gives 73.535 and so 74. At 9.995 nothing is sent.
    int damage;    // 0: no fall damage
    // A drop of 0.25 is silent and one of 0.35 is heard, so small bumps on the ground make no
    // landing noise.
    bool landingSound;
};
void PrintTo(const FallCase& c, std::ostream* os) { *os << c.name; }

// The avatar appears in the air, so its first frame starts the fall record at exactly that height.
class FallTest : public AvatarFixture, public ::testing::WithParamInterface<FallCase> {
protected:
    // The height has to be added before the base SetUp() places the avatar. Building on
    // MovementTest would not work here, because its Settle() would let the avatar land before the
    // test begins.
    void SetUp() override {
        spawnAt.y += GetParam().height;
        AvatarFixture::SetUp();
        Floor();
    }
};

TEST_P(FallTest, DamageAndLandingSoundByHeight) {
    const FallCase& c = GetParam();
    const float rest = kRestAboveFloor;
    Step();
    ASSERT_TRUE(move->falling());
    // A fall of 15 units under a gravity of 20 takes about 1.2 s, or some 61 frames, so 200 is
    // ample for every case.
    ASSERT_TRUE(RunUntil([&] { return move->grounded(); }, 200));
    Step(5);  // the landing is judged on the first grounded frame; the call reaches the observer
    EXPECT_NEAR(Position().y, rest, 0.01f);
    EXPECT_FALSE(move->falling());
    EXPECT_EQ(gearSource->oneShotsPlaying(), c.landingSound ? 1 : 0);
    EXPECT_EQ(cameraAnimation->IsPlaying("CameraLand"), c.landingSound);
    if (c.damage == 0) {
        EXPECT_TRUE(local->damage.empty());
        EXPECT_TRUE(remote->damage.empty());
        return;
    }
    ASSERT_EQ(local->damage.size(), 1u);
    // Exactly one call on each client: the landing must not be judged again on later grounded
    // frames.
    ASSERT_EQ(remote->damage.size(), 1u) << "fall damage goes to all clients";
    for (const CallProbe::Damage& d : {local->damage[0], remote->damage[0]}) {
        EXPECT_EQ(d.dmg, c.damage);
        EXPECT_EQ(d.source, "Falling");
        EXPECT_EQ(d.attacker, ownerActor());
        EXPECT_FLOAT_EQ(d.dmgmod, 1.0f);
        EXPECT_TRUE(d.selfInflicted);
    }
}

// A few millimetres of margin keep the physics' rest height from deciding a rounding.
INSTANTIATE_TEST_SUITE_P(Heights, FallTest,
                         ::testing::Values(FallCase{"hop", 0.25f, 0, false}, FallCase{"step", 0.35f, 0, true},
                                           FallCase{"tenIsHarmless", 9.995f, 0, true},
                                           FallCase{"justOverTen", 10.01f, 70, true},
                                           FallCase{"tenAndAHalf", 10.505f, 74, true},
                                           FallCase{"fifteen", 15.0f, 105, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, CrouchedAvatarLeavingTheGroundLandsWithoutEffectsOrDamage) {
    for (bool crouched : {true, false}) {
        SCOPED_TRACE(crouched ? "crouched" : "standing");
        local->damage.clear();
        // At 12 units the drop passes the harmless 10, so the standing avatar must be hurt and the
        // crouched one is spared by stance alone.
        BoxCollider* ledge = Floor(12.0f, {4, 1, 4}, {40, 0, 0});
        Teleport({40, 12.0f + kRestAboveFloor + 0.05f, 0});
        input->Crouch = crouched;
        Step(15);
        ASSERT_TRUE(move->grounded());
        ASSERT_EQ(move->PlayerStanceState, crouched ? PlayerStance::Crouching : PlayerStance::Standing);
        // Taking the ledge away starts a straight fall in the stance the avatar already has, with
        // no jump and no walking off an edge involved.
        In(*owner, [&] {
            Destroy(ledge->gameObject());
            return 0;
        });
        ASSERT_TRUE(RunUntil([&] { return !move->grounded(); }, 5));
        ASSERT_TRUE(RunUntil([&] { return move->grounded(); }, 200));
        Step(3);
        EXPECT_EQ(local->damage.size(), crouched ? 0u : 1u);
        EXPECT_EQ(gearSource->oneShotsPlaying(), crouched ? 0 : 1);
        input->Crouch = false;
        Step(60);  // the landing sound ends
    }
}

struct RoundingCase {
    float distance;
    int damage;  // 0: nothing sent
};
class FallDamageRoundingTest : public AvatarFixture, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(FallDamageRoundingTest, SevenPerUnitHalvesToEven) {
    In(*owner, [&] {
        // Called directly, without a landing, so the limit of 10 units that applies to real falls
        // plays no part and 2.6 already sends damage.
        move->FallingDamageAlert(GetParam().distance);
        return 0;
    });
    if (GetParam().damage == 0) {
        EXPECT_TRUE(local->damage.empty());
    } else {
        ASSERT_EQ(local->damage.size(), 1u);
        EXPECT_EQ(local->damage[0].dmg, GetParam().damage);
    }
}
INSTANTIATE_TEST_SUITE_P(Distances, FallDamageRoundingTest,
                         ::testing::Values(RoundingCase{2.5f, 0}, RoundingCase{2.6f, 18}, RoundingCase{10.5f, 74},
                                           RoundingCase{11.5f, 80}, RoundingCase{12.5f, 88}));

// Footsteps and water ----------------------------------------------------------------------------

TEST_F(MovementTest, StepsOnLandAndInWaterSoundAndReachOthers) {
    struct Row {
        bool water, sprint;
        // Seconds between steps, as stride over speed: 3 units on land and 4 in water, at 6
        // walking or 11 sprinting. Sprinting stretches it by 1.3, so on land 3 / 11 × 1.3 is about
        // 0.355.
        float interval;
        const char* kind;
    };
    for (Row r : {Row{false, false, 3.0f / 6.0f, "Normal"}, Row{true, false, 4.0f / 6.0f, "Water"},
                  Row{true, true, 4.0f / 11.0f * 1.3f, "Water"}, Row{false, true, 1.3f * 3.0f / 11.0f, "Normal"}}) {
        SCOPED_TRACE(std::string(r.kind) + (r.sprint ? " sprinting" : " walking"));
        // Starts far back, since the fastest row covers about 38 units along z.
        Teleport({0, Position().y, -80});
        In(*owner, [&] {
            // Sends the water message straight to the avatar, so no pond is needed and the whole
            // walk counts as wading.
            avatar->SendMessage(r.water ? "PlayerEnterWater" : "PlayerExitWater");
            return 0;
        });
        ASSERT_EQ(move->InWater, r.water);
        input->InputY = 1;
        input->Sprint = r.sprint;
        Step(20);  // reach the pace
        remote->footsteps.clear();
        std::vector<float> intervals;
        float seen = stats->StepTimer;
        for (int i = 0; i < 150; ++i) {
            Step();
            if (stats->StepTimer != seen) {
                // StepTimer holds the time at which the next step is due. Read in the frame in
                // which it changed, its distance from now is the full interval.
                intervals.push_back(stats->StepTimer - Now());
                seen = stats->StepTimer;
            }
        }
        ASSERT_GE(intervals.size(), 3u);
        for (float v : intervals) EXPECT_NEAR(v, r.interval, 1e-4f);
        // Gives the last step's call time to reach the observer.
        Step(2);
        // More calls than intervals are allowed, because one sent just before the list was cleared
        // may arrive after it.
        ASSERT_GE(remote->footsteps.size(), intervals.size());
        for (const std::string& k : remote->footsteps) EXPECT_EQ(k, r.kind);
        EXPECT_TRUE(local->footsteps.empty()) << "footsteps go to the others only";
    }
}

TEST_F(MovementTest, WadeStepsPlayAtHalfVolume) {
    AudioSystem& audio = *In(*owner, [&] {
        // The capture backend keeps the mixed samples in memory, so the test can measure loudness
        // instead of needing a sound device.
        return &owner->AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Capture, 8000));
    });
    stats->FootStepVolume = 1.0f;
    auto peakOfSteps = [&](bool water) {
        In(*owner, [&] {
            avatar->SendMessage(water ? "PlayerEnterWater" : "PlayerExitWater");
            return 0;
        });
        input->InputY = 1;
        Step(10);
        // Drops the sound made while speeding up. The 60 frames that follow last 1.2 s, long
        // enough for a step on land, every 0.5 s, as well as in water, every 0.67 s.
        audio.ClearCaptured();
        Step(60);
        float peak = 0;
        for (float s : audio.captured()) peak = std::max(peak, std::fabs(s));
        return peak;
    };
    const float land = peakOfSteps(false);
    const float wade = peakOfSteps(true);
    // Stops the test if nothing was heard, since the ratio below would mean nothing with a peak
    // near zero.
    ASSERT_GT(land, 0.01f) << "no footstep was heard";
    EXPECT_NEAR(wade / land, 0.5f, 0.01f);
}

TEST_F(MovementTest, SprintBreathingOnTheGearSource) {
    // Shortened so that the 100 frames, 2 s in all, hold about four breaths. The range of 3 to 5
    // allows for where the first and last one fall.
    stats->SprintBreathInterval = 0.5f;
    input->InputY = 1;
    input->Sprint = true;
    int breaths = 0;
    float seen = stats->SprintBreathTimer;
    for (int i = 0; i < 100; ++i) {
        Step();
        if (stats->SprintBreathTimer != seen) {
            ++breaths;
            EXPECT_NEAR(stats->SprintBreathTimer - Now(), 0.5f, 1e-4f);
            seen = stats->SprintBreathTimer;
        }
    }
    EXPECT_GE(breaths, 3);
    EXPECT_LE(breaths, 5);
    input->Sprint = false;
    const float before = stats->SprintBreathTimer;
    // 1.2 s is more than two breath intervals, so a timer still running while walking would have
    // moved.
    Step(60);
    EXPECT_EQ(stats->SprintBreathTimer, before) << "walking does not breathe hard";
}

// Frozen -----------------------------------------------------------------------------------------

TEST_F(MovementTest, DeadOrSeatedAvatarDoesNotMoveAndCountsAsAirborne) {
    struct Row {
        bool alive, inVehicle;
    };
    for (Row r : {Row{false, false}, Row{true, true}}) {
        SCOPED_TRACE(r.alive ? "seated" : "dead");
        hub->IsAlive = r.alive;
        hub->InVehicle = r.inVehicle;
        const Vector3 before = Position();
        const float stepTimer = stats->StepTimer;
        input->InputY = 1;
        input->Jump = true;
        Step(30);
        // Compared exactly: a frozen avatar is not even pressed onto the floor by gravity.
        EXPECT_EQ(Position(), before);
        EXPECT_FALSE(move->grounded());
        EXPECT_FALSE(legsAnimator->GetBool("Grounded"));
        EXPECT_EQ(stats->StepTimer, stepTimer) << "no footsteps";
        // Released before the avatar may move again; otherwise it would walk and jump off as soon
        // as the flags are restored.
        input->InputY = 0;
        input->Jump = false;
        hub->IsAlive = true;
        hub->InVehicle = false;
        Settle();
        EXPECT_TRUE(move->grounded());
        // Being airborne while frozen must not be taken for a fall when the avatar finds the
        // ground again.
        EXPECT_TRUE(local->damage.empty());
    }
}

// Look and lean ----------------------------------------------------------------------------------

TEST_F(MovementTest, PitchIsClampedAndYawTurnsTheBody) {
    struct Row {
        float mouseY;
        int frames;
        float pitch;  // degrees, up positive
    };
    // Pitch is mouse × 2 × frames, held within 90 degrees: 10 over one frame gives 20, while 30
    // over three frames would give 180 and stops at 90.
    for (Row r : {Row{10, 1, 20}, Row{-5, 2, -20}, Row{30, 3, 90}, Row{-30, 10, -90}}) {
        In(*owner, [&] {
            // Levels the view for each row and has the mouse look start again from there. The body
            // is not reset, which is why the yaw adds up over all rows.
            move->PlayerWeaponHolder->SetLocalRotation({});
            move->PlayerMouseLook.Init(avatar->transform(), move->PlayerWeaponHolder.get());
            return 0;
        });
        input->MouseY = r.mouseY;
        input->MouseX = 5;
        Step(r.frames);
        input->MouseY = input->MouseX = 0;
        const Vector3 fwd = move->PlayerWeaponHolder->localRotation() * Vector3::forward();
        // Rounding can push the forward vector's y just past 1, where asin gives NaN; the clamp
        // prevents that at the ±90 degree rows.
        EXPECT_NEAR(std::asin(std::clamp(fwd.y, -1.0f, 1.0f)) * Mathf::Rad2Deg, r.pitch, 0.05f) << r.mouseY;
    }
    // Yaw accumulated on the body: 5 × 2 degrees per frame over 16 frames.
    const Vector3 body = avatar->transform()->forward();
    // The total of 160 stays below 180, beyond which atan2 would wrap round to a negative angle.
    EXPECT_NEAR(std::atan2(body.x, body.z) * Mathf::Rad2Deg, 160.0f, 0.05f);
}

TEST_F(MovementTest, SmoothedLookEasesTowardsTheTarget) {
    move->PlayerMouseLook.smooth = true;  // rate 5: a tenth of the way per 0.02 s frame
    input->MouseX = 45.0f;                // target: 90 degrees to the right
    Step();
    input->MouseX = 0;
    auto yaw = [&] {
        const Vector3 f = avatar->transform()->forward();
        return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
    };
    // One tenth of the 90 degrees is covered in the first frame. Each later frame takes a tenth of
    // what is left, so after 200 more the rest is too small to measure.
    EXPECT_NEAR(yaw(), 9.0f, 0.05f);
    Step(200);
    EXPECT_NEAR(yaw(), 90.0f, 0.05f);
}

TEST_F(MovementTest, LeanFollowsTheKeysAndShiftCancelsIt) {
    hub->MatchActive = true;  // the input manager samples the keys
    auto roll = [&] { return move->currentLeanAngle(); };
    struct Row {
        std::vector<const char*> keys;
        int frames;
        float angle;
    };
    // 100 degrees per second at 0.02 s per frame: 2 degrees per frame.
    for (Row r : {Row{{"Q"}, 5, 10.0f}, Row{{"Q"}, 20, 20.0f}, Row{{"Q", "E"}, 5, 20.0f},
                  Row{{"Q", "LeftShift"}, 5, 10.0f}, Row{{"E"}, 5, 0.0f}, Row{{"E"}, 25, -20.0f},
                  Row{{"E", "LeftShift"}, 25, 0.0f}, Row{{}, 1, 0.0f}}) {
        // The rows build on each other, as the angle is never reset. Five frames of Q reach 10,
        // and twenty more would reach 50 but stop at 20. Shift then brings it back by 2 per frame
        // to 10, E takes it to 0 and on to the limit of -20, and E with Shift returns it to 0
        // without passing it.
        bot->ReleaseAllKeys();
        for (const char* k : r.keys) bot->Press(k);
        Step(r.frames);
        EXPECT_NEAR(roll(), r.angle, 1e-3f) << r.keys.size() << " keys for " << r.frames << " frames";
        const Quaternion expect = Quaternion::AngleAxis(r.angle, Vector3::forward());
        // Checks the pivot itself too, so the reported angle and the visible tilt cannot drift
        // apart.
        EXPECT_NEAR(Quaternion::Angle(move->LeaningPivotTransform->localRotation(), expect), 0.0f, 0.01f);
    }
    bot->ReleaseAllKeys();
}

// Sliding ----------------------------------------------------------------------------------------

TEST_F(MovementTest, SlidesDownTaggedGroundWithoutInput) {
    // A 20-degree slope, gentle enough to stand on, tagged "Slide".
    In(*owner, [&] {
        GameObject* g = owner->CreateObject("Ramp");
        g->SetTag("Slide");
        g->transform()->SetPositionAndRotation({60, 2, 0}, Quaternion::Euler(0, 0, 20));
        g->AddComponent<BoxCollider>(Vector3{30, 0.5f, 10});
        // The avatar's own hit box below its origin must not be taken for the ground.
        GameObject* hitbox = owner->CreateObject("LegsHitbox", avatar->transform());
        hitbox->SetTag("PlayerHitbox");
        hitbox->transform()->SetLocalPosition({0, -0.6f, 0});
        hitbox->AddComponent<BoxCollider>(Vector3{0.3f, 0.3f, 0.3f});
        return 0;
    });
    Teleport({60, 6, 0});
    Step(20);
    ASSERT_TRUE(move->grounded());
    EXPECT_NEAR(HorizontalSpeed(), 0.0f, 0.05f) << "untagged, a gentle slope holds the avatar";
    // The ramp has had its tag from the start; this switch alone makes the avatar slide, on the
    // very slope that held it a moment ago.
    move->slideOnTaggedObjects = true;
    Step(5);
    EXPECT_TRUE(move->grounded());
    // The slide runs at 12 units per second along the surface, so a 20 degree slope splits it into
    // about 11.3 across and 4.1 down.
    EXPECT_NEAR(HorizontalSpeed(), 12.0f * std::cos(20 * Mathf::Deg2Rad), 0.5f);
    EXPECT_NEAR(Velocity().y, -12.0f * std::sin(20 * Mathf::Deg2Rad), 0.5f);
    // Sliding is not walking: with no input the state stays Idle, however fast the avatar moves.
    EXPECT_EQ(move->PlayerWalkingState, WalkingState::Idle);
}

}  // namespace
}  // namespace ft::test
