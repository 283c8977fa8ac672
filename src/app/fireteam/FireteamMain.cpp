// FireteamMain.cpp -- the game client: opens a window (or runs headless) and runs one context.
#include <CLI/CLI.hpp>
#ifdef __ANDROID__
#include <SDL_main.h>  // main becomes SDL_main, which SDL's activity calls
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "app/fireteam/CommandLine.h"
#include "app/fireteam/EngineTestScene.h"
#include "content/Content.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/input/DeviceInput.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Paths.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "host/AppLifecycle.h"
#include "host/BotMatch.h"
#include "host/GameOptions.h"
#include "host/GameSession.h"
#include "net/wire/ServiceAddress.h"

namespace {

using Options = ft::ClientOptions;

bool HaveDisplay() {
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && *d) return true;  // e.g. offscreen
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int Run(const Options& o) {
    using namespace ft;
    if (!o.profile.empty() && !Paths::SetProfile(o.profile)) return 2;
    GameOptions game = o.game;
    // Games on one machine share the service of the first one, so --create and --join meet.
    game.hostPort = ServiceAddress::kDefaultPort;
    game.lockProfile = true;
    game.playedByBot = o.bot;
    if (o.bots > 0) {
        BotMatchOptions bots;
        bots.bots = o.bots;
        bots.minutes = game.timeLimitMinutes.value_or(kBotMatchMinutes);
        bots.mode = game.mode;
        bots.map = game.map;
        bots.scoreLimit = game.scoreLimit;
        bots.reportPath = game.reportPath;
        bots.skills = game.botSkills;
        return RunBotMatch(bots);
    }
    if ((o.display.headless || !HaveDisplay()) && !HasHeadlessWork(o)) {
        std::fputs(NoDisplayHint().c_str(), stdout);
        return 0;
    }
    RegisterEngineTestScene();
    RegisterAllContent();
    // The menu road runs through a game session; an explicit --scene shows that scene alone.
    const bool menuRoad = o.display.scene.empty();
    const std::string scene = menuRoad ? "MainMenu" : o.display.scene;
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

    // The session holds the profile, connects (embedded service unless --service), runs
    // --create/--join, counts --matches and writes --report.
    std::unique_ptr<GameSession> session;
    const bool testScene = scene == kEngineTestScene;
    // A map opened by itself still gets the session, so that its Back button has a menu to go to.
    if (!testScene) {
        session = std::make_unique<GameSession>(game);
        GameSession::InstallInterruptHandler();
        std::string error;
        if (!session->Start(ctx, error)) {
            std::fprintf(stderr, "fireteam: %s\n", error.c_str());
            return 2;
        }
    }
    if (testScene) ctx.LoadScene(scene);
    // A map shown by itself comes after one frame of the menu, which brings the hub the map needs.
    bool mapPending = !menuRoad && !testScene;
    // Screenshots step a fixed 1/60 s so the same command gives the same picture.
    const bool fixedStep = !o.display.screenshot.empty() || renderer.isHeadless();
    const int frames = o.display.frames > 0 ? o.display.frames : (o.display.screenshot.empty() ? 0 : 30);
    bool pace = o.display.screenshot.empty() && o.display.frames == 0 && (renderer.isHeadless() || (!o.display.noVsync && !renderer.vsync()));
    // With a session the service and other players run in real time: a counted run (a screenshot
    // after N frames) must not race through its frames before the room is even joined.
    if (session && menuRoad && !renderer.vsync()) pace = true;
    // A recording without a window needs no real time: it plays as fast as frames run.
    const bool fastReplay = session && session->replay() && renderer.isHeadless();
    if (fastReplay) pace = false;
    auto last = std::chrono::steady_clock::now();
    AppLifecycle lifecycle;
    DeviceInput* devices = nullptr;
    WindowEventSinks sinks;
    sinks.input = [&](const InputEvent& e) {
        if (devices) devices->Feed(e);
    };
    sinks.window = [&](WindowEvent e) { lifecycle.Handle(ctx, e); };
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        devices = input.devices();
        if (devices) devices->SetWindowSize(renderer.width(), renderer.height());
        const bool open = renderer.PumpEvents(sinks);
        if (!open) {
            ctx.RequestQuit();  // closing the window is quitting: the inventory saves on the way out
            break;
        }
        if (!renderer.isHeadless()) ApplySdlCursorState(input);
        const auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        if (fixedStep || fastReplay) dt = 1.0f / 60.0f;
        ctx.Step(dt);
        if (mapPending)
            if (GameManager* hub = GameManager::instance()) {
                hub->MapShownAlone = true;
                ctx.LoadScene(scene);
                mapPending = false;
            }
        if (session) {
            session->AfterFrame();
            if (GameSession::interruptRequested()) ctx.RequestQuit();
            if (session->finished()) break;
        }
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
    if (session) {
        ctx.RequestQuit();
        int sessionCode = session->Finish();
        if (code == 0) code = sessionCode;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    ft::CommandLine line = ft::ParseCommandLine(argc, argv);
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
