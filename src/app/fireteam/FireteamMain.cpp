// FireteamMain.cpp -- the game client: opens a window (or runs headless) and runs one context.
#include <CLI/CLI.hpp>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "app/fireteam/CommandLine.h"
#include "app/fireteam/EngineTestScene.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/input/DeviceInput.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"
#include "engine/platform/Paths.h"
#include "engine/platform/ProfileLock.h"
#ifdef FT_HAVE_CONTENT
#include "content/Content.h"
#include "host/AppLifecycle.h"
#include "host/BotMatch.h"
#include "host/GameSession.h"
#include "game/bots/BotBrain.h"
#include "host/GameOptions.h"
#include "net/wire/ServiceAddress.h"
#endif

namespace {

using Options = ft::ClientOptions;

bool HaveDisplay() {
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && *d) return true;  // e.g. offscreen
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The first scene: the one asked for, else the menu when content provides it, else the engine test.
std::string FirstScene(const Options& o) {
    if (!o.display.scene.empty()) return o.display.scene;
    if (ft::SceneRegistry::Find("MainMenu")) return "MainMenu";
    return ft::kEngineTestScene;
}

int Run(const Options& o) {
    using namespace ft;
    if (!o.profile.empty() && !Paths::SetProfile(o.profile)) return 2;
#ifdef FT_HAVE_CONTENT
    GameOptions game = o.game;
    // Games on one machine share the service of the first one, so --create and --join meet.
    game.hostPort = ServiceAddress::kDefaultPort;
    if (o.bots > 0) {
        BotMatchOptions bots;
        bots.bots = o.bots;
        bots.minutes = game.timeLimitMinutes.value_or(kBotMatchMinutes);
        bots.mode = game.mode;
        bots.map = game.map;
        bots.scoreLimit = game.scoreLimit;
        bots.reportPath = game.reportPath;
        return RunBotMatch(bots);
    }
#endif
    RegisterEngineTestScene();
#ifdef FT_HAVE_CONTENT
    RegisterAllContent();
#endif
    const std::string scene = FirstScene(o);
    if (!SceneRegistry::Find(scene)) {
        Log::Error("fireteam: no scene named '{}'", scene);
        return 2;
    }

    Context ctx("client");
    ctx.MakeCurrent();
    bool headless = o.display.headless;
    if (!headless && !HaveDisplay()) {
        std::puts("fireteam: no display found (DISPLAY is not set); running headless.");
        headless = true;
    }
    Input& input = ctx.AddSubsystem<Input>();
    // The phone's code paths all key on the platform; the mouse then stands in for a finger.
    if (o.display.touch) input.SetRunningPlatform(RuntimePlatform::Android);
    ctx.AddSubsystem<UiSystem>().SetSafeAreaInsets(float(o.display.safeArea[0]), float(o.display.safeArea[1]),
                                                   float(o.display.safeArea[2]), float(o.display.safeArea[3]));
    ctx.AddSubsystem<PhysicsWorld>();
    ctx.AddSubsystem<AnimationSystem>();
    ctx.AddSubsystem<AudioSystem>(AudioSettings(headless ? AudioBackendKind::Silent : AudioBackendKind::Auto));
    RendererOptions ro;
    ro.headless = headless;
    ro.width = o.display.width;
    ro.height = o.display.height;
    ro.fullscreen = o.display.fullscreen;
    ro.vsync = !o.display.noVsync && o.display.screenshot.empty();
    ro.qualityLevel = o.display.quality;
    ro.gles = o.display.gles;
    Renderer& renderer = ctx.AddSubsystem<Renderer>(ro);
    if (!headless && renderer.isHeadless()) {
        std::printf("fireteam: cannot open a window (%s); running headless.\n", renderer.startError().c_str());
    }
    if (!o.display.screenshot.empty() && renderer.isHeadless()) {
        Log::Error("fireteam: --screenshot needs a window; run with a display (or SDL_VIDEODRIVER=offscreen)");
        return 1;
    }

#ifdef FT_HAVE_CONTENT
    // The menu road runs through a game session: it connects (embedded service unless --service),
    // runs --create/--join, counts --matches and writes --report. An explicit --scene skips it.
    std::unique_ptr<GameSession> session;
    ProfileLock profileLock;
    if (o.display.scene.empty() && scene == "MainMenu") {
        std::string lockError;
        if (!profileLock.Acquire(&lockError)) {
            std::fprintf(stderr, "fireteam: %s\n", lockError.c_str());
            return 2;
        }
        if (o.bot) AttachBot(ctx);  // before the session starts: the bot's keys replace the devices
        session = std::make_unique<GameSession>(game);
        GameSession::InstallInterruptHandler();
        std::string error;
        if (!session->Start(ctx, error)) {
            std::fprintf(stderr, "fireteam: %s\n", error.c_str());
            return 2;
        }
    } else {
        ctx.LoadScene(scene);
    }
#else
    ctx.LoadScene(scene);
#endif
    const bool testScene = scene == kEngineTestScene;
    // Screenshots step a fixed 1/60 s so the same command gives the same picture.
    const bool fixedStep = !o.display.screenshot.empty() || renderer.isHeadless();
    const int frames = o.display.frames > 0 ? o.display.frames : (o.display.screenshot.empty() ? 0 : 30);
    bool pace = o.display.screenshot.empty() && o.display.frames == 0 && (renderer.isHeadless() || (!o.display.noVsync && !renderer.vsync()));
#ifdef FT_HAVE_CONTENT
    // With a session the service and other players run in real time: a counted run (a screenshot
    // after N frames) must not race through its frames before the room is even joined.
    if (session && !renderer.vsync()) pace = true;
#endif
    auto last = std::chrono::steady_clock::now();
#ifdef FT_HAVE_CONTENT
    ft::AppLifecycle lifecycle;
#endif
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        DeviceInput* devices = input.devices();
        if (devices) devices->SetWindowSize(renderer.width(), renderer.height());
        const bool open = renderer.PumpEvents([&](const void* e) {
            InputEvent ie;
            if (devices && TranslateSdlEvent(*static_cast<const SDL_Event*>(e), renderer.width(), renderer.height(), ie))
                devices->Feed(ie);
#ifdef FT_HAVE_CONTENT
            if (auto le = ft::LifecycleEventOf(e)) lifecycle.Handle(ctx, *le);
#endif
        });
        if (!open) {
            ctx.RequestQuit();  // closing the window is quitting: the inventory saves on the way out
            break;
        }
        if (!renderer.isHeadless()) ApplySdlCursorState(input);
        const auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        if (fixedStep) dt = 1.0f / 60.0f;
        ctx.Step(dt);
#ifdef FT_HAVE_CONTENT
        if (session) {
            session->AfterFrame();
            if (GameSession::interruptRequested()) ctx.RequestQuit();
            if (session->finished()) break;
        }
#endif
        // Escape belongs to the game's menus; only the bare engine scene quits on it.
        if (ctx.quitRequested() || (testScene && frames == 0 && Input::GetKeyDown("Escape"))) break;
        // Without vsync (headless, or a driver that refuses it) the loop would spin a core: keep
        // to about 60 frames a second unless the player asked for no limit.
        if (pace) std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
    int code = 0;
    if (!o.display.screenshot.empty()) {
        if (!renderer.SaveScreenshot(o.display.screenshot)) code = 1;
        else std::printf("fireteam: saved %s (%dx%d)\n", o.display.screenshot.c_str(), renderer.width(), renderer.height());
    }
#ifdef FT_HAVE_CONTENT
    if (session) {
        ctx.RequestQuit();
        int sessionCode = session->Finish();
        if (code == 0) code = sessionCode;
    }
#endif
    return code;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef FT_HAVE_CONTENT
    const bool withGame = true;
#else
    const bool withGame = false;
#endif
    ft::CommandLine line = ft::ParseCommandLine(argc, argv, withGame);
    switch (line.outcome) {
        case ft::CommandLine::Outcome::Exit:
            std::fputs(line.message.c_str(), stdout);
            return 0;
        case ft::CommandLine::Outcome::Error:
            std::fprintf(stderr, "fireteam: %s\nRun with --help for the flags and their defaults.\n", line.message.c_str());
            return 2;
        case ft::CommandLine::Outcome::Run:
            break;
    }
    return Run(line.options);
}
