// ClusterTicket.h -- the signed, short-lived, one-use pass a node hands a client it sends to
// another node, and the check the receiving node makes.
//
// A ticket names the node it is for, the room, the game version, how the room was chosen and
// when it expires; it is HMAC-SHA256-signed with the secret every node of the cluster shares and
// travels as hex text. The receiving node still applies its own room checks (open, space,
// visible for a random join): the ticket proves only that a node of the cluster sent the client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ft::service {

struct Ticket {
    enum class Kind : uint8_t { Join = 0, Random = 1 } kind = Kind::Join;
    std::string node;          // the node that must accept it
    std::string gameVersion;
    std::string room;
    uint64_t expiresAtMs = 0;  // wall clock, ms since the epoch (nodes keep their clocks in step)
    std::string nonce;
};

// HMAC-SHA256 of `data` under `key`, 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view data);

std::string SignTicket(const Ticket& t, std::string_view secret);

enum class TicketCheck { Ok, Malformed, BadSignature, WrongNode, Expired, Reused, TooMany };
const char* TicketCheckName(TicketCheck c);

// Checks signature, node and expiry and spends the nonce: each ticket is accepted once.
class TicketVerifier {
public:
    static constexpr size_t kMaxRemembered = 1u << 16;

    TicketVerifier(std::string secret, std::string node) : secret_(std::move(secret)), node_(std::move(node)) {}
    TicketCheck Verify(std::string_view text, uint64_t nowWallMs, Ticket& out);

private:
    std::string secret_, node_;
    std::unordered_map<std::string, uint64_t> spent_;  // nonce -> expiry
};

// Reads a secret from a file; trailing whitespace is not part of it. False with a reason (never
// the secret) when the file is missing, unreadable or shorter than `minBytes`. Warns when other
// users may read the file.
bool ReadSecretFile(const std::string& path, size_t minBytes, std::string& secret, std::string* error);
// The cluster's ticket secret: at least 16 bytes.
inline bool ReadClusterSecret(const std::string& path, std::string& secret, std::string* error) {
    return ReadSecretFile(path, 16, secret, error);
}

}  // namespace ft::service
