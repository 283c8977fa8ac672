// RichText.cpp -- tag matching with a stack; unmatched tags stay literal.
#include "engine/ui/RichText.h"

#include <cctype>
#include <optional>

namespace ft {

namespace {

// Converts tagged text into styled spans in two passes. The first collects every well-formed tag
// and pairs opens with closes on a stack of indices; the second walks the tags in source order,
// keeps a stack of styles and emits the text between them. Only paired tags change the style,
// while unpaired ones are emitted as text. Tag and colour names compare without regard to case.
struct NamedColor {
    const char* name;
    uint32_t rgba;
};
constexpr NamedColor kColors[] = {
    {"aqua", 0x00ffffff},    {"black", 0x000000ff},     {"blue", 0x0000ffff},  {"brown", 0xa52a2aff},
    {"cyan", 0x00ffffff},    {"darkblue", 0x0000a0ff},  {"fuchsia", 0xff00ffff}, {"green", 0x008000ff},
    {"grey", 0x808080ff},    {"gray", 0x808080ff},      {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},
    {"magenta", 0xff00ffff}, {"maroon", 0x800000ff},    {"navy", 0x000080ff},  {"olive", 0x808000ff},
    {"orange", 0xffa500ff},  {"purple", 0x800080ff},    {"red", 0xff0000ff},   {"silver", 0xc0c0c0ff},
    {"teal", 0x008080ff},    {"white", 0xffffffff},     {"yellow", 0xffff00ff},
};

// Red sits in the top byte and alpha in the lowest, so 0xff0000ff gives (1, 0, 0, 1).
Color FromRgba(uint32_t v) {
    return {float((v >> 24) & 0xff) / 255.0f, float((v >> 16) & 0xff) / 255.0f, float((v >> 8) & 0xff) / 255.0f,
            float(v & 0xff) / 255.0f};
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char matter because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ParseHexColor(std::string_view v, Color& out) {
    // Both lengths include the leading '#', which the caller has already checked; the loop
    // therefore starts at 1. Eight digits exactly fill the 32 bits.
    if (v.size() != 7 && v.size() != 9) return false;
    uint32_t value = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        char c = v[i];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        value = value * 16 + uint32_t(d);
    }
    // Six digits carry no alpha, so an opaque one is appended: #00ff00 becomes 0x00ff00ff.
    if (v.size() == 7) value = (value << 8) | 0xff;
    out = FromRgba(value);
    return true;
}

enum class TagKind { Color, Size };

struct Tag {
    size_t begin, end;  // byte range of the tag in the source, end exclusive
    TagKind kind;
    bool closing;
    Color color;
    int size = 0;
    int partner = -1;  // index of the matching tag, -1 when unmatched
};

std::string_view Unquote(std::string_view v) {
    // Strips one pair of quotes, and only when both ends use the same kind; otherwise the quotes
    // stay and the value will fail to parse.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

// Reads a tag starting at '<'; nullopt when it is not a tag we know.
std::optional<Tag> ReadTag(std::string_view s, size_t at) {
    size_t close = s.find('>', at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view body = s.substr(at + 1, close - at - 1);
    // Another '<' before the '>' means this one is plain text. Rejecting it lets the scan reach
    // the later '<', so in "a < b <color=red>" the colour tag is still found.
    if (body.find('<') != std::string_view::npos) return std::nullopt;
    Tag t{at, close + 1, TagKind::Color, false, {}, 0, -1};
    if (!body.empty() && body[0] == '/') {
        t.closing = true;
        std::string_view name = body.substr(1);
        if (EqualsIgnoreCase(name, "color")) t.kind = TagKind::Color;
        else if (EqualsIgnoreCase(name, "size")) t.kind = TagKind::Size;
        else return std::nullopt;
        return t;
    }
    size_t eq = body.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = body.substr(0, eq), value = Unquote(body.substr(eq + 1));
    if (EqualsIgnoreCase(name, "color")) {
        t.kind = TagKind::Color;
        if (value.empty()) return std::nullopt;
        if (value[0] == '#') {
            if (!ParseHexColor(value, t.color)) return std::nullopt;
        } else if (!ColorFromName(value, t.color)) {
            return std::nullopt;
        }
        return t;
    }
    if (EqualsIgnoreCase(name, "size")) {
        t.kind = TagKind::Size;
        // At most four digits keeps n at 9999 or below, so the sum cannot overflow. Zero is
        // refused further down because a size of 0 means that no tag set one.
        if (value.empty() || value.size() > 4) return std::nullopt;
        int n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n <= 0) return std::nullopt;
        t.size = n;
        return t;
    }
    return std::nullopt;
}

}  // namespace

bool ColorFromName(std::string_view name, Color& out) {
    for (const NamedColor& c : kColors)
        if (EqualsIgnoreCase(name, c.name)) {
            out = FromRgba(c.rgba);
            return true;
        }
    return false;
}

std::vector<TextSpan> ParseRichText(std::string_view s) {
    std::vector<Tag> tags;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '<') continue;
        if (auto t = ReadTag(s, i)) {
            tags.push_back(*t);
            // The loop's own increment then lands on the first byte after the tag. When ReadTag
            // refuses, the scan moves on by just one byte.
            i = t->end - 1;
        }
    }
    // Only the innermost open tag can be closed. In "<color=red><size=20>a</color>" the close
    // meets the size tag on top of the stack, so nothing pairs and all three tags are shown as
    // text.
    std::vector<int> stack;
    for (int i = 0; i < int(tags.size()); ++i) {
        Tag& t = tags[size_t(i)];
        if (!t.closing) {
            stack.push_back(i);
        } else if (!stack.empty() && tags[size_t(stack.back())].kind == t.kind) {
            t.partner = stack.back();
            tags[size_t(stack.back())].partner = i;
            stack.pop_back();
        }
        // A close that does not match the innermost open tag stays literal.
    }

    std::vector<TextSpan> spans;
    struct Style {
        bool hasColor = false;
        Color color;
        int size = 0;
    };
    // The bottom entry is the unstyled default. It is never popped, since each pop belongs to a
    // paired close whose open pushed a style, so back() stays valid.
    std::vector<Style> styles{Style{}};
    auto emit = [&](std::string_view text) {
        if (text.empty()) return;
        const Style& st = styles.back();
        // Extends the previous span when the style is the same, which keeps neighbouring spans
        // distinct: "a<color=red></color>b" yields the single span "ab". Colours are compared only
        // when one is set.
        if (!spans.empty() && spans.back().hasColor == st.hasColor && spans.back().size == st.size &&
            (!st.hasColor || spans.back().color == st.color)) {
            spans.back().text += text;
            return;
        }
        spans.push_back({std::string(text), st.hasColor, st.hasColor ? st.color : Color{}, st.size});
    };
    size_t pos = 0;
    for (const Tag& t : tags) {
        emit(s.substr(pos, t.begin - pos));
        pos = t.end;
        if (t.partner < 0) {
            emit(s.substr(t.begin, t.end - t.begin));
            continue;
        }
        if (t.closing) {
            // Pairs nest properly, so the top style is the one pushed by this tag's partner.
            styles.pop_back();
            continue;
        }
        // Starting from a copy lets a nested tag keep what the outer one set: a size inside a
        // colour carries both.
        Style st = styles.back();
        if (t.kind == TagKind::Color) {
            st.hasColor = true;
            st.color = t.color;
        } else {
            st.size = t.size;
        }
        styles.push_back(st);
    }
    emit(s.substr(pos));
    return spans;
}

}  // namespace ft
