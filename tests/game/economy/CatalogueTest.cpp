// The shipped skin and case catalogue, its generated textures, and bad catalogue entries.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "game/economy/EconomyCatalogue.h"
#include "game/economy/SkinPattern.h"

using namespace ft;

// Checks the skin and case data from two sides: the shipped catalogue from LoadDefault must be
// complete and consistent, and Parse must take damaged JSON without shifting the ids of later
// skins. A skin's id is its index in the skins vector, and case drops refer to skins by that
// number, so a lost slot would make drops point at the wrong skin. The last test runs
// GenerateSkinPattern alone and compares whole pixel buffers.
TEST(EconomyCatalogue, ShippedCatalogueIsCompleteAndConsistent) {
    LogCapture cap;
    auto cat = EconomyCatalogue::LoadDefault();
    ASSERT_TRUE(cat);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0) << "the shipped catalogue has no bad entries";
    ASSERT_GE(cat->skins.size(), 25u) << "the default skin plus at least 24 others";
    std::set<int> weapons;
    std::set<std::vector<uint8_t>> textures;
    // Index 0 is the default skin, which is exempt from these checks; the later comparisons with
    // size() - 1 leave it out for the same reason.
    for (size_t i = 1; i < cat->skins.size(); ++i) {
        const Skin& s = cat->skins[i];
        EXPECT_GE(s.weapoID, 0);
        EXPECT_LE(s.weapoID, 11);
        weapons.insert(s.weapoID);
        ASSERT_TRUE(s.skinTexture && s.icon) << s.name;
        EXPECT_EQ(s.skinTexture->width(), EconomyCatalogue::kTextureSize);
        textures.insert(s.skinTexture->data());
        // A pattern, not a flat colour: many distinct pixels.
        std::set<uint32_t> colours;
        const auto& px = s.skinTexture->data();
        // Steps through four bytes per pixel and packs the first three into one key, so a
        // difference in the fourth byte alone does not count as another colour.
        for (size_t p = 0; p + 3 < px.size(); p += 4)
            colours.insert(px[p] << 16 | px[p + 1] << 8 | px[p + 2]);
        EXPECT_GE(colours.size(), 2u) << s.name;
    }
    EXPECT_GE(weapons.size(), 8u);
    EXPECT_TRUE(weapons.count(10) && weapons.count(4)) << "knife and pistol skins";
    EXPECT_EQ(textures.size(), cat->skins.size() - 1) << "every skin has its own texture";

    ASSERT_GE(cat->cases.size(), 4u);
    std::set<int> prices;
    std::set<int> droppable;
    for (const Case& c : cat->cases) {
        prices.insert(c.price);
        ASSERT_FALSE(c.skins.empty()) << c.name;
        // Starting below zero lets a first threshold of 0 pass, while each later one must be
        // strictly higher. Thresholds 50, 80, 100 mean shares of 50, 30 and 20.
        float last = -1;
        for (const auto& d : c.skins) {
            EXPECT_GT(d.chance, last) << c.name << ": thresholds are cumulative";
            last = d.chance;
            EXPECT_GT(d.skinID, 0) << c.name << " drops the default skin";
            droppable.insert(d.skinID);
        }
        EXPECT_FLOAT_EQ(last, 100.0f) << c.name;
        EXPECT_TRUE(c.icon);
    }
    // Equal sizes mean that no two cases share a price.
    EXPECT_EQ(prices.size(), cat->cases.size());
    EXPECT_EQ(droppable.size(), cat->skins.size() - 1) << "every skin can be won from some case";
}

TEST(EconomyCatalogue, BadEntriesKeepLaterIdsInPlace) {
    LogCapture cap;
    auto cat = EconomyCatalogue::Parse(R"({"skins":[
        {"name":"A","weapon":1,"pattern":"stripes","colors":["#ff0000","#0000ff"]},
        7,
        {"name":"C","weapon":"x","pattern":"nonsense","colors":["red"]}],
      "cases":[{"name":"K","price":5,"drops":[{"skin":2,"chance":50},{"skin":9,"chance":90},{"chance":100}]}]})");
    ASSERT_TRUE(cat);
    // The bare 7 still takes up slot 1, so C stays at index 2 and the drop with skin 2 still means
    // C.
    ASSERT_EQ(cat->skins.size(), 3u);
    EXPECT_EQ(cat->skins[2].name, "C");
    EXPECT_EQ(cat->skins[2].weapoID, 0);
    EXPECT_EQ(cat->skins[1].id, 1);
    ASSERT_EQ(cat->cases.size(), 1u);
    ASSERT_EQ(cat->cases[0].skins.size(), 1u) << "drops outside the catalogue or without a skin are dropped";
    EXPECT_EQ(cat->cases[0].skins[0].skinID, 2);
    EXPECT_GE(cap.Count(LogLevel::Warning), 4);

    EXPECT_FALSE(EconomyCatalogue::Parse("{\"cases\":[]}"));
    EXPECT_FALSE(EconomyCatalogue::Parse("nope"));
}

TEST(SkinPattern, SameDescriptionSamePixelsOtherSeedOtherPixels) {
    SkinPattern p{SkinPatternKind::Camo,
                  {Color(0.2f, 0.3f, 0.1f), Color(0.1f, 0.1f, 0.1f), Color(0.6f, 0.5f, 0.3f)},
                  8,
                  3};
    Bitmap a = GenerateSkinPattern(p, 64), b = GenerateSkinPattern(p, 64);
    EXPECT_EQ(a.pixels(), b.pixels());
    p.seed = 4;
    EXPECT_NE(GenerateSkinPattern(p, 64).pixels(), a.pixels());
}
