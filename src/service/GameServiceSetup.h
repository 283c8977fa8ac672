// GameServiceSetup.h -- where the game's client connects: `--service HOST:PORT`, or a service it hosts itself.
//
// The game's start-up:
//   ServiceChoice choice;
//   std::string error;
//   if (!ChooseGameService(serviceArg, /*lan=*/false, choice, &error)) { fatal(error); }
//   context.AddSubsystem<NetClient>().SetServiceAddress(choice.address);
//   // keep `choice.embedded` alive for the whole run (null when another service is used)
#pragma once

#include <memory>
#include <string>

#include "net/wire/ServiceAddress.h"
#include "service/EmbeddedService.h"

namespace ft::service {

struct ServiceChoice {
    ServiceAddress address;                    // where NetClient connects
    std::unique_ptr<EmbeddedService> embedded;  // the hosted service, or null
    bool sharedWithAnotherGame = false;         // the default port was taken: another game on this machine hosts
};

// `serviceArg` non-empty: parse it ("HOST:PORT"; false with the reason for a bad one). Empty:
// host a service on the default port, on every interface when `lan` (other machines may join)
// or on 127.0.0.1 only. When the default port is taken, another game on this machine already
// hosts one: connect to that instead.
// `recordDir`: the hosted service records every match there (empty: none). `keyFile`: where it
// keeps its key (EmbeddedService::keyFile); its own client pins that key.
[[nodiscard]] bool ChooseGameService(const std::string& serviceArg, bool lan, ServiceChoice& out, std::string* error,
                                     uint16_t port = ServiceAddress::kDefaultPort, const std::string& recordDir = {},
                                     const std::string& keyFile = {});

}  // namespace ft::service
