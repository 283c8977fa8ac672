// VarnetServerOpsTest.cpp -- what an operator's tools see of a varnet-server process: the
// metrics and health endpoints, the service manager's notify socket, the log file (format,
// level, reopening on SIGHUP), and IPv6.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "net/UdpClientTransport.h"
#include "net/wire/Messages.h"
#include "net/wire/UdpHost.h"
#include "support/ChildProcess.h"

#ifdef FT_VARNET_SERVER_BIN

namespace ft::test {
namespace {

using namespace ft::wire;
using Clock = std::chrono::steady_clock;

// Runs the server binary as a child process and judges it from outside, by its standard output,
// HTTP endpoints, notify messages, log file and exit status. Servers are started on port 0, so a
// test must read the chosen port from standard output before a client can connect. Clients then
// speak the wire protocol over real UDP, and their state advances only while they are pumped.
// Shutdown is driven by SIGTERM, and a test waits for the process to exit before it reads the
// finished log.
struct Server {
    Child child;
    pid_t pid() const { return child.pid(); }
    // `env`: NAME=VALUE set in the child; "WATCHDOG_PID=" gets the child's own pid appended.
    bool Start(std::vector<std::string> args, std::vector<std::string> env = {}) {
        return child.Spawn(FT_VARNET_SERVER_BIN, std::move(args), true, [&] {
            // Cleared before the loop below, so values inherited from the shell or a service
            // manager cannot leak in, while a test's own settings for the same names survive.
            unsetenv("NOTIFY_SOCKET");
            unsetenv("FIRETEAM_LOG_LEVEL");
            for (std::string e : env) {
                // The pid exists only once the child does, so the caller cannot supply it. The
                // watchdog convention is that a process heeds WATCHDOG_USEC only when WATCHDOG_PID
                // names it.
                if (e == "WATCHDOG_PID=") e += std::to_string(getpid());
                // putenv keeps the pointer it is given instead of copying, so the string must
                // outlive `e`; the duplicate is deliberately never freed.
                putenv(strdup(e.c_str()));
            }
        });
    }
    // The port at the end of the next stdout line (the UDP one first, then the metrics one).
    int ReadPort() {
        std::string s = child.ReadLine();
        while (!s.empty() && (s.back() == '\n' || s.back() == '/' || std::isalpha(uint8_t(s.back())))) s.pop_back();
        // The last colon is the one before the port, even when the address is IPv6 and has colons
        // of its own. A line with no colon, or an empty one, gives 0, which callers can reject as
        // no port.
        size_t colon = s.rfind(':');
        return colon == std::string::npos ? 0 : std::atoi(s.c_str() + colon + 1);
    }
    int Wait() { return child.Wait(); }
};

// A bare protocol client: connects, says hello, sends what it is given, keeps what it receives.
struct Probe {
    std::unique_ptr<UdpHost> host;
    uint32_t conn = 0;
    // Both flags are set by events handled in PumpUntil and are never reset, so they say what has
    // been seen so far on this probe.
    bool connected = false, closed = false;
    // Grows for the life of the probe and is never cleared: a check sees earlier replies too, and
    // counts are totals.
    std::vector<Message> got;
    // False if the bind fails, if no connection id is given, or if the Connected event does not
    // come within PumpUntil's default 5 seconds. `bindHost` must be of the same address family as
    // `to`.
    bool Connect(const std::string& bindHost, const std::string& to, int port) {
        std::string error;
        host = UdpHost::Bind(bindHost, 0, {}, &error);
        if (!host) return false;
        conn = host->Connect(to, uint16_t(port), &error);
        return conn && PumpUntil([&] { return connected; });
    }
    // Encodes all the messages back to back into one buffer and sends it as a single payload on
    // channel 0, so a hello and the request after it travel together. It does not wait for a
    // reply; pump for that.
    void Send(const std::vector<Message>& messages) {
        std::vector<uint8_t> bytes;
        for (auto& m : messages) EncodeMessage(m, bytes);
        host->Send(conn, 0, bytes);
        host->Flush();
    }
    template <class T>
    bool Has() const {
        for (auto& m : got)
            if (std::holds_alternative<T>(m)) return true;
        return false;
    }
    // Services the socket at least once before asking `done`, so a condition that already holds
    // still takes in waiting events. After the deadline `done` is asked a last time, and that
    // answer is returned.
    bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            host->Service(5, [&](const TransportEvent& ev) {
                if (ev.kind == TransportEvent::Kind::Connected) connected = true;
                if (ev.kind == TransportEvent::Kind::Received) DecodeBatch(ev.data, got);
                if (ev.kind == TransportEvent::Kind::Disconnected) closed = true;
            });
            host->Flush();
            if (done()) return true;
        }
        return done();
    }
};

// The value of an unlabelled sample, or of one with the given label text ("reason=\"full\"").
double Sample(const std::string& text, const std::string& name, const std::string& labels = {}) {
    // The space or brace after the name makes the match exact: "varnet_rooms " does not match the
    // sample varnet_rooms_created_total.
    const std::string key = labels.empty() ? name + " " : name + "{" + labels + "} ";
    // The leading newline ties the match to the start of a line, so a "# TYPE" line that mentions
    // the name is passed over.
    size_t at = text.find("\n" + key);
    // -1 tells a missing sample from one that is present with value 0.
    if (at == std::string::npos) return -1;
    // `at` is the newline, so one more plus the key's length lands on the value. In
    // "\nvarnet_rooms 1" that is 0 + 1 + 13 = 14, the index of the "1".
    return std::strtod(text.c_str() + at + 1 + key.size(), nullptr);
}

TEST(VarnetServerOps, MetricsCountTrafficAndHealthFollowsTheDrain) {
    Server server;
    ASSERT_TRUE(server.Start({"--port", "0", "--stats-interval-ms", "0", "--metrics-address", "127.0.0.1:0"}));
    // The declarators are initialized left to right, which matches the order in which the server
    // prints its two ports.
    int port = server.ReadPort(), metricsPort = server.ReadPort();
    ASSERT_GT(port, 0);
    ASSERT_GT(metricsPort, 0);
    httplib::Client http("127.0.0.1", metricsPort);
    http.set_read_timeout(5, 0);
    // A request that gets no response becomes status 0, so the comparisons below fail plainly
    // instead of reading an empty result.
    auto get = [&](const char* path) {
        auto r = http.Get(path);
        return r ? std::pair<int, std::string>{r->status, r->body} : std::pair<int, std::string>{0, ""};
    };
    auto [healthStatus, health] = get("/healthz");
    EXPECT_EQ(healthStatus, 200) << health;
    EXPECT_EQ(get("/readyz").first, 200) << "a lone node is ready once bound";
    auto [status, before] = get("/metrics");
    ASSERT_EQ(status, 200);
    EXPECT_NE(before.find("# TYPE varnet_connections_total counter"), std::string::npos) << before;
    EXPECT_NE(before.find("# TYPE varnet_clients gauge"), std::string::npos) << before;
    // Expecting 0, not -1, also requires the counter to be exported before anyone has connected.
    EXPECT_EQ(Sample(before, "varnet_connections_total"), 0);

    Probe a;
    ASSERT_TRUE(a.Connect("127.0.0.1", "127.0.0.1", port));
    // StartTime marks a running match, which a drain lets finish.
    PropertyTable props{{"StartTime", Value(int32_t(1))}};
    a.Send({Hello{kHelloMagic, kProtocolVersion, "1.0", "a"}, CreateRoom{"R", 4, true, true, props, {}}});
    ASSERT_TRUE(a.PumpUntil([&] { return a.Has<JoinedRoom>(); }));
    for (int i = 0; i < 5; ++i) a.Send({Ping{uint32_t(i)}});
    ASSERT_TRUE(a.PumpUntil([&] {
        int pongs = 0;
        for (auto& m : a.got) pongs += std::holds_alternative<Pong>(m);
        return pongs == 5;
    }));
    Probe old;  // speaks another protocol version: refused, and counted by reason
    ASSERT_TRUE(old.Connect("127.0.0.1", "127.0.0.1", port));
    old.Send({Hello{kHelloMagic, uint16_t(kProtocolVersion + 1), "1.0", "old"}});
    ASSERT_TRUE(old.PumpUntil([&] { return old.closed; }));

    std::string after = get("/metrics").second;
    // Both probes count as connections, the refused one included, but only the first is still a
    // client.
    EXPECT_EQ(Sample(after, "varnet_connections_total"), 2) << after;
    EXPECT_EQ(Sample(after, "varnet_clients"), 1) << after;
    EXPECT_EQ(Sample(after, "varnet_rooms"), 1) << after;
    EXPECT_EQ(Sample(after, "varnet_rooms_created_total"), 1) << after;
    EXPECT_EQ(Sample(after, "varnet_refused_total", "reason=\"protocol\""), 1) << after;
    EXPECT_EQ(Sample(after, "varnet_refused_total", "reason=\"full\""), 0) << after;
    for (const char* rising : {"varnet_messages_received_total", "varnet_deliveries_total", "varnet_received_bytes_total",
                               "varnet_sent_bytes_total", "varnet_wire_datagrams_received_total",
                               "varnet_wire_datagrams_sent_total"})
        EXPECT_GT(Sample(after, rising), Sample(before, rising)) << rising << "\n" << after;
    // A lower bound, since the refused probe's hello may be counted as well.
    EXPECT_GE(Sample(after, "varnet_messages_received_total"), 7) << "hello, create and five pings";

    // Every sample line is NAME{labels} VALUE, and each family is declared before its samples.
    std::regex sample(R"(^[a-z_]+(\{[a-z_]+="[a-z_]+"\})? -?[0-9.e+]+$)");
    std::istringstream lines(after);
    std::set<std::string> typed;
    for (std::string line; std::getline(lines, line);) {
        // The name starts at index 7 and runs to the next space: in "# TYPE varnet_clients gauge"
        // that space is at 21, so 14 characters are taken.
        if (line.rfind("# TYPE ", 0) == 0) typed.insert(line.substr(7, line.find(' ', 7) - 7));
        if (line.empty() || line[0] == '#') continue;
        EXPECT_TRUE(std::regex_match(line, sample)) << line;
        // Cutting at the first brace or space leaves the bare family name for labelled and
        // unlabelled samples alike.
        EXPECT_TRUE(typed.count(line.substr(0, line.find_first_of("{ ")))) << "no TYPE before " << line;
    }

    // The room with StartTime keeps the process alive after this first signal, which gives time to
    // look at the endpoints during the drain.
    kill(server.pid(), SIGTERM);
    auto end = Clock::now() + std::chrono::seconds(5);
    // The signal is handled asynchronously, so readiness is polled. The loop ends on anything but
    // 200, even the 0 of a failed request; the check after it insists on 503.
    int ready = 200;
    while (Clock::now() < end && (ready = get("/readyz").first) == 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ready, 503) << "draining: not ready for new players";
    EXPECT_EQ(get("/healthz").first, 200) << "but alive";
    EXPECT_EQ(Sample(get("/metrics").second, "varnet_draining"), 1);
    Probe late;
    // The transport still accepts connections during a drain; the refusal comes only after the
    // hello.
    ASSERT_TRUE(late.Connect("127.0.0.1", "127.0.0.1", port));
    late.Send({Hello{kHelloMagic, kProtocolVersion, "1.0", "late"}});
    ASSERT_TRUE(late.PumpUntil([&] { return late.closed; })) << "a newcomer is turned away while draining";
    EXPECT_FALSE(a.closed) << "the running match goes on";

    kill(server.pid(), SIGTERM);  // the second one ends it at once
    std::string reason;
    ASSERT_TRUE(a.PumpUntil([&] { return a.closed; }));
    // The refusal is read from what was collected up to the close; if there were several, the last
    // one counts.
    for (auto& m : a.got)
        if (auto* r = std::get_if<Refused>(&m)) reason = r->reason;
    EXPECT_EQ(reason, "the service is shutting down");
    EXPECT_EQ(server.Wait(), 0);
}

// A stand-in for the service manager's notify socket.
struct NotifySocket {
    int fd = -1;
    std::string path;
    NotifySocket() {
        // The pid keeps test processes that run side by side from sharing a path.
        path = (std::filesystem::temp_directory_path() / ("ft-notify-" + std::to_string(getpid()))).string();
        // A socket file left by an earlier run would make bind fail with the address in use.
        std::filesystem::remove(path);
        // A datagram socket keeps message boundaries, so one recv yields one whole notification.
        // Close-on-exec keeps the server from inheriting this end.
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // 100000 microseconds: recv gives up after 100 ms, so WaitFor gets to check its deadline
        // even when nothing arrives.
        timeval tv{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~NotifySocket() {
        close(fd);
        // Closing a Unix socket does not remove its file.
        std::filesystem::remove(path);
    }
    // Messages until one contains `what` (true) or the deadline passes.
    bool WaitFor(const std::string& what, std::vector<std::string>& seen, int ms = 10000) {
        // Each message is consumed once and appended to `seen`, so a second wait for the same text
        // needs a new message, and after success `seen.back()` is the one that matched.
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) continue;
            seen.emplace_back(buf, size_t(n));
            if (seen.back().find(what) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(VarnetServerOps, TellsTheServiceManagerReadyWatchdogAndStopping) {
    // Bound before the server starts, so its first notification has somewhere to go.
    NotifySocket notify;
    Server server;
    // 200000 microseconds is a 200 ms watchdog, so half of it is a message about every 100 ms,
    // well inside WaitFor's 10 seconds.
    ASSERT_TRUE(server.Start({"--port", "0", "--stats-interval-ms", "0"},
                             {"NOTIFY_SOCKET=" + notify.path, "WATCHDOG_USEC=200000", "WATCHDOG_PID="}));
    ASSERT_GT(server.ReadPort(), 0);
    std::vector<std::string> seen;
    ASSERT_TRUE(notify.WaitFor("READY=1", seen)) << "no READY";
    EXPECT_NE(seen.back().find("STATUS=serving on 127.0.0.1:"), std::string::npos) << seen.back();
    ASSERT_TRUE(notify.WaitFor("WATCHDOG=1", seen)) << "the watchdog is petted at half its interval";
    ASSERT_TRUE(notify.WaitFor("WATCHDOG=1", seen)) << "and again";
    kill(server.pid(), SIGTERM);
    ASSERT_TRUE(notify.WaitFor("STOPPING=1", seen));
    EXPECT_EQ(server.Wait(), 0);
    // Position 0 of the first message ever received: READY=1 must open it, not merely appear in
    // it.
    EXPECT_EQ(seen.front().find("READY=1"), 0u) << "nothing before READY: " << seen.front();
}

// A file that does not exist reads as no lines, which lets callers poll for a log that is yet to
// be created.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(VarnetServerOps, JsonLogFileReopenedOnHangup) {
    const auto dir = std::filesystem::temp_directory_path() / ("ft-log-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string log = (dir / "varnet.log").string(), rotated = log + ".1";
    Server server;
    ASSERT_TRUE(server.Start({"--port", "0", "--stats-interval-ms", "0", "--log-file", log, "--log-format", "json"}));
    ASSERT_GT(server.ReadPort(), 0);
    // The log's first line follows the port line on standard output.
    auto start = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < start && ReadLines(log).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Renaming moves only the name. The server's open descriptor still points at the same file, so
    // lines go to varnet.log.1 until the hangup is handled.
    std::filesystem::rename(log, rotated);
    // The new file's appearance shows that the hangup was handled. Stopping the server before that
    // could put its last lines in the rotated file.
    kill(server.pid(), SIGHUP);
    auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && !std::filesystem::exists(log)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(log)) << "SIGHUP opens the file by its name again";
    kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << "SIGHUP does not end the server";
    auto before = ReadLines(rotated), after = ReadLines(log);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_NE(before.front().find("listening on"), std::string::npos) << before.front();
    EXPECT_NE(after.back().find("stopped"), std::string::npos) << after.back();
    for (auto* lines : {&before, &after})
        for (const std::string& line : *lines) {
            // With exceptions off, bad JSON yields a discarded value that is not an object, so the
            // assertion reports the offending line.
            auto j = nlohmann::json::parse(line, nullptr, false);
            ASSERT_TRUE(j.is_object()) << line;
            // Indexing a missing key inserts a null, which is not a string, so an absent field
            // fails here too.
            EXPECT_TRUE(j["time"].is_string() && j["level"].is_string() && j["message"].is_string()) << line;
            // Anchored only at the start, so whatever follows the milliseconds, such as a zone, is
            // accepted.
            EXPECT_TRUE(std::regex_search(j["time"].get<std::string>(), std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")))
                << line;
        }
    std::filesystem::remove_all(dir);
}

// FIRETEAM_LOG_LEVEL holds unless --log-level is given; a connect is a debug line.
TEST(VarnetServerOps, TheEnvironmentsLevelHoldsUnlessAFlagIsGiven) {
    // A null leaves that source unset. The second row sets both to different levels to show that
    // the flag wins; the third shows that the default hides debug lines.
    struct Row {
        const char* env;
        const char* flag;
        bool debugLines;
    } rows[] = {{"debug", nullptr, true}, {"debug", "info", false}, {nullptr, nullptr, false}, {nullptr, "debug", true}};
    const auto dir = std::filesystem::temp_directory_path() / ("ft-level-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("env ") + (row.env ? row.env : "-") + ", flag " + (row.flag ? row.flag : "-"));
        const std::string log = (dir / "varnet.log").string();
        // The rows share one path, so the previous row's debug lines must be gone before this
        // server writes.
        std::filesystem::remove(log);
        std::vector<std::string> args{"--port", "0", "--stats-interval-ms", "0", "--log-file", log};
        if (row.flag) args.insert(args.end(), {"--log-level", row.flag});
        Server server;
        ASSERT_TRUE(server.Start(args, row.env ? std::vector<std::string>{std::string("FIRETEAM_LOG_LEVEL=") + row.env}
                                               : std::vector<std::string>{}));
        int port = server.ReadPort();
        Probe p;
        ASSERT_TRUE(p.Connect("127.0.0.1", "127.0.0.1", port));
        p.Send({Hello{kHelloMagic, kProtocolVersion, "1.0", "p"}});
        ASSERT_TRUE(p.PumpUntil([&] { return p.Has<Welcome>(); }));
        kill(server.pid(), SIGTERM);
        EXPECT_TRUE(p.PumpUntil([&] { return p.closed; }));  // a lobby client has nothing to finish
        EXPECT_EQ(server.Wait(), 0);
        bool debug = false;
        // Read only after the process has exited, when the log is complete. The pattern is that of
        // the plain text format, as no --log-format is given here.
        for (auto& line : ReadLines(log)) debug |= line.find("[debug] varnet: peer") != std::string::npos;
        EXPECT_EQ(debug, row.debugLines);
    }
    std::filesystem::remove_all(dir);
}

// Tries a real bind to ::1 on any free port; the temporary host is released again before the
// function returns.
bool HaveIpv6Loopback() {
    std::string error;
    return UdpHost::Bind("::1", 0, {}, &error) != nullptr;
}

TEST(VarnetServerOps, DualStackServiceTakesIpv6AndIpv4Clients) {
    if (!HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    Server server;
    ASSERT_TRUE(server.Start({"--bind", "::", "--port", "0", "--stats-interval-ms", "0"}));
    int port = server.ReadPort();
    ASSERT_GT(port, 0);
    // Both clients use the same port number, so the one listener on "::" has to serve both
    // families. Each probe binds in the family of its target.
    for (auto [bindHost, to] : {std::pair{"::1", "::1"}, std::pair{"127.0.0.1", "127.0.0.1"}}) {
        SCOPED_TRACE(to);
        Probe p;
        ASSERT_TRUE(p.Connect(bindHost, to, port));
        p.Send({Hello{kHelloMagic, kProtocolVersion, "1.0", "p"}, CreateRoom{std::string("R-") + to, 0, true, true, {}, {}}});
        EXPECT_TRUE(p.PumpUntil([&] { return p.Has<Welcome>() && p.Has<JoinedRoom>(); }));
    }
    // The game's own transport reaches the service by its IPv6 address.
    std::string error;
    auto client = CreateUdpClientTransport(ServiceAddress{"::1", uint16_t(port)}, &error, 10000);
    ASSERT_TRUE(client) << error;
    auto end = Clock::now() + std::chrono::seconds(5);
    // The handshake advances through Poll, so the loop must keep calling it; the events themselves
    // are not needed here.
    while (Clock::now() < end && !client->connected()) {
        client->Poll([](const TransportEvent&) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(client->connected());
    client->Disconnect();
    // Neither room was given a StartTime, so no running match holds up the drain and one signal is
    // enough.
    kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
}  // namespace ft::test

#endif
