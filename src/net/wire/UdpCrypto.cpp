// UdpCrypto.cpp -- libsodium underneath: X25519, BLAKE2b, ChaCha20-Poly1305 (IETF).
#include "net/wire/UdpCrypto.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "net/wire/SecureRandom.h"

namespace ft::wire {

namespace {

// Turns an X25519 exchange into two directional session keys, seals and opens datagrams under
// them, and tells repeated datagram counters from new ones. A service's long-term key comes from a
// private text file, and an ephemeral pair from Generate. Client and service each compute the same
// two shared secrets from their own halves and hash them with the handshake's public values, so
// their keys agree only if they saw the same handshake. The datagram counter is also the cipher
// nonce, so a key must never seal two datagrams under one counter. A receiver asks Fresh, opens
// the datagram, and calls Accept only once the tag has verified.
constexpr char kTranscriptLabel[] = "varnet transport 3 handshake";

// The counter goes little-endian into the first 8 of the 12 nonce bytes and the last 4 stay zero:
// counter 258 gives 02 01 00 and so on. Both ciphers here use this layout, so changing it breaks
// compatibility with the peer.
void Nonce(uint64_t counter, uint8_t out[crypto_aead_chacha20poly1305_IETF_NPUBBYTES]) {
    std::memset(out, 0, crypto_aead_chacha20poly1305_IETF_NPUBBYTES);
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(counter >> (8 * i));
}

// BLAKE2b keyed with both shared secrets, over the transcript: client to service key first.
bool Derive(const uint8_t dh1[32], const uint8_t dh2[32], const UdpKey& clientEphemeral, const UdpKey& serviceEphemeral,
            const UdpKey& serviceKey, uint32_t nonce, uint32_t session, UdpKey& toService, UdpKey& toClient) {
    // 64 bytes is the longest key BLAKE2b takes, so both secrets fit whole. Their order matters:
    // both callers pass the ephemeral-ephemeral secret first and the one involving the service's
    // long-term key second.
    uint8_t key[64];
    std::memcpy(key, dh1, 32);
    std::memcpy(key + 32, dh2, 32);
    crypto_generichash_state st;
    crypto_generichash_init(&st, key, sizeof key, 64);
    // The label goes in without its terminating zero. The fields after it have fixed lengths, so
    // they need no separators, but both ends must hash them in this same order.
    crypto_generichash_update(&st, reinterpret_cast<const uint8_t*>(kTranscriptLabel), sizeof kTranscriptLabel - 1);
    crypto_generichash_update(&st, clientEphemeral.data(), 32);
    crypto_generichash_update(&st, serviceEphemeral.data(), 32);
    crypto_generichash_update(&st, serviceKey.data(), 32);
    uint8_t ids[8];
    for (int i = 0; i < 4; ++i) ids[i] = uint8_t(nonce >> (8 * i)), ids[4 + i] = uint8_t(session >> (8 * i));
    crypto_generichash_update(&st, ids, sizeof ids);
    uint8_t out[64];
    crypto_generichash_final(&st, out, sizeof out);
    std::memcpy(toService.data(), out, 32);
    std::memcpy(toClient.data(), out + 32, 32);
    sodium_memzero(key, sizeof key);
    sodium_memzero(out, sizeof out);
    return true;
}

}  // namespace

// Any 32 random bytes will do as a secret: X25519 fixes the bits it needs during the
// multiplication.
UdpKeyPair UdpKeyPair::Generate() {
    UdpKeyPair k;
    SecureRandomBytes(k.secretKey.data(), k.secretKey.size());  // initialises libsodium too
    crypto_scalarmult_base(k.publicKey.data(), k.secretKey.data());
    return k;
}

// sodium_memzero rather than memset, which the compiler may drop when the memory is not read
// again.
void WipeUdpKey(UdpKey& key) { sodium_memzero(key.data(), key.size()); }

std::string UdpKeyText(const UdpKey& key) {
    // 32 bytes make 43 base64 characters without padding; the macro also counts the terminating
    // zero, which the conversion to std::string relies on.
    char text[sodium_base64_ENCODED_LEN(kUdpKeyBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

// Takes 64 hex digits or base64 in either alphabet, padded or not. A key is 43 or 44 characters in
// base64, so the hex length cannot be mistaken for it. Work happens in k, leaving out untouched on
// failure.
bool ParseUdpKey(std::string_view text, UdpKey& out) {
    UdpKey k;
    size_t len = 0;
    const char* end = nullptr;
    if (text.size() == 2 * kUdpKeyBytes &&
        sodium_hex2bin(k.data(), k.size(), text.data(), text.size(), nullptr, &len, &end) == 0 && len == k.size() &&
        end == text.data() + text.size()) {
        out = k;
        return true;
    }
    // Given an end pointer, libsodium stops at the first character it cannot use and still reports
    // success, so the checks on end and len are what reject trailing text and short keys. A
    // 44-character padded key stops at '=' under the unpadded variant and matches the padded one
    // on a later pass.
    for (int variant : {sodium_base64_VARIANT_URLSAFE_NO_PADDING, sodium_base64_VARIANT_URLSAFE,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING, sodium_base64_VARIANT_ORIGINAL}) {
        if (sodium_base642bin(k.data(), k.size(), text.data(), text.size(), nullptr, &len, &end, variant) == 0 &&
            len == k.size() && end == text.data() + text.size()) {
            out = k;
            return true;
        }
    }
    return false;
}

// On failure out is left alone and error, when given, says why. Only a missing file leads to a new
// key; any other stat failure is reported, so an existing key is not replaced.
bool LoadOrCreateUdpKeyFile(const std::string& path, UdpKeyPair& out, bool* created, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "key file " + path + ": " + why;
        return false;
    };
    if (created) *created = false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return fail(std::strerror(errno));
        UdpKeyPair k = UdpKeyPair::Generate();
        // O_EXCL makes creation fail if another process made the file after the stat; that key is
        // then loaded instead of overwritten. Mode 0600 also satisfies the permission check made
        // on later loads.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) return LoadOrCreateUdpKeyFile(path, out, created, error);  // made meanwhile
            return fail(std::string("cannot create it: ") + std::strerror(errno));
        }
        char secret[sodium_base64_ENCODED_LEN(kUdpKeyBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
        sodium_bin2base64(secret, sizeof secret, k.secretKey.data(), k.secretKey.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        std::string text = "# The Varnet service's key. Keep this file secret: whoever holds it can pose as the service.\n"
                           "public " + UdpKeyText(k.publicKey) + "\nsecret " + secret + "\n";
        sodium_memzero(secret, sizeof secret);
        bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
        sodium_memzero(text.data(), text.size());
        close(fd);
        if (!ok) {
            // Removed so that the next start does not find a partial key file and refuse it.
            unlink(path.c_str());
            return fail("cannot write it");
        }
        out = k;
        if (created) *created = true;
        return true;
    }
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    // Any group or other permission bit is refused: 0640 & 077 leaves 040, while 0600 leaves
    // nothing.
    if (st.st_mode & 077) return fail("others may read it; make it private (chmod 600) or remove it for a new key");
    std::ifstream in(path);
    if (!in) return fail("cannot read it");
    std::string line, publicText, secretText;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, value;
        words >> name >> value;
        if (name == "public") publicText = value;
        else if (name == "secret") secretText = value;
    }
    UdpKeyPair k;
    bool ok = ParseUdpKey(secretText, k.secretKey);
    sodium_memzero(secretText.data(), secretText.size());
    sodium_memzero(line.data(), line.size());
    if (!ok) return fail("no readable 'secret' line");
    // The public key is always computed from the secret. The 'public' line is optional and serves
    // only as a check: one that cannot be parsed or differs fails the load.
    crypto_scalarmult_base(k.publicKey.data(), k.secretKey.data());
    UdpKey stated;
    if (!publicText.empty() && (!ParseUdpKey(publicText, stated) || stated != k.publicKey))
        return fail("its 'public' line does not belong to its secret");
    out = k;
    return true;
}

bool DeriveClientKeys(const UdpKeyPair& clientEphemeral, const UdpKey& serviceEphemeral, const UdpKey& serviceKey,
                      uint32_t nonce, uint32_t session, UdpSessionKeys& out) {
    uint8_t dh1[32], dh2[32];
    // crypto_scalarmult fails when the result is all zeros, as a low-order peer key causes; the &&
    // chain then skips Derive and out is not written. The first secret is new for each ephemeral
    // pair, the second ties the session to the holder of the service's long-term key.
    bool ok = crypto_scalarmult(dh1, clientEphemeral.secretKey.data(), serviceEphemeral.data()) == 0 &&
              crypto_scalarmult(dh2, clientEphemeral.secretKey.data(), serviceKey.data()) == 0 &&
              Derive(dh1, dh2, clientEphemeral.publicKey, serviceEphemeral, serviceKey, nonce, session, out.send, out.receive);
    sodium_memzero(dh1, sizeof dh1);
    sodium_memzero(dh2, sizeof dh2);
    return ok;
}

bool DeriveServiceKeys(const UdpKeyPair& serviceKey, const UdpKeyPair& serviceEphemeral, const UdpKey& clientEphemeral,
                       uint32_t nonce, uint32_t session, UdpSessionKeys& out) {
    uint8_t dh1[32], dh2[32];
    // The mirror of DeriveClientKeys: the same two secrets from the opposite halves, in the same
    // order. Send and receive are swapped in the Derive call, since what the client sends is what
    // the service receives.
    bool ok = crypto_scalarmult(dh1, serviceEphemeral.secretKey.data(), clientEphemeral.data()) == 0 &&
              crypto_scalarmult(dh2, serviceKey.secretKey.data(), clientEphemeral.data()) == 0 &&
              Derive(dh1, dh2, clientEphemeral, serviceEphemeral.publicKey, serviceKey.publicKey, nonce, session, out.receive,
                     out.send);
    sodium_memzero(dh1, sizeof dh1);
    sodium_memzero(dh2, sizeof dh2);
    return ok;
}

// out must hold plain.size() + kUdpTagBytes: the ciphertext is as long as the plaintext and the
// tag follows it. ad is authenticated but not written to out, so the receiver must supply the same
// bytes.
void UdpSeal(const UdpKey& key, uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> plain, uint8_t* out) {
    uint8_t nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
    Nonce(counter, nonce);
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(out, out + plain.size(), nullptr, plain.data(), plain.size(), ad.data(),
                                                       ad.size(), nullptr, nonce, key.data());
}

bool UdpOpen(const UdpKey& key, uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> sealed, uint8_t* out) {
    // Without this the subtraction below would wrap for a short input. Exactly a tag's length is
    // allowed and is an empty message.
    if (sealed.size() < kUdpTagBytes) return false;
    uint8_t nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
    Nonce(counter, nonce);
    const size_t n = sealed.size() - kUdpTagBytes;
    return crypto_aead_chacha20poly1305_ietf_decrypt_detached(out, nullptr, sealed.data(), n, sealed.data() + n, ad.data(),
                                                              ad.size(), nonce, key.data()) == 0;
}

bool UdpAesGcmAvailable() {
    static const bool available = [] {
        SecureRandom32();  // initialises libsodium, which looks at the processor
        return crypto_aead_aes256gcm_is_available() == 1;
    }();
    return available;
}

// aes_ is raw storage that the sealer casts to libsodium's state, so the build must stop if that
// type needs more room or stricter alignment.
static_assert(sizeof(crypto_aead_aes256gcm_state) <= 512 && alignof(crypto_aead_aes256gcm_state) <= 16);

void UdpSealer::Init(UdpCipher cipher, const UdpKey& key) {
    // Falls back to ChaCha20-Poly1305 without an error when the processor lacks AES-GCM support.
    // Both ends must still settle on the same cipher, or nothing opens.
    cipher_ = cipher == UdpCipher::Aes256Gcm && UdpAesGcmAvailable() ? UdpCipher::Aes256Gcm : UdpCipher::ChaCha20Poly1305;
    key_ = key;
    if (cipher_ == UdpCipher::Aes256Gcm)
        crypto_aead_aes256gcm_beforenm(reinterpret_cast<crypto_aead_aes256gcm_state*>(aes_), key.data());
}

UdpSealer::~UdpSealer() {
    sodium_memzero(key_.data(), key_.size());
    if (cipher_ == UdpCipher::Aes256Gcm) sodium_memzero(aes_, sizeof aes_);
}

void UdpSealer::Seal(uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> plain, uint8_t* out) const {
    if (cipher_ == UdpCipher::ChaCha20Poly1305) return UdpSeal(key_, counter, ad, plain, out);
    uint8_t nonce[crypto_aead_aes256gcm_NPUBBYTES];
    Nonce(counter, nonce);
    crypto_aead_aes256gcm_encrypt_detached_afternm(out, out + plain.size(), nullptr, plain.data(), plain.size(), ad.data(),
                                                   ad.size(), nullptr, nonce,
                                                   reinterpret_cast<const crypto_aead_aes256gcm_state*>(aes_));
}

bool UdpSealer::Open(uint64_t counter, std::span<const uint8_t> ad, std::span<const uint8_t> sealed, uint8_t* out) const {
    if (cipher_ == UdpCipher::ChaCha20Poly1305) return UdpOpen(key_, counter, ad, sealed, out);
    if (sealed.size() < kUdpTagBytes) return false;
    uint8_t nonce[crypto_aead_aes256gcm_NPUBBYTES];
    Nonce(counter, nonce);
    const size_t n = sealed.size() - kUdpTagBytes;
    return crypto_aead_aes256gcm_decrypt_detached_afternm(out, nullptr, sealed.data(), n, sealed.data() + n, ad.data(), ad.size(),
                                                          nonce, reinterpret_cast<const crypto_aead_aes256gcm_state*>(aes_)) == 0;
}

// Only asks, records nothing. Counter 0 is never fresh, anything above newest_ is, and anything
// kUdpReplayWindow or more behind is refused because its bit is no longer kept. Otherwise the bit
// decides: counter 130 is bit 2 of word 2, taken modulo the array's size.
bool ReplayWindow::Fresh(uint64_t counter) const {
    if (counter == 0) return false;
    if (counter > newest_) return true;
    if (newest_ - counter >= kUdpReplayWindow) return false;
    return !(bits_[(counter / 64) % bits_.size()] >> (counter % 64) & 1);
}

// Call only for a counter that Fresh passed and whose datagram opened: a forged high counter would
// move the window past genuine datagrams, and one from behind the window would set a bit that now
// stands for a newer counter.
void ReplayWindow::Accept(uint64_t counter) {
    if (counter > newest_) {
        // After a jump this long even the old newest lies outside the window, so no bit is worth
        // keeping.
        if (counter - newest_ >= kUdpReplayWindow) {
            bits_.fill(0);
        } else {
            // Counters past the old newest are unseen: their bits may hold ones from a lap ago.
            for (uint64_t c = newest_ + 1; c <= counter && c % 64 != 0; ++c) bits_[(c / 64) % bits_.size()] &= ~(uint64_t(1) << (c % 64));
            // The loop above clears up to the word boundary, this one whole words after it. Going
            // from 70 to 200 clears bits 71 to 127 singly, then words 2 and 3; going from 70 to 80
            // clears 71 to 80 and no whole word.
            for (uint64_t w = (newest_ + 64) / 64; w <= counter / 64; ++w) bits_[w % bits_.size()] = 0;
        }
        newest_ = counter;
    }
    bits_[(counter / 64) % bits_.size()] |= uint64_t(1) << (counter % 64);
}

}  // namespace ft::wire
