// PlayerInputManager.cpp -- per-frame sampling of keyboard, mouse and touch controls.
#include "game/player/PlayerInputManager.h"

#include <tuple>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/SingleInstance.h"
#include "engine/input/Input.h"
#include "game/player/FixedButton.h"
#include "game/player/FixedTouchField.h"
#include "game/player/InputMobile.h"
#include "game/match/PlayerSettings.h"

#include "game/match/GameManager.h"

namespace ft {
namespace {

// Turns key bindings, mouse axes and on-screen buttons into the manager's flags and axes, frame by
// frame while a match is active. Update gathers the match, vehicle and pause-menu state and hands
// it to Sample, which chooses between the on-foot sampler, the vehicle sampler and the clearing
// step. Both samplers share the movement, look, attack and use helpers, so touch and desktop input
// end in the same fields. A field that the chosen path does not write keeps its value from an
// earlier frame.
bool ButtonPressed(const Ref<FixedButton>& b) {
    FixedButton* p = b.get();
    return p && p->Pressed;
}

const KeyBindings& Keys() { return PlayerSettings::Current().keys; }
bool Held(InputAction a) { return Keys().Held(a); }
bool Down(InputAction a) { return Keys().WentDown(a); }

// The walking axes follow the bound keys; the arrows keep working beside them.
void ApplyMovementKeys() {
    Input* in = Input::Current();
    if (!in) return;
    const KeyBindings& keys = Keys();
    for (auto [axis, neg, pos] : {std::tuple{"Horizontal", InputAction::MoveLeft, InputAction::MoveRight},
                                  std::tuple{"Vertical", InputAction::MoveBack, InputAction::MoveForward}}) {
        const AxisDefinition* current = in->FindAxis(axis);
        // This runs on every desktop sample, so an axis is redefined only when one of its keys
        // differs from the binding. An axis that is not defined is left alone.
        if (!current || (current->negative == keys.Key(neg) && current->positive == keys.Key(pos))) continue;
        // Starts from a copy so that the axis keeps its other settings when the two keys change.
        AxisDefinition def = *current;
        def.negative = keys.Key(neg);
        def.positive = keys.Key(pos);
        in->DefineAxis(def);
    }
}

}  // namespace

PlayerInputManager::PlayerInputManager() = default;

PlayerInputManager* PlayerInputManager::instance() { return CurrentInstance<PlayerInputManager>(); }

void PlayerInputManager::Awake() {
    if (!ClaimFirstInstance(this)) return;
    RegisterControls();
}

bool PlayerInputManager::touchMode() const { return testMobileUI || Input::isMobilePlatform(); }

// Without a hub the match counts as inactive and Sample does nothing; without a HUD the pause menu
// counts as closed.
void PlayerInputManager::Update() {
    bool matchActive = false, inVehicle = false, paused = false;
    if (GameManager* hub = GameManager::instance()) {
        matchActive = hub->MatchActive;
        inVehicle = hub->InVehicle;
    }
    if (MatchHud* hud = MatchHud::instance()) paused = hud->Paused;
    Sample(matchActive, inVehicle, paused);
}

// Frozen on foot, nothing is sampled and the walking input is cleared. With the pause menu open it
// is cleared too, even when SampleOnFoot has just run, so the cleared values win. Outside a match
// the fields are not touched at all.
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
        ApplyMovementKeys();
        InputX = Input::GetAxis("Horizontal");
        InputY = Input::GetAxis("Vertical");
    }
}

void PlayerInputManager::SampleLookAxes(bool touch) {
    if (touch) {
        Vector2 source;
        if (InputMobile* m = inputMobile.get()) {
            FixedButton* fire = m->fire.get();
            // Dragging on the fire button turns the view as well, and replaces the look area's
            // drag instead of adding to it. The threshold is a squared length: 1e-10 means about
            // 0.00001 pixel, so in effect it asks whether the finger moved.
            if (fire && fire->TouchDist.sqrMagnitude() >= 1e-10f) source = fire->TouchDist;
            else if (FixedTouchField* rotate = m->rotate.get()) source = rotate->TouchDist;
        }
        MouseX = source.x * kTouchLookFactor * AimSpeedModifier * Sensevity;
        MouseY = source.y * kTouchLookFactor * AimSpeedModifier * Sensevity;
    } else {
        MouseX = Input::GetAxis("Mouse X") * AimSpeedModifier * factorSensevityInEditor * Sensevity;
        MouseY = Input::GetAxis("Mouse Y") * AimSpeedModifier * factorSensevityInEditor * Sensevity;
        if (PlayerSettings::Current().invertY) MouseY = -MouseY;
    }
}

// IsAuto matters only with keys: an automatic weapon attacks while the key is held, any other for
// the one frame it goes down. The touch button reports its held state either way.
void PlayerInputManager::SampleAttack(bool touch) {
    if (touch) Attack = inputMobile && ButtonPressed(inputMobile->fire);
    else Attack = IsAuto ? Held(InputAction::Fire) : Down(InputAction::Fire);
}

void PlayerInputManager::SampleOnFoot(bool touch) {
    InputMobile* m = inputMobile.get();
    auto mobile = [m](Ref<FixedButton> InputMobile::*button) { return m && ButtonPressed(m->*button); };
    SampleMovementAxes(touch);
    SampleLookAxes(touch);
    Jump = touch ? mobile(&InputMobile::jump) : Down(InputAction::Jump);
    Sprint = touch ? false : Held(InputAction::Sprint);
    // The key as well on a keyboard: while the pointer is captured the on-screen button cannot be clicked.
    Reload = mobile(&InputMobile::reload) || (!touch && Down(InputAction::Reload));
    SampleAttack(touch);
    Aim = touch ? mobile(&InputMobile::aim) : Held(InputAction::Aim);
    NextWeapon = touch ? mobile(&InputMobile::changeWeapon) : Down(InputAction::NextWeapon);
    // Leaning, suicide, scoreboard and fire mode have no on-screen button here, so their keys are
    // read in touch mode too.
    LeanLeft = Held(InputAction::LeanLeft);
    LeanRight = Held(InputAction::LeanRight);
    Suicide = Down(InputAction::Suicide);
    // The on-screen pause button shows in touch mode only; a keyboard pauses with Escape instead.
    Pause = mobile(&InputMobile::pause) || (!touch && Input::GetKeyDown("Escape"));
    UseButton = UsePressed(touch);
    Scoreboard = Held(InputAction::Scoreboard);
    SwitchFireMode = Down(InputAction::FireMode);
    Crouch = touch ? mobile(&InputMobile::down) : Held(InputAction::Crouch);
    // The seat keys are read only in a vehicle; without this reset a press from the last seated
    // frame would stay set on foot.
    FirstSeat = SecondSeat = false;
}

// Reduces the held touch button to a single press: held over three samples it gives true, false,
// false. Both samplers share useHeld_, so a finger still down when sampling passes from walking to
// the vehicle does not count as a second press.
bool PlayerInputManager::UsePressed(bool touch) {
    const bool held = touch && inputMobile && ButtonPressed(inputMobile->use);
    const bool down = held && !useHeld_;
    useHeld_ = held;
    return Down(InputAction::Use) || down;
}

// Sprint, Aim, Reload and the lean flags are not written here and keep the values they had before.
void PlayerInputManager::SampleInVehicle(bool touch) {
    InputMobile* m = inputMobile.get();
    ChangeCamera = Down(InputAction::ChangeCamera);
    UseButton = UsePressed(touch);
    Pause = touch ? (m && ButtonPressed(m->pause)) : Input::GetKeyDown("Escape");
    Scoreboard = Held(InputAction::Scoreboard);
    SampleMovementAxes(touch);
    SampleLookAxes(touch);
    // Seated, Jump is the brake: held, like the touch button, or it would brake for one step.
    Jump = touch ? (m && ButtonPressed(m->jump)) : Held(InputAction::Jump);
    FirstSeat = Down(InputAction::FirstSeat);
    SecondSeat = Down(InputAction::SecondSeat);
    SampleAttack(touch);
}

void PlayerInputManager::ClearWalking() {
    Attack = ChangeCamera = LeanLeft = LeanRight = Sprint = UseButton = false;
    SwitchFireMode = Crouch = FirstSeat = SecondSeat = false;
    MouseX = MouseY = InputX = InputY = 0;
    // Jump, Aim, Reload, NextWeapon and Suicide keep their last values.
    Pause = Input::GetKeyDown("Escape");
    // Pause and Scoreboard are still read while the rest is cleared. Pause comes from Escape alone
    // here, replacing what SampleOnFoot may have read from the on-screen button.
    Scoreboard = Held(InputAction::Scoreboard);
}

}  // namespace ft
