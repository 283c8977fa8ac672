// The in-process bot deathmatch (what `--headless --bots N` runs): it ends and prints the table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "content/Content.h"
#include "game/match/MatchCatalogue.h"
#include "host/BotMatch.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace ft {
namespace {

TEST(BotDeathmatch, ThreeBotsPlayAShortMatchToItsEndAndReportIt) {
    const auto root = std::filesystem::temp_directory_path() / ("ft-bot-deathmatch-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    Paths::SetRootOverride(root.string());
    BotMatchOptions o;
    o.bots = 3;
    o.minutes = 0.1f;  // six seconds of real time
    o.mode = "Бой насмерть";
    o.map = "Harbor";
    o.reportPath = (root / "report.json").string();
    const char* lcAll = std::getenv("LC_ALL");
    const std::string lcAllWas = lcAll ? lcAll : "";
    setenv("LC_ALL", "C.UTF-8", 1);  // the fresh profiles take the system's language
    testing::internal::CaptureStdout();
    const int code = RunBotMatch(o);
    if (lcAll) setenv("LC_ALL", lcAllWas.c_str(), 1);
    else unsetenv("LC_ALL");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    // The mode as the menu names it (English, as set above), not the rooms' key.
    EXPECT_NE(out.find("Final scoreboard (Harbor, Deathmatch,"), std::string::npos) << out;
    for (const char* name : {"Bot 1", "Bot 2", "Bot 3"}) EXPECT_NE(out.find(name), std::string::npos) << out;
    auto report = Files::ReadText(o.reportPath);
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(report->find("\"rows\""), std::string::npos);
    EXPECT_NE(report->find("\"map\": \"Harbor\""), std::string::npos) << *report;
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

TEST(BotDeathmatch, AModeWithoutAComponentIsRefusedAtTheStart) {
    const auto root = std::filesystem::temp_directory_path() / ("ft-bot-refused-" + std::to_string(::getpid()));
    Paths::SetRootOverride(root.string());
    BotMatchOptions o;
    o.bots = 2;
    o.mode = "Test";
    RegisterAllContent();
    struct Unplayable {
        GameModeFactory saved = UnregisterGameMode("Test");
        ~Unplayable() { if (saved) RegisterGameMode("Test", saved); }
    } unplayable;
    testing::internal::CaptureStderr();
    const int code = RunBotMatch(o);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("'Test' (Test Mode) cannot be played yet"), std::string::npos) << err;
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

TEST(BotDeathmatch, ATeamMatchOfBotsReportsTeamsTheirScoresAndTheWinner) {
    const auto root = std::filesystem::temp_directory_path() / ("ft-bot-team-match-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    Paths::SetRootOverride(root.string());
    BotMatchOptions o;
    o.bots = 4;
    o.minutes = 0.2f;  // long enough for every bot to join and pick a team on a slow (emulated) machine
    o.mode = "Коммандный бой";
    o.scoreLimit = 0;  // unlimited: the time ends it
    o.reportPath = (root / "report.json").string();
    testing::internal::CaptureStdout();
    const int code = RunBotMatch(o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("winner: "), std::string::npos) << out;
    auto report = Files::ReadText(o.reportPath);
    ASSERT_TRUE(report.has_value());
    const auto j = nlohmann::json::parse(*report);
    ASSERT_EQ(j["matches"].size(), 1u) << *report;
    const auto& m = j["matches"][0];
    EXPECT_EQ(m["mode"], "Team Deathmatch") << "named as the scoreboard names it";
    EXPECT_EQ(m["modeKey"], "Коммандный бой") << "and the key rooms carry";
    EXPECT_EQ(m["reason"], "Time limit Reached!");
    const int red = m["teamScores"]["red"], blue = m["teamScores"]["blue"];
    EXPECT_EQ(m["winner"], red > blue ? "red" : blue > red ? "blue" : "draw");
    int reds = 0, kills = 0;
    for (const auto& r : m["rows"]) {
        EXPECT_TRUE(r["team"] == "red" || r["team"] == "blue") << r.dump();
        reds += r["team"] == "red";
        kills += int(r["kills"]);
    }
    // Automatic assignment reads the teams others have taken; bots spawning in the same instant
    // may not see each other's choice yet, so the split is only known to use both teams.
    EXPECT_GE(reds, 1);
    EXPECT_LE(reds, 3);
    // The report is taken when the end arrives: a death in flight at that moment may have its kill
    // counted and not yet its team's point (the victim sends the kill first), never the reverse.
    EXPECT_LE(red + blue, kills) << *report;
    EXPECT_GE(red + blue, kills - 1) << *report;
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ft
