// RoomBots.cpp -- how many bots a menu room keeps, and their coming and going.
#include "game/bots/RoomBots.h"

#include <algorithm>

namespace ft {

int RoomBotTarget(int chosen, int maxPlayers, int people) {
    return std::clamp(chosen, 0, std::max(0, maxPlayers - people - 1));
}

void RoomBotCrew::Update(double now, int chosen, BotSkill skill, int maxPlayers, int people, bool hosting) {
    if (!hosting) {
        while (!running_.empty()) {
            hooks_.remove(running_.back());
            running_.pop_back();
        }
        nextIndex_ = 0;
        return;
    }
    const int target = RoomBotTarget(chosen, maxPlayers, people);
    // A person took the free place: one bot makes room for the next at once.
    if (count() > target) {
        hooks_.remove(running_.back());
        running_.pop_back();
        nextStepAt_ = now + kRoomBotStepSeconds;
        return;
    }
    if (count() == target || now < nextStepAt_) return;
    nextStepAt_ = now + kRoomBotStepSeconds;
    const int index = nextIndex_++;
    if (hooks_.add(index, skill)) running_.push_back(index);
}

}  // namespace ft
