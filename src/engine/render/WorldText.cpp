// WorldText.cpp -- layout caching and registration of world-space text.
#include "engine/render/WorldText.h"

#include "engine/render/RenderRegistry.h"

namespace ft {

// Keeps the text registered for the renderer while it is enabled and lays out its glyphs on
// demand. Layout compares the fields with the values last used and calls LayoutText only on a
// difference.
WorldText::~WorldText() { RenderRegistry<WorldText>::Disable(this); }
void WorldText::OnEnable() { RenderRegistry<WorldText>::Enable(this); }
void WorldText::OnDisable() { RenderRegistry<WorldText>::Disable(this); }

const Font* WorldText::usedFont() const { return font ? font : Font::Default(); }

const TextLayoutResult& WorldText::Layout() {
    const Font* f = usedFont();
    // laidSize_ starts at -1, so the first call with a normal font size lays out even an empty
    // text.
    if (text != laidText_ || fontSize != laidSize_ || !(color == laidColor_) || anchor != laidAnchor_ ||
        richText != laidRich_ || f != laidFont_) {
        TextSettings s;
        s.fontSize = fontSize;
        s.color = color;
        s.alignment = anchor;
        s.wrap = false;
        s.richText = richText;
        // A zero-sized box puts the anchor point at the origin.
        layout_ = LayoutText(f, text, s, Vector2{0, 0});
        laidText_ = text;
        laidSize_ = fontSize;
        laidColor_ = color;
        laidAnchor_ = anchor;
        laidRich_ = richText;
        laidFont_ = f;
    }
    // The reference points at the member, so a later relayout changes what it shows.
    return layout_;
}

}  // namespace ft
