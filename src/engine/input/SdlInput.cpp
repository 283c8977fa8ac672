// SdlInput.cpp -- SDL scancodes and events to the engine's input events.
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include "engine/input/DeviceInput.h"
#include "engine/input/Input.h"

namespace ft {

namespace {

// Turns SDL events into the engine's own input and window events, and pushes the engine's cursor
// and text-input wishes back to SDL. The two translators are independent and keep no state, so one
// SDL event may be given to both; a loss of focus yields a result from each. Keys and mouse
// buttons go through small lookup functions whose "no match" value makes the input translator
// return false. The cursor function works the other way and remembers what it last sent, so it can
// be called repeatedly at little cost.
KeyCode FromScancode(SDL_Scancode s) {
    // SDL numbers these keys in unbroken runs, so an offset from the first key is enough:
    // SDL_SCANCODE_C is 2 past A and becomes KeyCode::A + 2. This needs KeyCode to list the same
    // keys consecutively and in the same order; inserting a value inside one of its runs would
    // shift every key after it.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return KeyCode(int(KeyCode::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return KeyCode(int(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return KeyCode(int(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return KeyCode(int(KeyCode::Keypad1) + (s - SDL_SCANCODE_KP_1));
    // SDL places 0 after 9, both in the top row and on the keypad, so the zeros can't join the
    // runs from 1 to 9 and are matched here.
    switch (s) {
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_KP_0: return KeyCode::Keypad0;
        case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
        case SDL_SCANCODE_KP_PLUS: return KeyCode::KeypadPlus;
        case SDL_SCANCODE_KP_MINUS: return KeyCode::KeypadMinus;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_RETURN: return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_AC_BACK: return KeyCode::Escape;  // Android's Back
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_INSERT: return KeyCode::Insert;
        case SDL_SCANCODE_HOME: return KeyCode::Home;
        case SDL_SCANCODE_END: return KeyCode::End;
        case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
        case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
        case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
        case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
        case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
        case SDL_SCANCODE_COMMA: return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD: return KeyCode::Period;
        case SDL_SCANCODE_SLASH: return KeyCode::Slash;
        // None is what makes TranslateSdlEvent drop the key, so a newly supported key needs a case
        // or a run above.
        default: return KeyCode::None;
    }
}

// SDL counts left, middle, right as 1, 2, 3, while the engine uses 0 for left, 1 for right and 2
// for middle, so subtracting one would swap the last two.
int FromSdlButton(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

}  // namespace

bool TranslateSdlEvent(const SDL_Event& e, int w, int h, InputEvent& out) {
    // Clears whatever a reused `out` held before, so fields that an event doesn't set keep their
    // defaults. On a false return `out` may still be partly filled and must be ignored.
    out = InputEvent{};
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.type = e.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp;
            out.key = FromScancode(e.key.keysym.scancode);
            // Auto-repeat arrives as further key-down events; they are passed on with this flag
            // set, leaving the receiver to tell them from the first press.
            out.repeat = e.key.repeat != 0;
            return out.key != KeyCode::None;
        case SDL_TEXTINPUT:
            out.type = InputEventType::TextInput;
            // Typed text comes from its own event and not from key presses, because scancodes name
            // physical keys and know nothing of layout, dead keys or input methods.
            out.text = e.text.text;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Without this test a tap would be reported twice, once as a touch and once as a
            // click.
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            out.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEventType::MouseButtonDown : InputEventType::MouseButtonUp;
            out.button = FromSdlButton(e.button.button);
            out.position = {float(e.button.x), float(e.button.y)};
            // Buttons beyond the five known ones were mapped to -1 and are dropped here.
            return out.button >= 0;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            out.type = InputEventType::MouseMotion;
            out.position = {float(e.motion.x), float(e.motion.y)};
            out.delta = {float(e.motion.xrel), float(e.motion.yrel)};
            return true;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
            out.type = InputEventType::MouseWheel;
            out.delta = {float(e.wheel.x), float(e.wheel.y)};
            // With a flipped ("natural") wheel SDL reports the opposite sign; negating both axes
            // gives one convention, so a flipped y of -1 becomes 1.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) out.delta = out.delta * -1.0f;
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            out.type = e.type == SDL_FINGERDOWN   ? InputEventType::TouchDown
                       : e.type == SDL_FINGERUP   ? InputEventType::TouchUp
                                                  : InputEventType::TouchMove;
            // SDL's finger id is 64 bits wide. Keeping the low 31 bits makes it fit an int and
            // never negative: 0x180000005 becomes 5. Down, move and up of one finger get the same
            // result, so they can still be matched.
            out.touchId = int(e.tfinger.fingerId & 0x7fffffff);
            // Scales the 0..1 touch position to the window: x = 0.5 with w = 1920 gives 960.
            out.position = {e.tfinger.x * float(w), e.tfinger.y * float(h)};
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                out.type = InputEventType::FocusLost;
                return true;
            }
            // SIZE_CHANGED is sent for resizes by the user and by program calls alike, so
            // SDL_WINDOWEVENT_RESIZED is left out to avoid reporting one resize twice.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                out.type = InputEventType::WindowResized;
                out.width = e.window.data1;
                out.height = e.window.data2;
                return true;
            }
            return false;
        default:
            return false;
    }
}

std::optional<WindowEvent> TranslateSdlWindowEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_APP_WILLENTERBACKGROUND: return WindowEvent::WillEnterBackground;
        case SDL_APP_DIDENTERBACKGROUND: return WindowEvent::DidEnterBackground;
        case SDL_APP_WILLENTERFOREGROUND: return WindowEvent::WillEnterForeground;
        case SDL_APP_DIDENTERFOREGROUND: return WindowEvent::DidEnterForeground;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST: return WindowEvent::FocusLost;
                case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowEvent::FocusGained;
                case SDL_WINDOWEVENT_MINIMIZED: return WindowEvent::Minimized;
                case SDL_WINDOWEVENT_RESTORED: return WindowEvent::Restored;
                default: return std::nullopt;
            }
        default: return std::nullopt;
    }
}

void ApplySdlCursorState(const Input& input) {
    // -1 matches neither 0 nor 1, so the first call sends all three settings. The values are
    // shared by the whole process, whichever Input is passed, and are not read back from SDL, so a
    // change made to SDL directly goes unnoticed here.
    static int lastLocked = -1, lastVisible = -1, lastText = -1;
    int locked = input.cursorLockState() == CursorLockMode::Locked ? 1 : 0;
    // A locked pointer counts as hidden whatever the input asks for. When the lock ends with
    // cursorVisible still true, this goes from 0 to 1 and the same call shows the cursor again.
    int visible = input.cursorVisible() && !locked ? 1 : 0;
    int text = input.textInputWanted() ? 1 : 0;
    if (locked != lastLocked) SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
    if (visible != lastVisible) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    // SDL delivers SDL_TEXTINPUT events only while text input is started, and on phones starting
    // it can raise the on-screen keyboard, so it follows the input's wish and isn't left on.
    if (text != lastText) {
        if (text)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    lastLocked = locked;
    lastVisible = visible;
    lastText = text;
}

}  // namespace ft
