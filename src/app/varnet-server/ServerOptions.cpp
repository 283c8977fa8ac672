// ServerOptions.cpp -- varnet-server's flags on CLI11, its config file, and their checks.
#include "app/varnet-server/ServerOptions.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cctype>

#include "app/common/Version.h"
#include "net/wire/ServiceAddress.h"

namespace ft {

namespace {

// HOST:PORT or [v6]:PORT where port 0 (a free one, logged) is allowed.
bool ParseListenAddress(const std::string& text, std::string& host, uint16_t& port) {
    if (text.size() > 2 && text.back() == '0' && text[text.size() - 2] == ':') {
        ServiceAddress a;
        if (!ParseServiceAddress(text.substr(0, text.size() - 2), a)) return false;
        host = a.host;
        port = 0;
        return true;
    }
    ServiceAddress a;
    // The colon test makes the port mandatory, so a bare host is refused before the parser sees
    // it. On any failure `host` and `port` keep their old values, because both are assigned only
    // after a successful parse.
    if (text.find(':') == std::string::npos || !ParseServiceAddress(text, a)) return false;
    host = a.host;
    port = a.port;
    return true;
}

}  // namespace

// Works in three stages: declare every option, parse, then convert units and check the
// combinations a single option's range cannot express. Options whose flag uses the field's own
// type and unit write straight into `result`; the others go through locals that are copied back
// after the parse. `outcome` starts as Error, so a return that sets only `message` already reports
// a failure.
ServerCommandLine ParseServerCommandLine(const std::vector<std::string>& args) {
    ServerCommandLine result;
    // These are references into `result`, and CLI11 keeps pointers to the bound variables until
    // the parse, so neither `result` nor the locals below may go out of scope before app.parse().
    ServerOptions& o = result.options;
    service::ServiceConfig& c = o.service;

    CLI::App app{"varnet-server: the Varnet room service (UDP)", "varnet-server"};
    // Applies only to options added after it, so it has to stay ahead of the first add_option. It
    // makes --help show each bound variable's current value as the default.
    app.option_defaults()->always_capture_default();
    app.set_version_flag("--version", VersionText("varnet-server"), "Print the version and protocol, then exit");
    app.set_config("--config", "", "Read settings from FILE (TOML or INI, the flags' long names as keys); flags override it")
        ->type_name("FILE");
    app.allow_config_extras(CLI::config_extras_mode::error);  // a misspelt key must not be a silent default

    const std::string net = "Network";
    app.add_option("--bind", o.bind, "Address to listen on: 0.0.0.0 every IPv4 interface, :: every interface of both families")
        ->group(net);
    app.add_option("--port", o.port, "UDP port (0: a free one, logged)")->check(CLI::Range(0, 65535))->group(net);

    const std::string limits = "Limits";
    // The range lets 0 through because its validity depends on --directory, which may come later
    // on the command line; the check after the parse decides.
    app.add_option("--max-rooms", c.maxRooms, "Rooms held at most (0 only on a cluster node: creators go to other nodes)")
        ->check(CLI::Range(0u, 1000000u))->group(limits);
    // Parsed as an unsigned and narrowed to uint8_t afterwards. The upper bound of 255 is what
    // keeps that cast from losing bits.
    unsigned maxPlayers = c.maxPlayersPerRoom;
    app.add_option("--max-players", maxPlayers, "Players one room holds at most")->check(CLI::Range(1u, 255u))->group(limits);
    app.add_option("--max-clients", c.maxClients, "Connections accepted at most")->check(CLI::Range(1u, 1000000u))->group(limits);
    app.add_option("--timeout-ms", c.timeoutMs, "A silent client is dropped after this (clients ping every second)")
        ->check(CLI::Range(1000u, 600000u))->group(limits);
    // The flag is in MiB, the field in bytes. Seeding the local from the field lets an absent flag
    // carry the default through the write-back: 2 here becomes 2 * 1024 * 1024 = 2097152 bytes per
    // second.
    double relayMib = c.serviceRelayBytesPerSecond / (1024 * 1024);
    app.add_option("--relay-mib-per-s", relayMib, "What all rooms together may make the service send per second (MiB); size it to the uplink")
        ->check(CLI::Range(1.0, 100000.0))->group(limits);
    app.add_option("--hello-timeout-ms", c.helloTimeoutMs, "A connection that has not said hello by then is closed")
        ->check(CLI::Range(100u, 60000u))->group(limits);
    app.add_option("--tick-ms", c.tickMs, "Output is held at most this long, so nothing waits longer (0: sent at once)")
        ->check(CLI::Range(0u, 100u))->group(limits);
    // The field is a share of one core and the flag a percentage, so 25 is stored as 0.25.
    double flushCpuPct = c.flushCpuShare * 100;
    app.add_option("--flush-cpu-pct", flushCpuPct,
                   "While the service uses less of its core than this, output leaves within a few ms; above it, it is "
                   "held longer, up to the tick (0: always the whole tick)")
        ->check(CLI::Range(0.0, 100.0))->group(limits);

    // Hostile peers: what one source may hold or ask for before the transport says no.
    const std::string sources = "Per source (0: no limit)";
    wire::UdpLimits& l = o.limits;
    app.add_option("--max-per-address", l.connectionsPerAddress, "Connections one IP address may hold")
        ->check(CLI::Range(size_t(0), size_t(1000000)))->group(sources);
    app.add_option("--max-per-network", l.connectionsPerPrefix, "Connections one /24 (IPv4) or /64 (IPv6) may hold")
        ->check(CLI::Range(size_t(0), size_t(1000000)))->group(sources);
    app.add_option("--max-new-connections", l.freshConnections,
                   "Connections that have not said hello yet; past it the oldest is closed")
        ->check(CLI::Range(size_t(0), size_t(1000000)))->group(sources);
    app.add_option("--handshakes-per-address", l.handshakesPerSecondPerAddress,
                   "Connect datagrams answered per second per IP address (bursts of twice that)")
        ->check(CLI::Range(0.0, 1e6))->group(sources);
    app.add_option("--handshakes-per-s", l.handshakesPerSecond, "Connect datagrams answered per second in all (bursts as many)")
        ->check(CLI::Range(0.0, 1e7))->group(sources);
    // Both values are written back even when their flags are absent, and these conversions drop
    // any remainder, so a default survives unchanged only if it is a whole number of KiB or MiB.
    size_t heldKib = l.heldBytesPerConnection / 1024, heldAllMib = l.heldBytes / (1024 * 1024);
    app.add_option("--early-kib-per-connection", heldKib, "Reliable data held out of order per connection, KiB")
        ->check(CLI::Range(size_t(0), size_t(1) << 20))->group(sources);
    app.add_option("--early-mib", heldAllMib, "Reliable data held out of order in all, MiB")
        ->check(CLI::Range(size_t(0), size_t(1) << 16))->group(sources);
    // main() multiplies this by 1024 and casts it to int. The upper bound gives 2^20 * 1024 =
    // 2^30, which fits; doubling the bound would reach 2^31 and no longer fit.
    app.add_option("--socket-buffer-kib", o.socketBufferKib,
                   "The UDP socket's receive and send buffers, KiB (past net.core.rmem_max only with CAP_NET_ADMIN)")
        ->check(CLI::Range(64u, 1u << 20))->group(limits);

    const std::string ops = "Operation";
    // One Range cannot leave out the gap from 1 to 999, so those values pass here and are refused
    // after the parse.
    app.add_option("--stats-interval-ms", c.statsIntervalMs, "Stats line period (0: none; at least 1000 otherwise)")
        ->check(CLI::Range(0u, 86400000u))->group(ops);
    std::string level;
    // The option pointer is kept so that its count can later tell "not given" from a chosen level;
    // only a given level may override the environment.
    auto* levelOpt = app.add_option("--log-level", level, "debug, info, warning or error (default: FIRETEAM_LOG_LEVEL, else info)")
                         ->check(CLI::IsMember({"debug", "info", "warning", "error"}))->group(ops);
    app.add_option("--log-file", o.log.file, "Append the log to FILE instead of standard error; SIGHUP opens it again (rotation)")
        ->type_name("FILE")->group(ops);
    std::string format = "text";
    app.add_option("--log-format", format, "text, or json (one object a line)")->check(CLI::IsMember({"text", "json"}))->group(ops);
    std::string metrics;
    app.add_option("--metrics-address", metrics, "Serve /metrics (Prometheus text), /healthz and /readyz over HTTP on HOST:PORT (default: off)")
        ->type_name("HOST:PORT")->group(ops);
    app.add_option("--key-file", o.keyFile,
                   "The service's long-term key, made on first start (mode 0600); clients pin its public key (default: a new key each run)")
        ->type_name("FILE")->group(ops);
    // Shifting by 20 converts bytes to MiB and back. The largest accepted value, 2^20 MiB, is 2^40
    // bytes, so the arithmetic has to stay in 64 bits.
    uint64_t recordMaxMb = c.recordMaxBytes >> 20;
    app.add_option("--record", c.recordDir, "Write every match to a file of its own in this folder")
        ->check(CLI::ExistingDirectory)->group(ops);
    app.add_option("--record-max-mb", recordMaxMb, "A recording stops at this size (MiB)")
        ->check(CLI::Range(uint64_t(1), uint64_t(1) << 20))->group(ops);
    app.add_option("--drain-seconds", o.drainSeconds,
                   "On SIGTERM, how long running matches may go on while no new room or player is taken (0: close at once)")
        ->check(CLI::Range(0u, 86400u))->group(ops);

    const std::string cluster = "Cluster";
    // needs(dirOpt) makes CLI11 reject the other cluster flags when --directory is missing. The
    // reverse, a directory without the settings it depends on, is checked by hand after the parse.
    auto* dirOpt = app.add_option("--directory", o.directoryUrl, "redis://HOST:PORT of the cluster's room directory (none: a lone node)")
                       ->group(cluster);
    app.add_option("--public-address", o.publicAddress, "HOST:PORT other nodes send clients to")->needs(dirOpt)->group(cluster);
    app.add_option("--node-name", o.nodeName, "This node's name in the directory, unique in the cluster")->needs(dirOpt)->group(cluster);
    app.add_option("--cluster-secret-file", o.secretFile, "File holding the secret every node signs join tickets with")
        ->needs(dirOpt)->group(cluster);
    app.add_option("--directory-password-file", o.redisPasswordFile, "File holding the directory's Redis password (AUTH)")
        ->needs(dirOpt)->group(cluster);
    app.add_option("--heartbeat-ms", o.heartbeatMs, "Directory heartbeat; a silent node drops out after three")
        ->check(CLI::Range(50u, 60000u))->needs(dirOpt)->group(cluster);

    // CallForHelp and CallForVersion both derive from ParseError, so their handlers must come
    // first; otherwise --help and --version would be reported as errors.
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.outcome = ServerCommandLine::Outcome::Exit;
        result.message = app.help();
        return result;
    } catch (const CLI::CallForVersion&) {
        result.outcome = ServerCommandLine::Outcome::Exit;
        result.message = VersionText("varnet-server") + "\n";
        return result;
    } catch (const CLI::ParseError& e) {
        result.message = e.what();
        return result;
    }
    // For failures found after a successful parse. It fills in `result` and returns a copy, so
    // each check can end the function with a single return.
    auto fail = [&](std::string message) {
        result.outcome = ServerCommandLine::Outcome::Error;
        result.message = std::move(message);
        return result;
    };
    c.maxPlayersPerRoom = uint8_t(maxPlayers);
    // The bursts have no flags of their own and follow the rates: 5 handshakes per second per
    // address allows a burst of 10, while the overall burst equals the overall rate.
    l.handshakeBurstPerAddress = 2 * l.handshakesPerSecondPerAddress;
    l.handshakeBurst = l.handshakesPerSecond;
    l.heldBytesPerConnection = heldKib * 1024;
    l.heldBytes = heldAllMib * 1024 * 1024;
    c.serviceRelayBytesPerSecond = relayMib * 1024 * 1024;
    c.flushCpuShare = flushCpuPct / 100;
    c.recordMaxBytes = recordMaxMb << 20;
    // With no level given, `logLevel` stays unset and main() looks at the environment instead.
    // ParseLevel's result is not tested because IsMember has already limited the text to the four
    // names.
    if (levelOpt->count() > 0) {
        LogLevel l;
        Log::ParseLevel(level, l);
        o.logLevel = l;
    }
    Log::ParseFormat(format, o.log.format);
    if (c.statsIntervalMs > 0 && c.statsIntervalMs < 1000)
        return fail("--stats-interval-ms: 0 turns the line off; otherwise give at least 1000 (a line a second)");
    if (c.maxRooms == 0 && o.directoryUrl.empty())
        return fail("--max-rooms 0 leaves a lone node with no room to play in; it goes only with --directory (a node that "
                    "sends every creator to the others)");
    // Reached only with a directory configured, since the check above has already refused a lone
    // node with no rooms.
    if (c.maxRooms == 0) o.warnings.push_back("--max-rooms 0: this node holds no rooms; every create goes to another node");
    if (c.maxClients < c.maxPlayersPerRoom)
        o.warnings.push_back(fmt::format("--max-clients {} is below --max-players {}: no room can fill", c.maxClients,
                                         unsigned(c.maxPlayersPerRoom)));
    if (o.bind.empty()) return fail("--bind needs an address (0.0.0.0, ::, or one of this machine's)");
    // An empty `metrics` leaves `metricsHost` empty, which main() takes as no metrics endpoint.
    if (!metrics.empty() && !ParseListenAddress(metrics, o.metricsHost, o.metricsPort))
        return fail("--metrics-address needs HOST:PORT (or [v6]:PORT), for example 127.0.0.1:9100; port 0 picks a free one");
    if (!o.directoryUrl.empty()) {
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        if (o.directoryUrl.rfind("redis://", 0) != 0)
            return fail("--directory needs a redis://HOST:PORT address (the only directory there is), not '" + o.directoryUrl + "'");
        if (o.publicAddress.empty()) return fail("--directory needs --public-address HOST:PORT");
        ServiceAddress pub;
        std::string error;
        // The parsed address is dropped; this call only validates the text, and main() parses it
        // again to attach the service key.
        if (!ParseServiceAddress(o.publicAddress, pub, &error)) return fail("--public-address: " + error);
        bool nameOk = !o.nodeName.empty() && o.nodeName.size() <= 64;
        // The cast matters because isalnum is undefined for negative values, which a signed char
        // yields for bytes above 127. "node-1.eu" passes, "node 1" fails on the space.
        for (char ch : o.nodeName) nameOk = nameOk && (std::isalnum(uint8_t(ch)) || ch == '-' || ch == '_' || ch == '.');
        if (!nameOk) return fail("--node-name must be 1..64 letters, digits, '-', '_' or '.'");
        if (o.secretFile.empty()) return fail("--directory needs --cluster-secret-file");
    }
    // The only place that sets Run, so the caller starts a server only after every check has
    // passed.
    result.outcome = ServerCommandLine::Outcome::Run;
    return result;
}

}  // namespace ft
