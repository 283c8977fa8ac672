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
#include "net/ReplayTransport.h"

namespace ft::test {
namespace {

std::unique_ptr<Context> MakeWatcherContext() {
    auto ctx = std::make_unique<Context>("watcher", 0x5eed);
    ContextScope scope(*ctx);
    ctx->AddSubsystem<Input>();
    ctx->AddSubsystem<UiSystem>();
    ctx->AddSubsystem<PhysicsWorld>();
    ctx->AddSubsystem<AnimationSystem>();
    ctx->AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Silent));
    return ctx;
}

nlohmann::json ReadReport(const std::string& path) {
    auto text = Files::ReadText(path);
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

TEST(Replay, ARecordedBotMatchReplaysToTheStandingsEveryPlayerReported) {
    const auto root = std::filesystem::temp_directory_path() / ("ft-replay-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "recordings");
    Paths::SetRootOverride(root.string());

    const int n = 3;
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
            o.recordDir = (root / "recordings").string();
        } else {
            o.action = GameOptions::RoomAction::Join;
            o.serviceHost = "127.0.0.1";
        }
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
        NetClient* host = contexts[0]->TryGet<NetClient>();
        for (int i = 1; i < n; ++i)
            if (!started[size_t(i)] && host && host->inRoom()) {
                // The joiners find the host's service where it was started.
                ContextScope scope(*contexts[size_t(i)]);
                std::string error;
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
        all = true;
        for (int i = 0; i < n; ++i) {
            if (!started[size_t(i)]) { all = false; continue; }
            if (sessions[size_t(i)]->finished()) continue;
            all = false;
            contexts[size_t(i)]->Step(1.0f / 60.0f);
            ContextScope scope(*contexts[size_t(i)]);
            sessions[size_t(i)]->AfterFrame();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = n - 1; i >= 0; --i) {
        ASSERT_TRUE(sessions[size_t(i)]->finished()) << "bot " << i + 1 << ": " << sessions[size_t(i)]->failure();
        ContextScope scope(*contexts[size_t(i)]);
        contexts[size_t(i)]->RequestQuit();
        EXPECT_EQ(sessions[size_t(i)]->Finish(), 0) << "bot " << i + 1;  // the host's stops its service
    }
    nlohmann::json live = ReadReport(reports[0]);
    ASSERT_EQ(live["matches"].size(), 1u) << live.dump();
    for (int i = 1; i < n; ++i) EXPECT_EQ(ReadReport(reports[size_t(i)])["matches"], live["matches"]) << "bot " << i + 1;

    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(root / "recordings")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);

    // Watched from the file alone, as fast as the frames run.
    auto watcher = MakeWatcherContext();
    GameOptions w;
    w.headless = true;
    w.replayPath = files[0].string();
    w.action = GameOptions::RoomAction::Spectate;
    w.reportPath = (root / "replay.json").string();
    GameSession replay(w);
    {
        ContextScope scope(*watcher);
        std::string error;
        ASSERT_TRUE(replay.Start(*watcher, error)) << error;
    }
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
    nlohmann::json replayed = ReadReport(w.reportPath);
    EXPECT_EQ(replayed["matches"], live["matches"]) << "the replay's standings are the live match's";
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

TEST(Replay, ADamagedRecordingIsRefusedWithItsReason) {
    const auto path = std::filesystem::temp_directory_path() / ("ft-replay-bad-" + std::to_string(getpid()) + ".vrec");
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
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ft::test
