// GameSession.cpp -- start-up of a game client, the command-line automation and the match report.
#include "host/GameSession.h"

#include <cctype>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "content/Content.h"
#include "content/match/MatchContent.h"
#include "engine/core/Context.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/ui/InputField.h"
#include "game/bots/BotBrain.h"
#include "game/ui/MainMenuUI.h"
#include "game/match/MatchCatalogue.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchNet.h"
#include "game/player/HitTimes.h"
#include "net/NetClient.h"
#include "net/ReplayTransport.h"
#include "service/Service.h"  // before EmbeddedService.h, which holds one by unique_ptr
#include "service/EmbeddedService.h"
#include "service/GameServiceSetup.h"

namespace ft {

namespace {

// Starts a game client inside a Context, steers it from the command line and writes the match
// report. Start registers the content, checks the requested room, settles which service to use and
// loads the menu scene. The caller then alternates Context::Step with AfterFrame, where
// RunAutomation moves step_ from lobby to room to play. A failure, the requested number of
// matches, a quit request or the interrupt flag below makes finished() true, and Finish then
// leaves the room, writes the report and stops the embedded service. RunGameSession is that whole
// sequence without a window.
std::atomic<bool> g_interrupted{false};

// A room created from the command line without --mode plays deathmatch.
constexpr const char* kDefaultMode = "Бой насмерть";

// Runs as a signal handler, so it does nothing but set the atomic flag; the frame loop notices it
// through finished() before its next step.
void OnInterrupt(int) { g_interrupted = true; }

}  // namespace

GameSession::GameSession(GameOptions options) : options_(std::move(options)) {}

// Covers a session dropped without Finish, for example after a Start that failed late. After
// Finish the pointer is still set, so Stop then runs a second time on the same service.
GameSession::~GameSession() {
    if (embedded_) embedded_->Stop();
}

void GameSession::InstallInterruptHandler() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool GameSession::interruptRequested() { return g_interrupted; }

bool GameSession::Start(Context& ctx, std::string& error) {
    ctx_ = &ctx;
    ContextScope scope(ctx);
    if (options_.lockProfile && !profileLock_.Acquire(&error)) return false;
    if (!options_.reportPath.empty()) HitTimes::Enable(true);
    if (options_.playedByBot) {
        BotSettings settings;
        if (!options_.botSkills.empty()) settings.skill = options_.botSkills.front();
        AttachBot(ctx, settings);
    }
    // Each process draws its own random room and player names (a context's generator starts
    // from a fixed seed, which suits tests but would name every client alike).
    ctx.random().Seed(std::random_device{}());
    RegisterAllContent();
    const MatchContentData* content = MatchContent();
    if (!content || !SceneRegistry::Find("MainMenu")) {
        error = "the match catalogues in the assets folder could not be loaded (see the log)";
        return false;
    }
    if (!ResolveRoomSettings(*content, error)) return false;

    NetClient* client = ctx.TryGet<NetClient>();
    if (!client) client = &ctx.AddSubsystem<NetClient>();
    if (!options_.replayPath.empty()) {
        auto rec = std::make_shared<wire::RecordingReader>();
        if (!rec->Open(options_.replayPath)) {
            error = "--replay " + options_.replayPath + ": " + rec->problem();
            return false;
        }
        if (!rec->complete())
            Log::Warning("fireteam: the recording {} is {}; playing what can be read", options_.replayPath, rec->problem());
        Log::Info("fireteam: watching the recording of room '{}' ({} records)", rec->header().room, rec->records().size());
        options_.room = rec->header().room;
        replay_ = std::make_shared<ReplayClock>();
        replay_->speed = options_.replaySpeed;
        replay_->length = RecordingSeconds(*rec);
        replayControls_ = std::make_unique<ReplayControls>(replay_);
        ReplayControls::Register(ctx, replayControls_.get());
        client->SetTransportFactory([rec, clock = replay_](const ServiceAddress&, std::string*) {
            return std::unique_ptr<wire::ClientTransport>(new ReplayTransport(rec, clock));
        });
        client->SetServiceAddress(ServiceAddress{"recording", 1});
        ctx.LoadScene("MainMenu");
        return true;
    }
    if (options_.serviceHost.empty()) {
        service::ServiceChoice choice;
        std::string why;
        std::error_code ec;
        std::filesystem::create_directories(Paths::DataDir(), ec);
        if (!service::ChooseGameService("", options_.lan, choice, &why, options_.hostPort, options_.recordDir,
                                        Paths::DataDir() + "/service.key")) {
            error = "the embedded service could not start: " + why;
            return false;
        }
        embedded_ = std::move(choice.embedded);
        embeddedPort_ = choice.address.port;
        client->SetServiceAddress(choice.address);
        Log::Info("fireteam: {} service on {}", embedded_ ? "embedded" : "this machine's", choice.address.ToString());
    } else {
        client->SetServiceAddress(ServiceAddress{options_.serviceHost, options_.servicePort, options_.serviceKey});
        client->SetKnownServicesFile(Paths::DataDir() + "/known-services");
    }
    ctx.LoadScene("MainMenu");
    return true;
}

bool GameSession::ResolveRoomSettings(const MatchContentData& content, std::string& error) {
    if (options_.action != GameOptions::RoomAction::Create) return true;
    room_ = RoomSettings{};
    room_.name = options_.room;
    room_.mode = options_.mode.empty() ? kDefaultMode : options_.mode;
    const GameType* mode = nullptr;
    for (const GameType& t : content.catalogue.modes)
        if (t.GameTypeLoadName == room_.mode) mode = &t;
    // People type the name they see ("team deathmatch"), or a load name without its trailing
    // space: either picks the mode, and the room still carries the load name.
    auto fold = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const GameType& t : content.catalogue.modes)
        if (!mode && (fold(t.GameTypeFullName) == fold(room_.mode) || fold(t.GameTypeLoadName) == fold(room_.mode)))
            mode = &t;
    if (mode) room_.mode = mode->GameTypeLoadName;
    if (!mode) {
        error = "--mode '" + room_.mode + "' is not a game mode; the modes are:";
        for (const GameType& t : content.catalogue.modes)
            error += " '" + t.GameTypeFullName + "' ('" + t.GameTypeLoadName + "')";
        return false;
    }
    if (!FindGameMode(room_.mode)) {
        error = "--mode '" + room_.mode + "' (" + mode->GameTypeFullName + ") cannot be played yet: no component runs it; the modes that can be played:";
        for (const GameType& t : content.catalogue.modes)
            if (FindGameMode(t.GameTypeLoadName)) error += " '" + t.GameTypeLoadName + "'";
        return false;
    }
    if (!options_.map.empty()) {
        bool known = false;
        for (const MapLayout& m : content.maps) known = known || m.name == options_.map;
        if (!known) {
            error = "--map '" + options_.map + "' is not a map; the maps are:";
            for (const MapLayout& m : content.maps) error += " '" + m.name + "'";
            return false;
        }
        room_.map = options_.map;
    }
    const bool timed = options_.timeLimitMinutes && *options_.timeLimitMinutes > 0.0f;
    const bool scored = mode->ScoreLimitEnabled && options_.scoreLimit && *options_.scoreLimit > 0;
    if (options_.matchMustEnd && !timed && !scored && !mode->EndsWithoutLimits) {
        error = "--mode '" + mode->GameTypeFullName + "' " +
                (mode->ScoreLimitEnabled ? "needs a time limit or a score limit above 0"
                                         : "does not end by score: it needs a time limit above 0") +
                ", or its match never ends";
        return false;
    }
    room_.timeLimitMinutes = options_.timeLimitMinutes;
    room_.scoreLimit = options_.scoreLimit;
    room_.maxPlayers = options_.maxPlayers;
    return true;
}

// Ends the run: step_ becomes Done, so finished() turns true, and Finish later returns the exit
// code 1 set here.
void GameSession::Fail(std::string why) {
    Log::Error("fireteam: {}", why);
    failure_ = std::move(why);
    exitCode_ = 1;
    step_ = Step::Done;
}

void GameSession::RunAutomation() {
    GameManager* hub = GameManager::instance();
    NetClient* client = NetClient::Current();
    if (!hub || !client) return;
    switch (step_) {
        case Step::WaitLobby: {
            const double now = Time::realtimeSinceStartup();
            if (client->state() == ClientState::Connecting && !sawConnecting_) {
                sawConnecting_ = true;
                connectStartedAt_ = now;
            }
            const bool refused = sawConnecting_ && client->state() == ClientState::Disconnected;
            const bool tooLong = sawConnecting_ && !client->inLobby() && now - connectStartedAt_ > options_.connectTimeoutSeconds;
            if (refused || tooLong) {
                Fail("could not connect to the service at " + client->serviceAddress().ToString() + ": " +
                     (refused && !client->lastError().empty() ? client->lastError()
                                                               : fmt::format("no lobby after {} s", options_.connectTimeoutSeconds)));
                return;
            }
            MainMenuUI* menu = MainMenuUI::instance();
            if (!client->inLobby() || !menu) return;
            if (!options_.name.empty()) menu->UseNickName(options_.name);
            switch (options_.action) {
                case GameOptions::RoomAction::None:
                    step_ = Step::Playing;
                    return;
                case GameOptions::RoomAction::Create:
                    if (!menu->CreateRoom(room_)) {
                        Fail("could not create room '" + room_.name + "' (see the log)");
                        return;
                    }
                    break;
                case GameOptions::RoomAction::Join:
                case GameOptions::RoomAction::Spectate: {
                    bool listed = false;
                    for (const matchnet::RoomListEntry& r : matchnet::RoomList())
                        if (r.name == options_.room) {
                            listed = true;
                            if (options_.action == GameOptions::RoomAction::Join) menu->JoinServer(r);
                            else if (!client->SpectateRoom(r.name)) return Fail("could not watch room '" + r.name + "'");
                        }
                    if (!listed) {
                        if (now >= nextWaitLogAt_) {
                            Log::Info("fireteam: waiting for room '{}' to appear in the lobby", options_.room);
                            nextWaitLogAt_ = now + 5.0;
                        }
                        return;
                    }
                    break;
                }
                case GameOptions::RoomAction::JoinRandom:
                    menu->JoinRandomServer();
                    break;
            }
            step_ = Step::WaitRoom;
            return;
        }
        case Step::WaitRoom:
            if (client->inRoom()) {
                step_ = Step::Playing;
            } else if (hub->ErrorMessagePanel && hub->ErrorMessagePanel->activeSelf()) {
                Fail("could not enter a room: " + frontend::GetText(hub->ErrorMessageText));
            } else if (client->lastErrorCode() != wire::ErrorCode::None && client->inLobby()) {
                Fail("could not enter room '" + options_.room + "': " + client->lastError());
            }
            return;
        case Step::Playing:
            if (replay_ && replay_->ended) {
                // The last records' effects (an end of match, its panel) play out for a second.
                // In a window the end stays on screen, to be sought back from, until left.
                if (replayEndedAt_ < 0) replayEndedAt_ = ctx_->time().timeAsDouble();
                const bool played = options_.headless && ctx_->time().timeAsDouble() - replayEndedAt_ > 1.0;
                if (played || !client->inRoom()) {
                    Log::Info("fireteam: the recording has been played ({} matches ended)", hub->CompletedMatches.size());
                    step_ = Step::Done;
                }
                return;
            }
            if (options_.matches > 0 && int(hub->CompletedMatches.size()) >= options_.matches) {
                Log::Info("fireteam: {} matches ended; leaving", hub->CompletedMatches.size());
                finishedMatches_ = true;
                step_ = Step::Done;
            }
            return;
        case Step::Done:
            return;
    }
}

void GameSession::AfterFrame() {
    if (!ctx_) return;
    ContextScope scope(*ctx_);
    if (replay_) replay_->Advance(ctx_->time().deltaTime());
    if (replay_ && replay_->rewinds != replayRewinds_) {
        // A seek back took the client out of the room: a fresh match scene, and the watch again,
        // which plays to the new time at once. What the re-run ends again is counted again.
        replayRewinds_ = replay_->rewinds;
        replayEndedAt_ = -1;
        if (GameManager* hub = GameManager::instance()) hub->CompletedMatches.clear();
        ctx_->LoadScene("MainMenu");
        step_ = Step::WaitLobby;
        sawConnecting_ = false;  // the menu connects afresh: its own time to reach the lobby
    }
    RunAutomation();
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    if (options_.roomBots > 0 && !roomBotsApplied_) {
        hub->RoomBots = options_.roomBots;
        if (!options_.botSkills.empty()) hub->RoomBotSkill = uint8_t(options_.botSkills.front());
        roomBotsApplied_ = true;
    }
    // The bots of a room made here: a bot's own game never runs bots of its own.
    if (!roomBots_ && hub->RoomBots > 0 && hub->CreatedRoom && !options_.playedByBot) {
        const bool remote = !options_.serviceHost.empty();
        roomBots_ = std::make_unique<HostedRoomBots>(remote ? options_.serviceHost : "127.0.0.1",
                                                     remote ? options_.servicePort : embeddedPort_,
                                                     options_.roomBots > 0 ? options_.botSkills : std::vector<BotSkill>{});
    }
    if (roomBots_) roomBots_->Update(*ctx_, Time::deltaTime());
}

bool GameSession::finished() const {
    return step_ == Step::Done || g_interrupted || (ctx_ && ctx_->quitRequested());
}

std::string GameSession::ReportJson(const std::vector<MatchResult>& matches) {
    nlohmann::ordered_json out;
    out["matches"] = nlohmann::ordered_json::array();
    for (const MatchResult& m : matches) {
        nlohmann::ordered_json j;
        j["map"] = m.map;
        // The name the scoreboard showed, and the key rooms carry (what --mode also takes).
        j["mode"] = m.modeName.empty() ? m.mode : m.modeName;
        j["modeKey"] = m.mode;
        j["reason"] = m.reason;
        j["rows"] = nlohmann::ordered_json::array();
        for (const MatchResultRow& r : m.rows)
            j["rows"].push_back({{"name", r.name}, {"kills", r.kills}, {"deaths", r.deaths}, {"score", r.score},
                                 {"team", TeamName(r.team)}, {"suicides", r.suicides}});
        if (m.teams) {
            j["teamScores"] = {{"red", m.redScore}, {"blue", m.blueScore}};
            j["winner"] = m.winner;
        }
        out["matches"].push_back(std::move(j));
    }
    if (HitTimes::enabled()) {
        // [attacker, view, ns] sent by this client; [attacker, view, ns, lowered the health] received
        // on its own avatar. varnet-hitlatency pairs two clients' lists.
        nlohmann::ordered_json sent = nlohmann::ordered_json::array(), received = nlohmann::ordered_json::array();
        for (const HitStamp& h : HitTimes::sent()) sent.push_back({h.attacker, h.viewId, h.monotonicNs});
        for (const HitStamp& h : HitTimes::received()) received.push_back({h.attacker, h.viewId, h.monotonicNs, h.applied});
        out["hits"] = {{"clock", "CLOCK_MONOTONIC ns"}, {"sent", std::move(sent)}, {"received", std::move(received)}};
    }
    return out.dump(2) + "\n";
}

int GameSession::Finish() {
    // A second call repeats neither the leaving nor the report; it just returns the stored exit
    // code.
    if (finishCalled_) return exitCode_;
    finishCalled_ = true;
    if (!ctx_) return 2;
    ContextScope scope(*ctx_);
    GameManager* hub = GameManager::instance();
    Log::Info("fireteam: leaving after {} ended matches ({})", hub ? hub->CompletedMatches.size() : 0,
              g_interrupted ? "interrupted" : ctx_->quitRequested() ? "quit" : !failure_.empty() ? failure_.c_str()
                                                                        : "done");
    NetClient* client = NetClient::Current();
    if (client && client->isConnected()) {
        if (hub) {
            // Cleared before leaving, so that the frames stepped below don't run with the match
            // still marked as in progress.
            hub->Ingame = false;
            hub->ClearMatchSettings();
        }
        // Leave the room first and let the service confirm: the last messages (the end of the
        // match a master just announced, the stats reset) go out before the connection closes.
        // The short wait before leaving matters over UDP: a call relayed just before a leave was
        // seen to reach the others after the leave, so they missed the master's end of match.
        auto frames = [&](double seconds, const std::function<bool()>& done) {
            // Steps whole frames instead of just sleeping, because the client sends and receives
            // only from its frame hooks. The deadline uses real time, as each step may take longer
            // than its nominal 1/60 s.
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!done() && std::chrono::steady_clock::now() < until) {
                ctx_->Step(1.0f / 60.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        if (client->inRoom()) {
            frames(0.3, [] { return false; });
            matchnet::LeaveRoom();
            frames(1.0, [&] { return !client->inRoom(); });
        }
        matchnet::Disconnect();
        // NetClient completes a disconnect in the NetworkDispatch of a later frame, so a few more
        // frames are run.
        frames(0.2, [] { return false; });
    }
    if (!options_.reportPath.empty()) {
        // Without a manager the report is still written, with an empty "matches" array.
        const std::string json = ReportJson(hub ? hub->CompletedMatches : std::vector<MatchResult>{});
        if (!Files::WriteAtomic(options_.reportPath, json)) {
            Log::Error("fireteam: the report could not be written to {}", options_.reportPath);
            exitCode_ = 1;
        }
    }
    // After the client has disconnected, since the service is the other end of that connection.
    if (embedded_) embedded_->Stop();
    return exitCode_;
}

int RunGameSession(const GameOptions& options, Context& ctx) {
    GameSession session(options);
    std::string error;
    if (!session.Start(ctx, error)) {
        Log::Error("{}", error);
        return 2;
    }
    GameSession::InstallInterruptHandler();
    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::microseconds(16667);
    auto next = Clock::now();
    while (!session.finished()) {
        ctx.Step(1.0f / 60.0f);
        session.AfterFrame();
        // A recording needs no real time: its clock is the game's, so it plays as fast as it runs.
        if (session.replay()) continue;
        next += frame;
        const auto now = Clock::now();
        if (next > now) std::this_thread::sleep_until(next);
        else next = now;  // behind: do not try to catch up in a burst
    }
    return session.Finish();
}

}  // namespace ft
