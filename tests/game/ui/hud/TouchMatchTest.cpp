// TouchMatchTest.cpp -- a whole match played by touches alone, as on a phone: spawn, walk with the
// stick, look with the drag area, fire, aim, reload, switch weapons, pause and leave.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/fireteam/CommandLine.h"
#include "LiveSessionFixture.h"
#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "game/player/FixedButton.h"
#include "game/player/FixedTouchField.h"
#include "game/player/InputMobile.h"
#include "engine/ui/Joystick.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerMovementController.h"
#include "net/NetView.h"
#include "game/ui/InGameUI.h"
#include "game/vehicles/VehicleStats.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "host/GameOptions.h"
#include "host/GameSession.h"
#include "net/NetClient.h"

namespace ft {
namespace {

class TouchMatchTest : public test::LiveSessionFixture {
protected:
    // A phone's landscape screen.
    TouchMatchTest() : LiveSessionFixture("touch-match", 11, 2400, 1080), finger(bot) {
        finger->SetHasMouse(false);
        ctx.AddSubsystem<PhysicsWorld>();
        ctx.AddSubsystem<AnimationSystem>();
    }
    bool Start(const std::string& mode = "Бой насмерть", const std::string& map = "Harbor") {
        return LiveSessionFixture::Start("Mia", "TouchRoom", mode, map);
    }
    // The phone's flag is on before any control samples: the scene's manager may be new.
    void BeforeFrame() override {
        if (auto* m = PlayerInputManager::instance()) m->testMobileUI = true;
    }
    // A finger down on a widget, held for `frames`, then lifted.
    void TouchOn(const GameObject* g, int frames = 1, int id = 1) {
        finger->TouchDown(id, Centre(g));
        Frames(frames);
        finger->TouchUp(id);
        Frames(2);
    }
    // A finger put down on `g` and dragged by `delta` pixels over `frames`, then held there.
    void DragFrom(const GameObject* g, Vector2 delta, int frames, int id) {
        const Vector2 from = Centre(g);
        finger->TouchDown(id, from);
        Frame();
        for (int i = 1; i <= frames; ++i) {
            finger->TouchMove(id, from + delta * (float(i) / float(frames)));
            Frame();
        }
    }
    static PlayerWeapon* InHand() {
        auto* wm = PlayerWeaponManager::instance();
        return wm && wm->CurrentWeapon ? wm->CurrentWeapon->GetComponent<PlayerWeapon>() : nullptr;
    }

    BotInput* finger;
};

TEST_F(TouchMatchTest, AMatchIsPlayableByTouchAlone) {
    ASSERT_TRUE(Start());
    InGameUI* ui = nullptr;
    ASSERT_TRUE(Until([&] {
        ui = InGameUI::instance();
        return ui && Shown(ui->DMSpawnMenu) && GameManager::instance() && GameManager::instance()->CanSpawn;
    })) << "the spawn menu never showed";
    PlayerInputManager* controls = PlayerInputManager::instance();
    ASSERT_TRUE(controls && controls->touchMode());

    TouchOn(ui->DMSpawnMenu->transform()->Find("Spawn")->gameObject());
    GameManager* hub = GameManager::instance();
    ASSERT_TRUE(Until([&] { return hub->IsAlive && Shown(ui->PlayerHUDPanel) && InHand(); })) << "no spawn by touch";
    Frames(30);  // the draw clip
    EXPECT_NE(input->cursorLockState(), CursorLockMode::Locked) << "touch mode never captures the pointer";
    InputMobile* pad = controls->inputMobile.get();
    ASSERT_TRUE(pad);
    for (const GameObject* part : {pad->joystick->gameObject(), pad->rotate->gameObject(), pad->fire->gameObject(),
                                   pad->aim->gameObject(), pad->reload->gameObject(), pad->changeWeapon->gameObject(),
                                   pad->pause->gameObject()})
        EXPECT_TRUE(part->activeInHierarchy()) << part->name() << " hidden in touch mode";
    Transform* body = nullptr;
    for (auto* m : ctx.FindObjectsOfType<PlayerMovementController>())
        if (NetView* v = m->gameObject()->GetComponent<NetView>(); v && v->isMine()) body = m->transform();
    ASSERT_TRUE(body) << "no local player";

    // The stick pushed up walks forward.
    const Vector3 start = body->position();
    const Vector3 facing = body->forward();
    DragFrom(pad->joystick->gameObject(), {0, 120}, 5, 2);  // pointer positions grow upwards
    Frames(60);
    finger->TouchUp(2);
    Frames(2);
    const Vector3 walked = body->position() - start;
    EXPECT_GT(Vector3::Dot(walked, facing), 1.0f) << "the stick did not walk the player forward";

    // A drag over the look area turns him.
    const float yaw = body->eulerAngles().y;
    DragFrom(pad->rotate->gameObject(), {300, 0}, 10, 3);
    DragFrom(pad->rotate->gameObject(), {300, 0}, 10, 3);
    finger->TouchUp(3);
    Frames(2);
    EXPECT_GT(std::abs(Mathf::DeltaAngle(yaw, body->eulerAngles().y)), 2.0f) << "the look drag did not turn";

    // The weapon button puts another weapon in hand, until one that shoots rounds.
    for (int i = 0; i < 4 && (!InHand() || InHand()->ClipSize <= 1); ++i) {
        const GameObject* before = PlayerWeaponManager::instance()->CurrentWeapon.get();
        TouchOn(pad->changeWeapon->gameObject());
        ASSERT_TRUE(Until([&] { return PlayerWeaponManager::instance()->CurrentWeapon.get() != before; }))
            << "the weapon button changed nothing";
        Frames(40);  // the draw clip
    }
    PlayerWeapon* gun = InHand();
    ASSERT_TRUE(gun && gun->ClipSize > 1) << "no gun reached with the weapon button";

    // Fire spends rounds.
    const int loaded = gun->Ammoleft;
    TouchOn(pad->fire->gameObject(), 20);
    EXPECT_LT(gun->Ammoleft, loaded) << "the fire button shot nothing";

    // Aim is a toggle on the touch layout: one tap in, one tap out.
    TouchOn(pad->aim->gameObject());
    Frames(5);
    EXPECT_TRUE(gun->isAiming());
    TouchOn(pad->aim->gameObject());
    Frames(5);
    EXPECT_FALSE(gun->isAiming());

    // Reload refills the magazine.
    TouchOn(pad->reload->gameObject());
    EXPECT_TRUE(Until([&] { return !gun->isReloading() && gun->Ammoleft == gun->ClipSize; })) << "no reload";

    // Pause, then leave the match from the pause menu.
    TouchOn(pad->pause->gameObject());
    ASSERT_TRUE(ui->Paused);
    EXPECT_TRUE(Shown(ui->PauseMenuPanel));
    TouchOn(ui->PauseMenuPanel->transform()->Find("Leave match")->gameObject());
    NetClient* net = NetClient::Current();
    EXPECT_TRUE(Until([&] { return net && !net->inRoom(); })) << "leaving by touch did not leave the room";
}

// The test mode's armoured vehicle, entered, driven and left by touch.
TEST_F(TouchMatchTest, AVehicleIsEnteredDrivenAndLeftByTouch) {
    ASSERT_TRUE(Start("Test", "Outpost"));
    InGameUI* ui = nullptr;
    ASSERT_TRUE(Until([&] {
        ui = InGameUI::instance();
        return ui && Shown(ui->DMSpawnMenu) && GameManager::instance() && GameManager::instance()->CanSpawn &&
               !ctx.FindObjectsOfType<VehicleStats>().empty();
    })) << "no spawn menu or no vehicle in the test mode";
    TouchOn(ui->DMSpawnMenu->transform()->Find("Spawn")->gameObject());
    GameManager* hub = GameManager::instance();
    ASSERT_TRUE(Until([&] { return hub->IsAlive && Shown(ui->PlayerHUDPanel); })) << "no spawn by touch";
    Frames(30);
    InputMobile* pad = PlayerInputManager::instance()->inputMobile.get();
    ASSERT_TRUE(pad && pad->use && pad->use->gameObject()->activeInHierarchy()) << "no use button in touch mode";

    VehicleStats* vehicle = ctx.FindObjectsOfType<VehicleStats>().front();
    Transform* body = nullptr;
    for (auto* m : ctx.FindObjectsOfType<PlayerMovementController>())
        if (NetView* v = m->gameObject()->GetComponent<NetView>(); v && v->isMine()) body = m->transform();
    ASSERT_TRUE(body);
    // Put beside the vehicle (walking there is the stick's job, shown above), then the use button.
    body->SetPosition(vehicle->transform()->TransformPoint({-2.1f, 1.0f, 0.5f}));
    Frames(5);
    TouchOn(pad->use->gameObject());
    ASSERT_TRUE(Until([&] { return hub->InVehicle; })) << "the use button did not enter the vehicle";

    // The stick drives it.
    const Vector3 start = vehicle->transform()->position();
    DragFrom(pad->joystick->gameObject(), {0, 120}, 5, 2);
    Frames(180);  // three seconds of game time, however long the machine takes for them
    finger->TouchUp(2);
    Frames(2);
    EXPECT_GT(Vector3::Distance(vehicle->transform()->position(), start), 3.0f) << "the stick did not drive";

    // One second after entering, the use button leaves it.
    Frames(70);
    TouchOn(pad->use->gameObject());
    EXPECT_TRUE(Until([&] { return !hub->InVehicle; })) << "the use button did not leave the vehicle";
    EXPECT_TRUE(hub->IsAlive);
}

}  // namespace
}  // namespace ft
