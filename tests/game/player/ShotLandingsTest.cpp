// Where shots landed, as the shooter tells the others: the packed form round-trips within its
// quantisation, refuses what is not well formed, and the drawing budget bounds a flooding sender.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/ShotLandings.h"

namespace ft::test {
namespace {

// Checks the packed text that carries a shot's landings from the shooter to the others, and the
// budget that limits how many of them get drawn. Encode packs a list of landings and a tracer flag
// into 7-bit characters. Decode unpacks them, or returns false with a reason and an empty list.
// The tests round-trip ordinary landings, then push the encoder past its limits, then damage valid
// text one way at a time. LandingBudget is tested separately, with the caller passing in the clock
// as seconds.
TEST(ShotLandings, EveryKindRoundTripsWithinACentimetreAndTwoDegrees) {
    const std::vector<ShotLanding> sent = {
        {ShotSurface::Concrete, {12.345f, 0.02f, -47.5f}, Vector3{0, 1, 0}},
        {ShotSurface::Metal, {-326.9f, 326.9f, 0}, Vector3{-0.6f, 0, -0.8f}},
        {ShotSurface::Water, {3, -1.5f, 200}, Vector3{0.3f, 0.2f, -0.93f}},
        {ShotSurface::None, {-120.25f, 5, 199.99f}, Vector3{}},
        {ShotSurface::Flesh, {0.1f, -0.27f, 0.13f}, Vector3{0, 0, -1}, 2001, 7},
        {ShotSurface::Wood, {1, 2, 3}, Vector3{0.57f, -0.57f, 0.57f}},
        {ShotSurface::Sand, {0, 0, 0}, Vector3{0, -1, 0}},
    };
    for (bool tracer : {false, true}) {
        std::vector<ShotLanding> got;
        // Starts at the opposite of the expected value, so the check below passes only if Decode
        // really writes the flag.
        bool told = !tracer;
        ASSERT_TRUE(shotlandings::Decode(shotlandings::Encode(sent, tracer), got, nullptr, &told));
        EXPECT_EQ(told, tracer) << "whether the shot shows a tracer";
    }
    const std::string text = shotlandings::Encode(sent);
    for (char c : text) EXPECT_LE(uint8_t(c), 0x7f) << "plain ASCII passes the wire's text check";
    // Seven landings in 70 characters is ten characters, or 70 bits, for each on average.
    EXPECT_LE(text.size(), 70u);
    std::vector<ShotLanding> got;
    std::string error;
    ASSERT_TRUE(shotlandings::Decode(text, got, &error)) << error;
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].surface, sent[i].surface);
        EXPECT_LE(Vector3::Distance(got[i].point, sent[i].point), 0.01f);
        // A landing on None carries a zero normal, so there is no direction to compare.
        if (sent[i].surface != ShotSurface::None) {
            EXPECT_NEAR(got[i].normal.magnitude(), 1.0f, 1e-4f);
            // Some of the normals sent are not quite unit length, (0.57, -0.57, 0.57) being about
            // 0.987 long, so they are normalised before the angle is measured.
            EXPECT_GT(Vector3::Dot(got[i].normal, sent[i].normal.normalized()), std::cos(2.0f * Mathf::Deg2Rad));
        }
        EXPECT_EQ(got[i].viewId, sent[i].viewId);
        EXPECT_EQ(got[i].part, sent[i].part);
    }
}

TEST(ShotLandings, TheEncoderKeepsToTheLimits) {
    // Of the 40 landings two cannot be packed and are dropped. The result still has kMaxLandings
    // entries, so a dropped landing does not use up a place.
    std::vector<ShotLanding> many(40, ShotLanding{ShotSurface::Concrete, {1, 1, 1}, Vector3{0, 1, 0}});
    many[0].point = {400, 0, 0};                                               // past what a coordinate holds
    many[1] = {ShotSurface::Flesh, {3, -3, 0.5f}, Vector3{1, 0, 0}, 5001, 2};  // far off its hit box
    many[2] = {ShotSurface::Flesh, {0, 0, 0}, Vector3{1, 0, 0}, 1 << 25, 2};   // a view id past 24 bits
    std::vector<ShotLanding> got;
    ASSERT_TRUE(shotlandings::Decode(shotlandings::Encode(many), got));
    ASSERT_EQ(got.size(), shotlandings::kMaxLandings);
    // many[0] was Concrete and is dropped, so many[1], the Flesh one, moves to the front. Its
    // point is clamped to the part limit on x and y, while z = 0.5 lies inside and is kept.
    EXPECT_EQ(got[0].surface, ShotSurface::Flesh) << "the out-of-range ones are left out";
    EXPECT_NEAR(got[0].point.x, shotlandings::kPartLimit, 1e-4f);
    EXPECT_NEAR(got[0].point.y, -shotlandings::kPartLimit, 1e-4f);
    EXPECT_NEAR(got[0].point.z, 0.5f, 1e-4f);
    EXPECT_EQ(shotlandings::Encode({}), "");
    ASSERT_TRUE(shotlandings::Decode("", got));
    EXPECT_TRUE(got.empty()) << "no landings is the empty text";
}

TEST(ShotLandings, MalformedTextIsRefusedWithTheReason) {
    const std::string good = shotlandings::Encode({{ShotSurface::Metal, {1, 2, 3}, Vector3{0, 1, 0}}});
    std::string highBit = good;
    highBit[1] = char(0xc3);
    std::string overCount = good;
    overCount[0] = char(0x7f);  // count 15, more than any shot has
    std::string badSurface = good;  // count, tracer bit, then the surface across the first two characters
    // The first character holds four bits of count, the tracer bit and the upper two bits of the
    // surface; the lowest surface bit is the top one of the next character. Setting all three
    // gives 7.
    badSurface[0] = char(uint8_t(badSurface[0]) | 0x03);
    badSurface[1] = char(uint8_t(badSurface[1]) | 0x40);  // surface 7
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {highBit, "7 bits"},
        {overCount, "more landings"},
        {badSurface, "unknown surface"},
        {good.substr(0, good.size() - 2), "cut short"},
        {good + "A", "after the last"},
        {std::string(1, '\0'), "empty list"},
        {std::string(1000, '\x7f'), "more landings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts with three entries to show that a refused text also empties the list.
        std::vector<ShotLanding> got(3);
        std::string error;
        EXPECT_FALSE(shotlandings::Decode(c.text, got, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_TRUE(got.empty());
    }
}

TEST(LandingBudget, AFloodGetsTheBurstThenTheRateAndSteadyFireIsNeverCut) {
    LandingBudget flood;
    size_t drawn = flood.Take(1000, 10.0);
    EXPECT_EQ(drawn, 24u) << "1000 in one call";
    // Calls come every 0.01 s from 10.01 to 11.0, each asking for 10. About 20 more are granted in
    // that second, and the bounds leave one either side for rounding.
    for (int i = 1; i <= 100; ++i) drawn += flood.Take(10, 10.0 + i * 0.01);  // 1000 more in the next second
    EXPECT_LE(drawn, 24u + 21u);
    EXPECT_GE(drawn, 24u + 19u);
    EXPECT_EQ(flood.Take(1000, 9.0), 0u) << "time running backwards gives nothing back";

    // The fastest gun (15 shots a second) and a shotgun (10 pellets every 0.9 s) for a minute.
    LandingBudget smg, shotgun;
    for (int i = 0; i < 60 * 15; ++i) ASSERT_EQ(smg.Take(1, i / 15.0), 1u) << i;
    // Ten pellets every 0.9 s is about 11 a second, well under the refill, so the burst is never
    // used up.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(shotgun.Take(10, i * 0.9), 10u) << i;
}

}  // namespace
}  // namespace ft::test
