// PlayerMovementController.h -- first-person movement of the local avatar: look, lean, walk, sprint,
// crouch, jump, slide, fall (with fall damage), wade, footsteps and breathing.
//
// Disabled in the avatar template; the hub's spawn step enables it (with the character controller)
// on the local player's own avatar only ("EnableOwnerComponents"). The death step disables it.
// Engine messages received: "PlayerEnterWater", "PlayerExitWater".
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Physics.h"

namespace ft {

class Animation;
class AnimationClip;
class Animator;
class CharacterController;
class NetView;
class PlayerInputManager;
class PlayerStats;
class PlayerThirdPersonController;

enum class WalkingState : uint8_t { Idle = 0, Walking = 1, Running = 2 };
enum class PlayerStance : uint8_t { Standing = 0, Crouching = 1 };

// Turns the body about the vertical axis and the camera pivot about its horizontal axis.
class MouseLook {
public:
    float XSensitivity = 2.0f;
    float YSensitivity = 2.0f;
    bool clampVerticalRotation = true;
    float MinimumX = -90.0f;
    float MaximumX = 90.0f;
    bool smooth = false;
    float smoothTime = 5.0f;

    void Init(Transform* character, Transform* camera);
    // mouseX/mouseY: the input manager's look deltas of this frame.
    void LookRotation(Transform* character, Transform* camera, float mouseX, float mouseY, float deltaTime);
    const Quaternion& characterTarget() const { return characterTargetRot_; }
    const Quaternion& cameraTarget() const { return cameraTargetRot_; }

    // Clamps the pitch of a rotation about x (the target is normalised by its w first).
    Quaternion ClampRotationAroundXAxis(Quaternion q) const;

private:
    Quaternion characterTargetRot_;
    Quaternion cameraTargetRot_;
};

class PlayerMovementController : public Component {
public:
    PlayerMovementController();

    MouseLook PlayerMouseLook;
    Ref<Transform> PlayerCamera;          // the first-person camera; read by the weapons
    Ref<Transform> PlayerWeaponHolder;    // camera pivot: pitched by the look, lowered when crouching
    Ref<Component> PlayerWeaponManager;   // the avatar's weapon slots (weapons module)
    Ref<::ft::PlayerThirdPersonController> PlayerThirdPersonController;
    Ref<PlayerStats> PlayerStatistics;    // holds the sound settings and step timers
    Ref<GameObject> PlayerLegs;           // first-person legs model
    Ref<Animator> PlayerLegsAnimator;
    Ref<NetView> PlayerVarnetView;
    float walkSpeed = 6.0f;
    float runSpeed = 11.0f;
    bool InWater = false;
    bool limitDiagonalSpeed = true;
    Ref<CharacterController> controller;
    float PlayerMovementVelocity = 0.0f;  // the controller's speed, refreshed every physics step
    float NormalGravity = 20.0f;
    WalkingState PlayerWalkingState = WalkingState::Idle;
    float jumpSpeed = 8.0f;
    float gravity = 20.0f;
    float fallingDamageThreshold = 10.0f;
    bool WasStanding = false;             // also written by the weapons' movement animation
    PlayerStance PlayerStanceState = PlayerStance::Standing;
    Vector3 PlayerCenterOffset{0, -0.5f, 0};   // controller centre while crouched
    Vector3 PlayerCameraOffset{0, -0.8f, 0};   // holder local position while crouched
    float PlayerNormalHeight = 1.8f;
    float PlayerCrouchSpeed = 3.0f;
    float PlayerCrouchedHeight = 0.8f;
    Ref<Transform> LeaningPivotTransform;
    float LeanSpeed = 100.0f;
    float MaxLeanAngle = 20.0f;
    bool slideWhenOverSlopeLimit = false;
    bool slideOnTaggedObjects = false;
    float slideSpeed = 12.0f;
    bool airControl = false;
    float antiBumpFactor = 0.75f;
    int antiBunnyHopFactor = 1;
    Ref<Animation> PlayerCameraAnimationComponent;
    std::string PlayerCameraLand;  // clip name on the camera animation component
    std::string PlayerCameraRun;

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;

    void PlayerEnterWater() { InWater = true; }
    void PlayerExitWater() { InWater = false; }
    void FallingDamageAlert(float fallDistance);

    // Read-outs for tests and the weapons.
    const Vector3& moveDirection() const { return moveDirection_; }
    bool grounded() const { return grounded_; }
    bool falling() const { return falling_; }
    float currentLeanAngle() const { return CurrentLeanAngle_; }
    float playerMovementSpeed() const { return PlayerMovementSpeed_; }
    int jumpTimer() const { return jumpTimer_; }

private:
    void ViewRotation();
    void Leaning();
    void Movement();
    void GroundedStep(CharacterController& cc, PlayerInputManager* input, float inputX, float inputY, float f);
    void Landing(CharacterController& cc);
    void Footsteps(CharacterController& cc);
    void AirborneStep(float inputX, float inputY, float f);
    Animator* BodyAnimator() const;  // the third-person body's animator, when there is one
    void SetBoth(const char* name, bool value);
    void SetBothFloatDamped(const char* name, float value);

    Vector3 moveDirection_;
    bool grounded_ = false;
    Transform* myTransform_ = nullptr;
    float PlayerMovementSpeed_ = 6.0f;
    RaycastHit hit_;
    bool hasHit_ = false;
    float fallStartLevel_ = 0.0f;
    bool falling_ = false;
    float slideLimit_ = 45.0f;
    float CurrentLeanAngle_ = 0.0f;
    float rayDistance_ = 1.0f;
    Vector3 contactPoint_;
    bool playerControl_ = false;
    int jumpTimer_ = 0;
};

}  // namespace ft
