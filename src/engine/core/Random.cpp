// Random.cpp -- uniform generators.
#include "engine/core/Random.h"

namespace ft {

namespace {
Random& ProcessRandom() {
    static Random r(0xf1e7ea);
    return r;
}
// Each thread has its own pointer, null until set. It does not own the generator, which must
// outlive its time as current.
thread_local Random* t_current = nullptr;
}  // namespace

Random::Random(uint64_t seed) : engine_(seed) {}

float Random::Range(float min, float max) {
    // 2^24 + 1 evenly spaced points so both ends can come out.
    constexpr uint32_t steps = 1u << 24;
    // The distribution includes both bounds, and every k up to 2^24 converts to float exactly, so
    // k = steps yields a factor of 1.
    uint64_t k = std::uniform_int_distribution<uint64_t>(0, steps)(engine_);
    return min + (max - min) * (float(k) / float(steps));
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(engine_);
}

Random& Random::Current() { return t_current ? *t_current : ProcessRandom(); }

void SetCurrentRandom(Random* r) { t_current = r; }

}  // namespace ft
