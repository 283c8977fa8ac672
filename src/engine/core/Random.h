// Random.h -- uniform random numbers: floats in a closed range, integers in [min, max).
#pragma once

#include <cstdint>
#include <random>

namespace ft {

class Random {
public:
    explicit Random(uint64_t seed = 0x5eed);
    void Seed(uint64_t seed) { engine_.seed(seed); }
    // Uniform in [min, max] (both ends reachable).
    float Range(float min, float max);
    // Uniform in [min, max); returns min when max <= min.
    int Range(int min, int max);
    float value() { return Range(0.0f, 1.0f); }  // [0, 1]
    std::mt19937_64& engine() { return engine_; }

    // The running context's generator (a process-wide one outside any context).
    static Random& Current();
    static float RangeF(float min, float max) { return Current().Range(min, max); }
    static int RangeI(int min, int max) { return Current().Range(min, max); }

private:
    std::mt19937_64 engine_;
};

// Used by Context when it becomes current; tests never need it.
void SetCurrentRandom(Random* r);

}  // namespace ft
