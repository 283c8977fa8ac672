// Text.cpp -- lays out and emits glyph quads.
#include "engine/ui/Text.h"

namespace ft {

namespace {
// Gathers the widget's fields into one settings value, lays the text out for a box size and turns
// the glyphs into quads. The last layout is kept and reused until the box, font, text or a setting
// differs, so fields can be written directly without marking anything dirty. The preferred sizes
// run separate layouts and leave that cache alone.
bool SameSettings(const TextSettings& a, const TextSettings& b) {
    return a.fontSize == b.fontSize && a.color == b.color && a.alignment == b.alignment && a.wrap == b.wrap &&
           a.truncate == b.truncate && a.richText == b.richText && a.lineSpacing == b.lineSpacing;
}
}  // namespace

Font* Text::usedFont() const { return font ? font : Font::Default(); }

TextSettings Text::settings() const {
    TextSettings s;
    s.fontSize = fontSize;
    s.color = drawColor();
    s.alignment = alignment;
    s.wrap = wrap;
    s.truncate = truncate;
    s.richText = supportRichText;
    s.lineSpacing = lineSpacing;
    return s;
}

const TextLayoutResult& Text::Layout(Vector2 box) {
    TextSettings s = settings();
    Font* f = usedFont();
    if (box == cachedBox_ && f == cachedFont_ && text == cachedText_ && SameSettings(s, cachedSettings_)) return cached_;
    cached_ = LayoutText(f, text, s, box);
    cachedBox_ = box;
    cachedFont_ = f;
    cachedText_ = text;
    cachedSettings_ = s;
    return cached_;
}

void Text::Emit(const UiEmitter& out, const Rect& rect) {
    if (text.empty()) return;
    const TextLayoutResult& l = Layout({rect.width, rect.height});
    float top = rect.y + rect.height;
    for (const LaidOutGlyph& g : l.glyphs) {
        // Layout y runs down from the box's top while the canvas rectangle runs up, so the bottom
        // edge is counted from the top: rect y 100, height 40, glyph y 5, height 10 gives 140 - 5
        // - 10 = 125.
        Rect r{rect.x + g.rect.x, top - g.rect.y - g.rect.height, g.rect.width, g.rect.height};
        out.Quad(r, g.uv0, g.uv1, g.color, kUiFontAtlasTexture);
    }
}

float Text::preferredWidth() {
    TextSettings s = settings();
    s.wrap = false;
    s.truncate = false;
    return LayoutText(usedFont(), text, s, {1e6f, 1e6f}).contentWidth;
}

float Text::preferredHeight(float width) {
    TextSettings s = settings();
    s.truncate = false;
    return LayoutText(usedFont(), text, s, {width, 1e6f}).contentHeight;
}

}  // namespace ft
