// The in-process bot deathmatch (what `--headless --bots N` runs): it ends and prints the table.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/BotMatch.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace ft {
namespace {

TEST(BotDeathmatch, ThreeBotsPlayAShortMatchToItsEndAndReportIt) {
    const auto root = std::filesystem::temp_directory_path() / "ft-bot-deathmatch";
    std::filesystem::remove_all(root);
    Paths::SetRootOverride(root.string());
    BotMatchOptions o;
    o.bots = 3;
    o.minutes = 0.1f;  // six seconds of real time
    o.reportPath = (root / "report.json").string();
    testing::internal::CaptureStdout();
    const int code = RunBotDeathmatch(o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("Final scoreboard"), std::string::npos) << out;
    for (const char* name : {"Bot 1", "Bot 2", "Bot 3"}) EXPECT_NE(out.find(name), std::string::npos) << out;
    auto report = Files::ReadText(o.reportPath);
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(report->find("\"rows\""), std::string::npos);
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ft
