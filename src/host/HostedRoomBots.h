// HostedRoomBots.h -- the computer players of a room this game created from the menu (or with
// --create --room-bots): each a headless client of its own, joined to the room through the same
// service, stepped with the creator's frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/bots/RoomBots.h"

namespace ft {

class Context;
class GameSession;

class HostedRoomBots {
public:
    // `serviceHost`:`servicePort` is where the creator plays; `skills` (when not empty) overrides
    // the hub's skill, handed out in turn.
    HostedRoomBots(std::string serviceHost, uint16_t servicePort, std::vector<BotSkill> skills = {});
    ~HostedRoomBots();
    HostedRoomBots(const HostedRoomBots&) = delete;
    HostedRoomBots& operator=(const HostedRoomBots&) = delete;

    // After each of the creator's frames: how many bots the room wants, then a frame for each.
    void Update(Context& creator, float dt);
    int count() const { return crew_.count(); }
    // Bots that have left the room and are closing their connections.
    int leaving() const { return int(leaving_.size()); }

private:
    struct Bot;
    bool Add(int index, BotSkill skill);
    void Remove(int index);

    std::string host_;
    uint16_t port_ = 0;
    std::vector<BotSkill> skills_;
    std::string room_;
    RoomBotCrew crew_;
    std::vector<std::unique_ptr<Bot>> bots_;
    std::vector<std::unique_ptr<Bot>> leaving_;
    double now_ = 0;
};

}  // namespace ft
