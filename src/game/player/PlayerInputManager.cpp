// PlayerInputManager.cpp -- per-frame sampling of keyboard, mouse and touch controls.
#include "game/player/PlayerInputManager.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/SingleInstance.h"
#include "engine/input/Input.h"
#include "game/player/FixedButton.h"
#include "game/player/FixedTouchField.h"
#include "game/player/InputMobile.h"

#include "game/match/GameManager.h"

namespace ft {
namespace {

bool ButtonPressed(const Ref<FixedButton>& b) {
    FixedButton* p = b.get();
    return p && p->Pressed;
}

}  // namespace

PlayerInputManager::PlayerInputManager() = default;

PlayerInputManager* PlayerInputManager::instance() { return CurrentInstance<PlayerInputManager>(); }

void PlayerInputManager::Awake() {
    if (!ClaimFirstInstance(this)) return;
    RegisterControls();
}

bool PlayerInputManager::touchMode() const { return testMobileUI || Input::isMobilePlatform(); }

void PlayerInputManager::Update() {
    bool matchActive = false, inVehicle = false, paused = false;
    if (GameManager* hub = GameManager::instance()) {
        matchActive = hub->MatchActive;
        inVehicle = hub->InVehicle;
    }
    if (MatchHud* hud = MatchHud::instance()) paused = hud->Paused;
    Sample(matchActive, inVehicle, paused);
}

void PlayerInputManager::Sample(bool matchActive, bool inVehicle, bool pauseMenuOpen) {
    if (!matchActive) return;
    const bool touch = touchMode();
    if (!FreezePlayerControls && !inVehicle) SampleOnFoot(touch);
    if (FreezePlayerControls && inVehicle && !pauseMenuOpen) SampleInVehicle(touch);
    // Seated, or walking freely: done. A transient seated-but-unfrozen state samples nothing.
    if (!pauseMenuOpen && (!FreezePlayerControls || inVehicle)) return;
    ClearWalking();
}

void PlayerInputManager::SampleMovementAxes(bool touch) {
    if (touch) {
        Vector2 dir = inputMobile ? inputMobile->JoystickDirection() : Vector2{};
        InputX = dir.x * factorMove;
        InputY = dir.y * factorMove;
    } else {
        InputX = Input::GetAxis("Horizontal");
        InputY = Input::GetAxis("Vertical");
    }
}

void PlayerInputManager::SampleLookAxes(bool touch) {
    if (touch) {
        Vector2 source;
        if (InputMobile* m = inputMobile.get()) {
            FixedButton* fire = m->fire.get();
            if (fire && fire->TouchDist.sqrMagnitude() >= 1e-10f) source = fire->TouchDist;
            else if (FixedTouchField* rotate = m->rotate.get()) source = rotate->TouchDist;
        }
        MouseX = source.x * AimSpeedModifier * Sensevity;
        MouseY = source.y * AimSpeedModifier * Sensevity;
    } else {
        MouseX = Input::GetAxis("Mouse X") * AimSpeedModifier * factorSensevityInEditor * Sensevity;
        MouseY = Input::GetAxis("Mouse Y") * AimSpeedModifier * factorSensevityInEditor * Sensevity;
    }
}

void PlayerInputManager::SampleAttack(bool touch) {
    if (touch) Attack = inputMobile && ButtonPressed(inputMobile->fire);
    else Attack = IsAuto ? Input::GetMouseButton(0) : Input::GetMouseButtonDown(0);
}

void PlayerInputManager::SampleOnFoot(bool touch) {
    InputMobile* m = inputMobile.get();
    auto mobile = [m](Ref<FixedButton> InputMobile::*button) { return m && ButtonPressed(m->*button); };
    SampleMovementAxes(touch);
    SampleLookAxes(touch);
    Jump = touch ? mobile(&InputMobile::jump) : Input::GetKeyDown("Space");
    Sprint = touch ? false : Input::GetKey("LeftShift");
    // R as well on a keyboard: while the pointer is captured the on-screen button cannot be clicked.
    Reload = mobile(&InputMobile::reload) || (!touch && Input::GetKeyDown("R"));
    SampleAttack(touch);
    Aim = touch ? mobile(&InputMobile::aim) : Input::GetKey("Mouse1");
    NextWeapon = touch ? mobile(&InputMobile::changeWeapon) : Input::GetKeyDown("Alpha1");
    LeanLeft = Input::GetKey("Q");
    LeanRight = Input::GetKey("E");
    Suicide = Input::GetKeyDown("P");
    Pause = mobile(&InputMobile::pause);
    UseButton = UsePressed(touch);
    Scoreboard = Input::GetKey("Tab");
    SwitchFireMode = Input::GetKeyDown("N");
    Crouch = touch ? mobile(&InputMobile::down) : Input::GetKey("C");
    FirstSeat = SecondSeat = false;
}

bool PlayerInputManager::UsePressed(bool touch) {
    const bool held = touch && inputMobile && ButtonPressed(inputMobile->use);
    const bool down = held && !useHeld_;
    useHeld_ = held;
    return Input::GetKeyDown("F") || down;
}

void PlayerInputManager::SampleInVehicle(bool touch) {
    InputMobile* m = inputMobile.get();
    ChangeCamera = Input::GetKeyDown("V");
    UseButton = UsePressed(touch);
    Pause = touch ? (m && ButtonPressed(m->pause)) : Input::GetKeyDown("Escape");
    Scoreboard = Input::GetKey("Tab");
    SampleMovementAxes(touch);
    SampleLookAxes(touch);
    // Seated, Jump is the brake: held, like the touch button, or it would brake for one step.
    Jump = touch ? (m && ButtonPressed(m->jump)) : Input::GetKey("Space");
    FirstSeat = Input::GetKeyDown("F1");
    SecondSeat = Input::GetKeyDown("F2");
    SampleAttack(touch);
}

void PlayerInputManager::ClearWalking() {
    Attack = ChangeCamera = LeanLeft = LeanRight = Sprint = UseButton = false;
    SwitchFireMode = Crouch = FirstSeat = SecondSeat = false;
    MouseX = MouseY = InputX = InputY = 0;
    // Jump, Aim, Reload, NextWeapon and Suicide keep their last values.
    Pause = Input::GetKeyDown("Escape");
    Scoreboard = Input::GetKey("Tab");
}

}  // namespace ft
