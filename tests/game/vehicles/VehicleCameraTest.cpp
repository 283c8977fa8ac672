// The seat camera: limits, smoothing, auto-centring, the first-person rest and the view switch.
#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"
#include "game/player/PlayerInputManager.h"
#include "game/vehicles/VehicleCamera.h"

namespace ft::test {
namespace {

// Exercises one VehicleCamera in a bare Context, with no room, vehicle or physics. SetUp builds
// the pivot, the two view objects and a disabled camera; each test then sets its options, enables
// the camera and advances time through Frames. Look input travels from the flags Frames writes on
// PlayerInputManager into the camera's target angles, then into the smoothed follow angles and the
// pivot's rotation. Tests check targets exactly, as they move at once, and the smoothed angles
// with a tolerance.
class VehicleCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ContextScope s(ctx);
        GameObject* im = ctx.CreateObject("PlayerInputManager");
        input = im->AddComponent<PlayerInputManager>();
        // Left enabled, this component could overwrite MouseX, MouseY and ChangeCamera between the
        // writes in Frames and the camera's reading of them.
        input->SetEnabled(false);  // the test writes the flags
        GameObject* seat = ctx.CreateObject("Seat");
        anchor = ctx.CreateObject("Anchor")->transform();
        // The gun is a child of the pivot, so its local rotation excludes the pivot's yaw. The
        // separate-object test depends on that split.
        gun = ctx.CreateObject("Gun", anchor)->transform();
        tp = ctx.CreateObject("TP");
        fp = ctx.CreateObject("FP");
        tp->SetActive(false);
        fp->SetActive(false);
        // The seat stays inactive while the camera is added and wired, and the camera is disabled
        // before the seat wakes. Enabling is thus left to the test, after its limits and options
        // are set.
        seat->SetActive(false);
        cam = seat->AddComponent<VehicleCamera>();
        cam->CameraAnchor = anchor;
        cam->TPCamera = tp;
        cam->FPCamera = fp;
        cam->SetEnabled(false);
        seat->SetActive(true);
    }
    // Holds the same look input for n steps of 0.02 s, so 60 frames make 1.2 s. The flags are
    // written again before each step.
    void Frames(int n, float h = 0, float v = 0, bool change = false) {
        ContextScope s(ctx);
        for (int i = 0; i < n; ++i) {
            input->MouseX = h;
            input->MouseY = v;
            // Raised on the first frame only, so one call is one key press. Held for all n frames
            // it could toggle the view repeatedly.
            input->ChangeCamera = change && i == 0;
            ctx.Step(0.02f);
        }
    }
    float Yaw() const { return cam->targetAngles().y; }
    float Pitch() const { return cam->targetAngles().x; }

    // Owns the objects that the pointers below refer to; they are valid only as long as this
    // context.
    Context ctx{"camera", 7};
    PlayerInputManager* input = nullptr;
    VehicleCamera* cam = nullptr;
    Transform* anchor = nullptr;
    Transform* gun = nullptr;
    GameObject* tp = nullptr;
    GameObject* fp = nullptr;
};

TEST_F(VehicleCameraTest, LookInputTurnsByTheSpeedUpToHalfTheLimitAndThePivotFollows) {
    cam->autoZeroVerticalOnMobile = false;
    cam->rotationRangeY = {-90, 90};
    cam->rotationRangeX = {-20, 40};
    cam->SetEnabled(true);
    Frames(1, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(Yaw(), 10.0f);
    // Nine more steps of 10 degrees would reach 100, but the upper limit of 90 is halved to 45.
    // Pitch stops likewise at -20 / 2 = -10.
    Frames(9, 1.0f, -1.0f);
    EXPECT_FLOAT_EQ(Yaw(), 45.0f) << "held at half of the upper limit";
    EXPECT_FLOAT_EQ(Pitch(), -10.0f) << "held at half of the lower limit";
    Frames(60);  // 1.2 s, several smoothing times
    EXPECT_NEAR(cam->followAngles().y, 45.0f, 0.5f);
    EXPECT_NEAR(anchor->localEulerAngles().y, 45.0f, 0.5f);
    const Vector3 e = anchor->localEulerAngles();
    EXPECT_NEAR(e.x, 10.0f, 0.5f) << "pitch -10 turns the pivot up: a negative angle about x";
}

// Automatic centring is left at its default here, while the other tests with relative look switch
// it off so that pitch stays where input puts it.
TEST_F(VehicleCameraTest, AutoCentringHoldsThePitchAtTheMiddleOfItsLimits) {
    cam->rotationRangeX = {-20, 60};  // pitch in [-10, 30]
    cam->SetEnabled(true);
    Frames(1);
    // With no deflection the target is the midpoint, (-10 + 30) / 2 = 10, and not zero. Unequal
    // limits make the two distinguishable.
    EXPECT_FLOAT_EQ(Pitch(), 10.0f);
    Frames(5, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(Pitch(), 30.0f) << "the deflection sets the pitch";
    Frames(60);
    EXPECT_FLOAT_EQ(Pitch(), 10.0f);
    EXPECT_NEAR(cam->followAngles().x, 10.0f, 0.5f) << "and the view returns there";
}

TEST_F(VehicleCameraTest, WithASeparateObjectThePivotOnlyYawsAndTheObjectTakesThePitch) {
    cam->SeperateObject = gun;
    cam->autoZeroVerticalOnMobile = false;
    cam->rotationRangeY = {-360, 360};
    cam->rotationRangeX = {-10, 40};
    cam->SetEnabled(true);
    Frames(60, 1.0f, 1.0f);
    EXPECT_NEAR(anchor->localEulerAngles().x, 0.0f, 0.01f);
    EXPECT_GT(anchor->localEulerAngles().y, 100.0f);
    const Vector3 g = gun->localEulerAngles();
    EXPECT_NEAR(g.y, 0.0f, 0.01f);
    // The upper limit of 40 is halved to 20. Elevation is a negative turn about x, and the angle
    // reads back as 340 rather than -20.
    EXPECT_NEAR(g.x, 360.0f - 20.0f, 0.5f) << "the gun elevates 20 degrees";
}

TEST_F(VehicleCameraTest, TheViewKeyTogglesAndTheFirstPersonViewHoldsThePivotAtRest) {
    cam->SeperateObject = gun;
    cam->autoZeroVerticalOnMobile = false;
    cam->SetEnabled(true);
    EXPECT_TRUE(tp->activeSelf());
    EXPECT_TRUE(cam->TpCamActive);
    Frames(20, 1.0f, 1.0f);
    // Guards the checks below: had the pivot never left identity, finding it there in first person
    // would prove nothing.
    ASSERT_GT(Quaternion::Angle(anchor->localRotation(), Quaternion::identity()), 1.0f);

    Frames(1, 1.0f, 1.0f, true);
    EXPECT_EQ(cam->CurrentCameraType, VehicleCamera::CameraType::FirstPerson);
    EXPECT_FALSE(tp->activeSelf());
    EXPECT_TRUE(fp->activeSelf());
    // Input stays at full deflection, so an exact identity shows that it is ignored and not merely
    // absent.
    Frames(10, 1.0f, 1.0f);
    EXPECT_EQ(anchor->localRotation(), Quaternion::identity()) << "look input is ignored";
    EXPECT_EQ(gun->localRotation(), Quaternion::identity());

    Frames(1, 0, 0, true);
    EXPECT_EQ(cam->CurrentCameraType, VehicleCamera::CameraType::ThirdPerson);
    EXPECT_TRUE(tp->activeSelf());
    EXPECT_FALSE(fp->activeSelf());

    // Leaving in first person and taking the seat again shows the third-person view.
    Frames(1, 0, 0, true);
    // The camera is in first person at this point, so the third-person view seen after enabling
    // comes from the reset and not from the earlier state.
    cam->SetEnabled(false);
    cam->SetEnabled(true);
    EXPECT_EQ(cam->CurrentCameraType, VehicleCamera::CameraType::ThirdPerson);
    EXPECT_TRUE(tp->activeSelf());
    Frames(1, 0, 0, true);
    EXPECT_EQ(cam->CurrentCameraType, VehicleCamera::CameraType::FirstPerson);
}

TEST_F(VehicleCameraTest, InPointerModeThePointersPlaceOnTheScreenAims) {
    BotInput* pointer = nullptr;
    {
        ContextScope s(ctx);
        pointer = &ctx.AddSubsystem<Input>().UseSource<BotInput>();
        ctx.AddSubsystem<UiSystem>().SetScreenSize(800, 600);
    }
    cam->relative = false;
    cam->rotationRangeY = {-90, 90};  // yaw in [-45, 45]
    cam->rotationRangeX = {-20, 60};  // pitch in [-10, 30]
    cam->SetEnabled(true);
    struct Row {
        Vector2 at;
        float yaw, pitch;
    };
    // Position maps linearly across 800 by 600: x = 400 gives -45 + 90 * 400 / 800 = 0, and y =
    // 300 gives -10 + 40 * 300 / 600 = 10. The last row lies off the screen on both axes and is
    // held at the nearest limits, 45 and -10.
    for (Row r : {Row{{0, 0}, -45, -10}, Row{{400, 300}, 0, 10}, Row{{800, 600}, 45, 30}, Row{{2000, -50}, 45, -10}}) {
        pointer->SetMousePosition(r.at);
        // Frames passes zero mouse movement, so only the pointer's position can account for the
        // angles.
        Frames(2);
        EXPECT_NEAR(Yaw(), r.yaw, 0.01f) << r.at.x << "," << r.at.y;
        EXPECT_NEAR(Pitch(), r.pitch, 0.01f) << r.at.x << "," << r.at.y;
    }
}

}  // namespace
}  // namespace ft::test
