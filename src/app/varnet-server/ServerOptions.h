// ServerOptions.h -- varnet-server's command line and config file: every setting, its range, and
// the combinations that make no sense, checked once before anything is bound.
//
// A config file (TOML or INI, `--config FILE`) uses the flags' long names as keys
// (`max-clients = 2000`); a flag given on the command line wins over the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "net/wire/UdpHost.h"
#include "service/ServiceConfig.h"

namespace ft {

struct ServerOptions {
    std::string bind = "127.0.0.1";
    uint16_t port = 47800;
    service::ServiceConfig service;
    wire::UdpLimits limits;  // per source address, for hostile peers
    uint32_t socketBufferKib = 4096;  // the UDP socket's receive and send buffers
    std::optional<LogLevel> logLevel;  // unset: FIRETEAM_LOG_LEVEL, else info
    LogOutput log;
    std::string metricsHost;  // empty: no metrics endpoint
    uint16_t metricsPort = 0;
    uint32_t drainSeconds = 120;
    // A cluster node (directoryUrl not empty).
    std::string directoryUrl, publicAddress, nodeName, secretFile, redisPasswordFile;
    std::string keyFile;  // the service's long-term key; empty: a key for this run only
    uint32_t heartbeatMs = 1000;
    // Accepted but worth a line in the log at start.
    std::vector<std::string> warnings;
};

struct ServerCommandLine {
    enum class Outcome { Run, Exit, Error };
    Outcome outcome = Outcome::Error;
    std::string message;  // Exit: --help or --version text; Error: what is wrong
    ServerOptions options;
};

// `args` without the program name.
ServerCommandLine ParseServerCommandLine(const std::vector<std::string>& args);

}  // namespace ft
