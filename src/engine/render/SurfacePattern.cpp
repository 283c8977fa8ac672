// SurfacePattern.cpp -- the pattern functions: tiling value noise, fractal sums and cell patterns.
#include "engine/render/SurfacePattern.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Texture.h"

namespace ft {

namespace {

// Bakes a named surface pattern into an RGBA texture, one pixel at a time. BakeSurface turns each
// pixel into tile coordinates between 0 and 1, Evaluate passes them to the function of the chosen
// pattern, and the returned brightness and height are packed into colour and alpha. The patterns
// are built from hashed lattice values, smoothed into noise and summed in octaves. Nothing is kept
// between calls, so the pixels depend only on pattern, size and seed.
constexpr float kTau = 6.2831853f;

// The defaults are a neutral, flat surface, which Evaluate returns when no case matches.
struct Sample {
    float shade = 1;   // brightness multiplier, about 0.5 .. 1.2
    // Clamped to 0..1 when baked; the Relief shader code uses only its slope, so a constant height
    // shades flat.
    float height = 0.5f;
};

// Works in unsigned arithmetic, where negative coordinates and overflow wrap in a defined way.
uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Keeps 24 bits because a float holds them exactly; the result runs from 0 to 1, both included.
float Hash01(int x, int y, uint32_t seed) { return float(Hash(x, y, seed) & 0xffffff) / float(0xffffff); }

// The remainder of a negative number is negative in C++, hence the second step: Wrap(-1, 4) gives
// 3, and Wrap(4, 4) gives 0.
int Wrap(int i, int period) { return ((i % period) + period) % period; }

// Value noise on a lattice of `period` cells per tile, so it repeats at u, v = 1.
float Noise(float u, float v, int period, uint32_t seed) {
    const float x = u * float(period), y = v * float(period);
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    // Smoothed weights have zero slope at the lattice points, so cell borders do not show as
    // creases.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // Wrapping the neighbour makes the last cell blend back into column or row 0.
    auto at = [&](int dx, int dy) { return Hash01(Wrap(ix + dx, period), Wrap(iy + dy, period), seed); };
    const float a = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const float b = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return a + (b - a) * sy;
}

float Fractal(float u, float v, int period, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Doubling the period keeps a whole number of cells per tile in every octave, and the seed
        // step stops octaves from repeating each other.
        sum += Noise(u, v, period << o, seed + uint32_t(o) * 17u) * amp;
        norm += amp;
        amp *= 0.5f;
    }
    // Brings the sum back to 0..1: three octaves weigh 0.5 + 0.25 + 0.125 = 0.875. Needs at least
    // one octave, or this divides zero by zero.
    return sum / norm;
}

// Eased ramp from 0 at e0 to 1 at e1, flat outside; the two edges must differ.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Sample Concrete(float u, float v, uint32_t seed) {
    const float n = Fractal(u, v, 4, 5, seed);
    const float pits = Noise(u, v, 64, seed + 9) > 0.93f ? 0.75f : 1.0f;
    // Formwork seams where the tile meets itself, faint.
    const float seam = std::min({u, 1 - u, v, 1 - v}) < 0.006f ? 0.82f : 1.0f;
    // Pits and seams scale both values, so dark spots are also sunken.
    return {(0.82f + 0.3f * n) * pits * seam, n * pits * seam};
}

Sample Brick(float u, float v, uint32_t seed) {
    constexpr int rows = 8, perRow = 4;
    const float y = v * rows;
    const int row = int(y);
    // Odd rows shift by half a brick. The row count must stay even, or the bond would break where
    // tiles meet.
    const float x = u * perRow + (row % 2 ? 0.5f : 0.0f);
    const int col = int(std::floor(x));
    const float fx = x - float(col), fy = y - float(row);
    // A brick cell is twice as wide as high, so halving the vertical distance gives joints of
    // equal thickness.
    const float mortar = std::min({fx, 1 - fx, (fy) * 0.5f, (1 - fy) * 0.5f});
    const float inBrick = Smooth(0.02f, 0.045f, mortar);
    // The brick cut by the tile edge keeps one tone: at u = 0.95 in an odd row x is 4.3, and
    // column 4 wraps to 0, the half brick at the left.
    const float tone = 0.82f + 0.3f * Hash01(Wrap(col, perRow), row, seed);
    const float grain = Fractal(u, v, 16, 3, seed + 3);
    const float shade = (tone * (0.9f + 0.2f * grain)) * inBrick + 0.62f * (1 - inBrick);
    return {shade, inBrick * (0.7f + 0.3f * grain)};
}

Sample Plate(float u, float v, uint32_t seed) {
    constexpr int cells = 2;
    const float x = u * cells, y = v * cells;
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    const float edge = std::min({fx, 1 - fx, fy, 1 - fy});
    const float seam = Smooth(0.005f, 0.015f, edge);
    float rivet = 0;
    for (float cx : {0.06f, 0.94f})
        for (float cy : {0.06f, 0.94f}) {
            const float d = std::hypot(fx - cx, fy - cy);
            rivet = std::max(rivet, 1 - Smooth(0.0f, 0.022f, d));
        }
    const float wear = Fractal(u, v, 8, 4, seed);
    const float tone = 0.88f + 0.08f * Hash01(int(x) % cells, int(y) % cells, seed);
    // Height is 0 in the seam, 0.5 on the plate and 1 at a rivet's centre.
    return {(tone + 0.18f * (wear - 0.5f)) * (0.7f + 0.3f * seam) + 0.12f * rivet, 0.5f * seam + 0.5f * rivet};
}

Sample Corrugated(float u, float v, uint32_t seed) {
    const float wave = 0.5f + 0.5f * std::sin(u * kTau * 12);
    const float rust = Fractal(u, v, 4, 4, seed);
    const float streak = Fractal(u * 0.25f, v, 8, 2, seed + 5);
    // Only the wave shapes the relief; rust and streaks just darken.
    return {0.76f + 0.26f * wave - 0.18f * Smooth(0.6f, 0.8f, rust) - 0.06f * streak, wave};
}

Sample Planks(float u, float v, uint32_t seed) {
    constexpr int planks = 5;
    const float y = v * planks;
    const int row = int(y);
    const float fy = y - float(row);
    const float gap = Smooth(0.0f, 0.05f, std::min(fy, 1 - fy));
    // Hashing the row alone gives a plank one tone along its length; column 1 of the same hash
    // shifts its grain.
    const float tone = 0.78f + 0.3f * Hash01(row, 0, seed);
    // Grain: noise stretched along the plank.
    const float grain = Noise(u * 0.5f + Hash01(row, 1, seed), v * 4, 32, seed + 2);
    const float knots = Noise(u, v, 6, seed + 7) > 0.86f ? 0.8f : 1.0f;
    return {(tone + 0.16f * (grain - 0.5f)) * knots * (0.55f + 0.45f * gap), gap * (0.8f + 0.2f * grain)};
}

Sample Sand(float u, float v, uint32_t seed) {
    const float n = Fractal(u, v, 4, 5, seed);
    // The noise bends the ten ripples by up to 0.08 of a tile, which is 0.8 of their spacing.
    const float ripple = 0.5f + 0.5f * std::sin((v + 0.08f * Noise(u, v, 4, seed + 1)) * kTau * 10);
    const float grains = Hash01(int(u * 256), int(v * 256), seed + 4);
    return {0.86f + 0.14f * n + 0.06f * ripple + 0.08f * (grains - 0.5f), 0.6f * ripple + 0.4f * n};
}

Sample Grass(float u, float v, uint32_t seed) {
    const float patch = Fractal(u, v, 4, 3, seed);
    const float blades = Fractal(u, v, 64, 2, seed + 6);
    // Patches change brightness only; the relief follows the blades.
    return {0.7f + 0.25f * patch + 0.25f * (blades - 0.5f), blades};
}

Sample Asphalt(float u, float v, uint32_t seed) {
    const float n = Fractal(u, v, 8, 3, seed);
    const float grit = Hash01(int(u * 512), int(v * 512), seed + 8);
    // Keeps the thin band where the noise crosses 0.5, which traces narrow winding lines.
    const float cracks = std::fabs(Noise(u, v, 6, seed + 2) - 0.5f) < 0.012f ? 0.7f : 1.0f;
    return {(0.85f + 0.15f * n + 0.18f * (grit - 0.5f)) * cracks, 0.5f + 0.5f * (grit - 0.5f) * cracks};
}

Sample Water(float u, float v, uint32_t seed) {
    const float w = Fractal(u, v, 4, 4, seed);
    return {0.9f + 0.2f * w, w};
}

Sample Fabric(float u, float v, uint32_t seed) {
    const float weave = 0.5f + 0.25f * std::sin(u * kTau * 12) + 0.25f * std::sin(v * kTau * 12);
    const float n = Fractal(u, v, 8, 3, seed);
    return {0.86f + 0.1f * weave + 0.1f * n, weave};
}

Sample Evaluate(SurfacePattern p, float u, float v, uint32_t seed) {
    switch (p) {
    case SurfacePattern::Concrete: return Concrete(u, v, seed);
    case SurfacePattern::Brick: return Brick(u, v, seed);
    case SurfacePattern::Plate: return Plate(u, v, seed);
    case SurfacePattern::Corrugated: return Corrugated(u, v, seed);
    case SurfacePattern::Planks: return Planks(u, v, seed);
    case SurfacePattern::Sand: return Sand(u, v, seed);
    case SurfacePattern::Grass: return Grass(u, v, seed);
    case SurfacePattern::Asphalt: return Asphalt(u, v, seed);
    case SurfacePattern::Water: return Water(u, v, seed);
    case SurfacePattern::Fabric: return Fabric(u, v, seed);
    }
    return {};
}

}  // namespace

std::optional<SurfacePattern> SurfacePatternNamed(const std::string& name) {
    static const std::pair<const char*, SurfacePattern> names[] = {
        {"concrete", SurfacePattern::Concrete}, {"brick", SurfacePattern::Brick},   {"plate", SurfacePattern::Plate},
        {"corrugated", SurfacePattern::Corrugated}, {"planks", SurfacePattern::Planks}, {"sand", SurfacePattern::Sand},
        {"grass", SurfacePattern::Grass},       {"asphalt", SurfacePattern::Asphalt}, {"water", SurfacePattern::Water},
        {"fabric", SurfacePattern::Fabric},
    };
    // The match is exact and case-sensitive; any other name gives an empty result.
    for (const auto& [n, p] : names)
        if (name == n) return p;
    return std::nullopt;
}

std::shared_ptr<Texture> BakeSurface(SurfacePattern pattern, int size, uint32_t seed) {
    size = std::clamp(size, 4, 2048);
    auto tex = std::make_shared<Texture>(size, size, TextureFormat::Rgba8);
    std::vector<uint8_t>& px = tex->data();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Sampling at pixel centres keeps u and v strictly inside 0..1, so row = int(v * 8) in
            // Brick cannot reach 8.
            const Sample s = Evaluate(pattern, (float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size), seed);
            // Brightness is stored halved so a shade above 1 survives 8 bits; the material's
            // colour is doubled to match.
            const auto shade = uint8_t(std::clamp(s.shade * 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f);
            uint8_t* p = &px[(size_t(y) * size + size_t(x)) * 4];
            p[0] = p[1] = p[2] = shade;
            p[3] = uint8_t(std::clamp(s.height, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    // Writes through data() are not noticed by the texture, so the version has to be raised by
    // hand.
    tex->MarkChanged();
    return tex;
}

}  // namespace ft
