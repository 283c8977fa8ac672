// GameSession.h -- the game client's start-up and command-line automation, for the executable
// (and for tests, which drive Contexts directly).
//
// The executable, after parsing its options (ParseCommandLine in app/fireteam/CommandLine.h) and
// adding its own subsystems (input, interface, renderer, audio, physics) to the Context:
//
//   GameSession session(options);
//   std::string error;
//   if (!session.Start(ctx, error)) { fprintf(stderr, "%s\n", error.c_str()); return 2; }
//   while (!session.finished()) {      // one iteration per frame
//       ... pump window events ...
//       ctx.Step(dt);
//       session.AfterFrame();
//   }
//   return session.Finish();
//
// or, without a window, simply `return RunGameSession(options, ctx);`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/ProfileLock.h"
#include "game/match/GameManager.h"
#include "game/match/ReplayControls.h"
#include "host/GameOptions.h"
#include "host/HostedRoomBots.h"

namespace ft {

class Context;
struct ReplayClock;
struct MatchContentData;
namespace service {
class EmbeddedService;
}

class GameSession {
public:
    explicit GameSession(GameOptions options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Takes the profile when asked (GameOptions::lockProfile), puts the bot at the keys when
    // asked (playedByBot), registers the content, adds a NetClient to `ctx` (unless it has one) aimed at --service or
    // at an embedded service started here on 127.0.0.1 (port GameOptions::hostPort; when that
    // port is taken, the service already on it), checks --mode and --map against the
    // catalogues and loads "MainMenu" (which connects). False with the reason in `error`.
    bool Start(Context& ctx, std::string& error);
    // After each frame: once in the lobby, applies --name and runs --create, --join or
    // --join-random; after --matches K ended matches leaves the room and finishes.
    void AfterFrame();
    // --matches reached, the context asked to quit, an automation step failed, or an interrupt.
    bool finished() const;
    // Watching a recording: its clock (pause and speed are set on it), else null.
    ReplayClock* replay() const { return replay_.get(); }
    // Leaves and disconnects, writes --report, stops the embedded service. The exit code: 0, or
    // 1 when an automation step failed or the report could not be written.
    int Finish();

    const std::string& failure() const { return failure_; }
    // The port of the service on this machine that the client uses (0 with --service).
    uint16_t embeddedServicePort() const { return embeddedPort_; }

    // The report: {"matches": [{"map", "mode" (as the scoreboard named it), "modeKey" (the load
    // name rooms carry), "reason", "rows": [{"name", "kills", "deaths",
    // "score", "team", "suicides"}], and for team matches "teamScores": {"red", "blue"} and
    // "winner": "red", "blue" or "draw"}]}, team as "none", "red" or "blue".
    static std::string ReportJson(const std::vector<MatchResult>& matches);

    // Set by SIGINT/SIGTERM once InstallInterruptHandler ran; the loop then ends and the report
    // is still written.
    static void InstallInterruptHandler();
    static bool interruptRequested();

private:
    void RunAutomation();
    // --create's room, checked against the catalogues: a known mode that has a component, and a
    // known map when one is given. False with the reason in `error`.
    bool ResolveRoomSettings(const MatchContentData& content, std::string& error);
    void Fail(std::string why);

    GameOptions options_;
    RoomSettings room_;
    std::unique_ptr<HostedRoomBots> roomBots_;
    bool roomBotsApplied_ = false;
    Context* ctx_ = nullptr;
    ProfileLock profileLock_;
    std::unique_ptr<service::EmbeddedService> embedded_;
    std::shared_ptr<ReplayClock> replay_;
    std::unique_ptr<ReplayControls> replayControls_;  // the replay keys reach replay_ through it
    double replayEndedAt_ = -1;
    int replayRewinds_ = 0;  // the clock's seeks back this session has followed
    uint16_t embeddedPort_ = 0;
    enum class Step { WaitLobby, WaitRoom, Playing, Done } step_ = Step::WaitLobby;
    double nextWaitLogAt_ = 0;
    bool sawConnecting_ = false;  // a connection attempt has begun (its failure ends the run)
    double connectStartedAt_ = 0;
    std::string failure_;
    bool finishedMatches_ = false;
    bool finishCalled_ = false;
    int exitCode_ = 0;
};

// Start, a 60 Hz frame loop without a window, Finish. The exit code as Finish gives it (2 when
// Start fails).
int RunGameSession(const GameOptions& options, Context& ctx);

}  // namespace ft
