// AppLifecycle.h -- what the game does when the platform sends it to the background and back.
//
// Going away (a phone's background, a minimised window): every object hears
// OnApplicationPause(true) (the inventory saves), the preferences are written, sound stops and
// frames are no longer drawn; the connection is left running, so a short absence costs nothing
// and a longer one ends in the service's rejoin. Coming back: OnApplicationPause(false), sound
// and frames resume, and a lost GL context is made again. Losing focus on a desktop only pauses
// and saves: the game keeps drawing and playing there.
#pragma once

#include "engine/input/WindowEvent.h"

namespace ft {

class Context;

class AppLifecycle {
public:
    // What the window reported (Renderer::PumpEvents).
    void Handle(Context& ctx, WindowEvent e);
    bool inBackground() const { return background_; }

private:
    bool background_ = false;
};

}  // namespace ft
