// TextLayout.h -- places the glyphs of a (rich) text in a box: wrapping, alignment, line spacing.
//
// Coordinates of the result are the box's own, in the same units as the box size (canvas units
// for interface text): origin at the box's top-left corner, x right, y DOWN. The renderer's
// world-space name tags may use it as well.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/Font.h"

namespace ft {

// Where text sits in its box, as the nine cells of a 3x3 grid.
enum class TextAnchor : uint8_t {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

struct TextSettings {
    int fontSize = 14;
    Color color = Color::white();
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;           // horizontal: break lines at spaces to fit the width
    bool truncate = false;      // vertical: drop lines that do not fit the height
    bool richText = true;
    float lineSpacing = 1.0f;
};

struct LaidOutGlyph {
    Rect rect;               // box space (y down)
    Vector2 uv0, uv1;        // atlas uv of the rect's top-left and bottom-right corners
    Color color;
};

struct TextLayoutResult {
    std::vector<LaidOutGlyph> glyphs;
    // Every code point of the visible text (tags removed), in order, with the pen position before
    // it; one more entry marks the end. For carets and clicks in text fields.
    struct Slot {
        size_t byte = 0;   // offset in the visible text
        float x = 0;       // box space
        int line = 0;
    };
    std::vector<Slot> slots;
    struct Line {
        float top = 0, height = 0;
    };
    std::vector<Line> lines;
    float contentWidth = 0, contentHeight = 0;  // widest line, sum of line heights
};

// `box` is only the size (width, height) of the box. A null font lays out nothing.
TextLayoutResult LayoutText(const Font* font, std::string_view text, const TextSettings& settings, Vector2 box);
// The text without its tags, as LayoutText's slots index it.
std::string VisibleText(std::string_view text, bool richText);

// UTF-8 helpers: decode one code point at `i` (advancing it); invalid bytes read as U+FFFD.
uint32_t DecodeUtf8(std::string_view s, size_t& i);
void AppendUtf8(std::string& out, uint32_t cp);
size_t CountCodepoints(std::string_view s);

}  // namespace ft
