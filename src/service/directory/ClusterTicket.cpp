// ClusterTicket.cpp -- ticket encoding, signing and checking.
#include "service/directory/ClusterTicket.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "engine/core/Log.h"
#include "net/wire/ByteIo.h"

namespace ft::service {

namespace {

// First byte of each payload; Check answers Malformed for another value, so nodes built with
// different numbers refuse each other's tickets.
constexpr uint8_t kTicketFormat = 1;
constexpr size_t kMacBytes = 32;

// Builds the exact bytes that get signed. Check reads the fields back in this order, so a change
// here needs the same change there.
std::string Payload(const Ticket& t) {
    std::vector<uint8_t> bytes;
    wire::WireWriter w(bytes);
    w.U8(kTicketFormat);
    w.U8(uint8_t(t.kind));
    w.Str(t.node);
    w.Str(t.gameVersion);
    w.Str(t.room);
    // The 64-bit expiry travels as two 32-bit halves, low half first; Check joins them again with
    // a shift.
    w.U32(uint32_t(t.expiresAtMs));
    w.U32(uint32_t(t.expiresAtMs >> 32));
    w.Str(t.nonce);
    return std::string(bytes.begin(), bytes.end());
}

std::string ToHex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    // Unsigned, since a negative char would index outside the digits; byte 0xAF gives 10 and 15,
    // so "af".
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Accepts only the lower-case digits ToHex writes. On a bad digit `out` is left holding the bytes
// decoded so far.
bool FromHex(std::string_view s, std::string& out) {
    if (s.size() % 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(char(hi * 16 + lo));
    }
    return true;
}

}  // namespace

std::string HmacSha256(std::string_view key, std::string_view data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac,
         &len);
    return std::string(reinterpret_cast<char*>(mac), len);
}

std::string SignTicket(const Ticket& t, std::string_view secret) {
    std::string payload = Payload(t);
    // The raw MAC follows the payload without a separator; Check finds it by counting 32 bytes
    // back from the end.
    return ToHex(payload + HmacSha256(secret, payload));
}

const char* TicketCheckName(TicketCheck c) {
    switch (c) {
        case TicketCheck::Ok: return "valid";
        case TicketCheck::Malformed: return "malformed";
        case TicketCheck::BadSignature: return "not signed by this cluster";
        case TicketCheck::WrongNode: return "for another node";
        case TicketCheck::Expired: return "expired";
        case TicketCheck::Reused: return "already used";
        case TicketCheck::TooLong: return "valid for longer than any node issues (a clock far ahead?)";
    }
    return "?";
}

// Leaves the nonce unspent, so Directory can check a ticket first and spend it in a later call.
// `out` is written only on Ok.
TicketCheck TicketVerifier::Check(std::string_view text, uint64_t nowWallMs, Ticket& out) {
    std::string raw;
    // The size test also keeps the subtraction below from wrapping.
    if (!FromHex(text, raw) || raw.size() <= kMacBytes) return TicketCheck::Malformed;
    std::string_view payload(raw.data(), raw.size() - kMacBytes);
    std::string expected = HmacSha256(secret_, payload);
    // Compares in constant time, and before any payload field is parsed.
    if (CRYPTO_memcmp(expected.data(), raw.data() + payload.size(), kMacBytes) != 0) return TicketCheck::BadSignature;

    wire::WireReader r(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    Ticket t;
    uint8_t format = r.U8();
    uint8_t kind = r.U8();
    t.node = r.Str(256);
    t.gameVersion = r.Str(256);
    t.room = r.Str(256);
    uint64_t lo = r.U32(), hi = r.U32();
    t.expiresAtMs = lo | (hi << 32);
    t.nonce = r.Str(256);
    // One test covers all the reads above. The bound on `kind` must hold before the cast below, so
    // it has to name the highest Kind.
    if (!r.ok() || !r.atEnd() || format != kTicketFormat || kind > uint8_t(Ticket::Kind::Watch)) return TicketCheck::Malformed;
    t.kind = Ticket::Kind(kind);
    if (t.node != node_) return TicketCheck::WrongNode;
    // Must precede the lifetime test, whose unsigned subtraction would wrap for a past expiry.
    // With a limit of 60000, a ticket 60001 ms ahead is TooLong.
    if (t.expiresAtMs <= nowWallMs) return TicketCheck::Expired;
    if (t.expiresAtMs - nowWallMs > maxLifetimeMs_) return TicketCheck::TooLong;
    Forget(nowWallMs);
    if (spent_.count(t.nonce)) return TicketCheck::Reused;
    out = std::move(t);
    return TicketCheck::Ok;
}

// Stops at the first unexpired entry, as the soonest is on top. A nonce dropped here belongs to a
// ticket Check already calls Expired, because both treat expiry equal to now as past.
void TicketVerifier::Forget(uint64_t nowWallMs) {
    while (!expiry_.empty() && expiry_.top().first <= nowWallMs) {
        spent_.erase(expiry_.top().second);
        expiry_.pop();
    }
}

bool TicketVerifier::Spend(const std::string& nonce, uint64_t expiresAtMs, uint64_t nowWallMs) {
    Forget(nowWallMs);
    // Without this, a nonce Forget has just dropped could be inserted and accepted again.
    if (expiresAtMs <= nowWallMs) return false;  // expired while the room was looked at
    // Returning on a duplicate keeps one heap entry per remembered nonce.
    if (!spent_.insert(nonce).second) return false;
    expiry_.emplace(expiresAtMs, nonce);
    return true;
}

// Both steps get the same time, so a ticket that passes Check cannot expire before Spend.
TicketCheck TicketVerifier::Verify(std::string_view text, uint64_t nowWallMs, Ticket& out) {
    Ticket t;
    TicketCheck c = Check(text, nowWallMs, t);
    if (c != TicketCheck::Ok) return c;
    if (!Spend(t.nonce, t.expiresAtMs, nowWallMs)) return TicketCheck::Reused;
    out = std::move(t);
    return TicketCheck::Ok;
}

bool ReadSecretFile(const std::string& path, size_t minBytes, std::string& secret, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the secret file '" + path + "'";
        return false;
    }
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    // Measured after trimming: 15 characters and a newline fail a minimum of 16.
    if (s.size() < minBytes) {
        if (error) *error = "the secret in '" + path + "' is shorter than " + std::to_string(minBytes) + " bytes";
        return false;
    }
    secret = std::move(s);
    struct stat st {};
    // Octal 077 covers the group and other bits: mode 0640 leaves 040 and warns, 0600 leaves 0.
    // The secret is accepted either way.
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077))
        Log::Warning("varnet: the secret file '{}' can be read by other users; make it 0600", path);
    return true;
}

}  // namespace ft::service
