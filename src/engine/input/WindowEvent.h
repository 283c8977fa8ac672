// WindowEvent.h -- what the window reports besides input: focus, and the platform sending the
// application to the background and back.
#pragma once

#include <cstdint>
#include <functional>

namespace ft {

struct InputEvent;

enum class WindowEvent : uint8_t {
    FocusLost,
    FocusGained,
    WillEnterBackground,  // a phone's last chance to save
    DidEnterBackground,
    Minimized,
    WillEnterForeground,
    DidEnterForeground,
    Restored,
};

// Where a window's events go, in the order they came; either may be empty.
struct WindowEventSinks {
    std::function<void(const InputEvent&)> input;  // for DeviceInput::Feed
    std::function<void(WindowEvent)> window;
};

}  // namespace ft
