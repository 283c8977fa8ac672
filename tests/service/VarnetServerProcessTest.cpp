// VarnetServerProcessTest.cpp -- the varnet-server executable: flags, a session over UDP, clean shutdown on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "net/wire/Messages.h"
#include "net/wire/UdpHost.h"
#include "support/ChildProcess.h"

#ifdef FT_VARNET_SERVER_BIN

namespace ft::test {
namespace {

using namespace ft::wire;

// Runs the real server binary as a child process and judges it from outside: by its first stdout
// line, by the messages it sends over a UDP socket, and by its exit status. One test reads the
// port from that line, joins a room through a UdpHost, then sends SIGTERM and expects a stated
// reason, a disconnect and exit status 0. The other starts the binary once for each bad set of
// flags and expects a nonzero exit. Child kills and reaps a process still running when its owner
// leaves scope, so a failed assertion leaves no server behind.
struct Process {
    Child child;
    bool Start(std::vector<std::string> args) { return child.Spawn(FT_VARNET_SERVER_BIN, std::move(args), true); }
    int Wait() { return child.Wait(); }
};

// Reads every message of the datagrams that arrive within `ms`.
std::vector<Message> Pump(UdpHost& host, int ms, bool* disconnected = nullptr, bool* connected = nullptr) {
    std::vector<Message> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool gone = false;
    while (std::chrono::steady_clock::now() < end && !gone) {
        host.Service(5, [&](const TransportEvent& ev) {
            if (ev.kind == TransportEvent::Kind::Received) DecodeBatch(ev.data, got);
            if (ev.kind == TransportEvent::Kind::Connected && connected) *connected = true;
            if (ev.kind == TransportEvent::Kind::Disconnected) gone = true;
        });
        host.Flush();
        if (connected && *connected) break;
    }
    // Written on every return, whereas `connected` is only ever set to true, so the caller must
    // initialise that one to false.
    if (disconnected) *disconnected = gone;
    return got;
}

TEST(VarnetServerProcess, ServesASessionAndShutsDownCleanlyOnSigterm) {
    Process server;
    // Not a test of the hello deadline or the silence timeout: sized so a stalled machine trips neither.
    ASSERT_TRUE(server.Start({"--port", "0", "--stats-interval-ms", "0", "--hello-timeout-ms", "60000", "--timeout-ms",
                              "60000"}));
    const std::string first = server.child.ReadLine();
    ASSERT_FALSE(first.empty());
    const char* line = first.c_str();
    const char* colon = std::strrchr(line, ':');
    ASSERT_NE(colon, nullptr) << line;
    int port = std::atoi(colon + 1);
    ASSERT_GT(port, 0) << line;
    EXPECT_NE(std::strstr(line, "127.0.0.1"), nullptr) << "binds loopback unless told otherwise";

    std::string error;
    auto host = UdpHost::Bind("127.0.0.1", 0, {}, &error);
    ASSERT_TRUE(host) << error;
    uint32_t conn = host->Connect("127.0.0.1", uint16_t(port));
    bool connected = false;
    Pump(*host, 30000, nullptr, &connected);  // the bounds here only stop a hang
    ASSERT_TRUE(connected);
    std::vector<uint8_t> bytes;
    // Both messages are appended to one buffer and go out in a single Send, hello first, without
    // waiting for the Welcome.
    EncodeMessage(Hello{kHelloMagic, kProtocolVersion, "1.0", "probe"}, bytes);
    EncodeMessage(CreateRoom{"R", 0, true, true, {}, {}}, bytes);
    host->Send(conn, 0, bytes);
    host->Flush();
    bool welcomed = false, joined = false;
    // Up to 300 rounds of 100 ms, about 30 s. The two replies may arrive in different rounds, so
    // the flags accumulate.
    for (int i = 0; i < 300 && !joined; ++i)
        for (auto& m : Pump(*host, 100)) {
            welcomed |= std::holds_alternative<Welcome>(m);
            joined |= std::holds_alternative<JoinedRoom>(m);
        }
    EXPECT_TRUE(welcomed);
    EXPECT_TRUE(joined);

    // Signals the pid directly because Child::Kill would also wait for the exit, and this thread
    // must keep servicing the socket to receive the farewell.
    kill(server.child.pid(), SIGTERM);
    bool disconnected = false;
    auto got = Pump(*host, 30000, &disconnected);
    std::string reason;
    for (auto& m : got)
        if (auto* r = std::get_if<Refused>(&m)) reason = r->reason;
    EXPECT_EQ(reason, "the service is shutting down");
    EXPECT_TRUE(disconnected);
    // Wait gives -1 for a process ended by a signal, so 0 shows that the server handled SIGTERM
    // and exited by itself.
    EXPECT_EQ(server.Wait(), 0);
}

TEST(VarnetServerProcess, BadFlagsAreRefusedAtStart) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--max-players", "0"},
                                          std::vector<std::string>{"--log-level", "loud"},
                                          std::vector<std::string>{"--relay-mib-per-s", "0"},
                                          std::vector<std::string>{"--bind", "192.0.2.1"},
                                          // A cluster node needs all of its settings, and sound ones.
                                          std::vector<std::string>{"--directory", "redis://127.0.0.1"},
                                          std::vector<std::string>{"--directory", "redis://127.0.0.1:6390"},
                                          std::vector<std::string>{"--directory", "redis://127.0.0.1:6390", "--public-address",
                                                                   "127.0.0.1:1", "--node-name", "a b",
                                                                   "--cluster-secret-file", "/dev/null"},
                                          std::vector<std::string>{"--directory", "redis://127.0.0.1:6390", "--public-address",
                                                                   "127.0.0.1:1", "--node-name", "a",
                                                                   "--cluster-secret-file", "/nonexistent/secret"},
                                          std::vector<std::string>{"--node-name", "a"}}) {
        Process server;
        ASSERT_TRUE(server.Start(args));
        // Wait has no time limit, so each case relies on the server exiting unprompted. The
        // failure text reads two arguments, so every case needs at least two.
        EXPECT_NE(server.Wait(), 0) << args[0] << " " << args[1];
    }
}

}  // namespace
}  // namespace ft::test

#endif
