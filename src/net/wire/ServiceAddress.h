// ServiceAddress.h -- where a Varnet service listens, and the `HOST:PORT` parser for command lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ft {

// Where the service is. The default is the embedded service's port on this machine.
struct ServiceAddress {
    static constexpr uint16_t kDefaultPort = 47800;
    std::string host = "127.0.0.1";
    uint16_t port = kDefaultPort;
    // "[v6]:PORT" for an IPv6 literal, so the text parses back.
    std::string ToString() const {
        return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
    bool operator==(const ServiceAddress&) const = default;
};

// Parses "HOST:PORT", "HOST" (the default port) or "[v6]:PORT". False, with a message naming
// the problem in `error`, for an empty host, a port outside 1..65535 or trailing text.
[[nodiscard]] bool ParseServiceAddress(std::string_view text, ServiceAddress& out, std::string* error = nullptr);

}  // namespace ft
