// EnetServerTransport.h -- the service's end of ENet (UDP): channel 0 reliable, 1 unreliable sequenced.
#pragma once

#include <memory>
#include <string>

#include "net/wire/Transport.h"

namespace ft::service {

// Binds `host:port` (port 0: an ephemeral port, read back with port()). Null on failure, with
// the reason in `error`.
std::unique_ptr<wire::ServerTransport> CreateEnetServerTransport(const std::string& host, uint16_t port,
                                                                 size_t maxPeers, uint32_t timeoutMs,
                                                                 std::string* error);

}  // namespace ft::service
