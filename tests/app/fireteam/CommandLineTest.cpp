// The client's command line: what each accepted combination yields, and a clear refusal for the rest.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "app/fireteam/CommandLine.h"

using namespace ft;

namespace {

// Feeds lists of arguments to the client's command-line parser and checks either the options a
// list yields or the text of its refusal. The table tests share one shape: parse a row, join its
// arguments into a readable label, then check the outcome before looking at options or message.
// Rows do not depend on each other, since each is parsed from its own list. The process test,
// built only when FT_FIRETEAM_BIN is defined, runs the real executable and compares its output
// with the same NoDisplayHint text that the in-process test inspects.
CommandLine Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

// Each row pairs arguments with a lambda that looks at just the fields the row is about, so a new
// flag needs only a new row.
TEST(CommandLine, AcceptedCombinationsYieldTheirOptions) {
    using Check = std::function<void(const ClientOptions&)>;
    // The check is a std::function because every lambda has its own type, and the rows must share
    // one to sit in an array.
    struct Case {
        std::vector<std::string> args;
        Check check;
    };
    // The first row passes no arguments and so pins the defaults; changing a default means
    // changing it there too.
    const Case cases[] = {
        {{}, [](const ClientOptions& o) {
             EXPECT_FALSE(o.display.headless);
             EXPECT_EQ(o.display.width, 1280);
             EXPECT_EQ(o.display.height, 720);
             EXPECT_EQ(o.game.action, GameOptions::RoomAction::None);
             EXPECT_TRUE(o.game.serviceHost.empty()) << "the embedded service";
             EXPECT_FALSE(o.game.lan);
             // Zero can only mean that --matches was not given, because an explicit "--matches 0"
             // is refused in the next test.
             EXPECT_EQ(o.game.matches, 0);
             EXPECT_EQ(o.bots, 0);
         }},
        {{"--headless", "--service", "127.0.0.1:27015", "--name", "Anna", "--create", "R", "--mode", "Бой насмерть",
          "--map", "Harbor", "--time-limit", "0.1", "--score-limit", "25", "--max-players", "8", "--matches", "2",
          "--report", "a.json"},
         [](const ClientOptions& o) {
             // One flag sets two fields, one for the display and one for the game, and both have
             // to agree.
             EXPECT_TRUE(o.display.headless && o.game.headless);
             EXPECT_EQ(o.game.serviceHost, "127.0.0.1");
             EXPECT_EQ(o.game.servicePort, 27015);
             EXPECT_EQ(o.game.name, "Anna");
             EXPECT_EQ(o.game.action, GameOptions::RoomAction::Create);
             EXPECT_EQ(o.game.room, "R");
             EXPECT_EQ(o.game.mode, "Бой насмерть");
             EXPECT_EQ(o.game.map, "Harbor");
             // The limits are optionals, which keeps "not given" apart from 0. The dereference
             // relies on the row passing the flag. 0.1 has no exact binary form, hence the
             // comparison that tolerates rounding.
             EXPECT_FLOAT_EQ(*o.game.timeLimitMinutes, 0.1f);
             EXPECT_EQ(*o.game.scoreLimit, 25);
             EXPECT_EQ(*o.game.maxPlayers, 8);
             EXPECT_EQ(o.game.matches, 2);
             EXPECT_EQ(o.game.reportPath, "a.json");
         }},
        {{"--gles", "--touch", "--join-random", "--safe-area", "120,0,60,40"}, [](const ClientOptions& o) {
             EXPECT_TRUE(o.display.gles && o.display.touch) << "the phone path on a desktop";
             // The four numbers keep the order they were typed in, and 0 is a valid one; -1, three
             // numbers or five are refused in the next test.
             EXPECT_EQ(o.display.safeArea, (std::array<int, 4>{120, 0, 60, 40}));
             EXPECT_EQ(o.game.action, GameOptions::RoomAction::JoinRandom);
         }},
        {{"--join", "R", "--lan"}, [](const ClientOptions& o) {
             EXPECT_EQ(o.game.action, GameOptions::RoomAction::Join);
             EXPECT_EQ(o.game.room, "R");
             EXPECT_TRUE(o.game.lan);
             EXPECT_FALSE(o.game.timeLimitMinutes) << "a joiner takes the room's settings";
         }},
        {{"--join-random", "--width", "800", "--screenshot", "s.png", "--quality", "2", "--frames", "30"},
         [](const ClientOptions& o) {
             EXPECT_EQ(o.game.action, GameOptions::RoomAction::JoinRandom);
             EXPECT_EQ(o.display.width, 800);
             EXPECT_EQ(o.display.screenshot, "s.png");
             EXPECT_EQ(o.display.quality, 2);
             EXPECT_EQ(o.display.frames, 30);
         }},
        {{"--headless", "--bots", "4"}, [](const ClientOptions& o) {
             EXPECT_EQ(o.bots, 4);
             // The row gives no limit, yet the optional holds a value: for --bots the parser fills
             // in kBotMatchMinutes, whereas for a joiner it stays empty.
             EXPECT_FLOAT_EQ(*o.game.timeLimitMinutes, kBotMatchMinutes) << "a bot match always ends";
             EXPECT_TRUE(o.game.mode.empty()) << "deathmatch";
         }},
        {{"--headless", "--bots", "3", "--mode", "Test", "--map", "Harbor", "--time-limit", "1.5", "--score-limit", "10",
          "--report", "r.json"},
         [](const ClientOptions& o) {
             EXPECT_EQ(o.bots, 3);
             EXPECT_EQ(o.game.mode, "Test");
             EXPECT_EQ(o.game.map, "Harbor");
             EXPECT_FLOAT_EQ(*o.game.timeLimitMinutes, 1.5f);
             EXPECT_EQ(*o.game.scoreLimit, 10);
             EXPECT_EQ(o.game.reportPath, "r.json");
         }},
        // A score limit ends a team match without a clock: the example the operations page gives.
        {{"--headless", "--bots", "6", "--mode", "Team Deathmatch", "--score-limit", "10", "--time-limit", "0"},
         [](const ClientOptions& o) {
             // An explicit 0 is kept and not replaced by kBotMatchMinutes. It is accepted because
             // the score limit of 10 can end the match; without a score limit the same 0 is
             // refused.
             EXPECT_FLOAT_EQ(*o.game.timeLimitMinutes, 0.0f);
             EXPECT_EQ(*o.game.scoreLimit, 10);
         }},
        {{"--headless", "--bots", "2", "--bot-minutes", "0.5"},
         [](const ClientOptions& o) { EXPECT_FLOAT_EQ(*o.game.timeLimitMinutes, 0.5f) << "--bot-minutes is --time-limit"; }},
        {{"--headless", "--bots", "6", "--bot-skill", "normal,normal,easy,hard"}, [](const ClientOptions& o) {
             // The list is stored as typed and not stretched to the number of bots: six bots with
             // four levels yield four entries, in order.
             EXPECT_EQ(o.game.botSkills,
                       (std::vector<BotSkill>{BotSkill::Normal, BotSkill::Normal, BotSkill::Easy, BotSkill::Hard}));
         }},
        {{"--bot", "--bot-skill", "hard"}, [](const ClientOptions& o) {
             EXPECT_EQ(o.game.botSkills, std::vector<BotSkill>{BotSkill::Hard});
         }},
        {{"--create", "R", "--room-bots", "5", "--bot-skill", "easy"}, [](const ClientOptions& o) {
             // The count goes to roomBots and not to the bots field that --bots fills, while the
             // levels share botSkills with the other bot flags.
             EXPECT_EQ(o.game.roomBots, 5);
             EXPECT_EQ(o.game.botSkills, std::vector<BotSkill>{BotSkill::Easy});
         }},
        {{"--bot", "--profile", "second", "--scene", "EngineTest"}, [](const ClientOptions& o) {
             EXPECT_TRUE(o.bot);
             EXPECT_EQ(o.profile, "second");
             EXPECT_EQ(o.display.scene, "EngineTest");
         }},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        // This has to stop the test, since a refused line has no options to check and a lambda
        // would dereference an empty optional.
        ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << joined << "-> " << line.message;
        // A failure inside a lambda reports only the lambda's own line; the trace adds the
        // arguments of the row. It can come after the assertion because that one prints them
        // itself.
        SCOPED_TRACE(joined);
        c.check(line.options);
    }
}

// Covers malformed values, values out of range and flags that do not go together. Each row names a
// piece of the message that tells the user which of these it was.
TEST(CommandLine, RefusedCombinationsSayWhy) {
    struct Case {
        std::vector<std::string> args;
        // A fragment, so the wording around it may change without breaking the row.
        const char* says;
    };
    // The "nan" and "inf" rows matter because the C library's number parsing accepts both words.
    // Each ordered comparison with NaN is false, so a check of the form "below the minimum or
    // above the maximum" would let it through.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--headless", "--bots", "3", "--bot-skill", "expert"}, "--bot-skill needs easy, normal or hard"},
        {{"--headless", "--bots", "3", "--bot-skill", "easy,"}, "--bot-skill needs easy, normal or hard"},
        {{"--bot-skill", "easy"}, "--bot-skill goes with --bot"},
        {{"--bot", "--bot-skill", "easy,hard"}, "give --bot-skill one level"},
        {{"--room-bots", "2"}, "--room-bots goes with --create"},
        {{"--create", "R", "--room-bots", "40"}, "--room-bots needs a whole number"},
        {{"--bot", "--create", "R", "--room-bots", "2"}, "--room-bots does not go with --bot"},
        {{"--service", "localhost"}, "HOST:PORT"},
        {{"--service", "127.0.0.1:0"}, "HOST:PORT"},
        {{"--service", "127.0.0.1:70000"}, "HOST:PORT"},
        {{"--service"}, "--service"},
        {{"--safe-area", "120,0,0"}, "four whole numbers"},
        {{"--safe-area", "120,0,0,0,5"}, "four whole numbers"},
        {{"--safe-area", "-1,0,0,0"}, "four whole numbers"},
        {{"--safe-area", "nan,0,0,0"}, "four whole numbers"},
        {{"--create", "R", "--join", "S"}, "only one of"},
        {{"--join", "S", "--join-random"}, "only one of"},
        {{"--join", "S", "--mode", "Test"}, "--mode only goes with --create ROOM or --bots N"},
        {{"--time-limit", "5"}, "--time-limit only goes with --create"},
        {{"--bot-minutes", "5"}, "--bot-minutes only goes with --bots"},
        {{"--create", "R", "--time-limit", "-1"}, "--time-limit needs minutes"},
        {{"--create", "R", "--time-limit", "ten"}, "--time-limit needs minutes"},
        {{"--create", "R", "--time-limit", "nan"}, "--time-limit needs minutes"},
        {{"--create", "R", "--time-limit", "inf"}, "--time-limit needs minutes"},
        {{"--create", "R", "--time-limit", "1441"}, "--time-limit needs minutes"},
        {{"--create", "R", "--score-limit", "2.5"}, "--score-limit needs a whole number"},
        {{"--create", "R", "--max-players", "0"}, "--max-players needs"},
        {{"--matches", "0"}, "--matches needs"},
        {{"--name", ""}, "--name needs"},
        {{"--name", std::string(65, 'n')}, "--name needs"},
        {{"--create", ""}, "--create needs a room name"},
        {{"--create"}, "--create"},
        {{"--report", ""}, "--report needs a file name"},
        {{"--lan", "--service", "127.0.0.1:27015"}, "does not go with --service"},
        {{"--bots", "2"}, "--bots runs without a window; add --headless"},
        {{"--headless", "--bots", "33"}, "--bots"},
        {{"--headless", "--bots", "2", "--bot-minutes", "nan"}, "--bot-minutes needs minutes"},
        {{"--headless", "--bots", "2", "--bot-minutes", "inf"}, "--bot-minutes needs minutes"},
        {{"--headless", "--bots", "2", "--time-limit", "0"}, "time limit above 0 minutes or a score limit"},
        {{"--headless", "--bots", "2", "--time-limit", "0", "--score-limit", "0"}, "or its match never ends"},
        {{"--headless", "--bots", "2", "--time-limit", "1", "--bot-minutes", "1"}, "give only one of them"},
        {{"--headless", "--bots", "2", "--create", "R"}, "--create does not go with --bots"},
        {{"--headless", "--bots", "2", "--join-random"}, "--join-random does not go with --bots"},
        {{"--headless", "--bots", "2", "--service", "127.0.0.1:5"}, "--service does not go with --bots"},
        {{"--headless", "--bots", "2", "--max-players", "4"}, "--max-players does not go with --bots"},
        {{"--headless", "--bots", "2", "--matches", "3"}, "--matches does not go with --bots"},
        {{"--scene", "EngineTest", "--create", "R"}, "--scene starts a scene of its own"},
        {{"--width", "10"}, "--width"},
        {{"--quality", "7"}, "--quality"},
        {{"--frames", "-1"}, "--frames"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        // Not fatal, unlike in the accepted table: the message can be examined whatever the
        // outcome, and one wrong row does not hide the others.
        EXPECT_EQ(line.outcome, CommandLine::Outcome::Error) << joined;
        EXPECT_NE(line.message.find(c.says), std::string::npos) << joined << "-> " << line.message;
        // With a start position of 0, rfind can match only at the very beginning, so this tests
        // for a prefix and ignores the name further on.
        EXPECT_EQ(line.message.rfind("fireteam:", 0), std::string::npos) << "the executable adds its name once: " << line.message;
        // The row with "--matches 3" gives this its weight: options left half filled would show 3
        // there, while a refused line must show the default 0.
        EXPECT_EQ(line.options.game.matches, 0) << "a refused line yields no options";
    }
}

TEST(CommandLine, HelpGroupsEveryFlagByPurposeWithDefaults) {
    const CommandLine line = Parse({"--help"});
    ASSERT_EQ(line.outcome, CommandLine::Outcome::Exit);
    const std::string& help = line.message;
    // Position of the previous heading, carried from one pass to the next to check their order.
    size_t at = 0;
    for (const char* group : {"Display:", "Match:", "Service:", "Bots:", "Profile:"}) {
        const size_t found = help.find(group);
        // Fatal because npos is the largest size_t: stored in `at`, it would make every later
        // heading look out of place.
        ASSERT_NE(found, std::string::npos) << group << " in\n" << help;
        // If "Match:" were found at 400 and "Service:" at 300, the second would fail here, as the
        // headings must follow the order of the list.
        EXPECT_GE(found, at) << group << " comes in its place";
        at = found;
    }
    for (const char* flag : {"--headless", "--create", "--join-random", "--mode", "--map", "--time-limit", "--score-limit",
                             "--max-players", "--matches", "--report", "--service", "--lan", "--bots", "--bot-minutes",
                             "--profile"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
    // 1280 is the default width that the first table pins, so the help text and the parser have to
    // change together.
    EXPECT_NE(help.find("1280"), std::string::npos) << "the defaults are shown:\n" << help;
}

// The second argument, false, leaves out the game's flags: --create is then an error that names
// the flag, while --headless and --frames still parse.
TEST(CommandLine, WithoutTheGameOnlyDisplayAndProfileFlagsExist) {
    EXPECT_EQ(ParseCommandLine({"--headless", "--frames", "5"}, false).outcome, CommandLine::Outcome::Run);
    const CommandLine line = ParseCommandLine({"--create", "R"}, false);
    EXPECT_EQ(line.outcome, CommandLine::Outcome::Error);
    EXPECT_NE(line.message.find("--create"), std::string::npos) << line.message;
}

// A windowless start without a task is still a valid command line, so parsing yields Run for every
// row; HasHeadlessWork makes the separate decision whether there is anything to do.
TEST(CommandLine, AWindowlessStartWithNothingToDoIsToldWhatItCanDo) {
    struct Row {
        std::vector<std::string> args;
        bool work;
    } rows[] = {
        {{"--headless"}, false},
        {{"--headless", "--name", "Anna"}, false},
        {{"--headless", "--bots", "4"}, true},
        {{"--headless", "--bot", "--join", "R"}, true},
        {{"--headless", "--create", "R"}, true},
        {{"--headless", "--join-random"}, true},
        {{"--headless", "--lan"}, true},  // hosts the service for the local network
        {{"--headless", "--frames", "5"}, true},
        {{"--headless", "--scene", "EngineTest", "--frames", "1"}, true},
    };
    for (const Row& row : rows) {
        const CommandLine line = Parse(row.args);
        // The last argument serves as the row's label, so a row must hold at least one: back() on
        // an empty vector is undefined.
        ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << row.args.back() << ": " << line.message;
        EXPECT_EQ(HasHeadlessWork(line.options), row.work) << row.args.back();
    }
    for (const char* offer : {"--bots", "--create", "--help", "--lan"})
        EXPECT_NE(NoDisplayHint().find(offer), std::string::npos) << offer;
}

#ifdef FT_FIRETEAM_BIN
// What ./play does on a machine without a display: the game says what it can do and exits at
// once, rather than sit in a lobby nobody sees.
TEST(CommandLine, TheGameWithoutADisplayOrATaskPrintsItsOffersAndExits) {
    int fds[2];
    // The pipe must exist before the fork, so that both processes hold its ends.
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        // Both variables go before execl, which hands the current environment on; the test then
        // behaves the same on a desktop with a display.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(FT_FIRETEAM_BIN, FT_FIRETEAM_BIN, "--headless", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output
        // inherited from the test process, and 127 then fails the check for status 0.
        _exit(127);
    }
    // The parent must give up its own write end, or read would never report the end of the output.
    close(fds[1]);
    std::string out;
    char buf[512];
    // Reading to the end comes before waitpid: a child blocked on a full pipe could not exit while
    // the parent waited for it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status has a meaning only after a normal exit, so a child killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Compares the whole of standard output, so one extra line printed there fails the test.
    // Standard error is not captured.
    EXPECT_EQ(out, NoDisplayHint());
}
#endif

}  // namespace
