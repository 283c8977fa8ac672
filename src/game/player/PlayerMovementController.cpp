// PlayerMovementController.cpp -- look, lean and the grounded/airborne movement step of the local avatar.
#include "game/player/PlayerMovementController.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "game/match/DamageRules.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "net/NetClient.h"
#include "net/NetView.h"

namespace ft {

namespace {

// One over the square root of two. With both axes at 1 the raw input is 1.414 long, and scaling
// each axis by this brings it back to about 1.
constexpr float kDiagonalFactor = 0.7071f;
constexpr float kLandingSoundDrop = 0.3f;  // smaller drops land silently
constexpr float kFallDamageMinimum = 2.5f;
constexpr float kFallDamagePerUnit = 7.0f;
constexpr float kWadeStepBase = 4.0f;      // wade step interval × speed
constexpr float kWadeVolume = 0.5f;
constexpr float kAnimatorDamping = 0.1f;   // seconds
constexpr float kCameraLandFade = 0.1f;    // seconds
constexpr float kCrouchBlendRate = 10.0f;  // per second
constexpr float kMovingSpeed = 0.1f;       // controller speed above which the avatar counts as moving

// Covers the avatar's root and whatever hangs below it, so hit boxes on child objects count as the
// avatar's own.
bool IsOwnCollider(const Collider* c, const Transform* self) {
    return c && c->transform() && (c->transform() == self || c->transform()->IsChildOf(self));
}

// A downward ray that looks through the avatar's own colliders (its hit boxes sit below the
// controller's origin and would otherwise be taken for ground).
bool GroundRay(Vector3 origin, float maxDistance, const Transform* self, RaycastHit& out) {
    // How far below the caller's origin the current ray starts. It shortens the remaining range
    // and is added back to the hit, so the caller gets a distance from its own origin.
    float travelled = 0.0f;
    // Each pass gets past one own collider. After eight of them the search gives up and reports no
    // ground.
    for (int i = 0; i < 8; ++i) {
        RaycastHit h;
        float left = std::isinf(maxDistance) ? maxDistance : maxDistance - travelled;
        if (left < 0.0f) return false;
        if (!Physics::Raycast(origin, Vector3::down(), h, left, Physics::DefaultRaycastLayers,
                              QueryTriggerInteraction::Ignore))
            return false;
        if (!IsOwnCollider(h.collider, self)) {
            h.distance += travelled;
            out = h;
            return true;
        }
        // The extra millimetre starts the next ray beyond the surface just hit, so it is not found
        // again. With a range of 1.3 and an own hit box at 0.4, the next ray starts 0.401 lower
        // with 0.899 left; ground 0.6 further on is reported at 1.001.
        const float step = h.distance + 1e-3f;
        travelled += step;
        origin = origin + Vector3::down() * step;
    }
    return false;
}

}  // namespace

// View rotator ---------------------------------------------------------------------------------

void MouseLook::Init(Transform* character, Transform* camera) {
    // The targets are read from the transforms here only; LookRotation then adds to them and
    // drives the transforms from them. Code that turns the avatar or the camera by other means has
    // to call Init again, or the next look step pulls the old orientation back.
    characterTargetRot_ = character ? character->localRotation() : Quaternion::identity();
    cameraTargetRot_ = camera ? camera->localRotation() : Quaternion::identity();
}

// Yaw goes to the character and pitch to the camera, so the body stays upright while the view
// tilts. The mouse values are turns for this frame already, which is why deltaTime is used for the
// smoothing alone.
void MouseLook::LookRotation(Transform* character, Transform* camera, float mouseX, float mouseY, float deltaTime) {
    const float yaw = mouseX * XSensitivity;
    const float pitch = mouseY * YSensitivity;
    characterTargetRot_ = characterTargetRot_ * Quaternion::Euler(0.0f, yaw, 0.0f);
    // MouseY counts up as positive, hence the minus sign.
    cameraTargetRot_ = cameraTargetRot_ * Quaternion::Euler(-pitch, 0.0f, 0.0f);
    if (clampVerticalRotation) cameraTargetRot_ = ClampRotationAroundXAxis(cameraTargetRot_);

    if (smooth) {
        // The share of the remaining turn covered this frame. A smoothTime of 5 at 0.02 s gives
        // 0.1, so a larger smoothTime follows the mouse faster.
        const float t = smoothTime * deltaTime;
        if (character) character->SetLocalRotation(Quaternion::Slerp(character->localRotation(), characterTargetRot_, t));
        if (camera) camera->SetLocalRotation(Quaternion::Slerp(camera->localRotation(), cameraTargetRot_, t));
    } else {
        if (character) character->SetLocalRotation(characterTargetRot_);
        if (camera) camera->SetLocalRotation(cameraTargetRot_);
    }
}

// For a pure pitch by angle a, x/w is tan(a/2), so the arctangent doubled gives the pitch in
// degrees, which can be clamped and turned back. With MaximumX at 90, a pitch of 120 has x/w =
// 1.732, is clamped to 90 and leaves x = 1, w = 1, normalized to 0.7071 each.
Quaternion MouseLook::ClampRotationAroundXAxis(Quaternion q) const {
    if (std::fabs(q.w) < 1e-6f) return q;  // exactly upside down: no pitch to measure
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1.0f;
    float angleX = 2.0f * Mathf::Rad2Deg * std::atan(q.x);
    angleX = Mathf::Clamp(angleX, MinimumX, MaximumX);
    q.x = std::tan(0.5f * Mathf::Deg2Rad * angleX);
    // The engine expects unit rotations; scaling does not change the rotation described.
    return q.normalized();
}

// Component ------------------------------------------------------------------------------------

PlayerMovementController::PlayerMovementController() {
    // These strings have to match the messages WaterTrigger sends to the player object.
    Expose("PlayerEnterWater", &PlayerMovementController::PlayerEnterWater);
    Expose("PlayerExitWater", &PlayerMovementController::PlayerExitWater);
}

void PlayerMovementController::Awake() {
    // Done before the first Update, so the first look step adds to the orientation the avatar was
    // placed with.
    PlayerMouseLook.Init(transform(), PlayerWeaponHolder.get());
}

void PlayerMovementController::Start() {
    if (GameObject* legs = PlayerLegs.get()) legs->SetActive(true);
    // Movement does nothing until this is set.
    myTransform_ = transform();
    PlayerMovementSpeed_ = walkSpeed;
    if (CharacterController* cc = controller.get()) {
        // Reaches from the middle of the capsule to one radius below its foot: height 2 and radius
        // 0.4 give 1.4. It is worked out once, from the height the controller has at this moment.
        rayDistance_ = cc->height * 0.5f + cc->radius;
        // Just under the controller's own limit, so the slide begins slightly before the
        // controller refuses the slope: a limit of 45 slides above 44.9 degrees.
        slideLimit_ = cc->slopeLimit - 0.1f;
    } else {
        Log::Error("PlayerMovementController on '{}': no character controller set; the avatar cannot move", name());
    }
    // Starts full, so the first jump needs no waiting.
    jumpTimer_ = antiBunnyHopFactor;
}

// GroundedStep compares this speed with kMovingSpeed to tell real motion from mere input. It
// includes the vertical part.
void PlayerMovementController::FixedUpdate() {
    if (CharacterController* cc = controller.get()) PlayerMovementVelocity = cc->velocity().magnitude();
}

// Kept as the starting point of GroundedStep's second ground ray.
void PlayerMovementController::OnControllerColliderHit(const ControllerColliderHit& hit) {
    if (hit.controller && hit.controller == controller.get()) contactPoint_ = hit.point;
}

// The view turns first because Movement converts the input with the avatar's rotation; in the
// other order the avatar would walk along last frame's heading.
void PlayerMovementController::Update() {
    ViewRotation();
    Leaning();
    Movement();
}

void PlayerMovementController::ViewRotation() {
    PlayerInputManager* input = PlayerInputManager::instance();
    const float mx = input ? input->MouseX : 0.0f;
    const float my = input ? input->MouseY : 0.0f;
    PlayerMouseLook.LookRotation(transform(), PlayerWeaponHolder.get(), mx, my, Time::deltaTime());
}

// Left wins when both keys are held, and left Shift cancels either. With no lean wanted the target
// is 0, so the avatar straightens at the same LeanSpeed it leaned with.
void PlayerMovementController::Leaning() {
    PlayerInputManager* input = PlayerInputManager::instance();
    const bool shift = Input::GetKey("LeftShift");
    float target = 0.0f;
    if (input && input->LeanLeft && !shift) target = MaxLeanAngle;
    else if (input && input->LeanRight && !shift) target = -MaxLeanAngle;
    CurrentLeanAngle_ = Mathf::MoveTowardsAngle(CurrentLeanAngle_, target, LeanSpeed * Time::deltaTime());
    if (Transform* pivot = LeaningPivotTransform.get())
        pivot->SetLocalRotation(Quaternion::AngleAxis(CurrentLeanAngle_, Vector3::forward()));
}

// Null while either the third-person controller or its animator is not set; callers check.
Animator* PlayerMovementController::BodyAnimator() const {
    ft::PlayerThirdPersonController* tp = PlayerThirdPersonController.get();
    return tp ? tp->PlayerThirdPersonAnimator.get() : nullptr;
}

// The body and the legs are animated separately, so a state written to one alone would leave the
// two halves in different poses. Either may be missing.
void PlayerMovementController::SetBoth(const char* parameter, bool value) {
    if (Animator* a = BodyAnimator()) a->SetBool(parameter, value);
    if (Animator* a = PlayerLegsAnimator.get()) a->SetBool(parameter, value);
}

// The damping eases the parameter towards the value over successive calls, so it has to be called
// every frame, not just when the input changes.
void PlayerMovementController::SetBothFloatDamped(const char* parameter, float value) {
    const float dt = Time::deltaTime();
    if (Animator* a = BodyAnimator()) a->SetFloat(parameter, value, kAnimatorDamping, dt);
    if (Animator* a = PlayerLegsAnimator.get()) a->SetFloat(parameter, value, kAnimatorDamping, dt);
}

void PlayerMovementController::Movement() {
    CharacterController* cc = controller.get();
    if (!cc || !myTransform_) return;
    PlayerInputManager* input = PlayerInputManager::instance();
    const float inputX = input ? input->InputX : 0.0f;
    const float inputY = input ? input->InputY : 0.0f;
    const float f = (inputX != 0.0f && inputY != 0.0f && limitDiagonalSpeed) ? kDiagonalFactor : 1.0f;

    // grounded_ is still the result of last frame's Move here; it also picks the step below.
    SetBoth("Grounded", grounded_);
    if (grounded_) GroundedStep(*cc, input, inputX, inputY, f);
    else AirborneStep(inputX, inputY, f);

    // Applied on the ground too, where GroundedStep has just rewritten moveDirection_, so the pull
    // does not build up from frame to frame.
    moveDirection_.y -= gravity * Time::deltaTime();

    GameManager* hub = GameManager::instance();
    // No move is made without a hub, when dead or in a vehicle. Clearing grounded_ sends the
    // following frames through AirborneStep until a Move touches ground again.
    if (!hub || !hub->IsAlive || hub->InVehicle) {
        grounded_ = false;
        return;
    }
    // moveDirection_ is a velocity and Move takes a displacement. Contact below the capsule
    // decides which step runs next frame.
    const CollisionFlags flags = cc->Move(moveDirection_ * Time::deltaTime());
    grounded_ = Any(flags & CollisionFlags::Below);
}

// The order matters: the probe feeds the slide, the stance picks the crouch pace, the pace sets
// the speed that the direction and the footsteps use, and the jump comes last because it
// overwrites the vertical speed.
void PlayerMovementController::GroundedStep(CharacterController& cc, PlayerInputManager* input, float inputX,
                                            float inputY, float f) {
    const bool crouch = input && input->Crouch;
    const bool sprint = input && input->Sprint;
    const bool jump = input && input->Jump;
    PlayerStats* stats = PlayerStatistics.get();
    const float dt = Time::deltaTime();

    SetBothFloatDamped("Vertical", inputY);
    SetBothFloatDamped("Horizontal", inputX);
    // Restored each grounded frame, so another value put into gravity lasts only while airborne.
    gravity = NormalGravity;

    // Ground probe: straight below first, then from the last contact when the capsule stands on
    // an edge the first ray misses.
    hasHit_ = GroundRay(myTransform_->position(), rayDistance_, myTransform_, hit_);
    // Starts one unit above the contact so the ray does not begin inside the surface, and has no
    // length limit.
    if (!hasHit_) hasHit_ = GroundRay(contactPoint_ + Vector3::up(), Mathf::Infinity, myTransform_, hit_);
    // Stays 0, as on level ground, when nothing was hit or the normal is empty.
    float slopeAngle = 0.0f;
    if (hasHit_ && hit_.normal.sqrMagnitude() > 0.0f) slopeAngle = Vector3::Angle(hit_.normal, Vector3::up());

    Landing(cc);

    if (!WasStanding) {
        WasStanding = true;
        if (Animator* a = BodyAnimator()) a->SetBool("Jump", false);
    }

    // Stance. Sprinting stands the avatar up.
    Transform* holder = PlayerWeaponHolder.get();
    // A frame of 0.02 s covers a fifth of the remaining way; the clamp stops frames longer than
    // 0.1 s from overshooting.
    const float blend = Mathf::Clamp01(dt * kCrouchBlendRate);
    if (crouch && !sprint) {
        PlayerStanceState = PlayerStance::Crouching;
        if (holder) holder->SetLocalPosition(Vector3::Lerp(holder->localPosition(), PlayerCameraOffset, blend));
        // The capsule changes size at once while the camera holder eases. Landing compares the
        // height with these same fields.
        cc.height = PlayerCrouchedHeight;
        cc.center = PlayerCenterOffset;
        SetBoth("Crouched", true);
    } else {
        PlayerStanceState = PlayerStance::Standing;
        if (holder) holder->SetLocalPosition(Vector3::Lerp(holder->localPosition(), Vector3::zero(), blend));
        cc.height = PlayerNormalHeight;
        cc.center = Vector3::zero();
        SetBoth("Crouched", false);
    }

    // Pace.
    const bool moving = (inputX != 0.0f || inputY != 0.0f) && PlayerMovementVelocity > kMovingSpeed;
    // Input alone is not enough: an avatar pushing against a wall has no measured speed and counts
    // as idle.
    if (moving && sprint) {
        PlayerWalkingState = WalkingState::Running;
        PlayerMovementSpeed_ = runSpeed;
        SetBoth("Sprinting", true);
        // Lengthens the step interval in Footsteps.
        if (stats) stats->RunMultiplier = 1.3f;
        // Waiting for the camera to be free keeps the run clip from restarting every frame and
        // from cutting off the landing clip.
        if (Animation* cam = PlayerCameraAnimationComponent.get(); cam && !cam->isPlaying() && !PlayerCameraRun.empty())
            cam->Play(PlayerCameraRun);
    } else if (moving) {
        PlayerWalkingState = WalkingState::Walking;
        PlayerMovementSpeed_ = PlayerStanceState == PlayerStance::Crouching ? PlayerCrouchSpeed : walkSpeed;
        if (stats) stats->RunMultiplier = 1.0f;
        SetBoth("Sprinting", false);
    } else {
        // The speed of the last pace is kept: a start from rest accelerates with it.
        PlayerWalkingState = WalkingState::Idle;
        if (stats) stats->RunMultiplier = 1.0f;
        SetBoth("Sprinting", false);
    }

    // Direction. Without any ground data the input moves the avatar.
    const bool slide = hasHit_ && ((slopeAngle > slideLimit_ && slideWhenOverSlopeLimit) ||
                                   (slideOnTaggedObjects && hit_.collider && hit_.collider->CompareTag("Slide")));
    if (slide) {
        // Flips the normal's height and removes the part along the normal, leaving the downhill
        // direction. For n = (0.6, 0.8, 0) the flipped vector is (0.6, -0.8, 0), its dot with n is
        // -0.28, and the result is (0.768, -0.576, 0), normalized to (0.8, -0.6, 0).
        const Vector3 n = hit_.normal.normalized();
        Vector3 down{n.x, -n.y, n.z};
        down = (down - n * Vector3::Dot(down, n)).normalized();
        moveDirection_ = down * slideSpeed;
        // Also denies air control if the avatar slides off an edge, until it next stands on ground
        // it can walk on.
        playerControl_ = false;
    } else {
        // The downward part holds the avatar against the ground on slopes and small steps, so Move
        // keeps reporting contact below. It is scaled by the pace as well: 0.75 at speed 4 presses
        // down at 3.
        const Vector3 local{inputX * f, -antiBumpFactor, inputY * f};
        moveDirection_ = myTransform_->TransformDirection(local) * PlayerMovementSpeed_;
        playerControl_ = true;
    }

    // Needs the speed and RunMultiplier chosen above.
    Footsteps(cc);

    // Counts grounded frames without the jump input. While the input stays set the timer stands
    // still, so a held key does not jump again on each landing.
    if (!jump) {
        ++jumpTimer_;
    } else if (jumpTimer_ >= antiBunnyHopFactor) {
        // Replaces the downward press; the horizontal speed carries into the air.
        moveDirection_.y = jumpSpeed;
        jumpTimer_ = 0;
    }
}

// Acts once per recorded fall, on the first grounded frame after it.
void PlayerMovementController::Landing(CharacterController& cc) {
    if (!falling_) return;
    falling_ = false;
    SetBoth("Jump", false);
    const float y = myTransform_->position().y;
    // Exact comparison works because GroundedStep assigns the height straight from these fields.
    // With another height the landing has no sound or camera clip.
    const bool knownHeight = cc.height == PlayerNormalHeight || cc.height == PlayerCrouchedHeight;
    if (knownHeight && y < fallStartLevel_ - kLandingSoundDrop && !InWater) {
        PlayerStats* stats = PlayerStatistics.get();
        if (stats) {
            if (AudioSource* gear = stats->PlayerGearAudioSource.get())
                gear->PlayOneShot(stats->GearPlayerLandSound, stats->GearSoundVolume);
        }
        if (Animation* cam = PlayerCameraAnimationComponent.get(); cam && !PlayerCameraLand.empty())
            cam->CrossFade(PlayerCameraLand, kCameraLandFade);
    }
    // Checked apart from the effects above, so neither water nor an unknown height prevents the
    // damage. The drop must also exceed kFallDamageMinimum.
    if (y < fallStartLevel_ - fallingDamageThreshold) FallingDamageAlert(fallStartLevel_ - y);
}

void PlayerMovementController::Footsteps(CharacterController& cc) {
    PlayerStats* stats = PlayerStatistics.get();
    if (!stats) return;
    GameManager* hub = GameManager::instance();
    const bool inVehicle = hub && hub->InVehicle;
    const float speed = cc.velocity().magnitude();
    const float now = Time::time();

    if (speed > kMovingSpeed && stats->StepTimer <= now && !inVehicle) {
        AudioSource* source = stats->FootstepAudiosource.get();
        std::string kind;
        if (!InWater) {
            // A faster pace shortens the interval: StepInterval 2 at speed 4 gives 0.5 s, and
            // running at 8 gives 1.3 × 2 / 8 = 0.325 s. The pace speeds are divisors here and must
            // stay above zero.
            stats->StepTimer = now + stats->RunMultiplier * (stats->StepInterval / PlayerMovementSpeed_);
            if (source && !stats->FootstepSounds.empty()) {
                const int i = Random::RangeI(0, int(stats->FootstepSounds.size()));
                source->PlayOneShot(stats->FootstepSounds[size_t(i)], stats->FootStepVolume);
            }
            kind = "Normal";
        } else {
            stats->StepTimer = now + (kWadeStepBase / PlayerMovementSpeed_) * stats->RunMultiplier;
            if (source) source->PlayOneShot(stats->PlayerWaterWadeSound, kWadeVolume);
            kind = "Water";
        }
        // The owner has already heard the step, so only the others are told, and they are told
        // even when no local source is set.
        if (NetView* view = PlayerVarnetView.get()) view->RPC("PlayFootstepSoundNetwork", RpcTarget::Others, kind);
    }

    // Breathing keeps its own timer, independent of the steps.
    if (speed > 0.0f && PlayerWalkingState == WalkingState::Running && stats->SprintBreathTimer <= now && !inVehicle) {
        stats->SprintBreathTimer = now + stats->SprintBreathInterval;
        AudioSource* gear = stats->PlayerGearAudioSource.get();
        if (gear && !stats->PlayerSprintBreathSounds.empty()) {
            const int i = Random::RangeI(0, int(stats->PlayerSprintBreathSounds.size()));
            gear->PlayOneShot(stats->PlayerSprintBreathSounds[size_t(i)], stats->BreathSoundVolume);
        }
    }
}

void PlayerMovementController::AirborneStep(float inputX, float inputY, float f) {
    // PlayerMovementSpeed_ is left alone, so air control goes on with the pace of the take-off.
    if (PlayerWalkingState == WalkingState::Walking || PlayerWalkingState == WalkingState::Running)
        PlayerWalkingState = WalkingState::Idle;
    // A crouched take-off starts no fall record: no landing effects, no fall damage.
    if (!falling_ && PlayerStanceState == PlayerStance::Standing) {
        falling_ = true;
        // The height where the ground was lost, not the top of the jump: leaving at 10, rising to
        // 11 and landing at 6 counts as a fall of 4.
        fallStartLevel_ = myTransform_->position().y;
        SetBoth("Jump", true);
    }
    // Only x and z are replaced, so the jump and gravity go on undisturbed. Without air control
    // the avatar keeps its take-off velocity.
    if (airControl && playerControl_) {
        const float s = PlayerMovementSpeed_ * f;
        const Vector3 horizontal = myTransform_->TransformDirection(Vector3{inputX * s, 0.0f, inputY * s});
        moveDirection_.x = horizontal.x;
        moveDirection_.z = horizontal.z;
    }
}

// The whole drop is charged, not just the part above the minimum: 2.5 costs nothing, 2.6 costs 18
// and 4 costs 28.
void PlayerMovementController::FallingDamageAlert(float fallDistance) {
    if (!(fallDistance > kFallDamageMinimum)) return;
    // Capped before the conversion: a fall from any height kills, and no height overflows the int.
    const int32_t damage = Mathf::RoundToEven(
        std::min(double(fallDistance) * double(kFallDamagePerUnit), double(kLethalHazardDamage)));
    NetView* view = PlayerVarnetView.get();
    NetClient* net = NetClient::Current();
    // Both are needed: the view carries the damage, and the client supplies the local player it is
    // attributed to.
    if (!view || !net) {
        Log::Warning("PlayerMovementController on '{}': fall damage {} not sent: no network view or client", name(),
                     damage);
        return;
    }
    SendPlayerDamage(view, {damage, 1.0f, net->localPlayer(), hazard::Falling, true});
}

}  // namespace ft
