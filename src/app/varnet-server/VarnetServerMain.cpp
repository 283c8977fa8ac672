// VarnetServerMain.cpp -- varnet-server: hosts the Varnet service on UDP until SIGINT or SIGTERM.
#include <csignal>

#include <CLI/CLI.hpp>

#include "engine/core/Log.h"
#include "service/EnetServerTransport.h"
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
    app.add_option("--stats-interval-ms", config.statsIntervalMs, "stats line period; 0 turns it off")->capture_default_str();
    app.add_option("--tick-ms", config.tickMs, "every peer's output leaves once per tick, so nothing waits longer (0: at once)")
        ->check(CLI::Range(0u, 100u))
        ->capture_default_str();
    app.add_option("--log-level", logLevel, "debug, info, warning or error")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    config.maxPlayersPerRoom = uint8_t(maxPlayers);

    LogLevel level;
    if (!Log::ParseLevel(logLevel, level)) {
        Log::Error("unknown log level '{}'; use debug, info, warning or error", logLevel);
        return 2;
    }
    Log::SetLevel(level);

    std::string error;
    auto transport = service::CreateEnetServerTransport(bind, port, config.maxClients, config.timeoutMs, &error);
    if (!transport) {
        Log::Error("varnet-server: {}", error);
        return 1;
    }
    service::Service svc(std::move(transport), config);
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
