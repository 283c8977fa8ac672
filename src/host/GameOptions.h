// GameOptions.h -- what a game session is asked to do: service address, nick name, room automation,
// match count and report file (filled by the client's command line, app/fireteam/CommandLine.h).
//
// Without --service the client hosts the embedded service (on GameOptions::hostPort, or uses the
// one another game on this machine hosts there) and connects to it. --create without
// --mode plays deathmatch, without --map on the first map of the catalogue. --matches K leaves
// after K matches have ended; --report FILE writes the ended matches as JSON when the client exits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/wire/ServiceAddress.h"

#include "game/bots/BotSkill.h"

namespace ft {

struct GameOptions {
    bool headless = false;
    std::string serviceHost;      // empty: the embedded service
    uint16_t servicePort = 0;
    std::optional<wire::UdpKey> serviceKey;  // `--service HOST:PORT#KEY`: the service must prove it holds it
    bool lan = false;             // the hosted service listens on every interface (LAN games)
    std::string name;             // empty: the stored "PlayerName" (or a random one)

    enum class RoomAction : uint8_t { None, Create, Join, JoinRandom, Spectate };
    RoomAction action = RoomAction::None;
    std::string room;             // --create or --join
    std::string mode;             // a game mode's load name; empty: deathmatch ("Бой насмерть")
    std::string map;              // a map name; empty: the menu's first entry
    std::optional<float> timeLimitMinutes;
    std::optional<int> scoreLimit;
    std::optional<int> maxPlayers;

    std::string replayPath;       // a recording to watch without a service (Spectate its room)
    std::string recordDir;        // the hosted service records every match here (empty: none)
    double replaySpeed = 1;
    int matches = 0;              // 0: play on until quit
    bool matchMustEnd = false;    // a room made here must have a way to end (the bot match waits for it)
    std::string reportPath;

    // Not a command-line option: the port of the embedded service; a game that finds the port
    // taken shares the service already there. 0 (the default, for tests and in-process bots that
    // must not meet each other) picks a free one; the executable sets ServiceAddress::kDefaultPort
    // so that a second game on this machine, and LAN players, find it.
    uint16_t hostPort = 0;
    // Not a command-line option: how long the automation waits for the lobby before it gives up.
    float connectTimeoutSeconds = 15.0f;
    // Not a command-line option: hold the profile for the session's life, so that a second game
    // on it is refused at Start (two games writing one save lose earnings). The executable
    // does; tests and the bot match, whose sessions share one profile, do not.
    bool lockProfile = false;
    // The computer plays this client (--bot): its keys replace the devices at Start.
    bool playedByBot = false;
    // --bot-skill: the bots' skill levels, handed out in turn (the bot of --bot takes the first,
    // a bot match and a created room's bots one each); empty: normal.
    std::vector<BotSkill> botSkills;
    int roomBots = 0;  // --room-bots: with --create, computer players this game runs in the room
};

}  // namespace ft
