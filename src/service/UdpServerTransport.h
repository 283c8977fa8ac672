// UdpServerTransport.h -- the service's end of Varnet's own UDP transport.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/wire/Transport.h"
#include "net/wire/UdpHost.h"

namespace ft::service {

// Binds `host:port` (port 0: an ephemeral port, read back with port()). An acknowledgement the
// service owes waits up to `ackDelayMs` for the tick's output to ride on. Null on failure, with
// the reason in `error`.
std::unique_ptr<wire::ServerTransport> CreateUdpServerTransport(const std::string& host, uint16_t port, size_t maxPeers,
                                                                uint32_t timeoutMs, uint32_t ackDelayMs,
                                                                std::string* error, const wire::UdpLimits& limits = {},
                                                                int socketBufferBytes = 4 << 20,
                                                                const std::optional<wire::UdpKeyPair>& identity = std::nullopt);

}  // namespace ft::service
