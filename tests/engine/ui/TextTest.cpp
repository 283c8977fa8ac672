// TextTest.cpp -- colour tags, the font atlas (loaded from the file, no GPU) and text layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiFixture.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"
#include "engine/ui/TextLayout.h"

namespace ft {
namespace {

// Parses tagged strings into styled spans, loads a font into its glyph atlas, lays text out in
// boxes and encodes and decodes UTF-8, checking each stage without building a UI context. The tag
// tests mostly go through ExpectSpans, which compares the parser's output with a hand-written
// list. The layout tests share the object returned by Font::Default() and stop at once if it is
// null. Expected positions are mostly worked out from widths and advances measured on that same
// font, not written as fixed pixels.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kOrange{1, 165.0f / 255, 0, 1};
// The bytes 0x12, 0xAB and 0xEF scaled to 0..1. The upper-case and lower-case spellings of the hex
// tag are both compared with it.
constexpr Color kHex{0x12 / 255.0f, 0xAB / 255.0f, 0xEF / 255.0f, 1};

struct Span {
    std::string text;
    const Color* color;  // null: untagged
    // Zero means that no size tag is in force, so rows without one can leave it out.
    int size = 0;
};

void ExpectSpans(std::string_view input, const std::vector<Span>& want) {
    std::vector<TextSpan> got = ParseRichText(input);
    // A mismatch here returns from this helper, which keeps the indexing below in range. The
    // calling test still goes on to its next input.
    ASSERT_EQ(got.size(), want.size()) << input;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << input << " span " << i;
        EXPECT_EQ(got[i].hasColor, want[i].color != nullptr) << input << " span " << i;
        // A missing or unexpected colour is already reported by the check above. The components
        // are compared only when both sides have one, so a null want colour is not dereferenced.
        if (want[i].color && got[i].hasColor) {
            // One step of an 8-bit channel is 1/255, about 0.0039, so this tolerance forgives
            // float rounding but not a wrong byte.
            EXPECT_NEAR(got[i].color.r, want[i].color->r, 1e-4f) << input;
            EXPECT_NEAR(got[i].color.g, want[i].color->g, 1e-4f) << input;
            EXPECT_NEAR(got[i].color.b, want[i].color->b, 1e-4f) << input;
            EXPECT_NEAR(got[i].color.a, want[i].color->a, 1e-4f) << input;
        }
        EXPECT_EQ(got[i].size, want[i].size) << input << " span " << i;
    }
}

TEST(RichText, WellFormedTags) {
    ExpectSpans("plain", {{"plain", nullptr}});
    ExpectSpans("", {});
    ExpectSpans("<color=red>Killed</color> by Bob", {{"Killed", &kRed}, {" by Bob", nullptr}});
    ExpectSpans("<color=#12ABEF>x</color>", {{"x", &kHex}});
    ExpectSpans("<color=#12abef>x</color>", {{"x", &kHex}});
    ExpectSpans("<COLOR=Orange>o</Color>", {{"o", &kOrange}});
    ExpectSpans("<color=\"red\">q</color>", {{"q", &kRed}});
    // Size and colour are tracked separately: "b" carries size 30 and still counts as having no
    // colour.
    ExpectSpans("a<size=30>b</size>c", {{"a", nullptr}, {"b", nullptr, 30}, {"c", nullptr}});
    // A matched pair around nothing yields no span, the same result as the empty string above.
    ExpectSpans("<color=red></color>", {});
    ExpectSpans("Игрок <color=red>убит</color>", {{"Игрок ", nullptr}, {"убит", &kRed}});
}

TEST(RichText, NestedTagsRestoreTheOuterStyle) {
    ExpectSpans("<color=red>a<color=orange>b</color>c</color>d",
                {{"a", &kRed}, {"b", &kOrange}, {"c", &kRed}, {"d", nullptr}});
    // Closing the colour drops only the colour: "y" is still inside the size tag and keeps size
    // 10.
    ExpectSpans("<size=10><color=red>x</color>y</size>", {{"x", &kRed, 10}, {"y", nullptr, 10}});
}

TEST(RichText, AlphaInHex) {
    // Eight hex digits carry alpha in the last pair: 0x80 is 128, so alpha is 128/255, about
    // 0.502. The six-digit form gives alpha 1, as kHex expects.
    auto spans = ParseRichText("<color=#FF000080>h</color>");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].color.a, 128.0f / 255.0f, 1e-4f);
}

TEST(RichText, MalformedTagsShowAsText) {
    // A rejected tag joins the text around it in one untagged span instead of splitting it, so
    // "closed </color> only" comes back whole. In the last two rows the valid pair still applies
    // and only the unmatched tag stays literal.
    struct Row {
        const char* input;
        std::vector<Span> want;
    } rows[] = {
        {"<color=red>never closed", {{"<color=red>never closed", nullptr}}},
        {"closed </color> only", {{"closed </color> only", nullptr}}},
        {"<color=reddish>x</color>", {{"<color=reddish>x</color>", nullptr}}},
        {"<color=#12345>x</color>", {{"<color=#12345>x</color>", nullptr}}},
        {"<color=#GG0000>x</color>", {{"<color=#GG0000>x</color>", nullptr}}},
        {"<color=>x</color>", {{"<color=>x</color>", nullptr}}},
        {"<b>bold</b>", {{"<b>bold</b>", nullptr}}},
        {"a < b > c", {{"a < b > c", nullptr}}},
        {"<color=red", {{"<color=red", nullptr}}},
        {"<size=0>x</size>", {{"<size=0>x</size>", nullptr}}},
        // Crossed tags: the inner close does not match, so the colour pair is literal.
        {"<color=red><size=20>x</color></size>", {{"<color=red>", nullptr}, {"x</color>", nullptr, 20}}},
        {"<color=red>a</color></color>", {{"a", &kRed}, {"</color>", nullptr}}},
    };
    for (auto& r : rows) ExpectSpans(r.input, r.want);
}

TEST(RichText, ColourNames) {
    Color c;
    EXPECT_TRUE(ColorFromName("lime", c));
    EXPECT_EQ(c, (Color{0, 1, 0, 1}));
    // The lookup ignores case. For an unknown name only the false result is checked, not what is
    // left in c.
    EXPECT_TRUE(ColorFromName("Grey", c));
    EXPECT_FALSE(ColorFromName("notacolour", c));
}

TEST(FontAtlas, LoadsLatinAndCyrillicWithoutGpu) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr) << "DejaVuSans.ttf missing: install fonts-dejavu-core";
    for (uint32_t cp : {uint32_t('A'), uint32_t('z'), uint32_t('0'), uint32_t('?'), 0x416u /*Ж*/, 0x44Fu /*я*/,
                        0x401u /*Ё*/, 0x451u /*ё*/, 0xE9u /*é*/, 0x2014u /*—*/})
        EXPECT_TRUE(f->HasGlyph(cp)) << std::hex << cp;
    EXPECT_FALSE(f->HasGlyph(0x4E2D));  // CJK is not baked
    // The atlas holds one byte per pixel, so its byte count is exactly width times height.
    EXPECT_EQ(f->atlasPixels().size(), size_t(f->atlasWidth()) * size_t(f->atlasHeight()));
    // Counting the non-zero bytes catches an atlas that has the right size but was left blank.
    long covered = std::count_if(f->atlasPixels().begin(), f->atlasPixels().end(), [](uint8_t v) { return v > 0; });
    EXPECT_GT(covered, 10000);
    const Glyph& zhe = f->GetGlyph(0x416);
    EXPECT_GT(zhe.advance, 20.0f);
    EXPECT_GT(zhe.u1, zhe.u0);
    EXPECT_GT(zhe.v1, zhe.v0);
    // A missing glyph draws as '?'.
    EXPECT_EQ(f->GetGlyph(0x4E2D).u0, f->GetGlyph('?').u0);
    EXPECT_GT(f->lineHeight(), 40.0f);
    // Escaped player text puts a zero-width space after "<": it must be baked and take no room.
    ASSERT_TRUE(f->HasGlyph(0x200B));
    EXPECT_EQ(f->GetGlyph(0x200B).advance, 0.0f);
}

TEST(FontAtlas, EveryBakedGlyphFitsTheAtlas) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr);
    // The capture has to exist before the load it watches. Font::Default() has already returned by
    // now, so the same file is loaded again to see whether baking it logs a warning.
    LogCapture capture;
    auto again = Font::Load(f->path());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(capture.Count(LogLevel::Warning), 0);
    // 0x410 to 0x44F are the 64 letters from А to я. Ё and ё lie outside this run and are checked
    // in the test above.
    for (uint32_t cp = 0x410; cp <= 0x44F; ++cp) EXPECT_TRUE(again->HasGlyph(cp)) << std::hex << cp;
}

TEST(FontAtlas, BadFileIsAnErrorNotACrash) {
    LogCapture capture;
    EXPECT_EQ(Font::Load("no-such-font-file.ttf"), nullptr);
    EXPECT_EQ(capture.Count(LogLevel::Error, "no-such-font-file.ttf"), 1);
    EXPECT_EQ(Font::Load(__FILE__), nullptr);  // not a font
}

TEST(TextLayout, WrapsAtSpacesAndBreaksLongWords) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr);
    TextSettings s;
    s.fontSize = 48;
    // The box is huge so that nothing wraps and the word's natural width is measured. The rows
    // give box widths as multiples of it: at 1.5 the second word no longer fits, and at 1.1 nine
    // letters break into three lines of three.
    float wordWidth = LayoutText(f, "WWW", s, {1e6f, 1e6f}).contentWidth;
    ASSERT_GT(wordWidth, 0);
    struct Row {
        const char* text;
        float boxWidth;
        size_t lines;
    } rows[] = {
        {"WWW WWW", wordWidth * 2.5f, 1},
        {"WWW WWW", wordWidth * 1.5f, 2},
        {"WWW WWW WWW", wordWidth * 1.2f, 3},
        {"WWWWWWWWW", wordWidth * 1.1f, 3},   // no space: broken inside the word
        {"a\nb\n\nc", 1000, 4},
        {"", 100, 1},
    };
    // Blank lines count, so "a\nb\n\nc" has four, and even an empty string has one line.
    for (auto& r : rows) EXPECT_EQ(LayoutText(f, r.text, s, {r.boxWidth, 1000}).lines.size(), r.lines) << r.text;
    s.wrap = false;
    EXPECT_EQ(LayoutText(f, "WWW WWW WWW", s, {wordWidth, 1000}).lines.size(), 1u);
}

TEST(TextLayout, AlignmentSizeTruncationAndColours) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr);
    TextSettings s;
    s.fontSize = 24;
    s.color = Color::white();
    Vector2 box{400, 100};
    auto left = LayoutText(f, "Hi", s, box);
    s.alignment = TextAnchor::MiddleCenter;
    auto centre = LayoutText(f, "Hi", s, box);
    s.alignment = TextAnchor::LowerRight;
    auto right = LayoutText(f, "Hi", s, box);
    ASSERT_EQ(left.glyphs.size(), 2u);
    float w = left.contentWidth;
    // Centring shifts the text by half the free width and right alignment by all of it: a 30-wide
    // text in the 400 box would move by 185 and by 370.
    EXPECT_NEAR(centre.glyphs[0].rect.x - left.glyphs[0].rect.x, (400 - w) / 2, 1e-3f);
    EXPECT_NEAR(right.glyphs[0].rect.x - left.glyphs[0].rect.x, 400 - w, 1e-3f);
    // Layout y grows downwards, so centred text has a larger y than text at the top.
    EXPECT_GT(centre.glyphs[0].rect.y, left.glyphs[0].rect.y);
    EXPECT_LE(right.glyphs[0].rect.y + right.glyphs[0].rect.height, 100.5f);

    // Doubling the size doubles the width.
    s.alignment = TextAnchor::UpperLeft;
    s.fontSize = 48;
    EXPECT_NEAR(LayoutText(f, "Hi", s, box).contentWidth, 2 * w, 0.01f);

    s.fontSize = 24;
    s.truncate = true;
    // Only lines that fit the height are kept: at size 24 two fit in 60 and a third does not.
    EXPECT_EQ(LayoutText(f, "1\n2\n3\n4\n5\n6", s, {400, 60}).lines.size(), 2u);

    s.color = {1, 1, 1, 0.5f};
    auto tagged = LayoutText(f, "a<color=red>b</color>", s, box);
    ASSERT_EQ(tagged.glyphs.size(), 2u);
    EXPECT_EQ(tagged.glyphs[0].color, (Color{1, 1, 1, 0.5f}));
    EXPECT_EQ(tagged.glyphs[1].color, (Color{1, 0, 0, 0.5f}));  // a tagged colour fades with the text
    s.richText = false;
    // With tags off the count is 1 + 11 + 1 + 8 = 21. The box is widened to 1000 because
    // truncation is still on and could drop wrapped lines.
    EXPECT_EQ(LayoutText(f, "a<color=red>b</color>", s, {1000, 100}).glyphs.size(), 21u);  // every character shows
}

TEST(TextLayout, SlotsGiveCaretPositionsPerCharacter) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr);
    TextSettings s;
    s.fontSize = 20;
    auto l = LayoutText(f, "Жук", s, {500, 50});
    ASSERT_EQ(l.slots.size(), 4u);  // three letters and the end
    EXPECT_EQ(l.slots[0].x, 0);
    // There is one slot per character, but byte is an offset into the UTF-8 text, and Ж takes two
    // bytes.
    EXPECT_EQ(l.slots[1].byte, 2u);
    EXPECT_LT(l.slots[1].x, l.slots[2].x);
    EXPECT_NEAR(l.slots[3].x, l.contentWidth, 1e-3f);
}

// A kerned pair pulls its second glyph towards the first, not the glyph after it ("Te" in "Team"
// once drew the e over the a).
TEST(TextLayout, KerningMovesThePairsSecondGlyph) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr);
    const float kern = f->Kerning('T', 'e');
    if (kern == 0.0f) GTEST_SKIP() << "the font does not kern T and e";
    TextSettings s;
    s.fontSize = int(Font::kBakePixelHeight);  // box units are the bake's pixels
    auto l = LayoutText(f, "Tea", s, {500, 50});
    ASSERT_EQ(l.slots.size(), 4u);
    EXPECT_NEAR(l.slots[1].x - l.slots[0].x, f->GetGlyph('T').advance + kern, 1e-3f);
    // This gap may contain only the kerning of "e" and "a". If the T-e kerning were applied one
    // glyph late, it would show up here.
    EXPECT_NEAR(l.slots[2].x - l.slots[1].x, f->GetGlyph('e').advance + f->Kerning('e', 'a'), 1e-3f);
}

TEST(Utf8, DecodeEncodeAndInvalidBytes) {
    std::string s;
    // These code points take one, two, three and four bytes, so each UTF-8 length is covered, and
    // the ten bytes must count as four characters.
    for (uint32_t cp : {0x41u, 0x416u, 0x2014u, 0x1F600u}) AppendUtf8(s, cp);
    EXPECT_EQ(CountCodepoints(s), 4u);
    size_t i = 0;
    // DecodeUtf8 moves i past what it read, so these calls depend on their order.
    EXPECT_EQ(DecodeUtf8(s, i), 0x41u);
    EXPECT_EQ(DecodeUtf8(s, i), 0x416u);
    EXPECT_EQ(DecodeUtf8(s, i), 0x2014u);
    EXPECT_EQ(DecodeUtf8(s, i), 0x1F600u);
    // 0xC3 opens a two-byte sequence, but "(" cannot continue it. Only the bad lead byte is
    // consumed and "(" is decoded by itself; 0xFF is never valid in UTF-8. Each bad byte gives one
    // U+FFFD.
    std::string bad = "\xC3(\xFF";
    i = 0;
    EXPECT_EQ(DecodeUtf8(bad, i), 0xFFFDu);
    EXPECT_EQ(DecodeUtf8(bad, i), uint32_t('('));
    EXPECT_EQ(DecodeUtf8(bad, i), 0xFFFDu);
    EXPECT_EQ(i, bad.size());
}

}  // namespace
}  // namespace ft
