// VehicleCamera.cpp -- seat view switching and the limited, smoothed pivot turn.
#include "game/vehicles/VehicleCamera.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerInputManager.h"

namespace ft {

namespace {

// Switches a seat between third-person and first-person cameras and turns the camera pivot. Each
// frame, look input or the pointer sets target angles within the ranges, smoothed follow angles
// chase them, and the result goes to the anchor, or is split into yaw for the anchor and pitch for
// the separate object. In a static first-person view both are held at rest instead.
void Show(const Ref<GameObject>& g, bool shown) {
    if (GameObject* o = g.get()) o->SetActive(shown);
}

// Clamping t keeps the result between the ends even if the input or the pointer overshoots.
float Between(float lo, float hi, float t) { return lo + (hi - lo) * Mathf::Clamp01(t); }

}  // namespace

void VehicleCamera::OnEnable() {
    // Rest is identity, not the rotation the pivot was placed with. Target and follow angles are
    // not reset here, so they carry over from the last use of the seat.
    m_OriginalRotation = Quaternion::identity();
    if (SeperateObject.get()) s_OriginalRotation = Quaternion::identity();
    CurrentCameraType = CameraType::ThirdPerson;
    Show(TPCamera, true);
    TpCamActive = true;
}

void VehicleCamera::OnDisable() {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->MatchActive) return;
    Show(FPCamera, false);
    Show(TPCamera, false);
}

void VehicleCamera::ToggleView() {
    if (CurrentCameraType == CameraType::ThirdPerson) {
        CurrentCameraType = CameraType::FirstPerson;
        Show(TPCamera, false);
        Show(FPCamera, true);
        TpCamActive = false;
    } else {
        CurrentCameraType = CameraType::ThirdPerson;
        Show(TPCamera, true);
        Show(FPCamera, false);
        TpCamActive = true;
    }
}

void VehicleCamera::TargetFromLookInput(float h, float v) {
    Vector3& t = m_TargetAngles;
    Vector3& f = m_FollowAngles;
    // Target and follow angles shift together, which keeps the gap the smoothing sees: 190 and 180
    // become -170 and -180, still 10 apart. Shifting one alone would swing the view a full turn.
    if (t.y > 180) { t.y -= 360; f.y -= 360; }
    if (t.x > 180) { t.x -= 360; f.x -= 360; }
    if (t.y < -180) { t.y += 360; f.y += 360; }
    if (t.x < -180) { t.x += 360; f.x += 360; }
    const float a = rotationRangeY.x * 0.5f, b = rotationRangeY.y * 0.5f;
    const float c = rotationRangeX.x * 0.5f, d = rotationRangeX.y * 0.5f;
    // In the auto-zero mode the input is a position, not a step: with a range of {-70, 70}, h of
    // -1, 0 and 1 gives -35, 0 and 35, so letting go recentres. Otherwise the input accumulates
    // and the clamp below limits it.
    if (autoZeroHorizontalOnMobile) t.y = Between(a, b, h * 0.5f + 0.5f);
    else t.y += h * rotationSpeed;
    if (autoZeroVerticalOnMobile) t.x = Between(c, d, v * 0.5f + 0.5f);
    else t.x += v * rotationSpeed;
    if (t.y < a) t.y = a;
    else if (t.y > b) t.y = b;
    if (t.x < c) t.x = c;
    else if (t.x > d) t.x = d;
}

void VehicleCamera::TargetFromPointer() {
    Vector2 screen{1, 1};
    if (UiSystem* ui = context().TryGet<UiSystem>()) screen = ui->screenSize();
    const Vector2 pointer = Input::mousePosition();
    const float a = rotationRangeY.x * 0.5f, b = rotationRangeY.y * 0.5f;
    const float c = rotationRangeX.x * 0.5f, d = rotationRangeX.y * 0.5f;
    // With a range of {-70, 70}, a pointer at 480 of 1920 pixels gives -35 + 70 * 0.25 = -17.5
    // degrees. A screen size of zero gives the lower limit instead of a division by zero.
    m_TargetAngles.y = Between(a, b, screen.x > 0 ? pointer.x / screen.x : 0.0f);
    m_TargetAngles.x = Between(c, d, screen.y > 0 ? pointer.y / screen.y : 0.0f);
}

void VehicleCamera::Update() {
    PlayerInputManager* input = PlayerInputManager::instance();
    if (input && input->ChangeCamera) ToggleView();
    Transform* anchor = CameraAnchor.get();
    Transform* separate = SeperateObject.get();
    // Tested after the toggle, so a change of view takes effect in the same frame. The follow
    // angles stay frozen meanwhile and turning resumes from them.
    if (!TpCamActive && FPCameraStatic) {
        if (anchor) anchor->SetLocalRotation(m_OriginalRotation);
        if (separate) separate->SetLocalRotation(s_OriginalRotation);
        return;
    }
    if (relative) TargetFromLookInput(input ? input->MouseX : 0.0f, input ? input->MouseY : 0.0f);
    else TargetFromPointer();
    const float dt = Time::deltaTime();
    // SmoothDamp keeps its running speed in m_FollowVelocity, which must therefore persist between
    // frames.
    m_FollowAngles.x = Mathf::SmoothDamp(m_FollowAngles.x, m_TargetAngles.x, m_FollowVelocity.x, dampingTime, dt);
    m_FollowAngles.y = Mathf::SmoothDamp(m_FollowAngles.y, m_TargetAngles.y, m_FollowVelocity.y, dampingTime, dt);
    const float p = m_FollowAngles.x, y = m_FollowAngles.y;
    if (!separate) {
        if (anchor) anchor->SetLocalRotation(m_OriginalRotation * Quaternion::Euler(-p, y, 0));
        return;
    }
    if (anchor) anchor->SetLocalRotation(m_OriginalRotation * Quaternion::Euler(0, y, 0));
    separate->SetLocalRotation(s_OriginalRotation * Quaternion::Euler(-p, 0, 0));
}

}  // namespace ft
