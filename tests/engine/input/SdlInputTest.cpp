// SdlInputTest.cpp -- SDL events to input events (no SDL initialisation needed).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <optional>

#include "engine/input/DeviceInput.h"
#include "engine/input/SdlInput.h"

namespace ft {
namespace {

// Fills SDL_Event structures by hand and checks the two functions that translate them, so no
// window or device is needed. TranslateSdlEvent takes the window size, writes an InputEvent and
// returns false for events the input side does not use; TranslateSdlWindowEvent returns a
// WindowEvent or nothing. Each event starts zeroed and gets only the fields its type needs,
// because SDL_Event is a union and leftovers of one type would be read as fields of another. Some
// SDL events, such as focus loss, are answered by both functions.
SDL_Event Key(Uint32 type, SDL_Scancode code, int repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.repeat = Uint8(repeat);
    return e;
}

TEST(SdlInput, ScancodesMapToKeys) {
    // Two scancodes lead to Escape: the key itself and AC_BACK, which SDL reports for Android's
    // back button.
    struct Row {
        SDL_Scancode code;
        KeyCode key;
    } rows[] = {
        {SDL_SCANCODE_SPACE, KeyCode::Space},   {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift},
        {SDL_SCANCODE_1, KeyCode::Alpha1},      {SDL_SCANCODE_3, KeyCode::Alpha3},
        {SDL_SCANCODE_0, KeyCode::Alpha0},      {SDL_SCANCODE_Q, KeyCode::Q},
        {SDL_SCANCODE_Z, KeyCode::Z},           {SDL_SCANCODE_TAB, KeyCode::Tab},
        {SDL_SCANCODE_ESCAPE, KeyCode::Escape}, {SDL_SCANCODE_AC_BACK, KeyCode::Escape},
        {SDL_SCANCODE_F1, KeyCode::F1},         {SDL_SCANCODE_F2, KeyCode::F2},
        {SDL_SCANCODE_F12, KeyCode::F12},       {SDL_SCANCODE_KP_5, KeyCode::Keypad5},
        {SDL_SCANCODE_LEFT, KeyCode::LeftArrow}, {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    };
    for (auto& r : rows) {
        // A new result for each row, so that a key left over from the row before cannot make the
        // check pass.
        InputEvent out;
        ASSERT_TRUE(TranslateSdlEvent(Key(SDL_KEYDOWN, r.code), 800, 600, out)) << int(r.code);
        EXPECT_EQ(out.type, InputEventType::KeyDown);
        EXPECT_EQ(out.key, r.key) << int(r.code);
    }
    InputEvent out;
    // A key without a counterpart in KeyCode is refused and not reported as None.
    EXPECT_FALSE(TranslateSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_MUTE), 800, 600, out));
    ASSERT_TRUE(TranslateSdlEvent(Key(SDL_KEYUP, SDL_SCANCODE_W, 0), 800, 600, out));
    EXPECT_EQ(out.type, InputEventType::KeyUp);
    ASSERT_TRUE(TranslateSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_W, 1), 800, 600, out));
    EXPECT_TRUE(out.repeat);
}

TEST(SdlInput, MouseTouchWheelTextAndWindowEvents) {
    InputEvent out;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 10;
    e.button.y = 20;
    ASSERT_TRUE(TranslateSdlEvent(e, 800, 600, out));
    // Buttons are renumbered: SDL counts the right button as 3, here it is 1.
    EXPECT_EQ(out.button, 1);
    EXPECT_EQ(out.position, (Vector2{10, 20}));
    e.button.which = SDL_TOUCH_MOUSEID;  // made up by SDL from a touch: the touch itself counts
    EXPECT_FALSE(TranslateSdlEvent(e, 800, 600, out));

    // Clearing matters: the touch-mouse id set above lies where a motion event keeps its own
    // device id.
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 5;
    e.motion.y = 6;
    e.motion.xrel = 3;
    e.motion.yrel = -4;
    ASSERT_TRUE(TranslateSdlEvent(e, 800, 600, out));
    // The delta keeps SDL's sign, with y growing downward; turning y up is left to the sampling in
    // Input.
    EXPECT_EQ(out.delta, (Vector2{3, -4}));

    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    // A flipped wheel reports the opposite direction, so the sign is turned back and 1 becomes -1.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_TRUE(TranslateSdlEvent(e, 800, 600, out));
    EXPECT_EQ(out.delta, (Vector2{0, -1}));

    e = SDL_Event{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 77;
    // SDL gives finger positions as fractions of the window, which is why the size is passed in:
    // 0.25 * 800 = 200 and 0.5 * 600 = 300.
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.5f;
    ASSERT_TRUE(TranslateSdlEvent(e, 800, 600, out));
    EXPECT_EQ(out.type, InputEventType::TouchDown);
    EXPECT_EQ(out.touchId, 77);
    EXPECT_EQ(out.position, (Vector2{200, 300}));

    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    // SDL's text field is a small fixed array; this letter takes two bytes in UTF-8 plus the
    // terminator, so it fits.
    std::strcpy(e.text.text, "ж");
    ASSERT_TRUE(TranslateSdlEvent(e, 800, 600, out));
    EXPECT_EQ(out.text, "ж");

    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_TRUE(TranslateSdlEvent(e, 800, 600, out));
    EXPECT_EQ(out.type, InputEventType::FocusLost);
    // The same event is reused, since both are window events; for a size change data1 and data2
    // hold the new width and height.
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 1024;
    e.window.data2 = 768;
    ASSERT_TRUE(TranslateSdlEvent(e, 800, 600, out));
    EXPECT_EQ(out.type, InputEventType::WindowResized);
    EXPECT_EQ(out.width, 1024);
}

// The lifecycle reaches the game as the engine's own events; everything else is not one.
TEST(SdlInput, PlatformAndWindowStateEventsBecomeWindowEvents) {
    struct Row {
        Uint32 type;
        Uint8 windowEvent;
        // Empty means that the event is not a lifecycle change. Size changes and key presses are
        // in that group although TranslateSdlEvent accepts them.
        std::optional<WindowEvent> expected;
    } rows[] = {
        {SDL_APP_WILLENTERBACKGROUND, 0, WindowEvent::WillEnterBackground},
        {SDL_APP_DIDENTERBACKGROUND, 0, WindowEvent::DidEnterBackground},
        {SDL_APP_WILLENTERFOREGROUND, 0, WindowEvent::WillEnterForeground},
        {SDL_APP_DIDENTERFOREGROUND, 0, WindowEvent::DidEnterForeground},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, WindowEvent::FocusLost},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, WindowEvent::FocusGained},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, WindowEvent::Minimized},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, WindowEvent::Restored},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, std::nullopt},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, std::nullopt},
        {SDL_KEYDOWN, 0, std::nullopt},
        {SDL_APP_LOWMEMORY, 0, std::nullopt},
    };
    for (const Row& r : rows) {
        SDL_Event e{};
        e.type = r.type;
        // Rows that are not window events write 0 here, which leaves their zeroed event unchanged.
        e.window.event = r.windowEvent;
        EXPECT_EQ(TranslateSdlWindowEvent(e), r.expected) << "SDL event " << r.type << "/" << int(r.windowEvent);
    }
}

}  // namespace
}  // namespace ft
