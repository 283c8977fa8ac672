// SecureRandom.cpp -- libsodium's randombytes (getrandom underneath).
#include "net/wire/SecureRandom.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ft::wire {

namespace {

void EnsureSodium() {
    // sodium_init is thread-safe and idempotent; a failure means no secure source at all, and
    // carrying on with guessable secrets would be worse than stopping.
    static const bool ready = [] {
        if (sodium_init() < 0) {
            std::fputs("fatal: libsodium could not be initialised (no secure random source)\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

}  // namespace

void SecureRandomBytes(void* out, size_t bytes) {
    EnsureSodium();
    randombytes_buf(out, bytes);
}

uint32_t SecureRandom32() {
    uint32_t v;
    SecureRandomBytes(&v, sizeof v);
    return v;
}

uint64_t SecureRandom64() {
    uint64_t v;
    SecureRandomBytes(&v, sizeof v);
    return v;
}

std::string SecureRandomHex(size_t bytes) {
    std::vector<uint8_t> raw(bytes);
    SecureRandomBytes(raw.data(), bytes);
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes * 2);
    for (uint8_t b : raw) {
        s.push_back(kDigits[b >> 4]);
        s.push_back(kDigits[b & 15]);
    }
    return s;
}

}  // namespace ft::wire
