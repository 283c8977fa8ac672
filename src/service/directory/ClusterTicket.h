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
#include <functional>
#include <queue>
#include <unordered_set>
#include <vector>

namespace ft::service {

struct Ticket {
    enum class Kind : uint8_t { Join = 0, Random = 1, Watch = 2 } kind = Kind::Join;
    std::string node;          // the node that must accept it
    std::string gameVersion;
    std::string room;
    uint64_t expiresAtMs = 0;  // wall clock, ms since the epoch (nodes keep their clocks in step)
    std::string nonce;
};

// HMAC-SHA256 of `data` under `key`, 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view data);

std::string SignTicket(const Ticket& t, std::string_view secret);

enum class TicketCheck { Ok, Malformed, BadSignature, WrongNode, Expired, Reused, TooLong };
const char* TicketCheckName(TicketCheck c);

// Checks signature, node and expiry; a spent nonce is remembered until its ticket expires, so each
// ticket is accepted once however many arrive in its lifetime. A ticket valid for longer than
// `maxLifetimeMs` (a node's clock far ahead) is refused, so nothing is remembered longer.
class TicketVerifier {
public:
    TicketVerifier(std::string secret, std::string node, uint64_t maxLifetimeMs = 60000)
        : secret_(std::move(secret)), node_(std::move(node)), maxLifetimeMs_(maxLifetimeMs) {}
    // Everything but spending.
    TicketCheck Check(std::string_view text, uint64_t nowWallMs, Ticket& out);
    // False when already spent.
    bool Spend(const std::string& nonce, uint64_t expiresAtMs, uint64_t nowWallMs);
    // Check, then Spend.
    TicketCheck Verify(std::string_view text, uint64_t nowWallMs, Ticket& out);
    size_t remembered() const { return spent_.size(); }

private:
    void Forget(uint64_t nowWallMs);

    std::string secret_, node_;
    uint64_t maxLifetimeMs_;
    std::unordered_set<std::string> spent_;
    // Spent nonces by expiry, soonest first: the ones whose tickets can no longer be shown go.
    std::priority_queue<std::pair<uint64_t, std::string>, std::vector<std::pair<uint64_t, std::string>>, std::greater<>> expiry_;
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
