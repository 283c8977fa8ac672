// Window.cpp -- SDL window, GL context creation and display modes.
#include "engine/render/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <set>
#include <utility>

#include "engine/core/Log.h"
#include "engine/input/DeviceInput.h"
#include "engine/input/SdlInput.h"

namespace ft {

namespace {
// Creates the SDL window and its GL context, passes SDL events on to the caller's sinks and
// switches size, full screen and vsync. Open starts SDL's video subsystem, sets the GL attributes,
// then makes the window and the context, undoing the earlier steps when a later one is refused.
// Both handles are held as void pointers, so the SDL calls cast them back. The swap interval
// belongs to the context, so it is set again whenever a context is created.
SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }
}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    // A phone keeps running the loop in the background (the connection stays alive; frames are
    // skipped) instead of SDL blocking it until the app returns.
    SDL_SetHint(SDL_HINT_ANDROID_BLOCK_ON_PAUSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // SDL keeps these attributes for the whole process and reads them when the window and context
    // are created, so leftovers of an earlier window are cleared and all are set before
    // SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    // FIRETEAM_GLES=1 puts every window, the tests' included, on the phone's GL path.
    const char* forceGles = std::getenv("FIRETEAM_GLES");
    const bool gles = options.gles || (forceGles && std::string(forceGles) == "1");
    if (gles) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the scene draws into its own framebuffers
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Small sizes are raised here, so 10 x 500 opens as 64 x 500; SetResolution refuses them
    // instead.
    const int w = std::max(64, options.width), h = std::max(64, options.height);
    SDL_Window* win = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!win) {
        error = std::string("cannot create a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    if (!ctx) {
        // The message is built before the cleanup, since later SDL calls may replace the text
        // SDL_GetError returns.
        error = std::string("cannot create an OpenGL ") + (gles ? "ES 3.0" : "3.3 core") +
                " context: " + SDL_GetError();
        SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<Window> out(new Window());
    out->window_ = win;
    out->context_ = ctx;
    out->gles_ = gles;
    out->fullscreen_ = options.fullscreen;
    // The swap interval applies to the current context, so this must come before SetVSync.
    out->MakeCurrent();
    out->SetVSync(options.vsync);
    return out;
}

// The window stays and only the context is replaced. After a refusal context_ is null, so
// contextUsable reports false and the destructor has no context to delete.
bool Window::RecreateContext(std::string& error) {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = SDL_GL_CreateContext(Win(window_));
    if (!context_) {
        error = std::string("cannot create an OpenGL context again: ") + SDL_GetError();
        return false;
    }
    MakeCurrent();
    SetVSync(vsync_);
    return true;
}

// Tests by really making the context current, so a true result also leaves it current on the
// calling thread.
bool Window::contextUsable() const {
    return context_ && SDL_GL_MakeCurrent(Win(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

// The context goes before the window it was made for. SDL counts subsystem starts, so this quit
// pairs with the one in Open and leaves video running for another open window.
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(Win(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::MakeCurrent() { SDL_GL_MakeCurrent(Win(window_), static_cast<SDL_GLContext>(context_)); }
void Window::Swap() { SDL_GL_SwapWindow(Win(window_)); }

void Window::PumpEvents(const WindowEventSinks& sinks) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
            closeRequested_ = true;
        // A close event is not consumed above; it is still offered to both translators like the
        // rest.
        InputEvent input;
        if (sinks.input && TranslateSdlEvent(e, width(), height(), input)) sinks.input(input);
        if (sinks.window)
            if (auto w = TranslateSdlWindowEvent(e)) sinks.window(*w);
    }
}

int Window::width() const {
    int w = 0, h = 0;
    // On a high-DPI display this can be larger than the window size given to SDL. The floor of 1
    // keeps callers from dividing by zero.
    SDL_GL_GetDrawableSize(Win(window_), &w, &h);
    return std::max(1, w);
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Win(window_), &w, &h);
    return std::max(1, h);
}

Resolution Window::desktopResolution() const {
    SDL_DisplayMode mode{};
    // SDL returns a negative index on failure; the first display is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(Win(window_)));
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return {width(), height(), 0};
    return {mode.w, mode.h, mode.refresh_rate};
}

std::vector<Resolution> Window::supportedResolutions() const {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(Win(window_)));
    const Resolution desktop = desktopResolution();
    std::set<std::pair<int, int>> sizes;
    std::vector<Resolution> out;
    auto add = [&](int w, int h, int hz) {
        // The first entry of a size wins. SDL lists equal sizes from the highest refresh rate
        // down, so 1920 x 1080 at 144 Hz stays and the same size at 60 Hz is dropped.
        if (w <= 0 || h <= 0 || !sizes.insert({w, h}).second) return;
        out.push_back({w, h, hz});
    };
    const int modes = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) == 0) add(m.w, m.h, m.refresh_rate);
    }
    // A display may report one mode only (virtual screens do); windows can still take any size
    // that fits, so offer the usual ones.
    static const std::pair<int, int> common[] = {{800, 600}, {1024, 768}, {1280, 720}, {1366, 768},
                                                 {1600, 900}, {1920, 1080}, {2560, 1440}};
    // On a 1366 x 768 desktop the first four pass and 1600 x 900 and up are left out.
    for (auto [w, h] : common)
        if (w <= desktop.width && h <= desktop.height) add(w, h, desktop.refreshRate);
    add(desktop.width, desktop.height, desktop.refreshRate);
    std::sort(out.begin(), out.end(), [](const Resolution& a, const Resolution& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    return out;
}

bool Window::SetResolution(int width, int height, bool fullscreen) {
    if (width < 64 || height < 64) {
        Log::Warning("Window: {}x{} is too small; keeping the current size", width, height);
        return false;
    }
    SDL_Window* win = Win(window_);
    if (fullscreen) {
        // Exclusive full screen when the display has that mode, else borderless at desktop size.
        SDL_DisplayMode want{0, width, height, 0, nullptr}, got{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(win));
        // SDL may answer with a larger mode than asked for, so the size is compared again: 1000 x
        // 700 answered by 1024 x 768 is not exact and goes borderless.
        const bool exact = SDL_GetClosestDisplayMode(display, &want, &got) && got.w == width && got.h == height;
        // Set before the switch, because SDL_WINDOW_FULLSCREEN uses the mode stored on the window.
        if (exact) SDL_SetWindowDisplayMode(win, &got);
        if (SDL_SetWindowFullscreen(win, exact ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            Log::Warning("Window: full screen refused: {}", SDL_GetError());
            return false;
        }
    } else {
        SDL_SetWindowFullscreen(win, 0);
        SDL_SetWindowSize(win, width, height);
    }
    // A refused full screen has returned already, leaving the old value in place.
    fullscreen_ = fullscreen;
    return true;
}

bool Window::SetVSync(bool on) {
    // Adaptive sync first, then plain; some drivers (the software one) refuse both.
    bool ok = on ? (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0) : SDL_GL_SetSwapInterval(0) == 0;
    // Records the outcome, not the wish: when both intervals are refused, vsync() reads false.
    vsync_ = ok ? on : false;
    return ok;
}

std::string Window::videoDriver() const {
    // SDL gives null while no video driver is running, and a std::string must not be built from
    // null.
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

}  // namespace ft
