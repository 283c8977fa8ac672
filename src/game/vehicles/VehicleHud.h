// VehicleHud.h -- what the seat protocol asks of the interface (hide or show the player's HUD
// panel, set the use hint). The interface sits above this layer, so it fills these in; left empty,
// the seat protocol runs without touching any interface.
#pragma once

#include <functional>
#include <string>

namespace ft {

struct VehicleHud {
    std::function<void(bool shown)> SetPlayerHudShown;
    std::function<void(const std::string& text)> SetUseText;
};

// One set for the process; the calls act on the current context's interface.
VehicleHud& VehicleHudHooks();

}  // namespace ft
