// Font.cpp -- bakes a TrueType font with stb_truetype (the implementation lives in libstb).
#include "engine/ui/Font.h"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"

namespace ft {

namespace {

// Bakes fixed character ranges of a TrueType file into one atlas and answers glyph and kerning
// queries from the result. Load reads the file, checks it, derives the line metrics, packs the
// ranges and fills the glyph table; on a fatal error it logs and returns null. Default tries the
// search paths in order through Load and keeps the first font that works. The metrics and kerning
// share one scale, that of the bake height.
struct Range {
    uint32_t first, count;
};
// ASCII, Latin-1 letters and signs, Cyrillic, and the dashes, ellipsis and numero sign.
// U+200B (zero-width space) is what escaped player text puts after "<", so it must draw as nothing.
constexpr Range kRanges[] = {{0x20, 95}, {0xA0, 96}, {0x400, 96}, {0x200B, 1}, {0x2013, 2}, {0x2026, 1}, {0x2116, 1}};

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    // An empty file counts as unreadable.
    return !out.empty();
}

}  // namespace

struct Font::Impl {
    // stb_truetype keeps a pointer to these bytes inside info and Kerning still reads through it,
    // so they must stay unchanged for as long as the font lives.
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
};

Font::~Font() = default;

std::unique_ptr<Font> Font::Load(const std::string& path) {
    auto font = std::unique_ptr<Font>(new Font());
    font->impl_ = std::make_unique<Impl>();
    Impl& im = *font->impl_;
    if (!ReadFile(path, im.ttf)) {
        Log::Error("Font: cannot read \"{}\"", path);
        return nullptr;
    }
    // stb_truetype trusts its input; check the header before handing the file over.
    int offset = im.ttf.size() >= 12 ? stbtt_GetFontOffsetForIndex(im.ttf.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&im.info, im.ttf.data(), offset)) {
        Log::Error("Font: \"{}\" is not a TrueType font", path);
        return nullptr;
    }
    font->path_ = path;
    // Maps the font's ascent-to-descent span to the bake height, so ascent_ and descent_ below add
    // up to kBakePixelHeight.
    font->scale_ = stbtt_ScaleForPixelHeight(&im.info, kBakePixelHeight);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&im.info, &asc, &desc, &gap);
    font->ascent_ = float(asc) * font->scale_;
    // The font gives the descent as a negative number below the baseline; it is stored as a
    // positive distance.
    font->descent_ = float(-desc) * font->scale_;
    font->lineGap_ = float(gap) * font->scale_;

    font->atlas_.assign(size_t(kAtlasSize) * kAtlasSize, 0);
    stbtt_pack_context pack;
    // The atlas has one byte per pixel, and a padding of 1 keeps neighbouring glyphs from
    // touching.
    if (!stbtt_PackBegin(&pack, font->atlas_.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr)) {
        Log::Error("Font: cannot start packing \"{}\"", path);
        return nullptr;
    }
    // 2x1 oversampling sharpens horizontal positioning and still fits the atlas.
    stbtt_PackSetOversampling(&pack, 2, 1);
    std::vector<std::vector<stbtt_packedchar>> packed;
    std::vector<stbtt_pack_range> ranges;
    for (const Range& r : kRanges) packed.emplace_back(r.count);
    for (size_t i = 0; i < std::size(kRanges); ++i) {
        stbtt_pack_range pr{};
        pr.font_size = kBakePixelHeight;
        pr.first_unicode_codepoint_in_range = int(kRanges[i].first);
        pr.num_chars = int(kRanges[i].count);
        // The packer writes its results through this pointer, so packed must hold its full-size
        // arrays before this loop and outlive the packing.
        pr.chardata_for_range = packed[i].data();
        ranges.push_back(pr);
    }
    int ok = stbtt_PackFontRanges(&pack, im.ttf.data(), 0, ranges.data(), int(ranges.size()));
    stbtt_PackEnd(&pack);
    if (!ok) Log::Warning("Font: not every glyph of \"{}\" fit the atlas; missing ones draw as '?'", path);

    for (size_t i = 0; i < std::size(kRanges); ++i) {
        for (uint32_t c = 0; c < kRanges[i].count; ++c) {
            const stbtt_packedchar& pc = packed[i][c];
            if (pc.x1 <= pc.x0 && pc.xadvance == 0) continue;  // not in the font or not packed
            // Starting the pen at 0,0 makes the quad relative to the glyph's origin. The final 0
            // of the call below turns off rounding to whole pixels.
            float x = 0, y = 0;
            stbtt_aligned_quad q;
            stbtt_GetPackedQuad(packed[i].data(), kAtlasSize, kAtlasSize, int(c), &x, &y, &q, 0);
            Glyph g{q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1, pc.xadvance};
            uint32_t cp = kRanges[i].first + c;
            // Index 0 is the font's own missing-character glyph. Leaving it out of the table makes
            // GetGlyph return the '?' fallback; the two spaces are exempt.
            if (cp != 0x20 && cp != 0xA0 && stbtt_FindGlyphIndex(&im.info, int(cp)) == 0) continue;
            font->glyphs_[cp] = g;
        }
    }
    auto q = font->glyphs_.find('?');
    // Copied by value, so later lookups do not depend on the map entry. A font without '?' leaves
    // fallback_ at its initial value.
    if (q != font->glyphs_.end()) font->fallback_ = q->second;
    return font;
}

const Glyph& Font::GetGlyph(uint32_t cp) const {
    auto it = glyphs_.find(cp);
    return it == glyphs_.end() ? fallback_ : it->second;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
    // stb_truetype returns unscaled font units; the scale turns them into pixels at the bake
    // height.
    return float(stbtt_GetCodepointKernAdvance(&impl_->info, int(a), int(b))) * scale_;
}

std::vector<std::string> Font::DefaultSearchPaths() {
    std::vector<std::string> paths;
    // Order is priority. This variable names a font file and is used as it stands, while the asset
    // directories get the file name appended. Nothing is checked for existence here.
    if (const char* env = std::getenv("FIRETEAM_FONT")) paths.emplace_back(env);
    if (const char* assets = std::getenv("FIRETEAM_ASSETS")) paths.push_back(std::string(assets) + "/fonts/DejaVuSans.ttf");
#ifdef FT_ASSET_DIR
    paths.push_back(std::string(FT_ASSET_DIR) + "/fonts/DejaVuSans.ttf");
#endif
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
                            "/usr/share/fonts/dejavu-sans-fonts", "/usr/local/share/fonts"})
        paths.push_back(std::string(dir) + "/DejaVuSans.ttf");
    return paths;
}

Font* Font::Default() {
    // The search runs once, on the first call, and its outcome is kept even if it is null:
    // changing the environment later has no effect. The static owns the font, so callers must not
    // delete it.
    static std::unique_ptr<Font> font = [] {
        std::vector<std::string> paths = DefaultSearchPaths();
        for (const std::string& p : paths) {
            std::error_code ec;
            // With the error_code overload, a path that cannot be examined counts as no file
            // instead of throwing.
            if (std::filesystem::is_regular_file(p, ec)) {
                auto f = Load(p);
                // A file that exists but fails to load does not end the search; the next path is
                // tried.
                if (f) return f;
            }
        }
        std::string tried;
        for (const std::string& p : paths) tried += "\n  " + p;
        Log::Error("Font: DejaVuSans.ttf not found; interface text will not show. Install the Debian package "
                   "fonts-dejavu-core or set FIRETEAM_FONT to a .ttf file. Looked in:{}", tried);
        return std::unique_ptr<Font>();
    }();
    return font.get();
}

}  // namespace ft
