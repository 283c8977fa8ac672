// KeyCode.h -- physical keys and mouse buttons, and their names as game code spells them.
#pragma once

#include <cstdint>
#include <string_view>

namespace ft {

// Keys are physical positions (a US layout names them), so "Q" leans left on any keyboard layout.
enum class KeyCode : uint16_t {
    None = 0,
    Backspace, Tab, Return, Escape, Space, Delete, Insert, Home, End, PageUp, PageDown,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, CapsLock,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadEnter, KeypadPlus, KeypadMinus,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Quote, BackQuote, Comma, Period, Slash,
    // Mouse buttons are keys too: Mouse0 left, Mouse1 right, Mouse2 middle.
    Mouse0, Mouse1, Mouse2, Mouse3, Mouse4,
    // Android's Back button arrives as Escape, as on desktop.
    Count
};

inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Count);

// "Space", "LeftShift", "Mouse1", "Alpha1", "F2", "Q" ... Case-insensitive; a bare digit ("1") means
// the main-row key and a few lower-case spellings ("left shift", "escape") are accepted.
// Unknown names give KeyCode::None.
KeyCode KeyCodeFromName(std::string_view name);
// The canonical name ("LeftShift"); "None" for None.
std::string_view KeyCodeName(KeyCode key);

inline KeyCode MouseButtonKey(int button) {
    return (button >= 0 && button <= 4) ? static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button)
                                        : KeyCode::None;
}

}  // namespace ft
