// BotMatch.cpp -- N bot clients and the embedded service in one process, one deathmatch.
#include "host/BotMatch.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "host/GameSession.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/UiSystem.h"
#include "game/bots/BotBrain.h"
#include "game/match/GameManager.h"
#include "game/match/Weapon.h"
#include "game/match/TextTable.h"
#include "net/NetClient.h"

namespace ft {
namespace {

struct BotClient {
    std::unique_ptr<Context> ctx;
    std::unique_ptr<GameSession> session;
    bool started = false;
    BotSkill skill = kDefaultBotSkill;
    int deathsSeen = 0;  // the hub's LastDeath serial last read
};

// One death as the victim's client judged it.
struct DeathRecord {
    std::string killer, source;
    float distance = -1;
    bool self = false;
};

float Percentile(std::vector<float> v, float q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * float(v.size() - 1) + 0.5f))];
}

const char* WeaponClassName(WeaponClass c) {
    switch (c) {
        case WeaponClass::Rifle: return "rifle";
        case WeaponClass::Sniper: return "sniper";
        case WeaponClass::LightMachine: return "light machine gun";
        case WeaponClass::Shotgun: return "shotgun";
        case WeaponClass::Launcher: return "launcher";
        case WeaponClass::SubMachine: return "sub-machine gun";
        case WeaponClass::Pistol: return "pistol";
        case WeaponClass::Special: return "knife";
    }
    return "?";
}

// Kills per death by skill level, and how far the kills were by weapon class.
void PrintSkillFigures(const std::vector<BotClient>& clients, const std::vector<DeathRecord>& deaths,
                       const GameManager& hub) {
    std::map<BotSkill, std::pair<int, int>> kd;  // kills, deaths
    std::map<BotSkill, int> players;
    for (const BotClient& c : clients) ++players[c.skill];
    std::map<WeaponClass, std::vector<float>> distances;
    for (const BotClient& c : clients)
        if (GameManager* h = c.ctx->Instance<GameManager>())
            if (NetClient* net = c.ctx->TryGet<NetClient>(); net && net->localPlayer())
                for (const MatchResult& m : h->CompletedMatches)
                    for (const MatchResultRow& r : m.rows)
                        if (r.name == net->localPlayer()->nickName()) kd[c.skill].first += r.kills, kd[c.skill].second += r.deaths;
    for (const DeathRecord& d : deaths) {
        if (d.self) continue;
        for (const auto& w : hub.AllGameWeapons)
            if (w && w->WeaponName == d.source && d.distance >= 0) distances[w->WeaponType].push_back(d.distance);
    }
    std::printf("Kills per death by skill\n%-8s %7s %6s %6s %6s\n", "Skill", "Players", "Kills", "Deaths", "K/D");
    for (auto [skill, n] : players) {
        auto [k, dd] = kd[skill];
        std::printf("%-8s %7d %6d %6d %6.2f\n", BotSkillName(skill), n, k, dd, dd ? float(k) / float(dd) : float(k));
    }
    std::printf("Kill distances by weapon class (metres)\n%-18s %5s %6s %6s\n", "Class", "Kills", "p50", "p90");
    for (const auto& [cls, v] : distances)
        std::printf("%-18s %5zu %6.1f %6.1f\n", WeaponClassName(cls), v.size(), Percentile(v, 0.5f), Percentile(v, 0.9f));
}


void PrintScoreboard(const MatchResult& m) {
    // The mode as the menu names it; the load name is the rooms' key, not words for a reader.
    std::printf("Final scoreboard (%s, %s, %s)\n", m.map.c_str(), ModeDisplayName(m.mode).c_str(), m.reason.c_str());
    if (m.teams) std::printf("Red %d, Blue %d, winner: %s\n", m.redScore, m.blueScore, m.winner.c_str());
    std::printf("%-20s %-5s %6s %6s %8s %6s\n", "Player", "Team", "Kills", "Deaths", "Suicides", "Score");
    for (const MatchResultRow& r : m.rows)
        std::printf("%-20s %-5s %6d %6d %8d %6d\n", r.name.c_str(), TeamName(r.team), r.kills, r.deaths, r.suicides,
                    r.score);
}

GameOptions BotOptions(int index, const BotMatchOptions& options, uint16_t servicePort) {
    GameOptions o;
    o.headless = true;
    o.name = "Bot " + std::to_string(index + 1);
    o.matches = 1;
    o.room = "Bot Match";
    if (index == 0) {
        o.action = GameOptions::RoomAction::Create;
        o.mode = options.mode;
        o.map = options.map;
        o.timeLimitMinutes = options.minutes;
        o.scoreLimit = options.scoreLimit;
        o.maxPlayers = std::max(options.bots, 2);
        o.reportPath = options.reportPath;
        o.matchMustEnd = true;
    } else {
        o.action = GameOptions::RoomAction::Join;
        o.serviceHost = "127.0.0.1";
        o.servicePort = servicePort;
    }
    return o;
}

}  // namespace

std::unique_ptr<Context> MakeBotContext(int index, bool mayDrive, BotSkill skill) {
    auto ctx = std::make_unique<Context>("bot" + std::to_string(index + 1), 0x5eed + uint64_t(index) * 7919);
    ContextScope scope(*ctx);
    Preferences::KeepInMemory(*ctx);
    ctx->AddSubsystem<Input>();
    ctx->AddSubsystem<UiSystem>();
    ctx->AddSubsystem<PhysicsWorld>();
    ctx->AddSubsystem<AnimationSystem>();
    ctx->AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Silent));
    BotSettings settings;
    settings.seed = 1000 + uint64_t(index);
    settings.mayDrive = mayDrive;
    settings.skill = skill;
    AttachBot(*ctx, settings);
    return ctx;
}

int RunBotMatch(const BotMatchOptions& options) {
    const int n = std::max(1, options.bots);
    std::vector<BotClient> clients(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        BotClient& c = clients[size_t(i)];
        c.skill = options.skills.empty() ? kDefaultBotSkill : options.skills[size_t(i) % options.skills.size()];
        c.ctx = MakeBotContext(i, i == 0, c.skill);  // one bot takes a vehicle now and then
    }
    std::vector<DeathRecord> deaths;
    auto start = [&](int i, uint16_t port) {
        BotClient& c = clients[size_t(i)];
        ContextScope scope(*c.ctx);
        c.session = std::make_unique<GameSession>(BotOptions(i, options, port));
        std::string error;
        if (!c.session->Start(*c.ctx, error)) {
            std::fprintf(stderr, "fireteam: %s could not start: %s\n", c.ctx->name().c_str(), error.c_str());
            return false;
        }
        c.started = true;
        return true;
    };
    if (!start(0, 0)) return 2;
    const uint16_t port = clients[0].session->embeddedServicePort();
    GameSession::InstallInterruptHandler();

    using Clock = std::chrono::steady_clock;
    // Without a time limit a score (or the gun game's last kill) ends it; give that half an hour.
    const float limitSeconds = options.minutes > 0.0f ? options.minutes * 60.0f : 30.0f * 60.0f;
    const auto deadline = Clock::now() + std::chrono::seconds(int(limitSeconds) + 120);
    auto next = Clock::now();
    bool failed = false;
    for (;;) {
        // The others join once the first client's room exists.
        NetClient* host = clients[0].ctx->TryGet<NetClient>();
        if (host && host->inRoom())
            for (int i = 1; i < n; ++i)
                if (!clients[size_t(i)].started && !start(i, port)) failed = true;
        bool allFinished = true;
        for (BotClient& c : clients) {
            if (!c.started) {
                allFinished = false;
                continue;
            }
            if (c.session->finished()) continue;
            allFinished = false;
            c.ctx->Step(1.0f / 60.0f);
            ContextScope scope(*c.ctx);
            c.session->AfterFrame();
            if (GameManager* hub = c.ctx->Instance<GameManager>(); hub && hub->LastDeath.serial != c.deathsSeen) {
                c.deathsSeen = hub->LastDeath.serial;
                deaths.push_back({hub->LastDeath.killer, hub->LastDeath.source, hub->LastDeath.distanceMetres,
                                  hub->LastDeath.selfInflicted});
            }
        }
        if (allFinished || failed || GameSession::interruptRequested()) break;
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "bots: the match did not end in time\n");
            failed = true;
            break;
        }
        // The service's clock is real time, and so is the match's: keep to 60 frames a second.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }

    int code = failed ? 1 : 0;
    GameManager* hub = clients[0].ctx->Instance<GameManager>();
    if (hub && !hub->CompletedMatches.empty()) {
        PrintScoreboard(hub->CompletedMatches.back());
        PrintSkillFigures(clients, deaths, *hub);
    } else {
        std::fprintf(stderr, "bots: no match ended\n");
        code = 1;
    }
    // The joiners leave first, then the host (whose session owns the embedded service).
    for (int i = n - 1; i >= 0; --i) {
        BotClient& c = clients[size_t(i)];
        if (!c.started) continue;
        ContextScope scope(*c.ctx);
        c.ctx->RequestQuit();
        if (c.session->Finish() != 0 && i == 0) code = code ? code : 1;
    }
    return code;
}

}  // namespace ft
