// The killer's view after a death: the per-player buffer of the last seconds, and its playback
// through the dying player's camera.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/BotInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "TwoSpawnedPlayers.h"
#include "game/match/MatchHud.h"
#include "game/match/PlayerSettings.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/ui/KillCam.h"
#include "net/NetView.h"

namespace ft::test {
namespace {

// Checks the killer's view in two layers. The buffer tests feed hand-made samples straight into a
// KillCamBuffer and read back its span and the blended samples. The fixture tests then run two
// clients: Bob holds a look long enough to be recorded, kills Alice, and her client's KillCam is
// followed through start, playback, and skip or natural end. While it plays, the scene camera is
// active and the camera on her body is disabled; a skip reverses both. Everything is read inside
// the context of the client concerned.
KillCamSample At(double t, float x, float yaw = 0, float pitch = 0, int32_t weapon = 1) {
    KillCamSample s;
    s.time = t;
    s.position = {x, 0, 0};
    s.eye = {x, 1.6f, 0};
    s.yaw = yaw;
    s.pitch = pitch;
    s.weapon = weapon;
    return s;
}

TEST(KillerViewBuffer, KeepsTheLastSecondsOfEachPlayerAndBlendsBetweenSamples) {
    KillCamBuffer buffer(KillCam::kKeepSeconds);
    // The x position equals the sample's index, so x = 30 * t, and the positions expected below
    // can be worked out: 8.0 s gives 240, and half a sample later gives 240.5.
    for (int i = 0; i <= 300; ++i) buffer.Add(7, At(i / 30.0, float(i)));  // ten seconds at 30 a second
    buffer.Add(9, At(10.0, 100));
    double first = 0, last = 0;
    ASSERT_TRUE(buffer.Span(7, first, last));
    EXPECT_DOUBLE_EQ(last, 10.0);
    EXPECT_LE(last - first, KillCam::kKeepSeconds);
    EXPECT_GE(last - first, KillCam::kShowSeconds) << "what a playback needs is held";
    EXPECT_FALSE(buffer.Span(8, first, last));

    buffer.Add(7, At(9.0, -1));  // older than the newest: time runs one way
    ASSERT_TRUE(buffer.Span(7, first, last));
    EXPECT_DOUBLE_EQ(last, 10.0);

    // The third case takes `first` from the Span call just above, because the oldest sample still
    // held depends on how the buffer trims; rounding first * 30 recovers its index. Times outside
    // the span must still succeed and give the nearest end.
    struct Case {
        const char* name;
        double t;
        float x;
    } cases[] = {{"on a sample", 8.0, 240}, {"between two", 8.0 + 1 / 60.0, 240.5f},
                 {"before the first: the first", 0.0, float(std::lround(first * 30))}, {"after the last: the last", 12.0, 300}};
    for (const Case& c : cases) {
        KillCamSample s;
        ASSERT_TRUE(buffer.At(7, c.t, s)) << c.name;
        EXPECT_NEAR(s.position.x, c.x, 1e-3f) << c.name;
    }

    // The heading turns the short way across north; pitch and weapon come along.
    KillCamBuffer turn(KillCam::kKeepSeconds);
    // From 350 to 10 degrees is 20 degrees through north, so halfway is 0; a plain average would
    // give 180, facing backwards.
    turn.Add(1, At(0, 0, 350, 10, 3));
    turn.Add(1, At(1, 0, 10, 30, 4));
    KillCamSample mid;
    ASSERT_TRUE(turn.At(1, 0.5, mid));
    // Adding 360 before fmod lets a heading reported as either 0 or 360 pass.
    EXPECT_NEAR(std::fmod(mid.yaw + 360.0f, 360.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(mid.pitch, 20.0f, 1e-3f);
    // A weapon number cannot be blended; nine tenths of the way along, it must be the later
    // sample's.
    ASSERT_TRUE(turn.At(1, 0.9, mid));
    EXPECT_EQ(mid.weapon, 4);
}

class KillerView : public TwoSpawnedPlayers {
protected:
    void SetUpRoom() { TwoSpawnedPlayers::SetUpRoom("Killers"); }
    KillCam& CamOf(Context& c) { return *c.FindObjectsOfType<KillCam>().at(0); }
    // Bob turns to `pitch` and `yaw`, stands a moment, and kills Alice.
    void BobKillsAlice(float pitch, float yaw) {
        In(*b, [&] {
            PlayerStats* bob = AvatarOf(*b, *b);
            auto* move = bob->gameObject()->GetComponent<PlayerMovementController>();
            // Heading goes on the body and pitch on the weapon holder; both are turned before the
            // mouse look is initialised with them.
            bob->transform()->SetRotation(Quaternion::Euler(0, yaw, 0));
            move->PlayerWeaponHolder->SetLocalRotation(Quaternion::Euler(pitch, 0, 0));
            move->PlayerMouseLook.Init(bob->transform(), move->PlayerWeaponHolder.get());
            return 0;
        });
        // This has to outlast KillCam::kShowSeconds, so that the whole playback shows this one
        // look.
        h.Step(300);  // five seconds of the same look reach Alice's buffer
        In(*b, [&] {
            // Sent from Bob's client through its own copy of Alice's avatar, naming Bob as the one
            // who dealt the damage.
            AvatarOf(*b, *a)->PlayerVarnetView->RPC("ApplyPlayerDamage", RpcTarget::All, int32_t(999),
                                                   std::string("Vanguard AR"), Net(*b).localPlayer(), 1.0f, false);
            return 0;
        });
        // A fatal assertion leaves only this helper: the test is marked failed, but the caller
        // carries on.
        ASSERT_TRUE(h.RunUntil([&] { return !Hub(*a).IsAlive; }));
    }
};

TEST_F(KillerView, ADeathPlaysTheKillersLastSecondsThroughHisEyesUntilSkipped) {
    SetUpRoom();
    // Read before the death, since the playback moves this same camera; compared again after the
    // skip.
    const Vector3 overview = In(*a, [&] { return Hub(*a).SceneCamera->transform()->position(); });
    BobKillsAlice(25.0f, 90.0f);
    h.Step(2);
    KillCam& cam = CamOf(*a);
    ASSERT_TRUE(cam.playing());
    EXPECT_EQ(cam.killer(), Net(*b).localPlayer()->actorNumber());
    const double death = Hub(*a).LastDeath.time;
    // The tolerance leaves room for the steps already played since the death.
    EXPECT_NEAR(cam.shownTime(), death - KillCam::kShowSeconds, 0.1) << "it starts four seconds before the death";
    EXPECT_FALSE(CamOf(*b).playing()) << "the killer sees nothing of it";

    // Alice's camera looks out of Bob's eyes, with his pitch and heading.
    h.Step(60);
    const Vector3 bobEye = In(*a, [&] {
        auto* move = AvatarOf(*a, *b)->gameObject()->GetComponent<PlayerMovementController>();
        return move->PlayerCamera->position();
    });
    In(*a, [&] {
        PlayerStats* alice = nullptr;
        // AvatarOf returns only living avatars, so the dead Alice is looked up by ownership
        // instead.
        for (PlayerStats* s : a->FindObjectsOfType<PlayerStats>())
            if (s->PlayerVarnetView->isMine()) alice = s;
        Transform* body = alice->gameObject()->GetComponent<PlayerMovementController>()->PlayerCamera.get();
        EXPECT_FALSE(body->gameObject()->GetComponent<Camera>()->enabled()) << "her body's camera rests";
        EXPECT_TRUE(Hub(*a).SceneCamera->activeSelf());
        Transform* eye = Hub(*a).SceneCamera->transform();
        EXPECT_LT((eye->position() - bobEye).magnitude(), 0.2f) << "Bob stood still: his eye then is his eye now";
        const Vector3 f = eye->forward();
        // A positive pitch looks down, hence the minus: at pitch 25 and yaw 90, forward is about
        // (0.91, -0.42, 0), and asin(0.42) gives back 25 while atan2(0.91, 0) gives 90.
        EXPECT_NEAR(std::asin(-f.y) * Mathf::Rad2Deg, 25.0f, 1.5f) << "his pitch";
        EXPECT_NEAR(std::atan2(f.x, f.z) * Mathf::Rad2Deg, 90.0f, 1.5f) << "his heading";
        return 0;
    });
    const std::string line = In(*a, [&] { return MatchHud::instance()->text(HudText::Watching); });
    EXPECT_NE(line.find("Bob"), std::string::npos) << line;

    // Space skips: the camera goes back to the body.
    BotInput& keys = *In(*a, [&] { return &a->Get<Input>().UseSource<BotInput>(); });
    keys.Tap("Space");
    h.Step(2);
    EXPECT_FALSE(cam.playing());
    EXPECT_EQ(In(*a, [&] { return MatchHud::instance()->text(HudText::Watching); }), "");
    In(*a, [&] {
        for (PlayerStats* s : a->FindObjectsOfType<PlayerStats>())
            if (s->PlayerVarnetView->isMine()) {
                Transform* body = s->gameObject()->GetComponent<PlayerMovementController>()->PlayerCamera.get();
                EXPECT_TRUE(body->gameObject()->GetComponent<Camera>()->enabled()) << "the view is the body's again";
            }
        EXPECT_FALSE(Hub(*a).SceneCamera->activeSelf());
        EXPECT_EQ(Hub(*a).SceneCamera->transform()->position(), overview) << "the spawn menu's view is where it was";
        return 0;
    });
}

TEST_F(KillerView, ItEndsByItselfAfterTheKillAndTheSettingTurnsItOff) {
    SetUpRoom();
    BobKillsAlice(0.0f, 0.0f);
    h.Step(2);
    KillCam& cam = CamOf(*a);
    ASSERT_TRUE(cam.playing());
    // With four seconds shown, the limit is 300 steps, one second more than the playback needs.
    ASSERT_TRUE(h.RunUntil([&] { return !cam.playing(); }, int((KillCam::kShowSeconds + 1) * 60)));
    EXPECT_GE(cam.shownTime(), Hub(*a).LastDeath.time) << "it played up to the kill";

    // Off: the next death shows the body at once.
    h.Step(int(Hub(*a).RespawnDelay * 60) + 30);  // the body is gone
    In(*a, [&] {
        PlayerSettings::Current().killCam = false;
        Hub(*a).SpawnPlayer("none");
        return 0;
    });
    // Bob's client needs its living copy of the new Alice too, because the damage call goes
    // through it.
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(*a, *a) && AvatarOf(*b, *a); }));
    ASSERT_TRUE(WaitOutSpawnProtection());
    BobKillsAlice(0.0f, 0.0f);
    h.Step(2);
    EXPECT_FALSE(cam.playing());
}

}  // namespace
}  // namespace ft::test
