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
#include "host/BotMatch.h"
#include "host/GameSession.h"
#include "game/bots/BotBrain.h"
#include "host/GameOptions.h"
#include "net/wire/ServiceAddress.h"
#endif

namespace {

// Losing focus or being minimised is where a phone app may be killed: the game saves then.
void SendApplicationPause(ft::Context& ctx, const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT) return;
    const auto w = e.window.event;
    if (w != SDL_WINDOWEVENT_FOCUS_LOST && w != SDL_WINDOWEVENT_MINIMIZED && w != SDL_WINDOWEVENT_FOCUS_GAINED &&
        w != SDL_WINDOWEVENT_RESTORED)
        return;
    const ft::Value paused(w == SDL_WINDOWEVENT_FOCUS_LOST || w == SDL_WINDOWEVENT_MINIMIZED);
    for (ft::GameObject* g : ctx.AllObjects())
        g->SendMessageValues("OnApplicationPause", std::span<const ft::Value>(&paused, 1), ft::SendMessageOptions::DontRequireReceiver);
}

struct Options {
    bool headless = false;
    std::string screenshot;
    int frames = 0;  // 0: until quit
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool noVsync = false;
    int quality = ft::kDefaultQualityLevel;
    std::string scene;
    bool gles = false;
    std::string profile;
    bool bot = false;     // this client is played by the computer
    int bots = 0;         // > 0: a whole deathmatch of that many bots in this process
    float botMinutes = 2.0f;
    std::vector<std::string> gameArgs;  // everything the engine options did not take
};

bool HaveDisplay() {
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && *d) return true;  // e.g. offscreen
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The first scene: the one asked for, else the menu when content provides it, else the engine test.
std::string FirstScene(const Options& o) {
    if (!o.scene.empty()) return o.scene;
    if (ft::SceneRegistry::Find("MainMenu")) return "MainMenu";
    return ft::kEngineTestScene;
}

int Run(const Options& o) {
    using namespace ft;
    if (!o.profile.empty() && !Paths::SetProfile(o.profile)) return 2;
#ifdef FT_HAVE_CONTENT
    // The game's own options (service, room automation, report) are parsed before any window opens,
    // so a typo fails fast with the usage text.
    GameOptions game;
    {
        std::string error;
        std::vector<std::string> args = o.gameArgs;
        if (o.headless) args.push_back("--headless");
        if (!ParseGameOptions(args, game, error)) {
            std::fprintf(stderr, "fireteam: %s\n%s", error.c_str(), GameOptionsUsage());
            return 2;
        }
        // Games on one machine share the service of the first one, so --create and --join meet.
        game.hostPort = ServiceAddress::kDefaultPort;
    }
    if (o.bots > 0) {
        if (!o.headless) {
            std::fprintf(stderr, "fireteam: --bots runs without a window; add --headless\n");
            return 2;
        }
        return RunBotDeathmatch(BotMatchOptions{o.bots, o.botMinutes, game.map, game.reportPath});
    }
#else
    if (!o.gameArgs.empty()) {
        std::fprintf(stderr, "fireteam: unknown option %s\n", o.gameArgs.front().c_str());
        return 2;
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
    bool headless = o.headless;
    if (!headless && !HaveDisplay()) {
        std::puts("fireteam: no display found (DISPLAY is not set); running headless.");
        headless = true;
    }
    Input& input = ctx.AddSubsystem<Input>();
    ctx.AddSubsystem<UiSystem>();
    ctx.AddSubsystem<PhysicsWorld>();
    ctx.AddSubsystem<AnimationSystem>();
    ctx.AddSubsystem<AudioSystem>(AudioSettings(headless ? AudioBackendKind::Silent : AudioBackendKind::Auto));
    RendererOptions ro;
    ro.headless = headless;
    ro.width = o.width;
    ro.height = o.height;
    ro.fullscreen = o.fullscreen;
    ro.vsync = !o.noVsync && o.screenshot.empty();
    ro.qualityLevel = o.quality;
    ro.gles = o.gles;
    Renderer& renderer = ctx.AddSubsystem<Renderer>(ro);
    if (!headless && renderer.isHeadless()) {
        std::printf("fireteam: cannot open a window (%s); running headless.\n", renderer.startError().c_str());
    }
    if (!o.screenshot.empty() && renderer.isHeadless()) {
        Log::Error("fireteam: --screenshot needs a window; run with a display (or SDL_VIDEODRIVER=offscreen)");
        return 1;
    }

#ifdef FT_HAVE_CONTENT
    // The menu road runs through a game session: it connects (embedded service unless --service),
    // runs --create/--join, counts --matches and writes --report. An explicit --scene skips it.
    std::unique_ptr<GameSession> session;
    ProfileLock profileLock;
    if (o.scene.empty() && scene == "MainMenu") {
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
    const bool fixedStep = !o.screenshot.empty() || renderer.isHeadless();
    const int frames = o.frames > 0 ? o.frames : (o.screenshot.empty() ? 0 : 30);
    bool pace = o.screenshot.empty() && o.frames == 0 && (renderer.isHeadless() || (!o.noVsync && !renderer.vsync()));
#ifdef FT_HAVE_CONTENT
    // With a session the service and other players run in real time: a counted run (a screenshot
    // after N frames) must not race through its frames before the room is even joined.
    if (session && !renderer.vsync()) pace = true;
#endif
    auto last = std::chrono::steady_clock::now();
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        DeviceInput* devices = input.devices();
        if (devices) devices->SetWindowSize(renderer.width(), renderer.height());
        const bool open = renderer.PumpEvents([&](const void* e) {
            InputEvent ie;
            if (devices && TranslateSdlEvent(*static_cast<const SDL_Event*>(e), renderer.width(), renderer.height(), ie))
                devices->Feed(ie);
            SendApplicationPause(ctx, *static_cast<const SDL_Event*>(e));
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
    if (!o.screenshot.empty()) {
        if (!renderer.SaveScreenshot(o.screenshot)) code = 1;
        else std::printf("fireteam: saved %s (%dx%d)\n", o.screenshot.c_str(), renderer.width(), renderer.height());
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
    CLI::App app{"Fireteam, an online first-person shooter"};
    Options o;
    app.add_flag("--headless", o.headless, "Run without a window or sound");
    app.add_option("--screenshot", o.screenshot, "Save a PNG of the last frame to FILE")->type_name("FILE");
    app.add_option("--frames", o.frames, "Run this many frames, then stop")->check(CLI::NonNegativeNumber);
    app.add_option("--width", o.width, "Window width in pixels")->check(CLI::Range(64, 16384));
    app.add_option("--height", o.height, "Window height in pixels")->check(CLI::Range(64, 16384));
    app.add_flag("--fullscreen", o.fullscreen, "Start in full screen");
    app.add_flag("--no-vsync", o.noVsync, "Do not wait for the display between frames");
    app.add_option("--quality", o.quality, "Quality level: 0 Low, 1 Medium, 2 High")
        ->check(CLI::Range(0, int(ft::QualityLevels().size()) - 1));
    app.add_option("--scene", o.scene, "Start in this scene instead of the menu");
    app.add_flag("--gles", o.gles, "Use OpenGL ES 3.0 (as phones do)");
#ifdef FT_HAVE_CONTENT
    app.add_flag("--bot", o.bot, "Let the computer play this client (joins and plays like a person)");
    app.add_option("--bots", o.bots, "With --headless: run a deathmatch of N bots here and print the scoreboard")
        ->check(CLI::Range(1, 32));
    app.add_option("--bot-minutes", o.botMinutes, "Time limit of the --bots deathmatch")->check(CLI::Range(0.1, 60.0));
#endif
    app.add_option("--profile", o.profile, "Keep preferences and saves in their own folder (several clients on one machine)");
#ifdef FT_HAVE_CONTENT
    app.footer(ft::GameOptionsUsage());
#endif
    // Game options (--service, --create, --join, --report ...) are passed on as they are.
    app.allow_extras();
    CLI11_PARSE(app, argc, argv);
    o.gameArgs = app.remaining();
    return Run(o);
}
