// TextLayout.cpp -- greedy line breaking at spaces, then per-line alignment.
#include "engine/ui/TextLayout.h"

#include <algorithm>

#include "engine/ui/RichText.h"

namespace ft {

// Decodes UTF-8 and lays text out in a box. LayoutText flattens the styled spans into one array of
// characters, gives each its advance, cuts the array into line ranges, stacks those lines
// downwards, and finally emits glyph rectangles and caret slots. Decoding needs an index inside
// the string and moves it at least one byte even on malformed input, so the loops built on it end.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The number of continuation bytes the lead byte announces; -1 for a byte that cannot start a
    // character.
    int n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload: five, four or three bits for n = 1, 2 or 3. C3 A9
    // gives 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        if (!cont(i + size_t(k))) {
            // Only the lead byte is skipped, so whatever follows a broken sequence is still
            // decoded: E2 41 gives U+FFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    }
    i += size_t(n) + 1;
    return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// A malformed byte that decodes to U+FFFD counts as one character, in step with the characters
// LayoutText creates.
size_t CountCodepoints(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) DecodeUtf8(s, i);
    return n;
}

// With rich text on, this is the string that the byte offsets in LayoutText's slots refer to,
// since both join the parsed spans in order.
std::string VisibleText(std::string_view text, bool richText) {
    if (!richText) return std::string(text);
    std::string out;
    for (auto& span : ParseRichText(text)) out += span.text;
    return out;
}

namespace {

struct Char {
    uint32_t cp;
    size_t byte;
    Color color;
    float size;
    float advance = 0;  // box units, kerning with the next char included
};

}  // namespace

// A null font gives an empty result. Otherwise even empty text forms one line, which only
// truncation can remove.
TextLayoutResult LayoutText(const Font* font, std::string_view text, const TextSettings& st, Vector2 box) {
    TextLayoutResult out;
    if (!font) return out;
    std::vector<Char> chars;
    size_t byte = 0;
    auto addSpan = [&](std::string_view s, Color color, float size) {
        for (size_t i = 0; i < s.size();) {
            size_t at = i;
            uint32_t cp = DecodeUtf8(s, i);
            chars.push_back({cp, byte + at, color, size});
        }
        // Carries the offset across spans, so positions count visible bytes and leave out the
        // tags.
        byte += s.size();
    };
    if (st.richText) {
        for (auto& span : ParseRichText(text)) {
            // A tagged colour replaces the text's colour but still fades with it.
            Color c = span.hasColor ? Color{span.color.r, span.color.g, span.color.b, span.color.a * st.color.a} : st.color;
            addSpan(span.text, c, float(span.size > 0 ? span.size : st.fontSize));
        }
    } else {
        addSpan(text, st.color, float(st.fontSize));
    }
    const float bake = Font::kBakePixelHeight;
    for (size_t i = 0; i < chars.size(); ++i) {
        Char& c = chars[i];
        if (c.cp == '\n') continue;
        // A pair's kerning moves the second glyph, so it belongs to the first one's advance.
        const bool paired = i + 1 < chars.size() && chars[i + 1].cp != '\n';
        const float k = paired ? font->Kerning(c.cp, chars[i + 1].cp) : 0.0f;
        // Font metrics are in baked pixels; size / bake brings them to box units. A newline is
        // skipped above and keeps advance 0.
        c.advance = (font->GetGlyph(c.cp).advance + k) * c.size / bake;
    }

    // Break into lines: [begin, end) ranges of chars; a consumed space or newline is not in a line.
    struct LineRange {
        size_t begin, end;
    };
    std::vector<LineRange> ranges;
    // SIZE_MAX means the current line has no space to break at yet.
    size_t lineStart = 0, lastSpace = SIZE_MAX;
    float width = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].cp == '\n') {
            ranges.push_back({lineStart, i});
            lineStart = i + 1;
            lastSpace = SIZE_MAX;
            width = 0;
            continue;
        }
        if (chars[i].cp == ' ') lastSpace = i;
        width += chars[i].advance;
        // Spaces may hang over the edge without forcing a break, and i > lineStart keeps at least
        // one character on a line however narrow the box. The small tolerance stops rounding from
        // wrapping text that just fits.
        if (st.wrap && width > box.x + 1e-3f && i > lineStart && chars[i].cp != ' ') {
            // With advances of 10 and a box 40 wide, "aa bb" overflows at the last b and breaks at
            // the space, which is dropped; "abcde" has no space and breaks before e. A space that
            // opens the line is not used, as it would leave an empty line.
            size_t breakAt = (lastSpace != SIZE_MAX && lastSpace > lineStart) ? lastSpace : i;
            ranges.push_back({lineStart, breakAt});
            lineStart = breakAt == i ? i : breakAt + 1;
            lastSpace = SIZE_MAX;
            width = 0;
            // Characters after the break have already been passed, so their widths are summed
            // again for the new line.
            for (size_t k = lineStart; k <= i; ++k) width += chars[k].advance;
        }
    }
    // Pushed even when empty, so text ending in a newline gets a blank last line.
    ranges.push_back({lineStart, chars.size()});

    float lineUnit = font->lineHeight() / bake;
    float ascentUnit = font->ascent() / bake;
    float y = 0;
    struct Placed {
        LineRange r;
        float top, height, baseline, width;
    };
    std::vector<Placed> placed;
    for (const LineRange& r : ranges) {
        // A blank line takes the text's own font size; other lines are as tall as their largest
        // character needs.
        float size = float(st.fontSize);
        if (r.end > r.begin) {
            size = 0;
            for (size_t i = r.begin; i < r.end; ++i) size = std::max(size, chars[i].size);
        }
        float h = size * lineUnit * st.lineSpacing;
        // The first line that does not fit ends the layout, so later, smaller lines are dropped
        // too.
        if (st.truncate && y + h > box.y + 1e-3f) break;
        float w = 0, trimmed = 0;
        for (size_t i = r.begin; i < r.end; ++i) {
            w += chars[i].advance;
            // Trailing spaces are left out of the width used for alignment; "ab " with advances of
            // 10 measures 20, not 30.
            if (chars[i].cp != ' ') trimmed = w;
        }
        placed.push_back({r, y, h, y + size * ascentUnit, trimmed});
        y += h;
        out.contentWidth = std::max(out.contentWidth, trimmed);
    }
    out.contentHeight = y;

    // Reads the anchor as a row-by-row 3 by 3 grid: value 5 is column 2, row 1. Reordering the
    // enum would break this.
    int col = int(st.alignment) % 3, row = int(st.alignment) / 3;
    // Goes negative when the text is taller than the box: 60 in a box of 40, centred, starts at
    // -10 and overflows equally at both ends.
    float yOffset = row == 0 ? 0.0f : row == 1 ? (box.y - y) * 0.5f : box.y - y;
    size_t visibleEnd = placed.empty() ? 0 : placed.back().r.end;
    for (size_t li = 0; li < placed.size(); ++li) {
        const Placed& p = placed[li];
        float x = col == 0 ? 0.0f : col == 1 ? (box.x - p.width) * 0.5f : box.x - p.width;
        out.lines.push_back({p.top + yOffset, p.height});
        // Slots also cover the space or newline that ended this line.
        size_t slotEnd = li + 1 < placed.size() ? placed[li + 1].r.begin : p.r.end;
        for (size_t i = p.r.begin; i < slotEnd; ++i) {
            out.slots.push_back({chars[i].byte, x, int(li)});
            // The separator gets a slot at the line's end but draws nothing and does not move x.
            if (i >= p.r.end) continue;
            const Char& c = chars[i];
            if (c.cp != ' ' && c.cp != 0xA0) {
                const Glyph& g = font->GetGlyph(c.cp);
                float s = c.size / bake;
                float baseline = p.baseline + yOffset;
                Rect r{x + g.x0 * s, baseline + g.y0 * s, (g.x1 - g.x0) * s, (g.y1 - g.y0) * s};
                if (r.width > 0 && r.height > 0) out.glyphs.push_back({r, {g.u0, g.v0}, {g.u1, g.v1}, c.color});
            }
            x += c.advance;
        }
        // One closing slot gives the caret a place after the last shown character, and gives empty
        // text its only slot. After truncation its byte is that of the first character not shown.
        if (li + 1 == placed.size()) out.slots.push_back({visibleEnd < chars.size() ? chars[visibleEnd].byte : byte, x, int(li)});
    }
    return out;
}

}  // namespace ft
