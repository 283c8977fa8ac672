// Match rules without a scene: clock text and time left, chooser wraps, max players, rotation,
// unique nick names and escaping of typed text.
#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "engine/ui/RichText.h"
#include "game/match/MatchRules.h"

using namespace ft;

TEST(MatchClock, FormatsWholeMinutesAndTwoDigitSeconds) {
    struct Case { float seconds; const char* text; };
    const Case cases[] = {{605.5f, "10:05"}, {59.9f, "0:59"}, {600.0f, "10:00"}, {599.0f, "9:59"},
                          {0.0f, "0:00"}, {0.99f, "0:00"}, {3600.0f, "60:00"}, {-3.0f, "0:00"}};
    for (const Case& c : cases) EXPECT_EQ(FormatMatchClock(c.seconds), c.text) << c.seconds;
}

TEST(MatchClock, TimeLeftFromSharedStartAgreesAcrossTheWrap) {
    EXPECT_FLOAT_EQ(MatchTimeLeft(10, 5000, 5000), 600.0f);
    EXPECT_FLOAT_EQ(MatchTimeLeft(10, 6000, 5000), 599.0f);
    // The server clock wrapped between the stamp and now: still one second.
    EXPECT_FLOAT_EQ(MatchTimeLeft(10, INT32_MIN + 499, INT32_MAX - 500), 599.0f);
    EXPECT_LT(MatchTimeLeft(0.1f, 6001, 0), 0.0f);
}

TEST(MenuChoosers, WrapAtBothEnds) {
    struct Case { int index, count, next, previous; };
    const Case cases[] = {
        {0, 4, 1, 3}, {3, 4, 0, 2}, {1, 4, 2, 0},  // four game modes
        {0, 1, 0, 0},                              // one map keeps index 0 both ways
        {1, 6, 2, 0},                              // time limits from the menu's initial index 1
        {0, 6, 1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextChoice(c.index, c.count), c.next) << c.index << "/" << c.count;
        EXPECT_EQ(PreviousChoice(c.index, c.count), c.previous) << c.index << "/" << c.count;
    }
}

TEST(MenuChoosers, MaxPlayersByteArithmetic) {
    struct Case { uint8_t value, up, down; };
    const Case cases[] = {{0, 2, 20}, {4, 6, 20}, {6, 8, 4}, {18, 20, 16}, {20, 4, 18}, {255, 4, 253}};
    for (const Case& c : cases) {
        EXPECT_EQ(IncreasedMaxPlayers(c.value), c.up) << int(c.value);
        EXPECT_EQ(DecreasedMaxPlayers(c.value), c.down) << int(c.value);
    }
    uint8_t v = 4;
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) seen.push_back(v = IncreasedMaxPlayers(v));
    EXPECT_EQ(seen, (std::vector<int>{6, 8, 10, 12, 14, 16, 18, 20, 4}));
}

TEST(Rotation, OneEntryAlwaysZeroThreeEntriesCycleFromZero) {
    int index = -1;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(index = NextRotationIndex(index, 1), 0);
    index = -1;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(index = NextRotationIndex(index, 3));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST(UniqueNickName, SecondPlayerOfTheSameNameGetsASuffix) {
    Random random(7);
    EXPECT_EQ(UniqueNickName("Anna", {"Bob", "Carl"}, random), "Anna");
    const std::string renamed = UniqueNickName("Player:12", {"Bob", "Player:12"}, random);
    ASSERT_GT(renamed.size(), std::string("Player:12").size());
    EXPECT_EQ(renamed.rfind("Player:12", 0), 0u);
    const int suffix = std::stoi(renamed.substr(9));
    EXPECT_GE(suffix, 0);
    EXPECT_LE(suffix, 98);
}

TEST(UniqueNickName, LaterComparisonsUseTheNewName) {
    // Force the suffix: with the same seed the first draw is known, so a participant already
    // named like the renamed joiner makes him change again.
    Random probe(3);
    const std::string first = "A" + std::to_string(probe.Range(0, 99));
    Random random(3);
    const std::string renamed = UniqueNickName("A", {"A", first}, random);
    EXPECT_NE(renamed, first);
    EXPECT_EQ(renamed.rfind(first, 0), 0u);
}

TEST(EscapeRichText, TypedTagsStayLiteral) {
    const std::string typed = "<color=green>admin</color> <size=80>big</size>";
    const auto spans = ParseRichText(EscapeRichText(typed));
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FALSE(spans[0].hasColor);
    EXPECT_EQ(spans[0].size, 0);
    // Inside a system line the system's own colour still applies and the typed one does not.
    const auto line = ParseRichText("<color=red>" + EscapeRichText("<color=green>x</color>") + "</color> left");
    ASSERT_GE(line.size(), 1u);
    EXPECT_TRUE(line[0].hasColor);
    EXPECT_EQ(line[0].color.g, 0.0f);
    EXPECT_NE(line[0].text.find("color=green"), std::string::npos);
    EXPECT_EQ(EscapeRichText("plain text"), "plain text");
}
