// VarnetServerMain.cpp -- varnet-server: hosts the Varnet service on UDP until SIGINT or SIGTERM.
#include <cctype>
#include <csignal>

#include <CLI/CLI.hpp>

#include "engine/core/Log.h"
#include "net/wire/ServiceAddress.h"
#include "service/directory/Directory.h"
#include "service/UdpServerTransport.h"
#include "service/Service.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    using namespace ft;
    CLI::App app{"varnet-server: the Varnet room service (UDP)"};
    std::string bind = "127.0.0.1";
    uint16_t port = 47800;
    std::string logLevel = "info";
    unsigned maxPlayers = 64;
    service::ServiceConfig config;
    app.add_option("--bind", bind, "address to listen on (0.0.0.0 for every interface)")->capture_default_str();
    app.add_option("--port", port, "UDP port (0: pick a free one)")->capture_default_str();
    app.add_option("--max-rooms", config.maxRooms, "rooms the service holds at most")->capture_default_str();
    app.add_option("--max-players", maxPlayers, "players one room holds at most (1..255)")
        ->check(CLI::Range(1u, 255u))->capture_default_str();
    app.add_option("--max-clients", config.maxClients, "connections the service accepts at most")->capture_default_str();
    app.add_option("--timeout-ms", config.timeoutMs, "a silent client is dropped after this")->capture_default_str();
    app.add_option("--hello-timeout-ms", config.helloTimeoutMs, "a connection that has not said hello by then is closed")
        ->capture_default_str();
    app.add_option("--stats-interval-ms", config.statsIntervalMs, "stats line period; 0 turns it off")->capture_default_str();
    app.add_option("--tick-ms", config.tickMs, "output is held at most this long, so nothing waits longer (0: sent at once)")
        ->check(CLI::Range(0u, 100u))
        ->capture_default_str();
    double flushCpuPct = config.flushCpuShare * 100;
    app.add_option("--flush-cpu-pct", flushCpuPct,
                   "while the service uses less of its core than this, output leaves within a few ms; above it, "
                   "it is held longer, up to the tick (0: always the whole tick)")
        ->check(CLI::Range(0.0, 100.0))
        ->capture_default_str();
    double relayMib = config.serviceRelayBytesPerSecond / (1024 * 1024);
    app.add_option("--relay-mib-per-s", relayMib,
                   "what all rooms together may make the service send per second (MiB); size it to the uplink")
        ->check(CLI::Range(1.0, 100000.0))
        ->capture_default_str();
    app.add_option("--log-level", logLevel, "debug, info, warning or error")->capture_default_str();
    wire::UdpLimits limits;
    app.add_option("--max-per-address", limits.connectionsPerAddress, "connections one IP address may hold (0: no limit)")
        ->capture_default_str();
    app.add_option("--max-per-network", limits.connectionsPerPrefix,
                   "connections one /24 (IPv4) or /64 (IPv6) may hold (0: no limit)")
        ->capture_default_str();
    app.add_option("--max-new-connections", limits.freshConnections,
                   "connections that have not said hello yet; past it the oldest is closed (0: no limit)")
        ->capture_default_str();
    app.add_option("--handshakes-per-address", limits.handshakesPerSecondPerAddress,
                   "connect datagrams answered per second per IP address (bursts of twice that; 0: no limit)")
        ->capture_default_str();
    app.add_option("--handshakes-per-s", limits.handshakesPerSecond,
                   "connect datagrams answered per second in all (bursts as many; 0: no limit)")
        ->capture_default_str();
    size_t heldKib = limits.heldBytesPerConnection / 1024, heldAllMib = limits.heldBytes / (1024 * 1024);
    app.add_option("--early-kib-per-connection", heldKib,
                   "reliable data held out of order per connection, KiB (0: no limit)")->capture_default_str();
    app.add_option("--early-mib", heldAllMib, "reliable data held out of order in all, MiB (0: no limit)")
        ->capture_default_str();
    std::string directoryUrl, publicAddress, nodeName, secretFile, redisPasswordFile;
    uint32_t heartbeatMs = 1000;
    auto* dirOpt = app.add_option("--directory", directoryUrl, "redis://HOST:PORT of the cluster's room directory (none: a lone node)");
    app.add_option("--public-address", publicAddress, "HOST:PORT other nodes send clients to")->needs(dirOpt);
    app.add_option("--node-name", nodeName, "this node's name in the directory, unique in the cluster")->needs(dirOpt);
    app.add_option("--cluster-secret-file", secretFile, "file holding the secret every node signs join tickets with")->needs(dirOpt);
    app.add_option("--directory-password-file", redisPasswordFile, "file holding the directory's Redis password (AUTH)")
        ->needs(dirOpt);
    app.add_option("--heartbeat-ms", heartbeatMs, "directory heartbeat; a silent node drops out after three")
        ->check(CLI::Range(50u, 60000u))->needs(dirOpt)->capture_default_str();
    uint64_t recordMaxMb = config.recordMaxBytes >> 20;
    app.add_option("--record", config.recordDir, "write every match to a file of its own in this folder")
        ->check(CLI::ExistingDirectory);
    app.add_option("--record-max-mb", recordMaxMb, "a recording stops at this size (MiB)")
        ->check(CLI::Range(uint64_t(1), uint64_t(1) << 20))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    config.recordMaxBytes = recordMaxMb << 20;
    config.maxPlayersPerRoom = uint8_t(maxPlayers);
    config.serviceRelayBytesPerSecond = relayMib * 1024 * 1024;
    config.flushCpuShare = flushCpuPct / 100;

    LogLevel level;
    if (!Log::ParseLevel(logLevel, level)) {
        Log::Error("unknown log level '{}'; use debug, info, warning or error", logLevel);
        return 2;
    }
    Log::SetLevel(level);

    std::string error;
    std::unique_ptr<service::Directory> directory;
    if (!directoryUrl.empty()) {
        service::DirectoryConfig dc;
        ServiceAddress pub;
        if (!service::ParseRedisUrl(directoryUrl, dc.redisHost, dc.redisPort, &error)) {
            Log::Error("varnet-server: {}", error);
            return 2;
        }
        if (publicAddress.empty() || !ParseServiceAddress(publicAddress, pub, &error)) {
            Log::Error("varnet-server: {}", publicAddress.empty() ? "--directory needs --public-address HOST:PORT" : error);
            return 2;
        }
        bool nameOk = !nodeName.empty() && nodeName.size() <= 64;
        for (char c : nodeName) nameOk = nameOk && (std::isalnum(uint8_t(c)) || c == '-' || c == '_' || c == '.');
        if (!nameOk) {
            Log::Error("varnet-server: --node-name must be 1..64 letters, digits, '-', '_' or '.'");
            return 2;
        }
        if (secretFile.empty()) {
            Log::Error("varnet-server: --directory needs --cluster-secret-file");
            return 2;
        }
        if (!service::ReadClusterSecret(secretFile, dc.secret, &error)) {
            Log::Error("varnet-server: {}", error);
            return 2;
        }
        if (!redisPasswordFile.empty() && !service::ReadSecretFile(redisPasswordFile, 1, dc.redisPassword, &error)) {
            Log::Error("varnet-server: {}", error);
            return 2;
        }
        dc.node = nodeName;
        dc.publicAddress = pub.ToString();
        dc.heartbeatMs = heartbeatMs;
        directory = std::make_unique<service::Directory>(std::move(dc));
    }
    limits.handshakeBurstPerAddress = 2 * limits.handshakesPerSecondPerAddress;
    limits.handshakeBurst = limits.handshakesPerSecond;
    limits.heldBytesPerConnection = heldKib * 1024;
    limits.heldBytes = heldAllMib * 1024 * 1024;
    auto transport =
        service::CreateUdpServerTransport(bind, port, config.maxClients, config.timeoutMs, config.tickMs, &error, limits);
    if (!transport) {
        Log::Error("varnet-server: {}", error);
        return 1;
    }
    service::Service svc(std::move(transport), config);
    if (directory) svc.AttachDirectory(std::move(directory));
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // The port line is read by scripts and the load generator.
    std::printf("varnet-server listening on %s:%u\n", bind.c_str(), unsigned(svc.port()));
    std::fflush(stdout);

    while (!g_stop) svc.Step(10);
    Log::Info("varnet-server: shutting down ({} clients, {} rooms)", svc.clientCount(), svc.roomCount());
    svc.Shutdown();
    // Clients acknowledge the goodbye; give them a moment, not forever.
    for (int i = 0; i < 100 && svc.clientCount() > 0; ++i) svc.Step(5);
    Log::Info("{}", svc.StatsLine());
    return 0;
}
