// MatchRules.cpp -- clock, choosers, rotation, unique names and text escaping.
#include "game/match/MatchRules.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/Random.h"

namespace ft {

// Stateless rules of a match: plain numbers and strings go in, and a team name, clock text,
// seconds left, a wrapped index or altered text comes out. No function here calls another, and the
// one thing changed outside them is the caller's random generator.
std::string AutoAssignTeam(size_t red, size_t blue, int redScore, int blueScore) {
    if (red == 0) return "red";
    if (blue == 0) return "blue";
    if (red > blue) return "blue";
    if (blue > red) return "red";
    // Equal teams: the weaker side gets the newcomer; red when the scores are level too.
    return blueScore < redScore ? "blue" : "red";
}

std::string FormatMatchClock(float secondsLeft) {
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0 before
    // the cast to int.
    if (!(secondsLeft > 0.0f)) secondsLeft = 0.0f;
    const int minutes = static_cast<int>(std::floor(secondsLeft / 60.0f));
    const int seconds = static_cast<int>(std::floor(secondsLeft - float(minutes) * 60.0f));
    return fmt::format("{}:{:02}", minutes, seconds);
}

float MatchTimeLeft(float limitMinutes, int32_t nowMs, int32_t startMs) {
    // Unsigned subtraction wraps where signed would overflow: start 2147483000 and now -2147483296
    // give 1000 ms.
    const int32_t elapsedMs = static_cast<int32_t>(static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(startMs));
    return limitMinutes * 60.0f - static_cast<float>(elapsedMs) / 1000.0f;
}

int NextChoice(int index, int count) {
    // An index already past the end also returns to 0.
    if (count < 2 || index >= count - 1) return 0;
    return index + 1;
}

int PreviousChoice(int index, int count) {
    if (count > 1 && index != 0) return index - 1;
    return count > 0 ? count - 1 : 0;
}

uint8_t IncreasedMaxPlayers(uint8_t value) { return value < 20 ? uint8_t(value + 2) : uint8_t(4); }
uint8_t DecreasedMaxPlayers(uint8_t value) { return value > 4 ? uint8_t(value - 2) : uint8_t(20); }

int NextRotationIndex(int index, int count) {
    if (count < 2) return 0;
    return index == count - 1 ? 0 : index + 1;
}

std::string UniqueNickName(std::string local, const std::vector<std::string>& others, Random& random) {
    for (const std::string& other : others)
        if (other == local) local += std::to_string(random.Range(0, 99));
    return local;
}

std::string EscapeRichText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        // In UTF-8 a '<' byte cannot be part of a longer character, so scanning bytes splits none.
        if (c == '<') out += "\u200B";
    }
    return out;
}

}  // namespace ft
