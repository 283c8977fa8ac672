// Command-line automation end to end in one process: a creator hosting the embedded service and a
// joiner on 127.0.0.1 play one deathmatch and write their reports.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "content/Content.h"
#include "game/match/MatchCatalogue.h"
#include "app/fireteam/CommandLine.h"
#include "host/GameSession.h"
#include "engine/core/Context.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "service/Service.h"
#include "service/EmbeddedService.h"

using namespace ft;

namespace {

// Frames every session until each has finished, with short real pauses for the loopback
// service. The bound only stops a hang: every run here is a few seconds of play, and nothing is
// judged by how long it took.
void Play(std::initializer_list<std::pair<Context*, GameSession*>> runs) {
    // A steady clock keeps the bound correct if the system time is changed during the run.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (;;) {
        bool all = true;
        for (auto [ctx, s] : runs) {
            // A finished session gets no more frames while the others go on, so its context stands
            // still from then on.
            if (s->finished()) continue;
            all = false;
            // AfterFrame follows the step, so the session sees the state that this frame produced.
            // A frame is 16.7 ms of game time against a pause of 4 ms, so play can run up to about
            // four times faster than real time.
            ctx->Step(1.0f / 60.0f);
            s->AfterFrame();
        }
        // Running into the bound is not reported here. Callers must check finished() afterwards.
        if (all || std::chrono::steady_clock::now() > bound) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

// Gives a test a data root of its own. The root override is shared by the whole process, so have
// one at a time, and declare it before the contexts and sessions: locals are destroyed in reverse
// order, so the directory then outlives them.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // Process id and test name together keep apart both parallel test processes and the tests
        // within one process.
        path = std::filesystem::temp_directory_path() /
               ("ft-session-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Process ids get reused, so a directory left by an earlier run may have the same name. It
        // is emptied so that old reports or saves can't satisfy a check.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        Paths::SetRootOverride(path.string());
    }
    ~TempDir() {
        Paths::SetRootOverride("");
        std::filesystem::remove_all(path);
    }
};

// Turns arguments into options through the real command-line parser, so the tests use the same
// spelling as a player. A parse that does not end in Run is recorded as a failure, but the options
// are still returned.
GameOptions Parsed(std::vector<std::string> args) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.outcome, CommandLine::Outcome::Run) << line.message;
    GameOptions o = line.options.game;
    o.hostPort = 0;  // a free port: tests running at the same time must not share a service
    return o;
}

}  // namespace

TEST(GameSession, ReportListsEveryMatchWithItsRows) {
    MatchResult m;
    m.map = "Outpost";
    m.mode = "Бой насмерть";
    m.modeName = "Deathmatch";
    m.reason = "Time limit Reached!";
    // Kills are the second field and suicides the last, as the checks below show: Anna's 3 and
    // Bob's 2.
    m.rows = {{"Anna", 3, 1, 5, Team::none, 0}, {"Bob", 1, 3, 0, Team::blue, 2}};
    // The same match is passed twice to show that the report keeps one entry per match and does
    // not merge equal ones.
    const auto j = nlohmann::json::parse(GameSession::ReportJson({m, m}));
    ASSERT_EQ(j["matches"].size(), 2u);
    // The readable name goes under "mode" and the load name under "modeKey", although the struct
    // calls them modeName and mode.
    EXPECT_EQ(j["matches"][0]["mode"], "Deathmatch");
    EXPECT_EQ(j["matches"][0]["modeKey"], "Бой насмерть");
    EXPECT_EQ(j["matches"][1]["rows"][1]["team"], "blue");
    EXPECT_EQ(j["matches"][0]["rows"][0]["kills"], 3);
    EXPECT_EQ(j["matches"][0]["rows"][1]["suicides"], 2);
    // A run without a match must still give JSON that parses.
    EXPECT_EQ(nlohmann::json::parse(GameSession::ReportJson({}))["matches"].size(), 0u);
}

TEST(GameSession, UnknownModeOrMapIsRefusedAtStart) {
    TempDir dir;
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--create", "R", "--mode", "Capture the flag"}, "is not a game mode"},
        {{"--create", "R", "--map", "Atlantis"}, "is not a map"},
        // Listed in the catalogue, but no component plays it: refused rather than a room whose
        // match never starts.
        {{"--create", "R", "--mode", "Test"}, "cannot be played yet"},
        // The name a player sees picks the mode too: the refusal names its load name.
        {{"--create", "R", "--mode", "test mode"}, "--mode 'Test' (Test Mode) cannot be played yet"},
    };
    // Registration comes first, so that taking "Test" out below is not undone by it.
    RegisterAllContent();
    // Takes the mode's factory out when constructed and puts it back when destroyed, even if the
    // test leaves early. The registry is not tied to a context, so later tests would otherwise
    // lack the mode. The check on saved covers a mode that had no factory to begin with.
    struct Unplayable {
        GameModeFactory saved = UnregisterGameMode("Test");
        ~Unplayable() { if (saved) RegisterGameMode("Test", saved); }
    } unplayable;
    for (const auto& [args, says] : cases) {
        // Each case gets a new context and session, so a refusal can't be the result of the case
        // before it.
        Context ctx("c");
        ctx.MakeCurrent();
        GameSession session(Parsed(args));
        std::string error;
        EXPECT_FALSE(session.Start(ctx, error));
        EXPECT_NE(error.find(says), std::string::npos) << error;
        // With position 0, rfind can match at the very start and nowhere else, so this asks
        // whether the message begins with the prefix without searching the rest.
        EXPECT_EQ(error.rfind("fireteam:", 0), std::string::npos) << "the executable adds its name once: " << error;
    }
}

// A room that must end (the bot match waits for its end) needs a limit its mode honours, or a mode
// that ends by itself.
TEST(GameSession, RoomThatMustEndNeedsALimitItsModeHonours) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* refusal;  // null: it starts
    } cases[] = {
        {{"--create", "R", "--mode", "Team Deathmatch", "--score-limit", "10", "--time-limit", "0"}, nullptr},
        {{"--create", "R", "--mode", "Team Deathmatch", "--score-limit", "0", "--time-limit", "0"},
         "needs a time limit or a score limit above 0"},
        {{"--create", "R", "--mode", "Deathmatch", "--score-limit", "10", "--time-limit", "0"}, "does not end by score"},
        {{"--create", "R", "--mode", "Gun Game", "--time-limit", "0"}, nullptr},
        {{"--create", "R", "--mode", "Deathmatch", "--time-limit", "2"}, nullptr},
    };
    RegisterAllContent();
    // With a score limit of 10 and no time limit, Team Deathmatch starts but Deathmatch is
    // refused, because points do not end it. With both limits at 0, Team Deathmatch is refused as
    // well, while Gun Game starts with no time limit at all.
    for (const Case& c : cases) {
        // Index 3 is the mode's name in every case, since the arguments begin with --create, R,
        // --mode. Keep that order when adding cases.
        SCOPED_TRACE(c.args[3]);
        Context ctx("c");
        ctx.MakeCurrent();
        GameOptions o = Parsed(c.args);
        // Set on the options directly, not through an argument; this is what makes the missing
        // limit a reason to refuse.
        o.matchMustEnd = true;
        GameSession session(o);
        std::string error;
        const bool started = session.Start(ctx, error);
        EXPECT_EQ(started, c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
        // Only the start is tested, so a session that did start is wound up at once, without
        // playing its match.
        if (started) {
            ctx.RequestQuit();
            session.Finish();
        }
    }
}

TEST(GameSession, CreatorAndJoinerPlayOneMatchAndReportIt) {
    TempDir dir;
    const std::string reportA = (dir.path / "a.json").string(), reportB = (dir.path / "b.json").string();
    // The contexts are declared before the sessions, so the sessions are destroyed first.
    Context a("a", 1), b("b", 2);
    // The limit is 0.03 minutes, or 1.8 seconds of play. The mode is given by its load name, and
    // the reports must still show the readable one.
    GameSession host(Parsed({"--headless", "--name", "Anna", "--create", "R", "--mode", "Бой насмерть", "--map",
                             "Harbor", "--time-limit", "0.03", "--matches", "1", "--report", reportA}));
    std::string error;
    // The host has to start first: its port is picked by the system during Start, and the joiner's
    // arguments below are built from it.
    ASSERT_TRUE(host.Start(a, error)) << error;
    ASSERT_NE(host.embeddedServicePort(), 0);
    GameSession joiner(Parsed({"--headless", "--service", "127.0.0.1:" + std::to_string(host.embeddedServicePort()),
                               "--name", "Bob", "--join", "R", "--matches", "1", "--report", reportB}));
    ASSERT_TRUE(joiner.Start(b, error)) << error;

    // Both games share this one thread and take turns frame by frame. Playing one to its end
    // before the other would leave no second player in the match.
    Play({{&a, &host}, {&b, &joiner}});
    ASSERT_TRUE(host.finished() && joiner.finished()) << host.failure() << " / " << joiner.failure();
    // The joiner finishes before the host, because the host's session runs the service that the
    // joiner is connected to.
    EXPECT_EQ(joiner.Finish(), 0);
    EXPECT_EQ(host.Finish(), 0);

    // Both players must have written the same account, with Anna in the first row even in Bob's
    // own report.
    for (const std::string& path : {reportA, reportB}) {
        auto text = Files::ReadText(path);
        ASSERT_TRUE(text) << path;
        const auto j = nlohmann::json::parse(*text);
        ASSERT_EQ(j["matches"].size(), 1u) << *text;
        const auto& m = j["matches"][0];
        EXPECT_EQ(m["map"], "Harbor");
        EXPECT_EQ(m["mode"], "Deathmatch");
        EXPECT_EQ(m["modeKey"], "Бой насмерть");
        EXPECT_EQ(m["reason"], "Time limit Reached!");
        ASSERT_EQ(m["rows"].size(), 2u);
        EXPECT_EQ(m["rows"][0]["name"], "Anna");
        EXPECT_EQ(m["rows"][1]["name"], "Bob");
        EXPECT_EQ(m["rows"][0]["team"], "none");
    }
}

TEST(GameSession, RandomJoinWithoutRoomsFailsWithExitCodeOne) {
    TempDir dir;
    Context ctx("lonely", 3);
    // With no --service, and a free port asked for by Parsed, the game gets a new service of its
    // own. No other test's room can turn up there.
    GameSession session(Parsed({"--headless", "--join-random", "--report", (dir.path / "r.json").string()}));
    std::string error;
    // Start succeeds even though there is nothing to join. The failure comes up later, during the
    // frames.
    ASSERT_TRUE(session.Start(ctx, error)) << error;
    Play({{&ctx, &session}});
    ASSERT_TRUE(session.finished());
    EXPECT_NE(session.failure().find("No random game could be found!"), std::string::npos) << session.failure();
    EXPECT_EQ(session.Finish(), 1);
    // A failed run still leaves its report, with no matches in it.
    auto text = Files::ReadText((dir.path / "r.json").string());
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::json::parse(*text)["matches"].size(), 0u);
}

TEST(GameSession, UnreachableServiceEndsTheRunWithTheReason) {
    TempDir dir;
    Context ctx("nowhere", 4);
    // A port nothing listens on: bind a service there first, then stop it.
    GameSession probe(Parsed({"--headless"}));
    std::string error;
    Context probeCtx("probe", 5);
    ASSERT_TRUE(probe.Start(probeCtx, error)) << error;
    // The port has to be read while the probe is running; after Finish only the number is needed.
    const uint16_t port = probe.embeddedServicePort();
    probe.Finish();
    GameOptions options = Parsed({"--headless", "--service", "127.0.0.1:" + std::to_string(port), "--join", "R"});
    // A short timeout, so the test does not wait for the normal one to run out.
    options.connectTimeoutSeconds = 1.5f;
    GameSession session(options);
    // An unreachable service does not make Start fail. The session finds out while it is being
    // framed, and then ends with the reason.
    ASSERT_TRUE(session.Start(ctx, error)) << error;
    Play({{&ctx, &session}});
    ASSERT_TRUE(session.finished());
    // The text is matched up to the colon, because the port after it differs from run to run.
    EXPECT_NE(session.failure().find("could not connect to the service at 127.0.0.1:"), std::string::npos)
        << session.failure();
    EXPECT_EQ(session.Finish(), 1);
}

TEST(GameSession, SecondGameOnTheMachineSharesTheHostedService) {
    TempDir dir;
    // The process id keeps this room's name apart from that of a parallel run.
    const std::string room = "Shared-" + std::to_string(::getpid());
    Context a("a", 11), b("b", 12);
    // Neither game is given --service, so what they share has to come from the common host port
    // set below. The match lasts 0.02 minutes, or 1.2 seconds.
    GameOptions hostOptions = Parsed({"--create", room, "--time-limit", "0.02", "--matches", "1"});
    GameOptions joinOptions = Parsed({"--join", room, "--matches", "1"});
    // A port of their own (the executable uses the default one), so other tests cannot interfere.
    uint16_t port = 0;
    {
        // Asking for port 0 makes the system choose a free one. The block ends the probe before
        // the games start, so that the host can bind the same port.
        service::EmbeddedService probe;
        ASSERT_TRUE(probe.Start("127.0.0.1", 0));
        port = probe.port();
    }
    // Replaces the 0 that Parsed put in, which would have given the two games separate ports and
    // separate services.
    hostOptions.hostPort = joinOptions.hostPort = port;
    GameSession host(hostOptions), joiner(joinOptions);
    std::string error;
    ASSERT_TRUE(host.Start(a, error)) << error;
    ASSERT_TRUE(joiner.Start(b, error)) << error;
    EXPECT_EQ(host.embeddedServicePort(), port);
    // Two services can't listen on the same address and port, so equal numbers here mean that the
    // joiner uses the host's service.
    EXPECT_EQ(joiner.embeddedServicePort(), port);
    Play({{&a, &host}, {&b, &joiner}});
    EXPECT_TRUE(host.finished() && joiner.finished()) << host.failure() << " / " << joiner.failure();
    EXPECT_EQ(joiner.Finish(), 0);
    EXPECT_EQ(host.Finish(), 0);
}
