// ClusterBotMatchTest.cpp -- a bot deathmatch whose four clients entered through four different
// nodes: it ends, and every client reports the same match.
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "ClusterKit.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/ui/UiSystem.h"
#include "game/bots/BotBrain.h"
#include "host/BotMatch.h"
#include "host/GameSession.h"
#include "net/NetClient.h"

#ifdef FT_VARNET_SERVER_BIN

namespace ft::test {
namespace {

// Plays one short match between four bots, each entering the cluster through a different node, and
// checks that their reports agree. Every bot has its own Context and GameSession, and one thread
// steps them all in turn, inside a ContextScope for session calls. The first bot creates the room
// and the others start only once it is inside. When all have finished or the deadline has passed,
// the sessions are closed and the match in each report is compared with the first.
TEST_F(ClusterFixture, FourBotsEnteringThroughFourNodesPlayOneMatchAndAgreeOnIt) {
    const auto root = std::filesystem::temp_directory_path() / ("ft-cluster-bots-" + std::to_string(getpid()));
    // Process ids are reused, so a directory left by an earlier run could hold old reports.
    std::filesystem::remove_all(root);
    Paths::SetRootOverride(root.string());
    for (const char* name : {"n1", "n2", "n3", "n4"}) AddNode(name);
    ASSERT_TRUE(WaitForNodes(4));

    const int n = 4;
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<std::unique_ptr<GameSession>> sessions;
    std::vector<std::string> reports;
    for (int i = 0; i < n; ++i) {
        contexts.push_back(MakeBotContext(i));
        GameOptions o;
        o.headless = true;
        o.name = "Bot " + std::to_string(i + 1);
        o.matches = 1;
        o.room = "Cluster Deathmatch";
        o.serviceHost = "127.0.0.1";
        // Bot i enters through node i, so only the creator starts on the node where the room will
        // be.
        o.servicePort = nodes[size_t(i)]->port();
        reports.push_back((root / ("report" + std::to_string(i) + ".json")).string());
        o.reportPath = reports.back();
        if (i == 0) {
            o.action = GameOptions::RoomAction::Create;
            o.timeLimitMinutes = 0.1f;  // six seconds
            o.maxPlayers = n;
        } else {
            o.action = GameOptions::RoomAction::Join;
        }
        sessions.push_back(std::make_unique<GameSession>(o));
    }
    std::vector<bool> started(n, false);
    auto start = [&](int i) {
        ContextScope scope(*contexts[size_t(i)]);
        std::string error;
        EXPECT_TRUE(sessions[size_t(i)]->Start(*contexts[size_t(i)], error)) << error;
        // Set even when Start fails, so the loop does not start the session again; the failure is
        // already recorded above.
        started[size_t(i)] = true;
    };
    start(0);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(180);  // bounds a hang: the match is six seconds
    auto next = Clock::now();
    for (;;) {
        // The client may not exist yet, hence the null check. Joiners need the room to exist, so
        // they wait for the creator to be in it.
        NetClient* host = contexts[0]->TryGet<NetClient>();
        if (host && host->inRoom())
            for (int i = 1; i < n; ++i)
                if (!started[size_t(i)]) start(i);
        // Stays true only if every session has started and finished; finished ones are no longer
        // stepped.
        bool all = true;
        for (int i = 0; i < n; ++i) {
            if (!started[size_t(i)]) { all = false; continue; }
            if (sessions[size_t(i)]->finished()) continue;
            all = false;
            contexts[size_t(i)]->Step(1.0f / 60.0f);
            ContextScope scope(*contexts[size_t(i)]);
            sessions[size_t(i)]->AfterFrame();
        }
        if (all || Clock::now() > deadline) break;
        // Advances from the previous target and not from the current time. After a slow pass the
        // target is already past, sleep_until returns at once and the loop catches up, keeping the
        // fixed 1/60 s steps near real time.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(sessions[size_t(i)]->finished()) << "bot " << i + 1 << ": " << sessions[size_t(i)]->failure();
        NetClient* c = contexts[size_t(i)]->TryGet<NetClient>();
        ASSERT_NE(c, nullptr);
        // Three of the bots entered elsewhere, so a match here shows they were moved to the
        // creator's node.
        EXPECT_EQ(c->serviceAddress().port, nodes[0]->port()) << "bot " << i + 1 << " ended on the room's node";
    }
    // Goes backwards so that the room's creator finishes last.
    for (int i = n - 1; i >= 0; --i) {
        ContextScope scope(*contexts[size_t(i)]);
        contexts[size_t(i)]->RequestQuit();
        EXPECT_EQ(sessions[size_t(i)]->Finish(), 0) << "bot " << i + 1;
    }

    nlohmann::json first;
    for (int i = 0; i < n; ++i) {
        auto text = Files::ReadText(reports[size_t(i)]);
        ASSERT_TRUE(text) << reports[size_t(i)];
        auto j = nlohmann::json::parse(*text);
        ASSERT_EQ(j["matches"].size(), 1u) << *text;
        auto& m = j["matches"][0];
        EXPECT_EQ(m["rows"].size(), size_t(n)) << *text;
        // The first bot's match is the reference, and the others must equal it as a whole, not
        // just in the number of rows.
        if (i == 0) first = m;
        else EXPECT_EQ(m, first) << "bot " << i + 1 << " saw another match";
    }
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ft::test

#endif
