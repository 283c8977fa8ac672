// KeyCode.cpp -- the table from key names to key codes.
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

namespace ft {
namespace {

// Translates between key names and key codes in both directions. This array is indexed by the
// enum's value, so its order must follow KeyCode exactly; a name out of place would shift lookups
// both ways. KeyCodeName reads it directly, while KeyCodeFromName searches a lower-case map built
// from it plus some aliases.
constexpr std::array<std::string_view, kKeyCodeCount> kNames = {
    "None",
    "Backspace", "Tab", "Return", "Escape", "Space", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt", "CapsLock",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9",
    "KeypadEnter", "KeypadPlus", "KeypadMinus",
    "Minus", "Equals", "LeftBracket", "RightBracket", "Backslash", "Semicolon", "Quote", "BackQuote", "Comma",
    "Period", "Slash",
    "Mouse0", "Mouse1", "Mouse2", "Mouse3", "Mouse4",
};

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Built on the first call and shared afterwards; initialization of a local static is thread-safe.
const std::unordered_map<std::string, KeyCode>& Table() {
    static const std::unordered_map<std::string, KeyCode> table = [] {
        std::unordered_map<std::string, KeyCode> t;
        // Starting at 1 leaves "none" out, so it takes the not-found path and still gives None.
        for (int i = 1; i < kKeyCodeCount; ++i) t[Lower(kNames[size_t(i)])] = static_cast<KeyCode>(i);
        // Digit 7 maps to Alpha0 + 7, which is Alpha7; this needs the Alpha keys to stay
        // consecutive.
        for (int d = 0; d <= 9; ++d) t[std::string(1, char('0' + d))] = static_cast<KeyCode>(int(KeyCode::Alpha0) + d);
        // Aliases must be lower case, because the lookup lowers the name first.
        t["left shift"] = KeyCode::LeftShift;
        t["right shift"] = KeyCode::RightShift;
        t["left ctrl"] = KeyCode::LeftControl;
        t["right ctrl"] = KeyCode::RightControl;
        t["enter"] = KeyCode::Return;
        t["esc"] = KeyCode::Escape;
        t["up"] = KeyCode::UpArrow;
        t["down"] = KeyCode::DownArrow;
        t["left"] = KeyCode::LeftArrow;
        t["right"] = KeyCode::RightArrow;
        return t;
    }();
    return table;
}

}  // namespace

KeyCode KeyCodeFromName(std::string_view name) {
    auto& t = Table();
    auto it = t.find(Lower(name));
    return it == t.end() ? KeyCode::None : it->second;
}

// Values outside the table, Count included, read as "None".
std::string_view KeyCodeName(KeyCode key) {
    int i = static_cast<int>(key);
    return (i >= 0 && i < kKeyCodeCount) ? kNames[size_t(i)] : kNames[0];
}

}  // namespace ft
