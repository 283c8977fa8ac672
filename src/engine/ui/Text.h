// Text.h -- a text in its rectangle: size, colour, alignment, wrapping and colour tags.
#pragma once

#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace ft {

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }

    std::string text;  // UTF-8
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;            // break lines to fit the width
    bool truncate = false;       // drop lines that do not fit the height (default: let them overflow)
    bool supportRichText = true;
    float lineSpacing = 1.0f;
    // Null: Font::Default().
    Font* font = nullptr;

    void SetText(std::string t) { text = std::move(t); }
    void Emit(const UiEmitter& out, const Rect& rect) override;

    // Layout of the current text in `box` (canvas units), cached while nothing changes.
    const TextLayoutResult& Layout(Vector2 box);
    // Size the text needs on one line per paragraph, and its height when wrapped at `width`.
    float preferredWidth();
    float preferredHeight(float width);
    TextSettings settings() const;
    Font* usedFont() const;

private:
    TextLayoutResult cached_;
    std::string cachedText_;
    TextSettings cachedSettings_{};
    Vector2 cachedBox_{-1, -1};
    Font* cachedFont_ = nullptr;
};

}  // namespace ft
