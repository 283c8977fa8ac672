// RichText.h -- colour and size tags in interface texts: "<color=red>..</color>", "<color=#RRGGBB>".
//
// Tags: <color=NAME>, <color=#RRGGBB>, <color=#RRGGBBAA> (value optionally in quotes) closed by
// </color>; <size=N> closed by </size>. Tags nest. A tag that is not closed, a close without its
// opening, a close that does not match the innermost open tag, an unknown colour or tag: all are
// shown as the text they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace ft {

struct TextSpan {
    std::string text;  // UTF-8
    bool hasColor = false;
    Color color;       // valid when hasColor; else the Text's own colour applies
    int size = 0;      // font size from a <size> tag; 0 = the Text's own
    bool operator==(const TextSpan&) const = default;
};

// Consecutive characters with the same style form one span; empty input gives no spans.
std::vector<TextSpan> ParseRichText(std::string_view text);
// Named colours as tags use them ("red", "lime", "orange" ...). False for unknown names.
bool ColorFromName(std::string_view name, Color& out);

}  // namespace ft
