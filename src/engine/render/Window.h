// Window.h -- the SDL window with its OpenGL (or OpenGL ES) context and the screen modes.
//
// Only the render module and the executables include this; game code reaches the screen through
// the Renderer. No SDL type appears here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/WindowEvent.h"

namespace ft {

struct Resolution {
    int width = 0, height = 0;
    int refreshRate = 0;  // Hz; 0 when unknown
    bool operator==(const Resolution&) const = default;
};

struct WindowOptions {
    std::string title = "Fireteam";
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool gles = false;  // OpenGL ES 3.0 instead of OpenGL 3.3 core (the phone path)
};

class Window {
public:
    // Null and `error` set when SDL's video or the GL context cannot be started.
    [[nodiscard]] static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void MakeCurrent();
    void Swap();
    // A new GL context in place of the current one (a phone may lose its context in the
    // background). Every GL object of the old one is gone; false and `error` when refused.
    bool RecreateContext(std::string& error);
    // False when the context can no longer be made current (lost).
    bool contextUsable() const;
    // Drains the window's event queue: a close request sets `closeRequested`; input events go
    // to `sinks.input`, focus and background changes to `sinks.window`, in order.
    void PumpEvents(const WindowEventSinks& sinks = {});
    bool closeRequested() const { return closeRequested_; }

    // Size of the drawable area in pixels.
    int width() const;
    int height() const;
    // Distinct sizes the display offers plus common window sizes that fit on it, smallest first.
    std::vector<Resolution> supportedResolutions() const;
    // The display's current mode.
    Resolution desktopResolution() const;
    bool SetResolution(int width, int height, bool fullscreen);
    bool fullscreen() const { return fullscreen_; }
    bool SetVSync(bool on);
    bool vsync() const { return vsync_; }
    bool isGles() const { return gles_; }
    std::string videoDriver() const;
    void* nativeHandle() const { return window_; }  // SDL_Window*

private:
    Window() = default;
    void* window_ = nullptr;   // SDL_Window*
    void* context_ = nullptr;  // SDL_GLContext
    bool fullscreen_ = false;
    bool vsync_ = false;
    bool gles_ = false;
    bool closeRequested_ = false;
};

}  // namespace ft
