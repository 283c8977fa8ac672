// The bots a room's creator runs in his own process: their frames never leave his game in another
// context, also not when they leave and their contexts go.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/Context.h"
#include "engine/platform/Paths.h"
#include "game/match/GameManager.h"
#include "game/match/MatchNet.h"
#include "host/BotMatch.h"
#include "host/GameSession.h"
#include "net/NetClient.h"

namespace ft {
namespace {

TEST(HostedRoomBots, TheCreatorsContextStaysCurrentWhileHisBotsPlayAndLeave) {
    const auto root = std::filesystem::temp_directory_path() / ("ft-roombots-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    Paths::SetRootOverride(root.string());
    auto creator = MakeBotContext(0);
    GameOptions o;
    o.headless = true;
    o.name = "Host";
    o.room = "Crew";
    o.action = GameOptions::RoomAction::Create;
    o.timeLimitMinutes = 5;
    o.roomBots = 2;
    GameSession session(o);
    {
        ContextScope scope(*creator);
        std::string error;
        ASSERT_TRUE(session.Start(*creator, error)) << error;
    }
    int wrongContextFrames = 0;
    auto frame = [&] {
        creator->Step(1.0f / 60.0f);
        session.AfterFrame();
        wrongContextFrames += Context::currentOrNull() != creator.get();
        creator->MakeCurrent();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // bounds a hang only
        while (!done() && std::chrono::steady_clock::now() < deadline) frame();
        return done();
    };
    NetClient& net = creator->Get<NetClient>();
    ASSERT_TRUE(until([&] { return net.inRoom() && net.playerList().size() == 3; })) << "the two bots never joined";
    // The creator leaves: his bots go with him, and their contexts are dropped.
    {
        ContextScope scope(*creator);
        creator->Instance<GameManager>()->Ingame = false;
        matchnet::LeaveRoom();
    }
    for (int i = 0; i < 60 * 6; ++i) frame();  // past the bots' longest wait to be let go (5 s of frames)
    EXPECT_FALSE(net.inRoom());
    EXPECT_EQ(wrongContextFrames, 0) << "frames after which a bot's context was left current";
    {
        ContextScope scope(*creator);
        creator->RequestQuit();
        session.Finish();
    }
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ft
