// UdpClientTransport.h -- the client's end of Varnet's UDP transport, the default of NetClient.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/NetTypes.h"
#include "net/wire/Transport.h"

namespace ft {

// Starts connecting to `address`; Connected (or Disconnected, when the service cannot be reached
// within a few seconds or refuses) arrives through Poll. Null, with the reason in `error`, when
// the host name does not resolve or no socket can be opened.
//
// The service must prove it holds `address.key` when there is one. Otherwise, with
// `knownServicesFile`, the first key a service proves is remembered there (one line
// "HOST:PORT KEY" per service) and every later connection to it must prove the same, so a
// changed key is refused with a message saying so. Services at 127.0.0.1, ::1 or localhost are
// not remembered (a game hosting one pins its key itself).
std::unique_ptr<wire::ClientTransport> CreateUdpClientTransport(const ServiceAddress& address, std::string* error,
                                                                uint32_t timeoutMs = 10000,
                                                                const std::string& knownServicesFile = {});

// The key remembered for `address` (HOST:PORT) in a known-services file, if any.
std::optional<wire::UdpKey> KnownServiceKey(const std::string& file, const std::string& address);
// Adds a line; false (with the reason) when the file cannot be written.
bool RememberServiceKey(const std::string& file, const std::string& address, const wire::UdpKey& key, std::string* error);

}  // namespace ft
