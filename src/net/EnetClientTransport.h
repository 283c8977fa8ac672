// EnetClientTransport.h -- the client's end of ENet (UDP), the default transport of NetClient.
#pragma once

#include <memory>
#include <string>

#include "net/NetTypes.h"
#include "net/wire/Transport.h"

namespace ft {

// Starts connecting to `address`; Connected (or Disconnected, when the service cannot be
// reached within ENet's connect timeout of a few seconds) arrives through Poll. Null, with the
// reason in `error`, when the host name does not resolve.
std::unique_ptr<wire::ClientTransport> CreateEnetClientTransport(const ServiceAddress& address, std::string* error,
                                                                 uint32_t timeoutMs = 10000);

}  // namespace ft
