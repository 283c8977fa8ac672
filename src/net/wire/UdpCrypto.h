// UdpCrypto.h -- the transport's keys, its handshake's key derivation and its sealed datagrams.
//
// A service holds a long-term X25519 key pair; every connection adds an ephemeral pair on each
// side. The session keys hash both Diffie-Hellman results (client ephemeral with service ephemeral,
// and with service long-term) over the handshake's transcript, so only the holder of the service's
// long-term secret can finish a handshake, and a later theft of that secret does not open
// recorded sessions. Each datagram after the handshake is ChaCha20-Poly1305 (IETF) under the
// sender's direction key with its own counter as the nonce; the clear header is associated data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ft::wire {

inline constexpr size_t kUdpKeyBytes = 32;
inline constexpr size_t kUdpTagBytes = 16;
inline constexpr size_t kUdpCounterBytes = 8;
// What sealing adds to a datagram: its counter and its tag.
inline constexpr size_t kUdpSealBytes = kUdpCounterBytes + kUdpTagBytes;
// Replay window: a datagram this many counters older than the newest one received is dropped.
inline constexpr uint64_t kUdpReplayWindow = 1024;

using UdpKey = std::array<uint8_t, kUdpKeyBytes>;

struct UdpKeyPair {
    UdpKey publicKey{}, secretKey{};
    static UdpKeyPair Generate();
};

struct UdpSessionKeys {
    UdpKey send{}, receive{};
};

// Overwrites a secret so that it does not linger in memory.
void WipeUdpKey(UdpKey& key);

// The text form of a public key: base64url without padding (43 characters). Parsing also takes
// 64 hex digits, and standard base64 with or without padding.
std::string UdpKeyText(const UdpKey& key);
[[nodiscard]] bool ParseUdpKey(std::string_view text, UdpKey& out);

// Reads the key pair kept at `path`, or makes one and writes it there (mode 0600, in a file
// created for it alone). False with the reason for a file that cannot be read, written or parsed,
// or that others may read.
[[nodiscard]] bool LoadOrCreateUdpKeyFile(const std::string& path, UdpKeyPair& out, bool* created, std::string* error);

// Both ends derive the same keys, each its own direction as `send`. False when a peer's key is
// a low-order point (the shared secret would be known to anyone).
[[nodiscard]] bool DeriveClientKeys(const UdpKeyPair& clientEphemeral, const UdpKey& serviceEphemeral,
                                    const UdpKey& serviceKey, uint32_t nonce, uint32_t session, UdpSessionKeys& out);
[[nodiscard]] bool DeriveServiceKeys(const UdpKeyPair& serviceKey, const UdpKeyPair& serviceEphemeral,
                                     const UdpKey& clientEphemeral, uint32_t nonce, uint32_t session, UdpSessionKeys& out);

// Seals `plain` in place: `out` gets the ciphertext (same length) and then the tag; `ad` is
// authenticated, not encrypted. `out` may equal `plain`.
void UdpSeal(const UdpKey& key, uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> plain, uint8_t* out);
// Opens `sealed` (ciphertext and tag) into `out` (sealed.size() - tag bytes). `out` may equal
// sealed.data(). False, with `out` unspecified, when anything was changed.
[[nodiscard]] bool UdpOpen(const UdpKey& key, uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> sealed,
                           uint8_t* out);

// The datagrams' cipher, agreed in the handshake: AES-256-GCM where both ends' processors do AES
// in hardware (a fraction of ChaCha20-Poly1305's cost there), ChaCha20-Poly1305 otherwise. Both
// take the counter as the nonce and the clear header as associated data.
enum class UdpCipher : uint8_t { ChaCha20Poly1305 = 0, Aes256Gcm = 1 };
inline constexpr uint8_t kUdpOfferAesGcm = 2;  // in a Connect's offer byte
bool UdpAesGcmAvailable();

// One direction's key, made ready for its cipher once.
class UdpSealer {
public:
    void Init(UdpCipher cipher, const UdpKey& key);
    void Seal(uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> plain, uint8_t* out) const;
    [[nodiscard]] bool Open(uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> sealed, uint8_t* out) const;
    ~UdpSealer();

private:
    UdpCipher cipher_ = UdpCipher::ChaCha20Poly1305;
    UdpKey key_{};
    alignas(16) unsigned char aes_[512];  // the expanded AES key, when that is the cipher
};

// The counters a receiver has accepted, the newest and the kUdpReplayWindow before it.
class ReplayWindow {
public:
    // Whether `counter` may be new: not seen, not too old. Check before opening, Accept after.
    bool Fresh(uint64_t counter) const;
    void Accept(uint64_t counter);
    uint64_t newest() const { return newest_; }

private:
    uint64_t newest_ = 0;  // 0: nothing accepted (counters start at 1)
    // One word more than the window: the word being cleared for new counters never holds ones
    // still inside it.
    std::array<uint64_t, kUdpReplayWindow / 64 + 1> bits_{};
};

}  // namespace ft::wire
