// MatchRules.h -- the small rules of the match that need no scene: clock, choosers, rotation, names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ft {

class Random;

// "{0:0}:{1:00}" of whole minutes and seconds: 605.5 -> "10:05", 59.9 -> "0:59". Negative -> "0:00".
std::string FormatMatchClock(float secondsLeft);

// The team auto-assign spawns into, from the team sizes and team scores: the empty or smaller
// team; with two equal non-empty teams the one with the lower score, red when level.
std::string AutoAssignTeam(size_t red, size_t blue, int redScore, int blueScore);

// Seconds left of a match of `limitMinutes` stamped at `startMs`, seen at server time `nowMs`.
// The difference is taken as a wrapping 32-bit subtraction, so a clock that wrapped still agrees.
float MatchTimeLeft(float limitMinutes, int32_t nowMs, int32_t startMs);

// Menu choosers over a catalogue of `count` entries, wrapping at both ends.
int NextChoice(int index, int count);
int PreviousChoice(int index, int count);

// Byte arithmetic of the maximum-players chooser: +2 below 20 else 4; -2 above 4 else 20.
uint8_t IncreasedMaxPlayers(uint8_t value);
uint8_t DecreasedMaxPlayers(uint8_t value);

// The rotation step: with fewer than two entries always 0; otherwise the next index, wrapping.
int NextRotationIndex(int index, int count);

// The nick name a joiner takes: each other participant (in the service's order) with the same name
// makes it the name followed by a random 0..98; later comparisons use the new name.
std::string UniqueNickName(std::string local, const std::vector<std::string>& others, Random& random);

// Player-typed text (nick names, room names, chat) shown literally: every '<' is followed by a
// zero-width space, so no "<color=...>" or "<size=...>" in it is taken for a tag.
std::string EscapeRichText(std::string_view text);

}  // namespace ft
