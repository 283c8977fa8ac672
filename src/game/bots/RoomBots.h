// RoomBots.h -- computer players in a room a person made from the menu: the creator's game runs
// them; they fill the places the creator chose, always leave one free for a person, and leave one
// at a time as people join.
#pragma once

#include <functional>
#include <vector>

#include "game/bots/BotSkill.h"

namespace ft {

// How many bots the room should hold now: the chosen number, but never so many that no place is
// left for one more person.
int RoomBotTarget(int chosen, int maxPlayers, int people);

// Seconds between one bot coming and the next (going is at once, one a frame).
inline constexpr double kRoomBotStepSeconds = 0.5;

class RoomBotCrew {
public:
    struct Hooks {
        std::function<bool(int index, BotSkill skill)> add;  // starts bot number `index` (false: it could not)
        std::function<void(int index)> remove;               // the bot started as `index` leaves
    };
    explicit RoomBotCrew(Hooks hooks) : hooks_(std::move(hooks)) {}

    // Once per frame on the creator's client. `people`: the room's players who are not this crew's
    // bots; `hosting`: the creator is in the room he made (otherwise every bot leaves at once).
    void Update(double now, int chosen, BotSkill skill, int maxPlayers, int people, bool hosting);
    int count() const { return int(running_.size()); }
    const std::vector<int>& running() const { return running_; }

private:
    Hooks hooks_;
    std::vector<int> running_;  // indexes, oldest first
    int nextIndex_ = 0;
    double nextStepAt_ = 0;
};

}  // namespace ft
