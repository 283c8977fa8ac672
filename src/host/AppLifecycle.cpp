// AppLifecycle.cpp -- background and foreground.
#include "host/AppLifecycle.h"

#include <span>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Value.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Renderer.h"

namespace ft {

namespace {
void SendPause(Context& ctx, bool paused) {
    const Value v(paused);
    // The span covers the single local value, which outlives the loop; objects without a handler
    // are allowed.
    for (GameObject* g : ctx.AllObjects())
        g->SendMessageValues("OnApplicationPause", std::span<const Value>(&v, 1), SendMessageOptions::DontRequireReceiver);
}
}  // namespace

void AppLifecycle::Handle(Context& ctx, WindowEvent e) {
    switch (e) {
        case WindowEvent::FocusLost:
            SendPause(ctx, true);
            Preferences::Current().Save();
            return;
        case WindowEvent::FocusGained:
            if (!background_) SendPause(ctx, false);
            return;
        case WindowEvent::WillEnterBackground:
        case WindowEvent::DidEnterBackground:
        case WindowEvent::Minimized:
            if (background_) return;  // the platform sends several of these for one departure
            background_ = true;
            Log::Info("app: to the background; saving, sound and drawing stop");
            SendPause(ctx, true);
            Preferences::Current().Save();
            if (auto* audio = ctx.TryGet<AudioSystem>()) audio->SetSuspended(true);
            if (auto* r = ctx.TryGet<Renderer>()) r->SetSuspended(true);
            return;
        case WindowEvent::WillEnterForeground:
            return;  // the surface may not exist yet: wait for the next one
        case WindowEvent::DidEnterForeground:
        case WindowEvent::Restored:
            if (!background_) return;
            background_ = false;
            Log::Info("app: back in the foreground");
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
