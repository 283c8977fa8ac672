// VarnetServerMain.cpp -- varnet-server: hosts the Varnet service on UDP.
//
// SIGTERM drains (no new rooms or players, running matches end, at most --drain-seconds); a
// second SIGTERM, or SIGINT, closes at once. SIGHUP opens the log file again (rotation).
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/common/Version.h"
#include "app/varnet-server/MetricsServer.h"
#include "app/varnet-server/ServerOptions.h"
#include "app/varnet-server/SystemdNotify.h"
#include "engine/core/Log.h"
#include "net/wire/ServiceAddress.h"
#include "net/wire/UdpCrypto.h"
#include "service/Cluster.h"
#include "service/directory/Directory.h"
#include "service/Service.h"
#include "service/UdpServerTransport.h"

namespace {

// Handlers only record that a signal came; the main loop acts on it between steps. One SIGTERM
// asks for a drain, a second for an immediate stop, hence a count rather than a flag.
volatile std::sig_atomic_t g_terms = 0;
volatile std::sig_atomic_t g_interrupted = 0;
void OnTerm(int) { g_terms = g_terms + 1; }
void OnInterrupt(int) { g_interrupted = 1; }
void OnHangup(int) { ft::Log::RequestReopen(); }

std::string Where(const std::string& host, uint16_t port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

// Start-up goes from settings to log, key, directory, sockets and service, then one loop runs
// until a stop. The exit code is 2 for bad settings or unusable files, 1 when the transport or the
// metrics port cannot be set up, and 0 for --help, --version or a normal stop.
int main(int argc, char** argv) {
    using namespace ft;
    std::vector<std::string> args(argv + 1, argv + argc);
    ServerCommandLine cl = ParseServerCommandLine(args);
    if (cl.outcome == ServerCommandLine::Outcome::Exit) {
        std::fputs(cl.message.c_str(), stdout);
        return 0;
    }
    if (cl.outcome == ServerCommandLine::Outcome::Error) {
        std::fprintf(stderr, "varnet-server: %s\n", cl.message.c_str());
        std::fprintf(stderr, "Run with --help for the list of settings.\n");
        return 2;
    }
    ServerOptions& o = cl.options;

    std::string error;
    // Comes before the first Log call, so that the warnings gathered while parsing go to the
    // configured output. Failures up to this point go to standard error directly.
    if (!Log::Configure(o.log, &error)) {
        std::fprintf(stderr, "varnet-server: %s\n", error.c_str());
        return 2;
    }
    if (o.logLevel) {
        Log::SetLevel(*o.logLevel);
    } else if (const char* env = std::getenv("FIRETEAM_LOG_LEVEL")) {
        // The environment value is parsed only to warn about an unknown name; no level is set from
        // it here.
        LogLevel unused;
        if (!Log::ParseLevel(env, unused))
            Log::Warning("varnet-server: FIRETEAM_LOG_LEVEL='{}' is not debug, info, warning or error; logging at info", env);
    }
    for (const std::string& w : o.warnings) Log::Warning("varnet-server: {}", w);

    wire::UdpKeyPair identity;
    if (o.keyFile.empty()) {
        identity = wire::UdpKeyPair::Generate();
    } else {
        bool created = false;
        if (!wire::LoadOrCreateUdpKeyFile(o.keyFile, identity, &created, &error)) {
            Log::Error("varnet-server: {}", error);
            return 2;
        }
        if (created) Log::Info("varnet-server: made a new service key in {}", o.keyFile);
    }
    const std::string keyText = wire::UdpKeyText(identity.publicKey);

    std::unique_ptr<service::Directory> directory;
    if (!o.directoryUrl.empty()) {
        service::DirectoryConfig dc;
        ServiceAddress pub;
        // The conditions run left to right and stop at the first failure, so `error` describes
        // that one. The password file is read only when one was named.
        if (!service::ParseRedisUrl(o.directoryUrl, dc.redisHost, dc.redisPort, &error) ||
            !ParseServiceAddress(o.publicAddress, pub, &error) || !service::ReadClusterSecret(o.secretFile, dc.secret, &error) ||
            (!o.redisPasswordFile.empty() && !service::ReadSecretFile(o.redisPasswordFile, 1, dc.redisPassword, &error))) {
            Log::Error("varnet-server: {}", error);
            return 2;
        }
        dc.node = o.nodeName;
        // Clients sent to this node pin its key from the address itself.
        pub.key = identity.publicKey;
        dc.publicAddress = pub.ToText();
        dc.heartbeatMs = o.heartbeatMs;
        directory = std::make_unique<service::Directory>(std::move(dc));
    }
    auto transport = service::CreateUdpServerTransport(o.bind, o.port, o.service.maxClients, o.service.timeoutMs,
                                                       o.service.tickMs, &error, o.limits,
                                                       int(o.socketBufferKib * 1024), identity);
    // The transport has been given the pair by now, so nothing below may use identity.secretKey.
    // Wiping before the null test covers the failure return as well.
    wire::WipeUdpKey(identity.secretKey);
    if (!transport) {
        Log::Error("varnet-server: {}", error);
        return 1;
    }
    // Declared before `svc` and so destroyed after it. That works because its threads answer from
    // published snapshots and do not call into the service.
    std::unique_ptr<MetricsServer> metrics;
    if (!o.metricsHost.empty()) {
        metrics = MetricsServer::Start(o.metricsHost, o.metricsPort, &error);
        if (!metrics) {
            Log::Error("varnet-server: {}", error);
            return 1;
        }
    }
    service::Service svc(std::move(transport), o.service);
    if (directory) svc.AttachDirectory(std::move(directory));

    // Until these calls run, the signals keep their earlier disposition. SIGTERM and SIGINT are
    // installed without SA_RESTART, so they can cut a blocking call short; SIGHUP sets it, because
    // reopening the log need not interrupt anything.
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = OnHangup;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);

    // Runs on the loop's thread, between steps, because it reads the service directly. It does not
    // test `metrics`, so callers must. An empty readiness() text means ready.
    auto publish = [&] {
        const std::string why = svc.readiness();
        MetricsSnapshot snap{svc.MetricsText(), why.empty(), why.empty() ? "ready" : why};
        metrics->Publish(std::move(snap));
    };
    if (metrics) publish();  // before anyone is told the port, so /healthz never sees a loop not yet run
    // The port comes from the service, not from the options, because with --port 0 the real number
    // exists only after binding.
    const std::string where = Where(o.bind, svc.port());
    // The first line on standard output: scripts and the load generator read the port from it.
    std::printf("varnet-server listening on %s\n", where.c_str());
    if (metrics) std::printf("varnet-server metrics on http://%s/metrics\n", Where(o.metricsHost, metrics->port()).c_str());
    std::printf("varnet-server key %s\n", keyText.c_str());
    // Standard output is fully buffered when it is a pipe, so without the flush a script waiting
    // for the port could wait indefinitely.
    std::fflush(stdout);
    Log::Info("{} listening on {}{}; service key {} (clients pin it: --service HOST:PORT#{})", VersionText("varnet-server"), where,
              metrics ? fmt::format("; metrics on {}", Where(o.metricsHost, metrics->port())) : std::string(), keyText, keyText);
    if (o.keyFile.empty())
        Log::Warning("varnet-server: no --key-file: this run has a key of its own, so clients that remembered the last "
                     "one will refuse it; give a key file to keep one key across restarts");

    SystemdNotify notify;
    notify.Ready("serving on " + where);
    auto lastStatus = std::chrono::steady_clock::now();
    bool forced = false;
    while (true) {
        svc.Step(10);
        Log::ReopenIfRequested();
        notify.Tick();
        if (metrics && metrics->Due()) publish();
        // A second SIGTERM counts only once draining has begun. If two arrive before the loop
        // looks, this pass starts the drain below and a later one stops.
        if (g_interrupted || (g_terms >= 2 && svc.draining())) {
            Log::Info("varnet-server: stopping now ({} clients, {} rooms)", svc.clientCount(), svc.roomCount());
            notify.Stopping("stopping");
            forced = true;
            break;
        }
        // The draining() test keeps the drain from being started again, with a new time limit, on
        // each pass after the signal.
        if (g_terms >= 1 && !svc.draining()) {
            notify.Stopping(fmt::format("draining for at most {} s", o.drainSeconds));
            svc.BeginDrain(o.drainSeconds);
        }
        if (svc.drained()) break;
        auto now = std::chrono::steady_clock::now();
        // Limits the status text to one update every five seconds, however often the loop turns.
        if (now - lastStatus >= std::chrono::seconds(5)) {
            notify.Status(fmt::format("{} clients, {} rooms{}", svc.clientCount(), svc.roomCount(), svc.draining() ? ", draining" : ""));
            lastStatus = now;
        }
    }
    // Only the forced exit calls Shutdown(); the other way out of the loop is a finished drain.
    // The steps that follow end early once no client is left.
    if (forced) svc.Shutdown();
    // Clients acknowledge the goodbye; give them a moment, not forever.
    for (int i = 0; i < 100 && svc.clientCount() > 0; ++i) svc.Step(5);
    Log::Info("{}", svc.StatsLine());
    Log::Info("varnet-server: stopped");
    return 0;
}
