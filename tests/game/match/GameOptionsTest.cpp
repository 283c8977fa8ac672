// The game client's command line: the automation a script writes, and clear errors for bad input.
#include <gtest/gtest.h>

#include "host/GameOptions.h"

using namespace ft;

namespace {
// Feeds argument lists to ParseGameOptions and compares the filled options or the error text with
// what a script should get. This wrapper leaves out the optional list for leftover arguments, and
// in that form an unknown argument is an error. The last test passes the list and gets such
// arguments back instead.
bool Parse(std::vector<std::string> args, GameOptions& o, std::string& error) { return ParseGameOptions(args, o, error); }
}  // namespace

TEST(GameOptions, CreateWithEverySetting) {
    GameOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--service", "127.0.0.1:27015", "--name", "Anna", "--create", "R", "--mode",
                       "Бой насмерть", "--map", "Harbor", "--time-limit", "0.1", "--score-limit", "25",
                       "--max-players", "8", "--matches", "2", "--report", "a.json"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.serviceHost, "127.0.0.1");
    EXPECT_EQ(o.servicePort, 27015);
    EXPECT_EQ(o.name, "Anna");
    EXPECT_EQ(o.action, GameOptions::RoomAction::Create);
    EXPECT_EQ(o.room, "R");
    EXPECT_EQ(o.mode, "Бой насмерть");
    EXPECT_EQ(o.map, "Harbor");
    // The three limits are optionals, so they are dereferenced here, after arguments that set each
    // of them.
    EXPECT_FLOAT_EQ(*o.timeLimitMinutes, 0.1f);
    EXPECT_EQ(*o.scoreLimit, 25);
    EXPECT_EQ(*o.maxPlayers, 8);
    EXPECT_EQ(o.matches, 2);
    EXPECT_EQ(o.reportPath, "a.json");
}

TEST(GameOptions, JoinAndJoinRandomAndDefaults) {
    GameOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--join", "R"}, o, error));
    EXPECT_EQ(o.action, GameOptions::RoomAction::Join);
    EXPECT_TRUE(o.serviceHost.empty());  // the embedded service
    EXPECT_EQ(o.matches, 0);
    EXPECT_FALSE(o.lan) << "a hosted service listens on this machine only unless asked";
    ASSERT_TRUE(Parse({"--join-random"}, o, error));
    EXPECT_EQ(o.action, GameOptions::RoomAction::JoinRandom);
    // The same object is parsed into again, and its action goes from JoinRandom back to None. A
    // successful parse therefore starts from the defaults and does not add to the earlier result.
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_EQ(o.action, GameOptions::RoomAction::None);
}

TEST(GameOptions, BadArgumentsNameTheProblem) {
    // Here mentions is a part of the expected message, not the whole of it.
    struct Case { std::vector<std::string> args; const char* mentions; };
    // Port 70000 is above 65535, the largest 16-bit number, and port 0 is refused as well. In
    // "--matches --headless" the second option is not swallowed as the count, so the value counts
    // as absent.
    const Case cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"--service", "localhost"}, "HOST:PORT"},
        {{"--service", "127.0.0.1:0"}, "HOST:PORT"},
        {{"--service", "127.0.0.1:70000"}, "HOST:PORT"},
        {{"--service"}, "HOST:PORT"},
        {{"--create", "R", "--join", "S"}, "only one of"},
        {{"--join", "S", "--join-random"}, "only one of"},
        {{"--join", "S", "--mode", "Test"}, "--mode only goes with --create"},
        {{"--time-limit", "5"}, "--time-limit only goes with --create"},
        {{"--create", "R", "--time-limit", "-1"}, "--time-limit needs minutes"},
        {{"--create", "R", "--time-limit", "ten"}, "--time-limit needs minutes"},
        {{"--create", "R", "--score-limit", "2.5"}, "--score-limit needs a whole number"},
        {{"--create", "R", "--max-players", "0"}, "--max-players needs"},
        {{"--matches", "0"}, "--matches needs"},
        {{"--matches", "--headless"}, "--matches needs"},
        {{"--name", ""}, "--name needs"},
        {{"--create"}, "--create needs a room name"},
        {{"--report"}, "--report needs a file name"},
        {{"--lan", "--service", "127.0.0.1:27015"}, "does not go with --service"},
    };
    for (const Case& c : cases) {
        GameOptions o;
        // The default is 0, so 99 tells options left alone from options that were reset.
        o.matches = 99;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
        EXPECT_EQ(o.matches, 99) << "a failed parse must leave the options untouched";
    }
}

TEST(GameOptions, OtherArgumentsCanBeLeftToTheExecutable) {
    GameOptions o;
    std::string error;
    std::vector<std::string> rest;
    ASSERT_TRUE(ParseGameOptions({"--width", "800", "--join-random", "--screenshot", "s.png"}, o, error, &rest));
    // An unknown option's value stays behind it and the order is kept: "800" and "s.png" are left
    // over, while --join-random between them is consumed.
    EXPECT_EQ(rest, (std::vector<std::string>{"--width", "800", "--screenshot", "s.png"}));
    EXPECT_EQ(o.action, GameOptions::RoomAction::JoinRandom);
    EXPECT_NE(std::string(GameOptionsUsage()).find("--join-random"), std::string::npos);
}
