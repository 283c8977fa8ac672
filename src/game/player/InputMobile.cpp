// InputMobile.cpp -- registration of the on-screen controls.
#include "game/player/InputMobile.h"

#include "engine/core/Log.h"
#include "engine/ui/Joystick.h"
#include "game/player/PlayerInputManager.h"

namespace ft {

// Hooks the on-screen controls up to the input manager, which then polls this component for the
// stick and buttons, and shows or hides the touch-only parts whenever touch mode changes.
Vector2 InputMobile::JoystickDirection() const {
    Joystick* j = joystick.get();
    return j ? j->Direction() : Vector2{};
}

void InputMobile::Start() {
    if (PlayerInputManager* m = PlayerInputManager::instance()) m->inputMobile = this;
    else Log::Warning("InputMobile on '{}': no PlayerInputManager in this scene", name());
}

void InputMobile::Update() {
    PlayerInputManager* m = PlayerInputManager::instance();
    // Without a manager this counts as mouse mode. shownMode_ starts at -1, so the first Update
    // applies the visibility either way.
    const int touch = m && m->touchMode() ? 1 : 0;
    if (touch == shownMode_) return;
    shownMode_ = touch;
    for (auto& part : touchOnlyParts)
        if (GameObject* g = part.get()) g->SetActive(touch == 1);
}

}  // namespace ft
