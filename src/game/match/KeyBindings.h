// KeyBindings.h -- which key drives each player action; rebindable, one key per action.
//
// Stored as the preferences "Key.<Action>" = key name ("Key.Jump" = "Space"). Two actions never
// share a key: binding a key that another action holds is refused and names that action. A stored
// key that is unknown, or already taken by an action read before it, falls back to the action's
// default with a log line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/KeyCode.h"

namespace ft {

class Preferences;

enum class InputAction : uint8_t {
    MoveForward, MoveBack, MoveLeft, MoveRight, Jump, Sprint, Crouch, Fire, Aim, Reload, NextWeapon,
    FireMode, LeanLeft, LeanRight, Use, Scoreboard, Suicide, ChangeCamera, FirstSeat, SecondSeat, Count
};
inline constexpr size_t kInputActionCount = size_t(InputAction::Count);

struct InputActionInfo {
    InputAction action;
    const char* name;     // the preference suffix and the text key "action.<name>"
    KeyCode defaultKey;
};

class KeyBindings {
public:
    KeyBindings();  // the defaults

    static const std::array<InputActionInfo, kInputActionCount>& Actions();
    static const InputActionInfo& Info(InputAction action) { return Actions()[size_t(action)]; }

    KeyCode Key(InputAction action) const { return keys_[size_t(action)]; }
    bool Held(InputAction action) const;
    bool WentDown(InputAction action) const;

    enum class Result : uint8_t { Bound, Conflict, Invalid };
    // Binds `key` to `action`. Conflict: another action holds it (`*holder` names it; nothing
    // changes). Invalid: None, or a key the menus keep (Escape).
    Result Bind(InputAction action, KeyCode key, InputAction* holder = nullptr);
    void ResetToDefaults() { *this = KeyBindings(); }

    void Load(const Preferences& prefs);
    void Store(Preferences& prefs) const;
    static std::string PreferenceKey(InputAction action);

    // The action holding `key`, or Count.
    InputAction ActionOf(KeyCode key) const;

private:
    std::array<KeyCode, kInputActionCount> keys_{};
};

}  // namespace ft
