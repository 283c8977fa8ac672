// GameServiceSetup.cpp -- the game's choice between a named service and an embedded one.
#include "service/GameServiceSetup.h"

#include "engine/core/Log.h"

namespace ft::service {

// Settles where the client connects: a given address is parsed, otherwise a service is started in
// this process, and a failed start falls back to the same port on loopback.
bool ChooseGameService(const std::string& serviceArg, bool lan, ServiceChoice& out, std::string* error, uint16_t port,
                       const std::string& recordDir, const std::string& keyFile) {
    out = ServiceChoice{};
    if (!serviceArg.empty()) return ParseServiceAddress(serviceArg, out.address, error);
    auto embedded = std::make_unique<EmbeddedService>();
    std::string startError;
    ServiceConfig config;
    config.recordDir = recordDir;
    embedded->keyFile = keyFile;
    if (embedded->Start(lan ? "0.0.0.0" : "127.0.0.1", port, config, &startError)) {
        // Asks the running service for its port and key; loopback reaches it even when it listens
        // on 0.0.0.0.
        out.address = {"127.0.0.1", embedded->port(), embedded->publicKey()};
        out.embedded = std::move(embedded);
        return true;
    }
    Log::Info("varnet: {}; using the service already hosted on this machine", startError);
    out.address = {"127.0.0.1", port};
    out.sharedWithAnotherGame = true;
    return true;
}

}  // namespace ft::service
