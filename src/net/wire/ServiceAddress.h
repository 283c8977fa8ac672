// ServiceAddress.h -- where a Varnet service listens, and the `HOST:PORT` parser for command lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/wire/UdpCrypto.h"

namespace ft {

// Where the service is. The default is the embedded service's port on this machine.
struct ServiceAddress {
    static constexpr uint16_t kDefaultPort = 47800;
    ServiceAddress() = default;
    ServiceAddress(std::string h, uint16_t p, std::optional<wire::UdpKey> k = std::nullopt)
        : host(std::move(h)), port(p), key(k) {}
    std::string host = "127.0.0.1";
    uint16_t port = kDefaultPort;
    // The service's public key, when known: the client refuses a service that cannot prove it.
    std::optional<wire::UdpKey> key;
    // "[v6]:PORT" for an IPv6 literal, so the text parses back. Without the key: for people.
    std::string ToString() const {
        return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
    // With "#KEY" when there is one: what parses back to this whole address.
    std::string ToText() const { return key ? ToString() + "#" + wire::UdpKeyText(*key) : ToString(); }
    bool operator==(const ServiceAddress&) const = default;
};

// Parses "HOST:PORT", "HOST" (the default port) or "[v6]:PORT", each optionally followed by
// "#KEY" (the service's public key, base64url or hex). False, with a message naming the problem
// in `error`, for an empty host, a port outside 1..65535, trailing text or a key that is none.
[[nodiscard]] bool ParseServiceAddress(std::string_view text, ServiceAddress& out, std::string* error = nullptr);

}  // namespace ft
