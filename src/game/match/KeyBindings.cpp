// KeyBindings.cpp -- the default keys, binding with conflicts refused, and the stored form.
#include "game/match/KeyBindings.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Preferences.h"

namespace ft {

// Keeps one key for each player action and answers input queries through that table. The rows
// below supply names and defaults, and must stay in enum order because Info() indexes them by
// action value. Bind() changes one key and refuses conflicts, while Load() rebuilds the whole set
// from preferences in two passes and Store() writes it back under the same preference names. An
// action can end up with no key, held as KeyCode::None.
const std::array<InputActionInfo, kInputActionCount>& KeyBindings::Actions() {
    using A = InputAction;
    using K = KeyCode;
    static const std::array<InputActionInfo, kInputActionCount> actions = {{
        {A::MoveForward, "MoveForward", K::W}, {A::MoveBack, "MoveBack", K::S},
        {A::MoveLeft, "MoveLeft", K::A}, {A::MoveRight, "MoveRight", K::D},
        {A::Jump, "Jump", K::Space}, {A::Sprint, "Sprint", K::LeftShift},
        {A::Crouch, "Crouch", K::C}, {A::Fire, "Fire", K::Mouse0},
        {A::Aim, "Aim", K::Mouse1}, {A::Reload, "Reload", K::R},
        {A::NextWeapon, "NextWeapon", K::Alpha1}, {A::FireMode, "FireMode", K::N},
        {A::LeanLeft, "LeanLeft", K::Q}, {A::LeanRight, "LeanRight", K::E},
        {A::Use, "Use", K::F}, {A::Scoreboard, "Scoreboard", K::Tab},
        {A::Suicide, "Suicide", K::P}, {A::ChangeCamera, "ChangeCamera", K::V},
        {A::FirstSeat, "FirstSeat", K::F1}, {A::SecondSeat, "SecondSeat", K::F2},
    }};
    return actions;
}

KeyBindings::KeyBindings() {
    for (const InputActionInfo& a : Actions()) keys_[size_t(a.action)] = a.defaultKey;
}

bool KeyBindings::Held(InputAction action) const { return Input::GetKey(Key(action)); }
bool KeyBindings::WentDown(InputAction action) const { return Input::GetKeyDown(Key(action)); }

// Scans in enum order and returns the first match. Unbound actions hold None, so asking for None
// would find one of them; Bind() rejects None before it calls this.
InputAction KeyBindings::ActionOf(KeyCode key) const {
    for (size_t i = 0; i < kInputActionCount; ++i)
        if (keys_[i] == key) return InputAction(i);
    return InputAction::Count;
}

// Binding an action to the key it already holds succeeds. Two actions cannot swap directly: Fire
// on Mouse1 conflicts while Aim holds it, so one must first move to a spare key.
KeyBindings::Result KeyBindings::Bind(InputAction action, KeyCode key, InputAction* holder) {
    // Count must be stopped here, since it would index one past the end of keys_.
    if (action == InputAction::Count || key == KeyCode::None || key == KeyCode::Escape) return Result::Invalid;
    const InputAction other = ActionOf(key);
    if (other != InputAction::Count && other != action) {
        if (holder) *holder = other;
        return Result::Conflict;
    }
    keys_[size_t(action)] = key;
    return Result::Bound;
}

std::string KeyBindings::PreferenceKey(InputAction action) { return std::string("Key.") + Info(action).name; }

void KeyBindings::Load(const Preferences& prefs) {
    ResetToDefaults();
    // Stored keys first, so a default cannot block a key the player moved elsewhere; then the
    // actions whose stored key was unusable get their defaults back where those are free.
    std::array<bool, kInputActionCount> stored{};
    std::array<KeyCode, kInputActionCount> keys{};
    for (const InputActionInfo& a : Actions()) {
        const std::string pref = PreferenceKey(a.action);
        if (!prefs.HasKey(pref)) continue;
        const std::string name = prefs.GetString(pref);
        const KeyCode key = KeyCodeFromName(name);
        bool taken = false;
        // Only accepted keys count as taken, so the earlier action in table order wins. If
        // MoveForward and Jump both store Space, MoveForward gets it.
        for (size_t i = 0; i < kInputActionCount; ++i) taken = taken || (stored[i] && keys[i] == key);
        if (key == KeyCode::None || key == KeyCode::Escape || taken) {
            Log::Warning("Preferences: {} = \"{}\" is {}; {} keeps its default {}", pref, name,
                         taken ? "taken by another action" : "not a usable key", a.name, KeyCodeName(a.defaultKey));
            continue;
        }
        stored[size_t(a.action)] = true;
        keys[size_t(a.action)] = key;
    }
    std::array<KeyCode, kInputActionCount> result{};
    for (size_t i = 0; i < kInputActionCount; ++i) result[i] = stored[i] ? keys[i] : KeyCode::None;
    for (const InputActionInfo& a : Actions()) {
        const size_t i = size_t(a.action);
        if (stored[i]) continue;
        bool taken = false;
        // Checks the merged result, not the old bindings. With Jump stored on W and nothing stored
        // for MoveForward, W is taken and MoveForward stays None.
        for (size_t j = 0; j < kInputActionCount; ++j) taken = taken || result[j] == a.defaultKey;
        if (taken) Log::Warning("Preferences: {}'s default key {} is bound elsewhere; {} is unbound", a.name,
                                KeyCodeName(a.defaultKey), a.name);
        else result[i] = a.defaultKey;
    }
    keys_ = result;
}

void KeyBindings::Store(Preferences& prefs) const {
    for (const InputActionInfo& a : Actions())
        prefs.SetString(PreferenceKey(a.action), std::string(KeyCodeName(Key(a.action))));
}

}  // namespace ft
