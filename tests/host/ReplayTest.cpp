// ReplayTest.cpp -- a bot match recorded by the service its host runs, then watched from the file
// without a service: the replay ends with the standings every live client reported.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/ui/UiSystem.h"
#include "host/BotMatch.h"
#include "host/GameSession.h"
#include "net/NetClient.h"
#include "net/NetPlayer.h"
#include "net/NetTransformView.h"
#include "net/NetView.h"
#include "net/ReplayTransport.h"

namespace ft::test {
namespace {

// Records a real bot match to a file once, then plays that file back through GameSession in
// separate contexts and compares the outcome with the live match. RecordedMatch runs the match
// before its first test and keeps the recording's path and the host's report in statics that the
// tests read. One test plays the file to its end and compares reports, another compares the room
// after a seek with the room after straight playback, and the last needs no match and feeds in a
// damaged file. Frames follow one pattern throughout: Step the context, then enter its
// ContextScope and call AfterFrame.
std::unique_ptr<Context> MakeWatcherContext() {
    auto ctx = std::make_unique<Context>("watcher", 0x5eed);
    ContextScope scope(*ctx);
    // No Renderer is among the subsystems, as the sessions that run in this context are headless.
    ctx->AddSubsystem<Input>();
    ctx->AddSubsystem<UiSystem>();
    ctx->AddSubsystem<PhysicsWorld>();
    ctx->AddSubsystem<AnimationSystem>();
    ctx->AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Silent));
    return ctx;
}

// A file that can't be read gives a null value instead of an exception. Indexing that with
// "matches" gives another null, whose size is 0, so the size check in Record fails on a missing
// report. Text that is not JSON still throws from parse.
nlohmann::json ReadReport(const std::string& path) {
    auto text = Files::ReadText(path);
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

// One bot match, recorded by the service its host runs, shared by the tests that watch it.
class RecordedMatch : public ::testing::Test {
protected:
    // An ASSERT that fails in Record returns from Record alone, before `recording` is set. The
    // tests therefore check for an empty path first.
    static void SetUpTestSuite() { Record(); }
    static void TearDownTestSuite() {
        Paths::SetRootOverride("");
        std::filesystem::remove_all(root);
    }
    static void Record();
    // A session that plays `recording` without a window, started in `ctx`.
    static std::unique_ptr<GameSession> Watch(Context& ctx, const std::string& reportPath = {}) {
        GameOptions w;
        w.headless = true;
        w.replayPath = recording.string();
        w.action = GameOptions::RoomAction::Spectate;
        w.reportPath = reportPath;
        auto session = std::make_unique<GameSession>(w);
        ContextScope scope(ctx);
        std::string error;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. A
        // session that failed to start is still returned, with the failure recorded.
        EXPECT_TRUE(session->Start(ctx, error)) << error;
        return session;
    }

    static inline std::filesystem::path root, recording;
    static inline nlohmann::json live;
};

// Runs three bots on this one thread, each with its own context and session, until all have
// finished. Bot 0 starts first and hosts the service; the others are started from inside the frame
// loop once it is in its room. Only then are the sessions closed, the reports compared and the
// recording looked up.
void RecordedMatch::Record() {
    root = std::filesystem::temp_directory_path() / ("ft-replay-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "recordings");
    Paths::SetRootOverride(root.string());

    const int n = 3;
    // Declared before the sessions so that it is destroyed after them, also when an ASSERT returns
    // early: each session runs on one of these contexts.
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<std::unique_ptr<GameSession>> sessions;
    std::vector<std::string> reports;
    for (int i = 0; i < n; ++i) {
        contexts.push_back(MakeBotContext(i));
        GameOptions o;
        o.headless = true;
        o.name = "Bot " + std::to_string(i + 1);
        o.matches = 1;
        o.room = "Recorded";
        reports.push_back((root / ("report" + std::to_string(i) + ".json")).string());
        o.reportPath = reports.back();
        if (i == 0) {
            o.action = GameOptions::RoomAction::Create;
            o.timeLimitMinutes = 0.1f;  // six seconds
            o.maxPlayers = n;
            // Only the host is given a directory to record into, so the one match must leave
            // exactly one file, which is checked at the end.
            o.recordDir = (root / "recordings").string();
        } else {
            o.action = GameOptions::RoomAction::Join;
            o.serviceHost = "127.0.0.1";
        }
        // For the joiners this session is only a placeholder. It is never started and is replaced
        // once the host's port is known.
        sessions.push_back(std::make_unique<GameSession>(o));
    }
    {
        ContextScope scope(*contexts[0]);
        std::string error;
        ASSERT_TRUE(sessions[0]->Start(*contexts[0], error)) << error;
    }
    std::vector<bool> started(n, false);
    started[0] = true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(90);  // bounds a hang only
    for (bool all = false; !all && Clock::now() < deadline;) {
        // While the client is null or not yet in its room, the joiners keep waiting and only the
        // host is stepped.
        NetClient* host = contexts[0]->TryGet<NetClient>();
        for (int i = 1; i < n; ++i)
            if (!started[size_t(i)] && host && host->inRoom()) {
                // The joiners find the host's service where it was started.
                ContextScope scope(*contexts[size_t(i)]);
                std::string error;
                // Built anew because the options go in at construction, and the port is asked of
                // the host's session after that has started its service.
                sessions[size_t(i)] = std::make_unique<GameSession>([&] {
                    GameOptions j;
                    j.headless = true;
                    j.name = "Bot " + std::to_string(i + 1);
                    j.matches = 1;
                    j.room = "Recorded";
                    j.reportPath = reports[size_t(i)];
                    j.action = GameOptions::RoomAction::Join;
                    j.serviceHost = "127.0.0.1";
                    j.servicePort = sessions[0]->embeddedServicePort();
                    return j;
                }());
                ASSERT_TRUE(sessions[size_t(i)]->Start(*contexts[size_t(i)], error)) << error;
                started[size_t(i)] = true;
            }
        // Survives the pass only if each bot has been started and has finished. A bot still
        // waiting to join clears it too, so the loop can't end before the joiners come in.
        all = true;
        for (int i = 0; i < n; ++i) {
            if (!started[size_t(i)]) { all = false; continue; }
            if (sessions[size_t(i)]->finished()) continue;
            all = false;
            contexts[size_t(i)]->Step(1.0f / 60.0f);
            ContextScope scope(*contexts[size_t(i)]);
            sessions[size_t(i)]->AfterFrame();
        }
        // Each pass gives the running contexts a sixtieth of a second of game time and takes at
        // least 5 ms of real time, so the loop does not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Backwards, so that the joiners finish while the host's service is still up; bot 0 closes
    // last.
    for (int i = n - 1; i >= 0; --i) {
        ASSERT_TRUE(sessions[size_t(i)]->finished()) << "bot " << i + 1 << ": " << sessions[size_t(i)]->failure();
        ContextScope scope(*contexts[size_t(i)]);
        contexts[size_t(i)]->RequestQuit();
        EXPECT_EQ(sessions[size_t(i)]->Finish(), 0) << "bot " << i + 1;  // the host's stops its service
    }
    live = ReadReport(reports[0]);
    ASSERT_EQ(live["matches"].size(), 1u) << live.dump();
    // Once all bots agree, the host's report alone can stand for the live match in the tests.
    for (int i = 1; i < n; ++i) EXPECT_EQ(ReadReport(reports[size_t(i)])["matches"], live["matches"]) << "bot " << i + 1;

    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(root / "recordings")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    recording = files[0];
}

TEST_F(RecordedMatch, ReplaysToTheStandingsEveryPlayerReported) {
    ASSERT_FALSE(recording.empty()) << "the match was not recorded";
    // Watched from the file alone, as fast as the frames run.
    auto watcher = MakeWatcherContext();
    const std::string reportPath = (root / "replay.json").string();
    auto session = Watch(*watcher, reportPath);
    GameSession& replay = *session;
    // The bound is ten minutes of playback at 60 frames a second, far beyond a match of six
    // seconds. There is no sleep, as no live service has to keep pace.
    for (int frame = 0; frame < 60 * 600 && !replay.finished(); ++frame) {
        watcher->Step(1.0f / 60.0f);
        ContextScope scope(*watcher);
        replay.AfterFrame();
    }
    ASSERT_TRUE(replay.finished()) << replay.failure();
    ASSERT_NE(replay.replay(), nullptr);
    EXPECT_TRUE(replay.replay()->ended);
    {
        ContextScope scope(*watcher);
        NetClient* c = watcher->TryGet<NetClient>();
        ASSERT_NE(c, nullptr);
        watcher->RequestQuit();
        EXPECT_EQ(replay.Finish(), 0);
    }
    nlohmann::json replayed = ReadReport(reportPath);
    EXPECT_EQ(replayed["matches"], live["matches"]) << "the replay's standings are the live match's";
}

// What a watcher holds of the room: its properties, the players and theirs, and each networked
// object with its owner and where it stands.
std::string RoomState(Context& ctx) {
    ContextScope scope(ctx);
    NetClient* c = ctx.TryGet<NetClient>();
    // A fixed text that the seek test checks for, since two watchers that both failed to get in
    // would otherwise compare as equal.
    if (!c || !c->inRoom()) return "not in the room";
    std::string out = "room " + c->currentRoom()->customProperties().ToString() + "\n";
    for (NetPlayer* p : c->playerList())
        out += fmt::format("player {} {} {}\n", p->actorNumber(), p->nickName(), p->customProperties().ToString());
    std::vector<std::string> views;
    for (NetView* v : ctx.FindObjectsOfType<NetView>()) {
        if (v->isSceneView() || !v->gameObject()) continue;
        // What the owner last sent: the copy on screen renders behind it by the client's clock.
        auto* sync = v->gameObject()->GetComponent<NetTransformView>();
        // A view without a NetTransformView is listed at the origin, so it still counts by id,
        // owner and name. Positions are printed to one decimal, which hides most tiny float
        // differences.
        const Vector3 at = sync ? sync->lastReceivedPosition() : Vector3{};
        views.push_back(fmt::format("view {} owner {} {} at {:.1f} {:.1f} {:.1f}\n", v->viewId, v->ownerActor(),
                                    v->gameObject()->name(), at.x, at.y, at.z));
    }
    // Makes the text independent of the order in which the objects were found. The sort is by
    // characters, so view 10 comes before view 2, which does no harm in a comparison.
    std::sort(views.begin(), views.end());
    for (auto& v : views) out += v;
    return out;
}

TEST_F(RecordedMatch, ASeekLandsWherePlayingToThatTimeLands) {
    ASSERT_FALSE(recording.empty()) << "the match was not recorded";
    // Settles what the last delivery set going (a scene load, the deferred notices), the clock held.
    auto settle = [](Context& ctx, GameSession& s) {
        s.replay()->paused = true;
        for (int i = 0; i < 30; ++i) {
            ctx.Step(1.0f / 60.0f);
            ContextScope scope(ctx);
            s.AfterFrame();
        }
    };
    // Plays until the clock reaches `t`, without a seek: the last frame stops on it.
    auto playTo = [](Context& ctx, GameSession& s, double t) {
        ReplayClock& clock = *s.replay();
        for (int frame = 0; frame < 60 * 600 && !(clock.watching && clock.seconds >= t); ++frame) {
            // Holds the clock on the frame that would overshoot. With speed 1, t = 0.5 and the
            // clock at 0.49, the next frame would reach about 0.507, so it is paused and then set
            // to 0.5 below.
            clock.paused = clock.watching && clock.seconds + clock.speed / 60.0 > t;
            ctx.Step(1.0f / 60.0f);
            ContextScope scope(ctx);
            s.AfterFrame();
            // Assigning t, not adding the remainder, makes the clock exactly equal to it, so the
            // == on return holds.
            if (clock.paused) clock.seconds = t;  // the part of a frame left
        }
        return clock.watching && clock.seconds == t;
    };

    auto played = MakeWatcherContext();
    auto reference = Watch(*played);
    // Also keeps the cases below on their intended sides of t: with a length above 4, t is above
    // 2.4, so 0.5 lies before it and the length less 0.2 lies past it.
    ASSERT_GT(reference->replay()->length, 4.0);
    const double t = reference->replay()->length * 0.6;  // within the match, after kills
    ASSERT_TRUE(playTo(*played, *reference, t));
    settle(*played, *reference);
    const std::string expected = RoomState(*played);
    ASSERT_NE(expected, "not in the room");

    struct Case {
        const char* name;
        double before;  // where the seek starts from; past t seeks back
    } cases[] = {{"forward from the start", 0.5}, {"back from near the end", reference->replay()->length - 0.2}, {"back to the same time", t}};
    // Each case gets a fresh context and session, so nothing carries over from one seek to the
    // next.
    for (const Case& c : cases) {
        auto ctx = MakeWatcherContext();
        auto session = Watch(*ctx);
        ReplayClock& clock = *session->replay();
        ASSERT_TRUE(playTo(*ctx, *session, c.before)) << c.name;
        const int rewinds = clock.rewinds;
        clock.Seek(t);
        // The position gives the target right after Seek, before a frame has run; `seconds` is
        // only waited for in the loop below.
        EXPECT_DOUBLE_EQ(clock.position(), t) << c.name;
        // Held so that the clock stays on t after landing. The loop ends when the room is being
        // watched, no rewind is pending (rewindTo below 0) and the clock is exactly at t.
        clock.paused = true;
        for (int frame = 0; frame < 60 * 60 && !(clock.watching && clock.rewindTo < 0 && clock.seconds == t); ++frame) {
            ctx->Step(1.0f / 60.0f);
            ContextScope scope(*ctx);
            session->AfterFrame();
        }
        // Seeking to the time already reached is not a seek back: in the third case `before`
        // equals t, so no rewind is expected.
        EXPECT_EQ(clock.rewinds - rewinds, c.before > t ? 1 : 0) << c.name << ": only a seek back re-reads";
        settle(*ctx, *session);
        EXPECT_EQ(RoomState(*ctx), expected) << c.name;
        EXPECT_FALSE(session->finished()) << c.name;
    }
}

TEST(Replay, ADamagedRecordingIsRefusedWithItsReason) {
    const auto path = std::filesystem::temp_directory_path() / ("ft-replay-bad-" + std::to_string(getpid()) + ".vrec");
    // The length is given because the text holds zero bytes; without it the string would end at
    // the first of them, after five bytes.
    ASSERT_TRUE(Files::WriteAtomic(path.string(), std::string("VREC\x01\x00\x63\x00garbage", 15)));  // protocol 99
    auto ctx = MakeWatcherContext();
    GameOptions w;
    w.headless = true;
    w.replayPath = path.string();
    w.action = GameOptions::RoomAction::Spectate;
    GameSession replay(w);
    ContextScope scope(*ctx);
    std::string error;
    EXPECT_FALSE(replay.Start(*ctx, error));
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_NE(error.find("protocol"), std::string::npos) << error;
    // This file lies directly in the temp directory, outside the root that the fixture clears, so
    // it is removed by hand.
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ft::test
