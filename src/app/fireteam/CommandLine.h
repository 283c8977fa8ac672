// CommandLine.h -- the game client's one command line: every flag, one `--help` grouped by purpose
// (display, match, service, bots, profile) with the defaults shown.
//
// The same match flags (--mode, --map, --time-limit, --score-limit) set up a room made with
// --create ROOM and the bot match of --headless --bots N. Parsing checks every value and every
// combination once; what is left to check (a mode or map name against the catalogues) is checked
// when the session starts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/GameOptions.h"

namespace ft {

struct DisplayOptions {
    bool headless = false;
    std::string screenshot;  // a PNG of the last frame
    int frames = 0;          // 0: until quit
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool noVsync = false;
    int quality = 1;         // an index of QualityLevels()
    std::string scene;       // empty: the menu (or the engine test scene without content)
    bool gles = false;
    bool touch = false;  // play as on a phone: touch layout, no pointer capture
    // Pixels hidden by a notch or bars along the left, top, right and bottom edges.
    std::array<int, 4> safeArea{0, 0, 0, 0};
};

struct ClientOptions {
    DisplayOptions display;
    std::string profile;  // preferences and saves in a folder of their own
    bool bot = false;     // the computer plays this client
    int bots = 0;         // > 0: a whole bot match of that many players in this process
    GameOptions game;     // service, nick name, room action and settings, matches, report
};

// The default time limit of a bot match, in minutes.
inline constexpr float kBotMatchMinutes = 2.0f;

struct CommandLine {
    enum class Outcome { Run, Exit, Error };
    Outcome outcome = Outcome::Error;
    // Exit: the text to print (--help); Error: what is wrong, without the program's name.
    std::string message;
    ClientOptions options;
};

// Something to do without a window: a bot match, a bot, a room to create or join, a LAN service
// to host, a scene, frames or a screenshot. Without one a headless client would sit in the lobby.
bool HasHeadlessWork(const ClientOptions& options);
// What the game offers without a display, for a start that has no window and nothing to do.
std::string NoDisplayHint();

// `args` without the program name. `withGame` false (a client built without the game's content)
// offers only the display and profile flags.
CommandLine ParseCommandLine(const std::vector<std::string>& args, bool withGame = true);
CommandLine ParseCommandLine(int argc, char** argv, bool withGame = true);

}  // namespace ft
