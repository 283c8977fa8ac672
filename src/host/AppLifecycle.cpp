// AppLifecycle.cpp -- background and foreground.
#include "host/AppLifecycle.h"

#include <SDL.h>

#include <span>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Value.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Renderer.h"

namespace ft {

// Translates SDL events into lifecycle events and carries those out on one context.
// LifecycleEventOf leaves unrelated events empty, and its values are what Handle takes. Handle
// tells the context's objects to pause or resume, saves the preferences and suspends sound and
// drawing. The background_ flag ties the calls together: the first departure sets it, further ones
// are ignored until a return clears it.
std::optional<AppLifecycleEvent> LifecycleEventOf(const void* sdlEvent) {
    const auto& e = *static_cast<const SDL_Event*>(sdlEvent);
    switch (e.type) {
        case SDL_APP_WILLENTERBACKGROUND: return AppLifecycleEvent::WillEnterBackground;
        case SDL_APP_DIDENTERBACKGROUND: return AppLifecycleEvent::DidEnterBackground;
        case SDL_APP_WILLENTERFOREGROUND: return AppLifecycleEvent::WillEnterForeground;
        case SDL_APP_DIDENTERFOREGROUND: return AppLifecycleEvent::DidEnterForeground;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST: return AppLifecycleEvent::FocusLost;
                case SDL_WINDOWEVENT_FOCUS_GAINED: return AppLifecycleEvent::FocusGained;
                case SDL_WINDOWEVENT_MINIMIZED: return AppLifecycleEvent::Minimized;
                case SDL_WINDOWEVENT_RESTORED: return AppLifecycleEvent::Restored;
                default: return std::nullopt;
            }
        default: return std::nullopt;
    }
}

namespace {
void SendPause(Context& ctx, bool paused) {
    const Value v(paused);
    // The span covers the single local value, which outlives the loop; objects without a handler
    // are allowed.
    for (GameObject* g : ctx.AllObjects())
        g->SendMessageValues("OnApplicationPause", std::span<const Value>(&v, 1), SendMessageOptions::DontRequireReceiver);
}
}  // namespace

void AppLifecycle::Handle(Context& ctx, AppLifecycleEvent e) {
    switch (e) {
        case AppLifecycleEvent::FocusLost:
            SendPause(ctx, true);
            Preferences::Current().Save();
            return;
        case AppLifecycleEvent::FocusGained:
            // While in the background a focus gain resumes nothing, since sound and drawing are
            // still suspended; the return event sends the resume.
            if (!background_) SendPause(ctx, false);
            return;
        case AppLifecycleEvent::WillEnterBackground:
        case AppLifecycleEvent::DidEnterBackground:
        case AppLifecycleEvent::Minimized:
            if (background_) return;  // the platform sends several of these for one departure
            background_ = true;
            Log::Info("app: to the background; saving, sound and drawing stop");
            // Objects hear of the pause before the save, so preferences their handlers change are
            // part of what is written.
            SendPause(ctx, true);
            Preferences::Current().Save();
            if (auto* audio = ctx.TryGet<AudioSystem>()) audio->SetSuspended(true);
            if (auto* r = ctx.TryGet<Renderer>()) r->SetSuspended(true);
            return;
        case AppLifecycleEvent::WillEnterForeground:
            return;  // the surface may not exist yet: wait for the next one
        case AppLifecycleEvent::DidEnterForeground:
        case AppLifecycleEvent::Restored:
            // A return without a departure, or the second of two return events, stops here, so
            // objects get one resume per departure.
            if (!background_) return;
            background_ = false;
            Log::Info("app: back in the foreground");
            // Drawing and sound come back before the objects hear the resume, so their handlers
            // run with both subsystems active again.
            if (auto* r = ctx.TryGet<Renderer>()) {
                r->SetSuspended(false);
                r->RestoreContextIfLost();
            }
            if (auto* audio = ctx.TryGet<AudioSystem>()) audio->SetSuspended(false);
            SendPause(ctx, false);
            return;
    }
}

}  // namespace ft
