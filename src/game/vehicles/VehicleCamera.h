// VehicleCamera.h -- the view of one vehicle seat: a third-person camera on a pivot that the look
// input turns within limits (smoothed), a first-person camera, and the change-camera key between
// them. With a separate object the pivot only yaws and the separate object takes the pitch: on the
// gunner's seat the pivot is the turret base and the separate object the gun.
//
// A seat component: enabled only on the occupant's client while he holds the seat.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace ft {

class Transform;

class VehicleCamera : public Component {
public:
    enum class CameraType { ThirdPerson = 0, FirstPerson = 1 };

    CameraType CurrentCameraType = CameraType::ThirdPerson;
    Ref<Transform> SeperateObject;  // optional: takes the elevation
    Ref<GameObject> TPCamera;
    Ref<Transform> CameraAnchor;    // the pivot
    bool TpCamActive = false;
    Vector2 rotationRangeY{70, 70};  // yaw between half the first and half the second, degrees
    Vector2 rotationRangeX{70, 70};  // pitch likewise
    float rotationSpeed = 10.0f;     // degrees per unit of look input
    float dampingTime = 0.2f;        // seconds
    bool autoZeroVerticalOnMobile = true;
    bool autoZeroHorizontalOnMobile = false;
    bool relative = true;            // false: the pointer's place on the screen aims
    Ref<GameObject> FPCamera;
    bool FPCameraStatic = true;      // first person holds the pivot at rest

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // The angles (pitch x, yaw y) the pivot heads for and the smoothed ones applied.
    Vector3 targetAngles() const { return m_TargetAngles; }
    Vector3 followAngles() const { return m_FollowAngles; }

private:
    void ToggleView();
    void TargetFromLookInput(float h, float v);
    void TargetFromPointer();

    Quaternion s_OriginalRotation;
    Vector3 m_TargetAngles;
    Vector3 m_FollowAngles;
    Vector3 m_FollowVelocity;
    Quaternion m_OriginalRotation;
};

}  // namespace ft
