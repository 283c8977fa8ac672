// HostedRoomBots.cpp -- bot clients for a menu room, run inside the creator's game.
#include "host/HostedRoomBots.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "game/match/GameManager.h"
#include "game/match/PlayerProperties.h"
#include "host/BotMatch.h"
#include "host/GameSession.h"
#include "net/NetClient.h"
#include "net/NetRoom.h"

namespace ft {

struct HostedRoomBots::Bot {
    int index = 0;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<GameSession> session;
    int32_t actor = 0;       // in the room, once joined
    double leaveBy = 0;      // leaving: give up waiting for the service's word then
};

HostedRoomBots::HostedRoomBots(std::string serviceHost, uint16_t servicePort, std::vector<BotSkill> skills)
    : host_(std::move(serviceHost)),
      port_(servicePort),
      skills_(std::move(skills)),
      crew_({[this](int index, BotSkill skill) { return Add(index, skill); }, [this](int index) { Remove(index); }}) {}

HostedRoomBots::~HostedRoomBots() {
    for (auto& b : bots_) leaving_.push_back(std::move(b));
    for (auto& b : leaving_) {
        ContextScope scope(*b->ctx);
        if (NetClient* c = b->ctx->TryGet<NetClient>()) c->Disconnect();
    }
}

bool HostedRoomBots::Add(int index, BotSkill skill) {
    if (!skills_.empty()) skill = skills_[size_t(index) % skills_.size()];
    auto bot = std::make_unique<Bot>();
    bot->index = index;
    bot->ctx = MakeBotContext(100 + index, false, skill);
    GameOptions o;
    o.headless = true;
    o.name = "Bot " + std::to_string(index + 1);
    o.action = GameOptions::RoomAction::Join;
    o.room = room_;
    o.serviceHost = host_;
    o.servicePort = port_;
    ContextScope scope(*bot->ctx);
    bot->session = std::make_unique<GameSession>(o);
    std::string error;
    if (!bot->session->Start(*bot->ctx, error)) {
        Log::Warning("room bots: bot {} could not start: {}", index + 1, error);
        return false;
    }
    Log::Info("room bots: {} ({}) joins '{}'", o.name, BotSkillName(skill), room_);
    bots_.push_back(std::move(bot));
    return true;
}

void HostedRoomBots::Remove(int index) {
    auto it = std::find_if(bots_.begin(), bots_.end(), [&](const auto& b) { return b->index == index; });
    if (it == bots_.end()) return;
    std::unique_ptr<Bot> bot = std::move(*it);
    bots_.erase(it);
    ContextScope scope(*bot->ctx);
    if (NetClient* c = bot->ctx->TryGet<NetClient>(); c && c->inRoom()) c->LeaveRoom();
    bot->leaveBy = now_ + 3.0;
    Log::Info("room bots: Bot {} leaves '{}'", index + 1, room_);
    leaving_.push_back(std::move(bot));
}

void HostedRoomBots::Update(Context& creator, float dt) {
    now_ += dt;
    GameManager* hub = creator.Instance<GameManager>();
    NetClient* client = creator.TryGet<NetClient>();
    const bool inRoom = hub && client && client->inRoom() && client->currentRoom();
    const bool hosting = inRoom && hub->Ingame && hub->CreatedRoom && hub->RoomBots > 0;
    if (inRoom) room_ = client->currentRoom()->name();
    int people = 0;
    if (inRoom) {
        // Everyone in the room but this crew's bots, those still leaving included.
        for (NetPlayer* p : client->playerList()) {
            bool ours = false;
            for (auto* list : {&bots_, &leaving_})
                for (auto& b : *list) ours = ours || (b->actor && b->actor == p->actorNumber());
            if (!ours) ++people;
        }
    }
    const int maxPlayers = inRoom && client->currentRoom()->maxPlayers() > 0 ? client->currentRoom()->maxPlayers() : 255;
    const BotSkill skill = hub ? static_cast<BotSkill>(std::min<uint8_t>(hub->RoomBotSkill, 2)) : kDefaultBotSkill;
    crew_.Update(now_, hub ? hub->RoomBots : 0, skill, maxPlayers, people, hosting);

    // A bot's Step leaves its context current: the creator's is made current again at once, so
    // that every scope below returns to it and no scope returns to a bot that has gone meanwhile.
    for (auto& b : bots_) {
        b->ctx->Step(dt);
        creator.MakeCurrent();
        ContextScope scope(*b->ctx);
        b->session->AfterFrame();
        if (NetClient* c = b->ctx->TryGet<NetClient>(); c && c->inRoom() && c->localPlayer())
            b->actor = c->localPlayer()->actorNumber();
    }
    for (auto it = leaving_.begin(); it != leaving_.end();) {
        Bot& b = **it;
        b.ctx->Step(dt);
        creator.MakeCurrent();
        NetClient* c = b.ctx->TryGet<NetClient>();
        // Gone from the creator's list too, so he no longer counts it.
        bool listed = false;
        if (inRoom)
            for (NetPlayer* p : client->playerList()) listed = listed || p->actorNumber() == b.actor;
        if (((!c || !c->inRoom()) && (!listed || now_ >= b.leaveBy)) || now_ >= b.leaveBy + 2.0) {
            {
                ContextScope scope(*b.ctx);
                if (c) c->Disconnect();
            }  // back in the creator's context before the bot's goes
            it = leaving_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ft
