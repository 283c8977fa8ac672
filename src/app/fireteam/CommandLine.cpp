// CommandLine.cpp -- the client's flags on one CLI11 parser, and the checks of their combinations.
#include "app/fireteam/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "app/common/Version.h"
#include "engine/render/Quality.h"

namespace ft {

namespace {

// Turns the argument list into a CommandLine in two passes. CLI11 first fills the display options
// directly and most match values as text in Raw; the code after the parse then checks that text,
// copies it into GameOptions and refuses combinations that make no sense. The order matters in the
// second pass, because the room action must be settled before the checks that depend on it. A
// refused line comes back as an Error with one message, and the first problem found is the one
// reported. HasHeadlessWork and NoDisplayHint serve the start that follows, when there is no
// window to open.
constexpr size_t kMaxNameBytes = 64;

// Reads a whole decimal number within lo..hi, both ends included. On failure `out` keeps its old
// value, so callers can pass a field that already holds a default.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars skips no spaces and takes no plus sign, and it reports empty text and overflow
    // through ec. The end test refuses leftovers: "12x" stops at the x and fails although 12 was
    // read.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Finite minutes from 0 to a day; "nan", "inf" and trailing text are refused.
bool ParseMinutes(const std::string& s, float& out) {
    // Needed because strtod on empty text returns 0 with `end` at the start, which is also the end
    // of the text. It would pass the test below as 0 minutes, meaning unlimited.
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // "10m" fails because `end` stops at the m, and "1e999" because it overflows to infinity.
    // "0.1" passes, and so does exactly 1440.
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0 || v > 24 * 60) return false;
    out = float(v);
    return true;
}

bool ParseHostPort(const std::string& s, std::string& host, uint16_t& port) {
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    int p = 0;
    if (!ParseInt(s.substr(colon + 1), 1, 65535, p)) return false;
    host = s.substr(0, colon);
    port = uint16_t(p);
    return true;
}

// The flags as CLI11 fills them; the match values stay text until they are checked.
struct Raw {
    // Text lets the checks after the parse use their own limits and wording: "--max-players abc"
    // gets past CLI11 and is then answered with the range 1 to 255.
    std::string service, name, create, join, spectate, replay, record, mode, map, timeLimit, botMinutes, scoreLimit,
        maxPlayers, report, botSkill, roomBots;
    double replaySpeed = 1;
    bool joinRandom = false, lan = false;
    int matches = 0;
};

}  // namespace

// CLI11 keeps references to the variables it fills, so `result` and `raw` are declared before the
// parser and must stay in place until the parse is done. The outcome starts as Error and becomes
// Run only at the two successful returns.
CommandLine ParseCommandLine(const std::vector<std::string>& args, bool withGame) {
    CommandLine result;
    ClientOptions& o = result.options;
    DisplayOptions& d = o.display;
    Raw raw;

    CLI::App app{"Fireteam, an online first-person shooter", "fireteam"};
    // Applies to options added after this call: each records its variable's current value as the
    // default that --help shows. A default must therefore be in its variable before add_option
    // runs.
    app.option_defaults()->always_capture_default();
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", VersionText("fireteam"), "Print the version and the protocol it speaks, then exit");

    const std::string display = "Display";
    app.add_flag("--headless", d.headless, "Run without a window or sound")->group(display);
    app.add_option("--screenshot", d.screenshot, "Save a PNG of the last frame to FILE")->type_name("FILE")->group(display);
    app.add_option("--frames", d.frames, "Run this many frames, then stop (0: until quit)")
        ->check(CLI::NonNegativeNumber)->group(display);
    app.add_option("--width", d.width, "Window width in pixels")->check(CLI::Range(64, 16384))->group(display);
    app.add_option("--height", d.height, "Window height in pixels")->check(CLI::Range(64, 16384))->group(display);
    app.add_flag("--fullscreen", d.fullscreen, "Start in full screen")->group(display);
    app.add_flag("--no-vsync", d.noVsync, "Do not wait for the display between frames")->group(display);
    // Set before the option is added, so that --help shows this level and not the struct's initial
    // value. The upper limit comes from the table's size: three levels allow 0 to 2.
    d.quality = kDefaultQualityLevel;
    app.add_option("--quality", d.quality, "Quality level: 0 Low, 1 Medium, 2 High")
        ->check(CLI::Range(0, int(QualityLevels().size()) - 1))->group(display);
    app.add_option("--scene", d.scene, "Start in this scene instead of the menu")->group(display);
    app.add_flag("--gles", d.gles, "Use OpenGL ES 3.0 (as phones do)")->group(display);
    std::string safeArea;
    CLI::Option* safeAreaOpt =
        app.add_option("--safe-area", safeArea,
                       "Keep the interface clear of a notch: pixels hidden along the left, top, right and "
                       "bottom edges, as L,T,R,B (a phone's cut-outs on a desktop)")
            ->type_name("L,T,R,B")->group(display);
    app.add_flag("--touch", d.touch,
                 "Play as on a phone: the on-screen touch controls, no pointer capture, the phone's "
                 "look and move factors (with --gles: the whole phone path)")
        ->group(display);

    // These stay null when `withGame` is false. The checks below use them to learn whether a flag
    // was typed, which a value equal to its default could not tell.
    CLI::Option* createOpt = nullptr;
    CLI::Option* joinOpt = nullptr;
    CLI::Option* joinRandomOpt = nullptr;
    CLI::Option* modeOpt = nullptr;
    CLI::Option* mapOpt = nullptr;
    CLI::Option* timeOpt = nullptr;
    CLI::Option* scoreOpt = nullptr;
    CLI::Option* maxPlayersOpt = nullptr;
    CLI::Option* nameOpt = nullptr;
    CLI::Option* matchesOpt = nullptr;
    CLI::Option* serviceOpt = nullptr;
    CLI::Option* lanOpt = nullptr;
    CLI::Option* botOpt = nullptr;
    CLI::Option* botsOpt = nullptr;
    CLI::Option* botMinutesOpt = nullptr;
    CLI::Option* spectateOpt = nullptr;
    CLI::Option* replayOpt = nullptr;
    CLI::Option* replaySpeedOpt = nullptr;
    CLI::Option* botSkillOpt = nullptr;
    CLI::Option* roomBotsOpt = nullptr;
    if (withGame) {
        const std::string match = "Match";
        nameOpt = app.add_option("--name", raw.name, "Nick name (default: the stored one, else a random one)")
                      ->type_name("NICK")->group(match);
        createOpt = app.add_option("--create", raw.create, "Create the room ROOM and play in it")->type_name("ROOM")->group(match);
        joinOpt = app.add_option("--join", raw.join, "Join the room ROOM once it is listed")->type_name("ROOM")->group(match);
        joinRandomOpt = app.add_flag("--join-random", raw.joinRandom, "Join any room with a free place")->group(match);
        spectateOpt = app.add_option("--spectate", raw.spectate, "Watch the room ROOM once it is listed")
                          ->type_name("ROOM")->group(match);
        replayOpt = app.add_option("--replay", raw.replay, "Watch a recorded match (a service's --record file) without a service")
                        ->type_name("FILE")->group(match);
        // CLI11 tests the folder during the parse, so a missing one ends in the ParseError branch
        // and not in the checks further down.
        app.add_option("--record", raw.record, "The service hosted here records every match in this folder")
            ->check(CLI::ExistingDirectory)->type_name("DIR")->group(match);
        replaySpeedOpt = app.add_option("--replay-speed", raw.replaySpeed, "With --replay: 0.25 to 8 times the recorded pace")
                             ->check(CLI::Range(0.25, 8.0))->group(match);
        modeOpt = app.add_option("--mode", raw.mode, "With --create or --bots: the game mode, by its name (\"Team Deathmatch\", \"Gun Game\", \"Test Mode\") or load name (default: deathmatch)")
                      ->type_name("LOADNAME")->group(match);
        mapOpt = app.add_option("--map", raw.map, "With --create or --bots: the map (default: the first of the catalogue)")
                     ->type_name("MAP")->group(match);
        // The help text takes the bot match's default from kBotMatchMinutes, so the two cannot
        // drift apart.
        timeOpt = app.add_option("--time-limit", raw.timeLimit,
                                 fmt::format("With --create or --bots: minutes, 0 for none (default: the menu's; "
                                             "{} with --bots)", kBotMatchMinutes))
                      ->type_name("MINUTES")->group(match);
        scoreOpt = app.add_option("--score-limit", raw.scoreLimit, "With --create or --bots: the score that ends the match")
                       ->type_name("N")->group(match);
        maxPlayersOpt = app.add_option("--max-players", raw.maxPlayers, "With --create: room size from 1 to 255 (default: the menu's)")
                            ->type_name("N")->group(match);
        matchesOpt = app.add_option("--matches", raw.matches, "Leave after K ended matches (0: play on until quit)")
                         ->type_name("K")->group(match);
        app.add_option("--report", raw.report, "Write the ended matches as JSON to FILE on exit")->type_name("FILE")->group(match);

        const std::string service = "Service";
        serviceOpt = app.add_option("--service", raw.service,
                                    "Play on the service at HOST:PORT, or HOST:PORT#KEY to insist on its key (default: host one here)")
                         ->type_name("HOST:PORT")->group(service);
        lanOpt = app.add_flag("--lan", raw.lan, "The service hosted here listens on every interface (LAN games)")->group(service);

        const std::string bots = "Bots";
        botOpt = app.add_flag("--bot", o.bot, "Let the computer play this client (joins and plays like a person)")->group(bots);
        botsOpt = app.add_option("--bots", o.bots, "With --headless: play a match of N bots here and print the scoreboard (0: none)")
                      ->check(CLI::Range(0, 32))->type_name("N")->group(bots);
        botMinutesOpt = app.add_option("--bot-minutes", raw.botMinutes, "Another name for --time-limit")
                            ->type_name("MINUTES")->group(bots);
        botSkillOpt = app.add_option("--bot-skill", raw.botSkill,
                                     "easy, normal or hard (default: normal); with --bots or --room-bots a comma list "
                                     "gives the bots theirs in turn, e.g. normal,normal,easy,hard")
                          ->type_name("LEVEL[,LEVEL...]")->group(bots);
        roomBotsOpt = app.add_option("--room-bots", raw.roomBots,
                                     "With --create: N computer players in the room, run by this game; they leave "
                                     "one by one as people join")
                          ->type_name("N")->group(bots);
    }
    // Outside the `withGame` block: a client without the game's content has profiles too.
    app.add_option("--profile", o.profile, "Keep preferences and saves in a folder of their own (several clients on one machine)")
        ->type_name("NAME")->group("Profile");

    try {
        // For {"--bots", "4"} the parser gets {"4", "--bots"}. It also consumes the vector it is
        // given, so it needs a copy of the const `args`.
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CLI11 reports --help and --version as exceptions that derive from ParseError. Their
        // handlers must stand before the general one, or asking for help would count as an error.
        result.outcome = CommandLine::Outcome::Exit;
        result.message = app.help();
        return result;
    } catch (const CLI::CallForVersion&) {
        result.outcome = CommandLine::Outcome::Exit;
        // The caller prints the message as it is, and VersionText ends without a newline.
        result.message = VersionText("fireteam") + "\n";
        return result;
    } catch (const CLI::ParseError& e) {
        // The outcome is still Error from its initial value, so only the message is set.
        result.message = e.what();
        return result;
    }
    // Every refusal after the parse goes through here. It resets the options, so a caller never
    // sees a half-filled set next to an Error.
    auto fail = [&](std::string message) {
        result.outcome = CommandLine::Outcome::Error;
        result.message = std::move(message);
        result.options = ClientOptions{};
        return result;
    };
    if (safeAreaOpt->count() > 0) {
        std::array<int, 4> v{};
        size_t at = 0;
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            // The first three numbers end at a comma, the fourth at the end of the text.
            // "120,0,0,0" gives commas at 3, 5 and 7 and then the end, 9. "1,2" fails at its
            // second number for want of a comma; "1,2,3,4,5" fails at its fourth, because "4,5" is
            // no whole number.
            const size_t comma = i < 3 ? safeArea.find(',', at) : safeArea.size();
            ok = comma != std::string::npos && ParseInt(safeArea.substr(at, comma - at), 0, 4096, v[size_t(i)]);
            at = comma + 1;
        }
        if (!ok || at != safeArea.size() + 1)
            return fail("--safe-area needs four whole numbers of pixels from 0 to 4096, as L,T,R,B (for example 120,0,0,0)");
        // Copied only once all four numbers are good.
        d.safeArea = v;
    }
    // Without the game's content nothing below applies, and the match options are null from here
    // on.
    if (!withGame) {
        result.outcome = CommandLine::Outcome::Run;
        return result;
    }

    GameOptions& g = o.game;
    // The session works from GameOptions alone, so the display's choice is repeated there.
    g.headless = d.headless;
    // True when the flag was typed, whatever its value: "--time-limit 0" counts as given. A null
    // option counts as not given.
    auto given = [](const CLI::Option* opt) { return opt && opt->count() > 0; };
    if (given(serviceOpt)) {
        std::string where = raw.service;
        // The key must come off before the address is split, or the port text would be "27015#KEY"
        // and fail as a number.
        if (size_t hash = where.find('#'); hash != std::string::npos) {
            wire::UdpKey key;
            if (!wire::ParseUdpKey(where.substr(hash + 1), key))
                return fail("--service HOST:PORT#KEY: the key is 43 characters of base64url or 64 hex digits, as varnet-server prints it");
            g.serviceKey = key;
            where.resize(hash);
        }
        if (!ParseHostPort(where, g.serviceHost, g.servicePort))
            return fail("--service needs HOST:PORT with a port from 1 to 65535, for example 127.0.0.1:27015 (or HOST:PORT#KEY)");
    }
    g.lan = raw.lan;
    if (given(nameOpt)) {
        // The limit counts bytes, not letters: a name in a script that takes three bytes a letter
        // in UTF-8 has room for 21.
        if (raw.name.empty() || raw.name.size() > kMaxNameBytes)
            return fail(fmt::format("--name needs a nick name of 1 to {} bytes", kMaxNameBytes));
        g.name = raw.name;
    }
    // Counts the ways into a match that were asked for: "--create A --join B" makes 2 and is
    // refused. Zero is allowed and leaves the action as it was. The assignments below rely on at
    // most one being set, as they would otherwise overwrite each other.
    const int actions = int(given(createOpt)) + int(given(joinOpt)) + int(raw.joinRandom) + int(given(spectateOpt)) +
                        int(given(replayOpt));
    if (actions > 1) return fail("choose only one of --create, --join, --join-random, --spectate and --replay");
    // Handles the three actions that carry a room name. At most one passes `given`, and the
    // option's pointer then selects the action.
    for (auto [opt, text, flag] : {std::tuple{createOpt, &raw.create, "--create"}, std::tuple{joinOpt, &raw.join, "--join"},
                                   std::tuple{spectateOpt, &raw.spectate, "--spectate"}}) {
        if (!given(opt)) continue;
        if (text->empty() || text->size() > kMaxNameBytes)
            return fail(fmt::format("{} needs a room name of 1 to {} bytes", flag, kMaxNameBytes));
        g.room = *text;
        g.action = opt == createOpt ? GameOptions::RoomAction::Create
                   : opt == joinOpt ? GameOptions::RoomAction::Join
                                    : GameOptions::RoomAction::Spectate;
    }
    // A replay is a Spectate action with a replayPath and no room name. The later checks on the
    // action therefore cover it too: "--replay F --map M" is refused because the action is not
    // Create.
    if (given(replayOpt)) {
        if (raw.replay.empty()) return fail("--replay needs a recording's file name");
        if (given(serviceOpt) || raw.lan) return fail("--replay plays a file without a service; it does not go with --service or --lan");
        g.replayPath = raw.replay;
        g.action = GameOptions::RoomAction::Spectate;
    }
    if (!raw.record.empty()) {
        if (!raw.service.empty()) return fail("--record records on the service hosted here; it does not go with --service");
        g.recordDir = raw.record;
    }
    // The parser has already held the value to 0.25 to 8, so only the pairing with --replay is
    // left to check.
    if (given(replaySpeedOpt)) {
        if (!given(replayOpt)) return fail("--replay-speed only goes with --replay FILE");
        g.replaySpeed = raw.replaySpeed;
    }
    if (raw.joinRandom) g.action = GameOptions::RoomAction::JoinRandom;

    // Both flags write the same field, and the loop below would silently let --bot-minutes win.
    if (given(timeOpt) && given(botMinutesOpt))
        return fail("--bot-minutes is another name for --time-limit; give only one of them");
    const bool botMatch = o.bots > 0;
    if (given(modeOpt)) {
        if (raw.mode.empty()) return fail("--mode needs a game mode's load name");
        g.mode = raw.mode;
    }
    if (given(mapOpt)) {
        if (raw.map.empty()) return fail("--map needs a map name");
        g.map = raw.map;
    }
    // The field stays empty when neither flag is given. That keeps "not given" apart from an
    // explicit 0, which means unlimited, and the bot match relies on the difference.
    for (auto [opt, flag] : {std::pair{timeOpt, "--time-limit"}, std::pair{botMinutesOpt, "--bot-minutes"}}) {
        if (!given(opt)) continue;
        float minutes = 0;
        if (!ParseMinutes(opt == timeOpt ? raw.timeLimit : raw.botMinutes, minutes))
            return fail(fmt::format("{} needs minutes from 0 (unlimited) to 1440, for example 0.1 or 10", flag));
        g.timeLimitMinutes = minutes;
    }
    // 0 is accepted here, but the bot match below does not count it as a limit that ends the
    // match.
    if (given(scoreOpt)) {
        int n = 0;
        if (!ParseInt(raw.scoreLimit, 0, 100000, n)) return fail("--score-limit needs a whole number from 0 to 100000");
        g.scoreLimit = n;
    }
    if (given(maxPlayersOpt)) {
        int n = 0;
        if (!ParseInt(raw.maxPlayers, 1, 255, n)) return fail("--max-players needs a whole number from 1 to 255");
        g.maxPlayers = n;
    }
    if (given(matchesOpt)) {
        if (raw.matches < 1) return fail("--matches needs a whole number of at least 1");
        g.matches = raw.matches;
    }
    if (given(botSkillOpt)) {
        // Starts from an empty list, so the typed levels replace whatever the options held before.
        g.botSkills.clear();
        size_t from = 0;
        for (;;) {
            const size_t comma = raw.botSkill.find(',', from);
            // Takes the text up to the next comma, or the rest when there is none. "normal,hard"
            // has its comma at 6: the first round reads "normal" and moves `from` to 7, the second
            // reads "hard" and stops. The order is kept, since the bots take their levels in turn.
            const std::string word = raw.botSkill.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            const std::optional<BotSkill> skill = ParseBotSkill(word);
            if (!skill) return fail("--bot-skill needs easy, normal or hard (or a comma list of them), not \"" + word + "\"");
            g.botSkills.push_back(*skill);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        // A level needs a computer player to apply to. This runs after the list is read, so a
        // misspelt level is reported before a missing flag.
        if (!o.bot && o.bots == 0 && !given(roomBotsOpt))
            return fail("--bot-skill goes with --bot, --bots N or --create ROOM --room-bots N");
        if (o.bot && g.botSkills.size() > 1) return fail("--bot plays one client: give --bot-skill one level");
    }
    if (given(roomBotsOpt)) {
        int n = 0;
        if (!ParseInt(raw.roomBots, 0, 31, n)) return fail("--room-bots needs a whole number from 0 to 31");
        // Reads the action set further up, so this block must stay below the room flags.
        if (g.action != GameOptions::RoomAction::Create) return fail("--room-bots goes with --create ROOM");
        // A computer player's game hosts no bots of its own; saying so beats an empty room.
        if (o.bot && n > 0) return fail("--room-bots does not go with --bot: the room's bots are hosted by a person's game");
        g.roomBots = n;
    }
    // Empty text can mean that the flag is absent or that it was given an empty name; the count
    // tells the two apart.
    if (!raw.report.empty()) g.reportPath = raw.report;
    else if (app.get_option("--report")->count() > 0) return fail("--report needs a file name");

    // The settings of a new room go with whatever makes one: --create, or the bot match.
    if (g.action != GameOptions::RoomAction::Create && !botMatch) {
        // "--join A --map M" ends here: a room that already exists brings its own settings, so the
        // flag would have no effect.
        for (auto [opt, flag] : {std::pair{modeOpt, "--mode"}, std::pair{mapOpt, "--map"}, std::pair{timeOpt, "--time-limit"},
                                 std::pair{scoreOpt, "--score-limit"}, std::pair{maxPlayersOpt, "--max-players"}})
            if (given(opt)) return fail(std::string(flag) + " only goes with --create ROOM or --bots N");
        if (given(botMinutesOpt)) return fail("--bot-minutes only goes with --bots N");
    }
    if (g.lan && !g.serviceHost.empty()) return fail("--lan hosts the service here; it does not go with --service");

    if (botMatch) {
        if (!d.headless) return fail("--bots runs without a window; add --headless");
        // The bot match makes its own room on its own service and plays one match.
        for (auto [opt, flag] : {std::pair{createOpt, "--create"}, std::pair{joinOpt, "--join"},
                                 std::pair{joinRandomOpt, "--join-random"}, std::pair{serviceOpt, "--service"},
                                 std::pair{lanOpt, "--lan"}, std::pair{nameOpt, "--name"},
                                 std::pair{maxPlayersOpt, "--max-players"}, std::pair{matchesOpt, "--matches"},
                                 std::pair{botOpt, "--bot"}, std::pair{spectateOpt, "--spectate"}, std::pair{replayOpt, "--replay"}})
            if (given(opt)) return fail(std::string(flag) + " does not go with --bots, which plays a room of its own");
        // Fills in the default only when no limit was typed, so an explicit 0 stays 0. It must
        // come before the next check, which reads the optional's value without testing it.
        if (!g.timeLimitMinutes) g.timeLimitMinutes = kBotMatchMinutes;
        // A score limit ends a match as well as the clock does; only a match with neither runs forever.
        // With --mode the start decides, knowing whether that mode ends by score or by itself.
        if (!(*g.timeLimitMinutes > 0.0f) && !(g.scoreLimit && *g.scoreLimit > 0) && !given(modeOpt))
            return fail("--bots needs a time limit above 0 minutes or a score limit above 0, or its match never ends");
    }
    // Also covers --replay, whose action is Spectate.
    if (!d.scene.empty() && (g.action != GameOptions::RoomAction::None || botMatch))
        return fail("--scene starts a scene of its own; it does not go with --create, --join, --join-random, --spectate, --replay or --bots");
    (void)botsOpt;

    result.outcome = CommandLine::Outcome::Run;
    return result;
}

// A single true condition is enough. Replays and spectating count through the action, which is
// then not None. Settings such as --name or --service give a headless client nothing to do by
// themselves.
bool HasHeadlessWork(const ClientOptions& o) {
    return o.bots > 0 || o.bot || o.game.action != GameOptions::RoomAction::None || o.game.lan || o.display.frames > 0 ||
           !o.display.screenshot.empty() || !o.display.scene.empty();
}

// The "2-minute" in the text is typed out, not taken from kBotMatchMinutes, so the two have to be
// changed together. The text ends with its own newline because the caller prints it as it is.
std::string NoDisplayHint() {
    return "fireteam: there is no window to play in here, and nothing was asked of the game without one.\n"
           "Without a display it can:\n"
           "  --headless --bots 4                        play a 2-minute match of 4 bots and print the scoreboard\n"
           "  --headless --create ROOM [--lan]           host ROOM (on the local network with --lan) until Ctrl-C\n"
           "  --headless --bot --service HOST:PORT --join ROOM\n"
           "                                             add a computer player to someone's room\n"
           "  --help                                     every flag, with its default\n"
           "With a display (DISPLAY or WAYLAND_DISPLAY set) it opens the menu.\n";
}

// Starts at 1 to leave out the program's name, which the other overload does not expect.
CommandLine ParseCommandLine(int argc, char** argv, bool withGame) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ParseCommandLine(args, withGame);
}

}  // namespace ft
