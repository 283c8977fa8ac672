// SkinPattern.h -- procedural skin textures: a pattern kind with colours, scale and seed -> RGBA8.
//
// Every skin of the catalogue names one of these; the same description always gives the same
// pixels, so skins look alike on every client without shipping picture files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Bitmap.h"

namespace ft {

enum class SkinPatternKind {
    Solid,     // one colour with a faint grain (the default skin)
    Stripes,   // diagonal bands
    Checker,   // squares
    Camo,      // blotches from layered value noise, three colours
    Dots,      // round spots on a grid
    Waves,     // sine bands
    Gradient,  // vertical blend with a soft sheen
    Carbon,    // woven diagonal fibre
    Hex,       // hexagonal cells with outlines
    Marble,    // turbulent veins
    Tiger,     // warped dark stripes
    Digital,   // pixel camouflage
    Zigzag,    // chevron bands
    Rings,     // concentric circles
};

struct SkinPattern {
    SkinPatternKind kind = SkinPatternKind::Solid;
    std::vector<Color> colors;  // 1..3 colours; missing ones are derived from the first
    float scale = 8.0f;         // repeats across the texture (cells, bands, spots)
    unsigned seed = 1;          // varies the noise-based kinds
};

// Null name for an unknown kind (the caller reports it).
bool ParseSkinPatternKind(std::string_view name, SkinPatternKind& out);
const char* SkinPatternKindName(SkinPatternKind kind);

// A size x size picture that tiles seamlessly where the kind allows.
[[nodiscard]] Bitmap GenerateSkinPattern(const SkinPattern& pattern, int size = 128);

// A list picture of the pattern: the pattern in a rounded frame of `frame` colour.
[[nodiscard]] Bitmap MakeSkinIcon(const Bitmap& pattern, int size, Color frame);
// A case picture: a box of `body` colour with a lid, latches and a band of `accent`.
[[nodiscard]] Bitmap MakeCaseIcon(int size, Color body, Color accent);

}  // namespace ft
