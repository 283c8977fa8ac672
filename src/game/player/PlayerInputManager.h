// PlayerInputManager.h -- the one place gameplay code reads the player's intentions from.
//
// Once per frame while a match runs it samples either keyboard and mouse or the on-screen touch
// controls into the public fields below. Consumers read the fields; they never ask the devices.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/match/MatchHud.h"

namespace ft {

class InputMobile;

class PlayerInputManager : public MatchControls {
public:
    PlayerInputManager();

    // The manager of this context; a second one destroys its own object.
    static PlayerInputManager* instance();

    bool testMobileUI = false;          // scene: forces touch mode on any platform
    // The mouse axis gives 0.1 a pixel and the view turns 2 degrees an axis unit (PlayerMouseLook):
    // these make one pixel of mouse motion or touch drag PlayerSettings::kLookDegreesPerPixel at 1.
    static constexpr float kMouseLookFactor = 0.35f;
    static constexpr float kTouchLookFactor = 0.035f;
    float Sensevity = 1.0f;             // written by ChangeMouseSensivety; multiplies both look axes
    float AimSpeedModifier = 1.0f;      // the weapon's aim factor while aiming, else 1
    float InputX = 0;                   // sideways, right positive (touch: -2..2)
    float InputY = 0;                   // forward positive
    float MouseX = 0;                   // look delta of this frame
    float MouseY = 0;                   // up positive
    bool Jump = false;
    bool Sprint = false;
    bool IsAuto = false;  // written by the weapon in hand: automatic fire samples Attack as held
    bool Attack = false;
    bool Aim = false;
    bool Reload = false;
    bool NextWeapon = false;
    bool FirstSeat = false;
    bool SecondSeat = false;
    bool LeanLeft = false;
    bool LeanRight = false;
    bool ChangeCamera = false;
    bool Suicide = false;
    bool Pause = false;
    bool UseButton = false;
    bool Scoreboard = false;
    bool SwitchFireMode = false;
    bool Crouch = false;
    Ref<InputMobile> inputMobile;  // set by InputMobile when it starts

    // Touch mode: Android, or testMobileUI.
    bool touchMode() const;

    void Awake() override;
    void Update() override;

    // The sampling step with explicit hub state (Update reads it from the hub).
    void Sample(bool matchActive, bool inVehicle, bool pauseMenuOpen);

private:
    void SampleMovementAxes(bool touch);
    void SampleLookAxes(bool touch);
    void SampleAttack(bool touch);
    void SampleOnFoot(bool touch);
    void SampleInVehicle(bool touch);
    void ClearWalking();
    // F pressed, or in touch mode the use button gone down this frame (a press, not a hold:
    // entering and leaving a vehicle are each one press).
    bool UsePressed(bool touch);

    float factorMove = 2.0f;               // on-screen joystick multiplier
    float factorSensevityInEditor = kMouseLookFactor;  // mouse look multiplier
    bool useHeld_ = false;                 // the touch use button, last frame
};

}  // namespace ft
