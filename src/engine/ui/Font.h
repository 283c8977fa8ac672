// Font.h -- a TrueType font baked once into an 8-bit coverage atlas, with glyph metrics.
//
// Baked at `kBakePixelHeight` and scaled to any font size when text is laid out. Covers ASCII,
// Latin-1, Cyrillic (U+0400..U+045F) and a few punctuation marks; other code points draw as '?'.
// Loads from a file only: no GPU is needed, so headless runs and tests lay out text too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

struct Glyph {
    // Quad relative to the pen position on the baseline, in baked pixels; y grows downward.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas uv, v = 0 at the top row
    float advance = 0;                     // baked pixels
};

class Font {
public:
    static constexpr float kBakePixelHeight = 48.0f;
    static constexpr int kAtlasSize = 1024;

    // Loads and bakes; on failure returns null and logs why.
    static std::unique_ptr<Font> Load(const std::string& ttfPath);
    // The interface font (DejaVu Sans), loaded on first use and shared by every context. Null if
    // it cannot be found (the error, logged once, names where it looked and how to fix it).
    static Font* Default();
    // Where the default font is searched: $FIRETEAM_FONT, the asset folders, then system folders.
    static std::vector<std::string> DefaultSearchPaths();

    const Glyph& GetGlyph(uint32_t codepoint) const;
    bool HasGlyph(uint32_t codepoint) const { return glyphs_.count(codepoint) != 0; }
    // Kerning between two code points, baked pixels.
    float Kerning(uint32_t a, uint32_t b) const;
    float ascent() const { return ascent_; }    // baked pixels above the baseline
    float descent() const { return descent_; }  // baked pixels below (positive)
    float lineHeight() const { return ascent_ + descent_ + lineGap_; }

    int atlasWidth() const { return kAtlasSize; }
    int atlasHeight() const { return kAtlasSize; }
    // One byte of coverage per pixel, rows top to bottom.
    const std::vector<uint8_t>& atlasPixels() const { return atlas_; }
    const std::string& path() const { return path_; }

    ~Font();

private:
    Font() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    std::vector<uint8_t> atlas_;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    Glyph fallback_;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;
    float scale_ = 1;
};

}  // namespace ft
