// The server's settings from flags and a config file: what each accepted combination yields, and
// a refusal naming the setting for the rest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/varnet-server/ServerOptions.h"

using namespace ft;

namespace {

// Checks how the server's settings come out of flags, a config file or both. A row's file text
// goes into a temporary file that lives just as long as the parse, with --config and its path put
// ahead of the row's flags. Accepted rows then examine the resulting options and refused rows the
// message, with the row's flags and file text attached to any failure. A last test covers the
// version and help texts and parses the example config from the source tree.
struct ConfigFile {
    std::string path;
    explicit ConfigFile(const std::string& text) {
        static int counter = 0;
        // The process id keeps test processes running side by side apart, and the counter
        // separates files within one process: process 4711 writes ft-server-config-4711-1.toml,
        // then ft-server-config-4711-2.toml.
        path = (std::filesystem::temp_directory_path() /
                ("ft-server-config-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".toml"))
                   .string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so the text is on disk before the parser opens the file.
        std::ofstream(path) << text;
    }
    // Each object owns its file. A copy would delete it while the original still named it, so the
    // object is built in place behind a unique_ptr.
    ~ConfigFile() { std::filesystem::remove(path); }
};

// The flags, read after `--config FILE` with `config` in it when there is one.
ServerCommandLine ParseWith(std::vector<std::string> args, const std::string& config) {
    // Declared outside the `if` so that the file outlives the block and is removed only after the
    // parse below.
    std::unique_ptr<ConfigFile> file;
    if (!config.empty()) {
        file = std::make_unique<ConfigFile>(config);
        // `args` is this function's own copy, so the row keeps its flags as written and its label
        // shows no temporary path.
        args.insert(args.begin(), {"--config", file->path});
    }
    return ParseServerCommandLine(args);
}

// Labels a row with its flags, a bar and its file text, for example "--max-rooms 7 | max-rooms =
// 50".
std::string Shown(const std::vector<std::string>& args, const std::string& config) {
    std::string shown;
    for (auto& a : args) shown += a + " ";
    return shown + "| " + config;
}

TEST(ServerOptions, AcceptedCombinationsYieldTheirSettings) {
    using Check = std::function<void(const ServerOptions&)>;
    // Flags and file text are separate so that a row can use either one, both or neither.
    struct Case {
        std::vector<std::string> args;
        std::string config;  // written to a file given with --config when not empty
        Check check;
    };
    const Case cases[] = {
        {{}, "", [](const ServerOptions& o) {
             EXPECT_EQ(o.bind, "127.0.0.1");
             EXPECT_EQ(o.port, 47800);
             EXPECT_FALSE(o.logLevel) << "the environment decides unless a flag does";
             EXPECT_TRUE(o.metricsHost.empty()) << "metrics are off unless asked for";
             EXPECT_EQ(o.drainSeconds, 120u);
             EXPECT_TRUE(o.warnings.empty());
         }},
        {{"--bind", "::", "--port", "0", "--max-clients", "10", "--timeout-ms", "1000", "--log-level", "debug",
          "--log-format", "json", "--log-file", "/tmp/x.log", "--metrics-address", "[::1]:0", "--drain-seconds", "0"},
         "", [](const ServerOptions& o) {
             EXPECT_EQ(o.bind, "::");
             // Port 0 is accepted, as it asks the system for a free port; -1 and 65536 are refused
             // in the next test.
             EXPECT_EQ(o.port, 0);
             EXPECT_EQ(o.service.maxClients, 10u);
             EXPECT_EQ(o.service.timeoutMs, 1000u);
             // An optional compares equal to a value only when it holds one, so this also proves
             // that the level was set.
             EXPECT_EQ(o.logLevel, LogLevel::Debug);
             EXPECT_EQ(o.log.format, LogFormat::Json);
             EXPECT_EQ(o.log.file, "/tmp/x.log");
             // The brackets mark where an IPv6 address ends and its port begins, and they are
             // stripped from the host; --bind takes no port and so needs none.
             EXPECT_EQ(o.metricsHost, "::1");
             EXPECT_EQ(o.metricsPort, 0);
             EXPECT_EQ(o.drainSeconds, 0u);
             EXPECT_FALSE(o.warnings.empty()) << "10 clients cannot fill a room of 64";
         }},
        // The file sets what the flags do not; a flag wins over the file.
        {{"--max-rooms", "7"},
         "# a comment\nbind = \"0.0.0.0\"\nmax-rooms = 50\nmax-players = 16\nrelay-mib-per-s = 8\nmetrics-address = \"127.0.0.1:9310\"\n",
         [](const ServerOptions& o) {
             EXPECT_EQ(o.bind, "0.0.0.0");
             // The file says 50 and the flag 7. The flag wins, while the file's other values still
             // apply.
             EXPECT_EQ(o.service.maxRooms, 7u);
             EXPECT_EQ(o.service.maxPlayersPerRoom, 16);
             // The setting is in MiB and the field in bytes: 8 * 1024 * 1024 = 8388608.
             EXPECT_DOUBLE_EQ(o.service.serviceRelayBytesPerSecond, 8.0 * 1024 * 1024);
             EXPECT_EQ(o.metricsHost, "127.0.0.1");
             EXPECT_EQ(o.metricsPort, 9310);
         }},
        {{}, "[default]\nport = 47900\nstats-interval-ms = 0\n", [](const ServerOptions& o) {
             EXPECT_EQ(o.port, 47900) << "INI with a section";
             // Zero is accepted on its own terms, although the smallest other value is 1000: 10 is
             // refused in the next test.
             EXPECT_EQ(o.service.statsIntervalMs, 0u);
         }},
        // The load generator's many clients share one address, so it lifts the per-source limits.
        {{"--max-per-address", "0", "--max-per-network", "0", "--handshakes-per-address", "0", "--early-kib-per-connection", "64"},
         "", [](const ServerOptions& o) {
             EXPECT_EQ(o.limits.connectionsPerAddress, 0u);
             EXPECT_EQ(o.limits.connectionsPerPrefix, 0u);
             EXPECT_EQ(o.limits.handshakesPerSecondPerAddress, 0.0);
             // One flag sets both the rate and the burst, so lifting the limit has to clear the
             // two together.
             EXPECT_EQ(o.limits.handshakeBurstPerAddress, 0.0);
             // Given in KiB and kept in bytes: 64 * 1024 = 65536.
             EXPECT_EQ(o.limits.heldBytesPerConnection, 64u * 1024);
             // Compared with a fresh UdpLimits instead of a number, so the default may change; the
             // per-connection flag must leave this total alone.
             EXPECT_EQ(o.limits.heldBytes, wire::UdpLimits{}.heldBytes) << "untouched";
         }},
        // A node that holds no rooms of its own is a cluster's front door.
        {{"--max-rooms", "0", "--directory", "redis://10.0.0.5:6379", "--public-address", "a.example:47800", "--node-name",
          "front-1", "--cluster-secret-file", "/etc/varnet/secret"},
         "", [](const ServerOptions& o) {
             // Zero rooms is valid here because --directory is given; without it the same value is
             // refused.
             EXPECT_EQ(o.service.maxRooms, 0u);
             EXPECT_EQ(o.nodeName, "front-1");
             // Guards the index below. A fatal failure in a lambda leaves only that lambda, so the
             // remaining rows still run.
             ASSERT_EQ(o.warnings.size(), 1u);
             EXPECT_NE(o.warnings[0].find("max-rooms 0"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.args, c.config));
        ServerCommandLine r = ParseWith(c.args, c.config);
        ASSERT_EQ(r.outcome, ServerCommandLine::Outcome::Run) << r.message;
        c.check(r.options);
    }
}

// Rows with a file show that its values meet the same checks: a bad value is reported under its
// flag name, "--max-clients", and an unknown key under its own spelling.
TEST(ServerOptions, RefusedSettingsNameTheSettingAndWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string config;
        // Not always the flag's name: 999 for --timeout-ms must be answered with the minimum,
        // 1000.
        std::string says;  // part of the message
    };
    const Case cases[] = {
        {{"--max-clients", "0"}, "", "--max-clients"},  // every client would be refused
        {{"--timeout-ms", "0"}, "", "--timeout-ms"},    // every client would be dropped
        {{"--timeout-ms", "999"}, "", "1000"},
        {{"--max-rooms", "0"}, "", "--directory"},      // a lone node with no room to play in
        {{"--max-players", "0"}, "", "--max-players"},
        {{"--max-players", "256"}, "", "--max-players"},
        {{"--port", "65536"}, "", "--port"},
        {{"--port", "-1"}, "", "--port"},
        {{"--relay-mib-per-s", "0"}, "", "--relay-mib-per-s"},
        {{"--tick-ms", "101"}, "", "--tick-ms"},
        {{"--stats-interval-ms", "10"}, "", "at least 1000"},
        {{"--drain-seconds", "86401"}, "", "--drain-seconds"},
        {{"--log-level", "loud"}, "", "--log-level"},
        {{"--log-format", "xml"}, "", "--log-format"},
        {{"--metrics-address", "9100"}, "", "--metrics-address"},
        {{"--metrics-address", "host:99999"}, "", "--metrics-address"},
        {{"--bind", ""}, "", "--bind"},
        {{"--directory", "http://10.0.0.5:6379"}, "", "redis://"},
        {{"--directory", "redis://10.0.0.5:6379"}, "", "--public-address"},
        {{"--directory", "redis://h:1", "--public-address", "h:1", "--node-name", "a b", "--cluster-secret-file", "s"}, "",
         "--node-name"},
        {{"--directory", "redis://h:1", "--public-address", "h:1", "--node-name", "a"}, "", "--cluster-secret-file"},
        {{"--node-name", "a"}, "", "--directory"},
        {{"--heartbeat-ms", "10", "--directory", "redis://h:1"}, "", "--heartbeat-ms"},
        {{"--config", "/nonexistent/varnet.toml"}, "", "/nonexistent/varnet.toml"},
        // The file's values pass the same checks, and a misspelt key is no silent default.
        {{}, "max-clients = 0\n", "--max-clients"},
        {{}, "max-clientz = 10\n", "max-clientz"},
        {{"--no-such-flag"}, "", "--no-such-flag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.args, c.config));
        ServerCommandLine r = ParseWith(c.args, c.config);
        EXPECT_EQ(r.outcome, ServerCommandLine::Outcome::Error);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
}

TEST(ServerOptions, VersionHelpAndTheExampleConfigFile) {
    ServerCommandLine v = ParseServerCommandLine({"--version"});
    ASSERT_EQ(v.outcome, ServerCommandLine::Outcome::Exit);
    // Only the labels are checked, since the values after them change from build to build.
    EXPECT_NE(v.message.find("varnet-server "), std::string::npos) << v.message;
    EXPECT_NE(v.message.find("protocol "), std::string::npos) << v.message;
    EXPECT_NE(v.message.find("build "), std::string::npos) << v.message;
    ServerCommandLine h = ParseServerCommandLine({"--help"});
    ASSERT_EQ(h.outcome, ServerCommandLine::Outcome::Exit);
    EXPECT_NE(h.message.find("--metrics-address"), std::string::npos);
    // The file shipped as an example must be one the server takes as it stands.
    ServerCommandLine ex = ParseServerCommandLine({"--config", FT_SOURCE_DIR "/dist/varnet-server.toml"});
    // The path is joined at compile time, so FT_SOURCE_DIR has to be a string literal.
    ASSERT_EQ(ex.outcome, ServerCommandLine::Outcome::Run) << ex.message;
    EXPECT_EQ(ex.options.bind, "::");
}

}  // namespace
