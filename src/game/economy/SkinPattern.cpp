// SkinPattern.cpp -- the procedural skin patterns and icons.
#include "game/economy/SkinPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ft {

namespace {

// Paints square skin textures and the icons for skins and cases, computing each pixel from its
// position. GenerateSkinPattern settles three colours and asks PatternAt for the colour at each
// pixel centre; the irregular kinds get their shapes from Fbm, which layers ValueNoise over hashed
// lattice points. Nothing is random between runs: the same pattern and size give the same picture.
// MakeSkinIcon scales such a bitmap into a rounded frame, while MakeCaseIcon draws its picture
// from plain rectangles.
struct KindName {
    SkinPatternKind kind;
    const char* name;
};
// Read in both directions, by name and by kind, so a new kind needs a row here or its name will
// not parse and it is reported as "solid".
constexpr KindName kKinds[] = {
    {SkinPatternKind::Solid, "solid"},       {SkinPatternKind::Stripes, "stripes"},
    {SkinPatternKind::Checker, "checker"},   {SkinPatternKind::Camo, "camo"},
    {SkinPatternKind::Dots, "dots"},         {SkinPatternKind::Waves, "waves"},
    {SkinPatternKind::Gradient, "gradient"}, {SkinPatternKind::Carbon, "carbon"},
    {SkinPatternKind::Hex, "hex"},           {SkinPatternKind::Marble, "marble"},
    {SkinPatternKind::Tiger, "tiger"},       {SkinPatternKind::Digital, "digital"},
    {SkinPatternKind::Zigzag, "zigzag"},     {SkinPatternKind::Rings, "rings"},
};

// Unsigned arithmetic wraps by definition, so large products are fine. The shifts carry high bits
// down into the low ones, which are the bits the callers use.
uint32_t Hash(int x, int y, unsigned seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
float Hash01(int x, int y, unsigned seed) {
    // Keeps 24 bits, as many as a float holds exactly; the result runs from 0 to 1, both included.
    return float(Hash(x, y, seed) & 0xffffff) / float(0xffffff);
}

float Smooth(float t) {
    // Flat at 0 and 1 (0.25 gives about 0.16, 0.5 stays 0.5), so the noise shows no creases along
    // the lattice lines.
    return t * t * (3.0f - 2.0f * t);
}

// Value noise on a lattice of `period` cells that wraps, so the texture tiles.
float ValueNoise(float x, float y, int period, unsigned seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = Smooth(x - float(x0)), fy = Smooth(y - float(y0));
    // The remainder of a negative number is negative in C++, hence the second step: with period
    // 16, -1 becomes 15. Point 16 becomes 0, which joins the right edge to the left.
    auto w = [period](int v) { return ((v % period) + period) % period; };
    float a = Hash01(w(x0), w(y0), seed), b = Hash01(w(x0 + 1), w(y0), seed);
    float c = Hash01(w(x0), w(y0 + 1), seed), d = Hash01(w(x0 + 1), w(y0 + 1), seed);
    return Mathf::LerpUnclamped(Mathf::LerpUnclamped(a, b, fx), Mathf::LerpUnclamped(c, d, fx), fy);
}

// Fractal noise over u, v in [0, 1): `base` lattice cells across, four octaves.
float Fbm(float u, float v, int base, unsigned seed) {
    // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by that sum brings the
    // result back to 0..1. The period doubles along with the coordinates, so each octave still
    // wraps at the texture's edge.
    float sum = 0, amp = 0.5f, norm = 0;
    int period = base;
    for (int o = 0; o < 4; ++o) {
        sum += amp * ValueNoise(u * float(period), v * float(period), period, seed + unsigned(o) * 101u);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}

Color Mix(const Color& a, const Color& b, float t) {
    return Color::Lerp(a, b, t);
}
Color Shade(const Color& c, float f) {
    // A factor above 1 brightens, so the channels are clamped; alpha is left alone.
    return {Mathf::Clamp01(c.r * f), Mathf::Clamp01(c.g * f), Mathf::Clamp01(c.b * f), c.a};
}

Color PatternAt(const SkinPattern& p, const Color& c0, const Color& c1, const Color& c2, float u, float v) {
    const float s = std::max(1.0f, p.scale);
    // A whole number of at least 1, so that stripes and dots repeat a whole number of times across
    // the texture and meet at its edges.
    const int si = std::max(1, int(std::lround(s)));
    switch (p.kind) {
        case SkinPatternKind::Solid:
            return Shade(c0, 0.92f + 0.16f * Fbm(u, v, 16, p.seed));
        case SkinPatternKind::Stripes: {
            // The diagonal position within one repeat: half is c0, then a quarter each of c1 and
            // c2. With si = 4, u = v = 0.1 gives t = 0.8 and so c2.
            float t = (u + v) * float(si);
            float f = t - std::floor(t);
            return f < 0.5f ? c0 : (f < 0.75f ? c1 : c2);
        }
        case SkinPatternKind::Checker: {
            int cx = int(u * float(si)), cy = int(v * float(si));
            return ((cx + cy) & 1) ? c1 : Shade(c0, 0.9f + 0.2f * Hash01(cx, cy, p.seed));
        }
        case SkinPatternKind::Camo: {
            float n = Fbm(u, v, std::max(2, si / 2), p.seed);
            return n < 0.42f ? c0 : (n < 0.56f ? c1 : c2);
        }
        case SkinPatternKind::Dots: {
            float gx = u * float(si), gy = v * float(si);
            // Offset from the centre of the dot's cell, -0.5 to 0.5; the outer radius 0.34 stays
            // below 0.5, so neighbouring dots do not touch.
            float fx = gx - std::floor(gx) - 0.5f, fy = gy - std::floor(gy) - 0.5f;
            float r = std::sqrt(fx * fx + fy * fy);
            return r < 0.28f ? c1 : (r < 0.34f ? c2 : c0);
        }
        case SkinPatternKind::Waves: {
            // The inner sine makes two full turns across u, so the bent bands line up again at the
            // left and right edges.
            float w =
                std::sin((v + 0.08f * std::sin(u * 2.0f * Mathf::PI * 2.0f)) * 2.0f * Mathf::PI * float(si));
            return w > 0.3f ? c1 : (w > -0.3f ? c2 : c0);
        }
        case SkinPatternKind::Gradient: {
            // The high power narrows the sheen to a slanted streak, with brightness from 0.85 to
            // 1.15.
            float sheen = 0.85f + 0.3f * std::pow(std::fabs(std::sin((u * 0.5f + v) * Mathf::PI)), 8.0f);
            return Shade(v < 0.5f ? Mix(c0, c1, v * 2.0f) : Mix(c1, c2, (v - 0.5f) * 2.0f), sheen);
        }
        case SkinPatternKind::Carbon: {
            int cx = int(u * float(si) * 2.0f), cy = int(v * float(si) * 2.0f);
            float fx = u * float(si) * 2.0f - float(cx), fy = v * float(si) * 2.0f - float(cy);
            // Neighbouring cells are shaded along different axes, brightest in the middle and 0.6
            // at the rim, which gives the woven look.
            bool across = ((cx + cy) & 1) != 0;
            float f = across ? fy : fx;
            float lit = 0.6f + 0.4f * std::sin(f * Mathf::PI);
            return Shade(across ? c0 : c1, lit);
        }
        case SkinPatternKind::Hex: {
            // Nearest of two offset lattices gives hexagon-like cells.
            float gx = u * float(si), gy = v * float(si) * 1.1547f;
            float ax = gx - std::floor(gx) - 0.5f, ay = gy - std::floor(gy) - 0.5f;
            float bx = gx + 0.5f - std::floor(gx + 0.5f) - 0.5f,
                  by = gy + 0.5f - std::floor(gy + 0.5f) - 0.5f;
            float da = ax * ax + ay * ay, db = bx * bx + by * by;
            // Almost equal distances to both centres mean the pixel lies on the border between two
            // cells, drawn in c2.
            float edge = std::fabs(std::sqrt(da) - std::sqrt(db));
            int cell = da < db ? int(std::floor(gx)) * 7 + int(std::floor(gy))
                               : int(std::floor(gx + 0.5f)) * 5 + int(std::floor(gy + 0.5f)) * 3;
            if (edge < 0.05f) return c2;
            return (Hash(cell, 3, p.seed) & 1) ? c0 : c1;
        }
        case SkinPatternKind::Marble: {
            float t = Fbm(u, v, 3, p.seed);
            // Zero wherever the noise-shifted position is a whole number; the narrow zone around
            // it becomes the vein.
            float vein = std::fabs(std::sin((u * float(si) + t * 6.0f) * Mathf::PI));
            return vein < 0.12f ? c1 : Mix(c0, c2, std::pow(vein, 3.0f) * 0.5f);
        }
        case SkinPatternKind::Tiger: {
            float warp = Fbm(u, v, 4, p.seed) * 1.6f;
            float band = std::sin((u + warp * 0.35f) * 2.0f * Mathf::PI * float(si));
            return band > 0.55f ? c1 : Mix(c0, c2, Fbm(u, v, 8, p.seed + 7u) * 0.6f);
        }
        case SkinPatternKind::Digital: {
            int cx = int(u * float(si) * 4.0f), cy = int(v * float(si) * 4.0f);
            // The noise is sampled at the block's centre, so a whole block gets one colour: with
            // si = 2 there are 8 blocks a side, and block 3 samples at 3.5 / 8.
            float n = Fbm((float(cx) + 0.5f) / (float(si) * 4.0f), (float(cy) + 0.5f) / (float(si) * 4.0f), 3,
                          p.seed);
            return n < 0.45f ? c0 : (n < 0.58f ? c1 : c2);
        }
        case SkinPatternKind::Zigzag: {
            float x = u * float(si);
            // Falls from 0.5 at the cell's edges to 0 in its middle; added to v, it folds straight
            // bands into a zigzag.
            float tri = std::fabs(x - std::floor(x) - 0.5f);
            float t = (v + tri * 0.5f) * float(si);
            int band = int(std::floor(t)) % 3;
            return band == 0 ? c0 : (band == 1 || band == -2 ? c1 : c2);
        }
        case SkinPatternKind::Rings: {
            float dx = u - 0.5f, dy = v - 0.5f;
            // Reaches si at the middle of each side, so si rings fit between the centre and there.
            float r = std::sqrt(dx * dx + dy * dy) * float(si) * 2.0f;
            float f = r - std::floor(r);
            return f < 0.4f ? c0 : (f < 0.8f ? c1 : c2);
        }
    }
    return c0;
}

}  // namespace

// The match is exact, including case; `out` keeps its value when the name is unknown.
bool ParseSkinPatternKind(std::string_view name, SkinPatternKind& out) {
    for (const auto& k : kKinds)
        if (name == k.name) {
            out = k.kind;
            return true;
        }
    return false;
}

const char* SkinPatternKindName(SkinPatternKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "solid";
}

Bitmap GenerateSkinPattern(const SkinPattern& pattern, int size) {
    size = std::max(1, size);
    const Color c0 = pattern.colors.empty() ? Color::grey() : pattern.colors[0];
    // Missing colours are derived from those given: the second is a darker first, the third
    // halfway between the two.
    const Color c1 = pattern.colors.size() > 1 ? pattern.colors[1] : Shade(c0, 0.55f);
    const Color c2 = pattern.colors.size() > 2 ? pattern.colors[2] : Mix(c0, c1, 0.5f);
    Bitmap img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Half a pixel is added to sample centres, so u and v stay strictly between 0 and 1:
            // size 4 gives 0.125, 0.375, 0.625 and 0.875.
            float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            Color c = PatternAt(pattern, c0, c1, c2, u, v);
            c.a = 1.0f;
            img.Set(x, y, Rgba8::From(c));
        }
    return img;
}

Bitmap MakeSkinIcon(const Bitmap& pattern, int size, Color frame) {
    size = std::max(8, size);
    Bitmap img(size, size, Rgba8{0, 0, 0, 0});
    const float radius = float(size) * 0.18f, border = std::max(2.0f, float(size) * 0.06f);
    const Rgba8 f = Rgba8::From(frame);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance outside the rounded square, negative inside.
            float cx = std::max(
                std::fabs(float(x) + 0.5f - float(size) * 0.5f) - (float(size) * 0.5f - radius), 0.0f);
            float cy = std::max(
                std::fabs(float(y) + 0.5f - float(size) * 0.5f) - (float(size) * 0.5f - radius), 0.0f);
            // At size 100 the radius is 18 and the border 6: d is -18 in the middle, the frame
            // covers -6 to 0, and pixels beyond 0 stay transparent.
            float d = std::sqrt(cx * cx + cy * cy) - radius;
            if (d > 0) continue;
            if (d > -border) {
                img.Set(x, y, f);
            } else if (!pattern.empty()) {
                // Nearest-pixel scaling; x and y are below size, so the result stays inside the
                // pattern.
                int px = x * pattern.width() / size, py = y * pattern.height() / size;
                img.Set(x, y, pattern.At(px, py));
            }
        }
    return img;
}

Bitmap MakeCaseIcon(int size, Color body, Color accent) {
    size = std::max(8, size);
    Bitmap img(size, size, Rgba8{0, 0, 0, 0});
    const Rgba8 b = Rgba8::From(body), dark = Rgba8::From(Shade(body, 0.6f)), a = Rgba8::From(accent);
    // x1 and y1 are exclusive. Size 64 gives columns 6..57 and rows 16..55, with the lid line at
    // row 29.
    const int x0 = size / 10, x1 = size - size / 10, y0 = size / 4, y1 = size - size / 8;
    const int lid = y0 + (y1 - y0) / 3;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            bool edge = x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1 || y == lid;
            bool band = std::abs(x - size / 2) < size / 14;
            bool latch = (std::abs(x - size / 3) < size / 16 || std::abs(x - 2 * size / 3) < size / 16) &&
                         std::abs(y - lid) < size / 14;
            // The order sets what lies on top: latches cover the lid line, dark edges cover the
            // centre band, and the body fills the rest.
            img.Set(x, y, latch ? a : (edge ? dark : (band ? a : b)));
        }
    // Handle on top of the lid.
    for (int y = y0 - size / 10; y < y0; ++y)
        for (int x = size / 2 - size / 6; x < size / 2 + size / 6; ++x)
            if (y == y0 - size / 10 || x == size / 2 - size / 6 || x == size / 2 + size / 6 - 1)
                img.Set(x, y, dark);
    return img;
}

}  // namespace ft
