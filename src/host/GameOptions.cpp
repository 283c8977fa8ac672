// GameOptions.cpp -- parsing and checking of the game client's command line.
#include "host/GameOptions.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace ft {

namespace {

// Parses the command line into a GameOptions in one pass, then checks the combinations. The small
// parsers at the top accept a value only if the whole text fits its range, and write their outputs
// only on success. ParseGameOptions fills a local copy and hands it over at the end, so a failed
// parse leaves the caller's options untouched and sets only the error text, though unrecognised
// arguments may already have been collected.
constexpr size_t kMaxNameBytes = 64;

bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check rejects trailing text such as "12x"; empty or overflowing input already fails
    // through ec.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseMinutes(const std::string& s, float& out) {
    // Needed because strtod consumes nothing from an empty string, which would pass the end check
    // below and read as 0, meaning unlimited.
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "inf" and "nan", hence the finite test; the upper bound is one day, 1440
    // minutes.
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0 || v > 24 * 60) return false;
    out = float(v);
    return true;
}

bool ParseHostPort(const std::string& s, std::string& host, uint16_t& port) {
    // Splits at the last colon, so earlier colons stay in the host: "a:b:80" gives host "a:b" and
    // port 80. Text that starts with its only colon has no host and is refused.
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    int p = 0;
    if (!ParseInt(s.substr(colon + 1), 1, 65535, p)) return false;
    host = s.substr(0, colon);
    port = uint16_t(p);
    return true;
}

}  // namespace

const char* GameOptionsUsage() {
    return "usage: fireteam [--headless] [--service HOST:PORT | --lan] [--name NICK]\n"
           "                [--create ROOM [--mode LOADNAME] [--map MAP] [--time-limit MINUTES]\n"
           "                               [--score-limit N] [--max-players N]]\n"
           "                [--join ROOM | --join-random] [--matches K] [--report FILE]";
}

bool ParseGameOptions(const std::vector<std::string>& args, GameOptions& out, std::string& error,
                      std::vector<std::string>* unrecognised) {
    GameOptions o;
    bool createOnly = false;  // an option that only makes sense with --create was given
    std::string createOnlyName;
    auto fail = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    auto setAction = [&](GameOptions::RoomAction a, const std::string& flag) {
        // A second room action fails even if it repeats the first, so --create given twice is an
        // error too.
        if (o.action != GameOptions::RoomAction::None) return false;
        o.action = a;
        (void)flag;
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            // A following word that starts with "--" counts as the next option, not as a value, so
            // names cannot begin that way. A single dash passes: "-5" reaches the number parsers
            // and fails on their range.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) return false;
            // Advances the loop's own index, so the value is not read again as an argument.
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--lan") {
            o.lan = true;
        } else if (a == "--join-random") {
            if (!setAction(GameOptions::RoomAction::JoinRandom, a))
                return fail("--join-random: choose only one of --create, --join and --join-random");
        } else if (a == "--service") {
            if (!value(v) || !ParseHostPort(v, o.serviceHost, o.servicePort))
                return fail("--service needs HOST:PORT with a port from 1 to 65535, for example 127.0.0.1:27015");
        } else if (a == "--name") {
            if (!value(v) || v.empty() || v.size() > kMaxNameBytes)
                return fail(fmt::format("--name needs a nick name of 1 to {} bytes", kMaxNameBytes));
            o.name = v;
        } else if (a == "--create" || a == "--join") {
            if (!value(v) || v.empty() || v.size() > kMaxNameBytes)
                return fail(fmt::format("{} needs a room name of 1 to {} bytes", a, kMaxNameBytes));
            if (!setAction(a == "--create" ? GameOptions::RoomAction::Create : GameOptions::RoomAction::Join, a))
                return fail(a + ": choose only one of --create, --join and --join-random");
            o.room = v;
        } else if (a == "--mode" || a == "--map") {
            if (!value(v) || v.empty()) return fail(a + (a == "--mode" ? " needs a game mode's load name" : " needs a map name"));
            (a == "--mode" ? o.mode : o.map) = v;
            createOnly = true;
            createOnlyName = a;
        } else if (a == "--time-limit") {
            float m = 0;
            if (!value(v) || !ParseMinutes(v, m))
                return fail("--time-limit needs minutes from 0 (unlimited) to 1440, for example 0.1 or 10");
            o.timeLimitMinutes = m;
            createOnly = true;
            createOnlyName = a;
        } else if (a == "--score-limit") {
            int n = 0;
            if (!value(v) || !ParseInt(v, 0, 100000, n)) return fail("--score-limit needs a whole number from 0 to 100000");
            o.scoreLimit = n;
            createOnly = true;
            createOnlyName = a;
        } else if (a == "--max-players") {
            int n = 0;
            if (!value(v) || !ParseInt(v, 1, 255, n)) return fail("--max-players needs a whole number from 1 to 255");
            o.maxPlayers = n;
            createOnly = true;
            createOnlyName = a;
        } else if (a == "--matches") {
            int n = 0;
            if (!value(v) || !ParseInt(v, 1, 1000000, n)) return fail("--matches needs a whole number of at least 1");
            o.matches = n;
        } else if (a == "--report") {
            if (!value(v) || v.empty()) return fail("--report needs a file name");
            o.reportPath = v;
        } else if (unrecognised) {
            // Only this word is collected; a value after an unknown option comes round as its own
            // argument and, unless it matches a known option, is collected as well.
            unrecognised->push_back(a);
        } else {
            return fail("unknown argument '" + a + "'");
        }
    }
    // Tested after the loop so that the order does not matter: --map may come before --create. The
    // message names the last such option given, so --mode X --map Y without --create reports
    // --map.
    if (createOnly && o.action != GameOptions::RoomAction::Create)
        return fail(createOnlyName + " only goes with --create ROOM");
    if (o.lan && !o.serviceHost.empty()) return fail("--lan hosts the service here; it does not go with --service");
    out = std::move(o);
    error.clear();
    return true;
}

bool ParseGameOptions(int argc, char** argv, GameOptions& out, std::string& error,
                      std::vector<std::string>* unrecognised) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ParseGameOptions(args, out, error, unrecognised);
}

}  // namespace ft
