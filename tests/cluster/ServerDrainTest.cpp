// ServerDrainTest.cpp -- SIGTERM to a varnet-server with a match running: nobody new gets in, the
// players and the one watching them are told and play (watch) on to the match's end, then the
// room is closed with a reason and the process exits by itself.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "ClusterKit.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/match/GameManager.h"
#include "host/BotMatch.h"
#include "host/GameSession.h"
#include "net/NetClient.h"
#include "net/wire/Messages.h"
#include "net/wire/UdpHost.h"

#ifdef FT_VARNET_SERVER_BIN

namespace ft::test {
namespace {

// A bare client that connects and says hello; `refusal` gets what the service says on closing.
struct Newcomer {
    std::unique_ptr<wire::UdpHost> host;
    uint32_t conn = 0;
    // Set from the transport's callback: `helloSent` limits the client to one hello, and `closed`
    // lets the test stop waiting once the disconnect has been heard.
    bool helloSent = false, closed = false;
    std::string refusal;
    // The `ASSERT_TRUE` leaves only this function, not the test that called it. After a failed
    // bind `host` is null, which `Pump` checks for before it does anything. Local port 0 lets the
    // system pick a free one.
    void Start(uint16_t port) {
        std::string error;
        host = wire::UdpHost::Bind("127.0.0.1", 0, {}, &error);
        ASSERT_TRUE(host) << error;
        conn = host->Connect("127.0.0.1", port);
    }
    // Has to be called again and again, since connecting, greeting and hearing the refusal are
    // separate events that arrive over several calls. The hello is sent from within the callback,
    // as there is no connection to send it on before `Connected`.
    void Pump() {
        if (!host) return;
        host->Service(0, [&](const wire::TransportEvent& ev) {
            if (ev.kind == wire::TransportEvent::Kind::Connected && !helloSent) {
                std::vector<uint8_t> b;
                wire::EncodeMessage(wire::Hello{wire::kHelloMagic, wire::kProtocolVersion, "1.0", "late"}, b);
                host->Send(conn, 0, b);
                helloSent = true;
            }
            if (ev.kind == wire::TransportEvent::Kind::Received) {
                std::vector<wire::Message> got;
                wire::DecodeBatch(ev.data, got);
                // One received packet can decode to several messages, so all are looked through.
                // If more than one is a refusal, the last reason stays.
                for (auto& m : got)
                    if (auto* r = std::get_if<wire::Refused>(&m)) refusal = r->reason;
            }
            if (ev.kind == wire::TransportEvent::Kind::Disconnected) closed = true;
        });
        host->Flush();
    }
};

TEST(ServerDrain, ARunningMatchEndsBeforeTheServiceClosesItsRoom) {
    // The process id keeps runs going on at the same time apart, and clearing the directory first
    // removes what an earlier process with the same id may have left.
    const auto root = std::filesystem::temp_directory_path() / ("ft-drain-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    Paths::SetRootOverride(root.string());
    Child server;
    // Port 0 leaves the choice to the server, so its first output line has to be read to learn it.
    // The 90 seconds given for draining are more than the 60 the loop below waits, so an exit seen
    // there comes before that time is used up.
    ASSERT_TRUE(server.Spawn(FT_VARNET_SERVER_BIN, {"--port", "0", "--stats-interval-ms", "0", "--drain-seconds", "90"}, true));
    const std::string line = server.ReadLine();
    // The port is what follows the last colon: a line ending in ":40123" gives 40123. Text without
    // digits there gives 0 from `atoi`, which the check on `port` catches.
    const size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const uint16_t port = uint16_t(std::atoi(line.c_str() + colon + 1));
    ASSERT_GT(port, 0) << line;

    // Indices 0 and 1 are the players and index 2 is the watcher, so `n` serves both as the player
    // count and as the watcher's index.
    const int n = 2;          // players
    const int watcher = n;    // and one who watches them
    const int all = n + 1;
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<std::unique_ptr<GameSession>> sessions;
    const std::string report = (root / "report.json").string();
    for (int i = 0; i < all; ++i) {
        contexts.push_back(MakeBotContext(i));
        GameOptions o;
        o.headless = true;
        o.name = "Bot " + std::to_string(i + 1);
        o.room = "Last Match";
        o.serviceHost = "127.0.0.1";
        o.servicePort = port;
        if (i == 0) {
            o.action = GameOptions::RoomAction::Create;
            o.timeLimitMinutes = 0.1f;  // six seconds, then the next match would start
            // The two players fill the room. The watcher comes in as a spectator on top of that
            // and isn't part of the `playerCount()` compared with `n` below.
            o.maxPlayers = n;
            o.reportPath = report;
        } else if (i == watcher) {
            o.action = GameOptions::RoomAction::Spectate;
        } else {
            o.action = GameOptions::RoomAction::Join;
        }
        sessions.push_back(std::make_unique<GameSession>(o));
    }
    std::vector<bool> started(all, false), told(all, false);
    // Three clients live in this one process, so each is started with its own context in scope. A
    // failed start is reported but still marked as started, so the loop doesn't try it again each
    // frame.
    auto start = [&](int i) {
        ContextScope scope(*contexts[size_t(i)]);
        std::string error;
        EXPECT_TRUE(sessions[size_t(i)]->Start(*contexts[size_t(i)], error)) << error;
        started[size_t(i)] = true;
    };
    LogCapture log;  // the clients' lines, among them what the service said when it closed
    start(0);
    Newcomer late;
    bool termSent = false, exited = false;
    int exitStatus = -1;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60);  // bounds a hang only
    auto next = Clock::now();
    while (Clock::now() < deadline && !exited) {
        // `TryGet` can give null while a session has no client yet, so each of these pointers is
        // tested before use. The guest and the watcher start only when the creator is in the room,
        // because they enter it by name.
        NetClient* host = contexts[0]->TryGet<NetClient>();
        if (host && host->inRoom() && !started[1]) start(1);
        if (host && host->inRoom() && !started[watcher]) start(watcher);
        NetClient* guest = started[1] ? contexts[1]->TryGet<NetClient>() : nullptr;
        // Both are in, and the match has begun: that is the running match the drain must spare.
        NetClient* fan = started[watcher] ? contexts[watcher]->TryGet<NetClient>() : nullptr;
        // `termSent` makes this happen once. Only after the signal does the newcomer connect, so
        // that its refusal is down to the shutdown and not to a room that isn't ready.
        if (!termSent && guest && guest->inRoom() && fan && fan->isSpectating() && host && host->inRoom() &&
            host->currentRoom()->playerCount() == n &&
            host->currentRoom()->customProperties().Has("StartTime")) {
            kill(server.pid(), SIGTERM);
            termSent = true;
            late.Start(port);
        }
        for (int i = 0; i < all; ++i) {
            if (!started[size_t(i)] || sessions[size_t(i)]->finished()) continue;
            contexts[size_t(i)]->Step(1.0f / 60.0f);
            ContextScope scope(*contexts[size_t(i)]);
            sessions[size_t(i)]->AfterFrame();
            // Told while the match still runs, on the HUD's feed, before anybody is closed.
            if (GameManager* hub = GameManager::instance(); hub && termSent && !told[size_t(i)] && !exited)
                for (const std::string& line : hub->feedLines())
                    if (line.find("The server is shutting down after this match") != std::string::npos)
                        told[size_t(i)] = true;
        }
        late.Pump();
        int status = 0;
        // `WNOHANG` makes this return 0 while the server still runs, so the frames go on. When it
        // returns the pid, the child has been reaped and its status is kept. Death by a signal
        // becomes -1, which fails the later check for 0.
        if (termSent && waitpid(server.pid(), &status, WNOHANG) == server.pid()) {
            exited = true;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // The next wake-up is counted from the planned time, not from now, so a slow frame is made
        // up for: after one of 20 ms the following sleep is about 13 ms shorter than a full frame
        // would end.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    ASSERT_TRUE(termSent) << "the match never started";
    ASSERT_TRUE(exited) << "the service did not close after the match ended";
    EXPECT_EQ(exitStatus, 0);
    // The newcomer's disconnect may still be on its way when the server has gone, so it gets up to
    // 20 more pumps, about 200 ms.
    for (int i = 0; i < 20 && !late.closed; ++i) {
        late.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(late.refusal.find("shutting down"), std::string::npos) << "a newcomer is turned away: '" << late.refusal << "'";
    EXPECT_TRUE(log.Contains("that was the last match here")) << "the players are told why the room closed";
    for (int i = 0; i < all; ++i)
        EXPECT_TRUE(told[size_t(i)]) << (i == watcher ? "the watcher" : "a player") << " (" << i
                                     << ") was not told during the match";

    // The creator, index 0, finishes last. It is the one given a report path, and the file is read
    // only after every session has finished.
    for (int i = all - 1; i >= 0; --i) {
        ContextScope scope(*contexts[size_t(i)]);
        contexts[size_t(i)]->RequestQuit();
        sessions[size_t(i)]->Finish();
    }
    auto text = Files::ReadText(report);
    ASSERT_TRUE(text) << report;
    auto j = nlohmann::json::parse(*text);
    // A row is expected for each of the two players and none for the watcher.
    ASSERT_GE(j["matches"].size(), 1u) << "the running match was played to its end: " << *text;
    EXPECT_EQ(j["matches"][0]["rows"].size(), size_t(n)) << *text;
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ft::test

#endif
