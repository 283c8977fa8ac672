// UdpClientTransport.h -- the client's end of Varnet's UDP transport, the default of NetClient.
#pragma once

#include <memory>
#include <string>

#include "net/NetTypes.h"
#include "net/wire/Transport.h"

namespace ft {

// Starts connecting to `address`; Connected (or Disconnected, when the service cannot be reached
// within a few seconds or refuses) arrives through Poll. Null, with the reason in `error`, when
// the host name does not resolve or no socket can be opened.
std::unique_ptr<wire::ClientTransport> CreateUdpClientTransport(const ServiceAddress& address, std::string* error,
                                                                uint32_t timeoutMs = 10000);

}  // namespace ft
