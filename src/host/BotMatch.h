// BotMatch.h -- a match of computer players, of any mode, in one process, for `--headless --bots N`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/bots/BotSkill.h"

namespace ft {

class Context;

struct BotMatchOptions {
    int bots = 4;              // players, each a bot with its own client context
    float minutes = 2.0f;      // the match's time limit; 0: unlimited (a score limit or the gun game ends it)
    std::string mode;          // a mode's load name; empty: deathmatch
    std::string map;           // empty: the catalogue's first map
    std::optional<int> scoreLimit;
    std::string reportPath;    // the first client's report (as --report writes it); empty: none
    std::vector<BotSkill> skills;  // handed out in turn; empty: every bot normal
};

// Starts the embedded service (through the first bot's game session), lets the first bot create a
// room of the mode (refused at the start, like --create, when the mode is unknown or has no
// component) and the others join it, runs every client in real time until the match has
// ended, prints the final scoreboard and returns 0 (1 when a client failed or nothing ended,
// 2 when the first client could not start).
int RunBotMatch(const BotMatchOptions& options);

// A headless client context played by a bot: input, interface, physics, animation, silent sound.
// `index` names it ("bot1" ...) and seeds it; `mayDrive` lets the bot take free vehicles.
std::unique_ptr<Context> MakeBotContext(int index, bool mayDrive = false, BotSkill skill = kDefaultBotSkill);

}  // namespace ft
