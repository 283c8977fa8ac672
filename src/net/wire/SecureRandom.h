// SecureRandom.h -- bytes a peer must not guess (tickets, session ids, keys), from the system's
// secure source. A seeded generator gives its state away in a few hundred outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ft::wire {

void SecureRandomBytes(void* out, size_t bytes);
uint32_t SecureRandom32();
uint64_t SecureRandom64();
// `bytes` random bytes as lowercase hex (twice as many characters).
std::string SecureRandomHex(size_t bytes);

}  // namespace ft::wire
