// Curve evaluation against hand-computed Hermite values, clamping and key editing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/anim/AnimationCurve.h"

using namespace ft;

namespace {

// Evaluates curves through a table of named cases and compares each result with a value worked out
// by hand, then edits keys and tangents directly. Every table row carries its own curve, a sample
// time and the expected result, and one parameterised test runs them all. The rows cover plain
// interpolation, clamping outside the keys, stepped segments, and curves with one key or none. The
// separate tests check the key order, indices and tangents that evaluation depends on.
struct CurveCase {
    const char* name;
    AnimationCurve curve;
    float time;
    float expected;
};
// Makes gtest print a failing row by its name and time rather than as raw bytes.
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name << " @" << c.time; }

class CurveValues : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveValues, MatchHandComputed) {
    const auto& c = GetParam();
    EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f);
}

// As an out tangent, infinity turns a segment into a step: at 0.99 the value is still 2, with no
// blend towards the 8 at time 1.
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, CurveValues,
    ::testing::Values(
        CurveCase{"linear_quarter", AnimationCurve::Linear(0, 0, 1, 10), 0.25f, 2.5f},
        CurveCase{"linear_before_clamps", AnimationCurve::Linear(0, 0, 1, 10), -3.0f, 0.0f},
        CurveCase{"linear_after_clamps", AnimationCurve::Linear(0, 0, 1, 10), 7.0f, 10.0f},
        // Flat tangents: h01(0.5) = 0.5, h01(0.25) = -2/64 + 3/16 = 0.15625.
        CurveCase{"ease_middle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        CurveCase{"ease_quarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        // dt = 2, s = 0.5: h10 * dt * out0 + h01 * v1 = 0.125 * 2 * 1 + 0.5 * 4 = 2.25.
        CurveCase{"tangents_scale_by_segment_length", AnimationCurve({Keyframe(0, 0, 0, 1), Keyframe(2, 4, 0, 0)}), 1.0f, 2.25f},
        // s = 0.25 on a segment from 1 to 3 with slopes -2 and 2 (dt = 1):
        // h00 = 0.84375, h10 = 0.140625, h01 = 0.15625, h11 = -0.046875
        // 0.84375 * 1 + 0.140625 * -2 + 0.15625 * 3 + -0.046875 * 2 = 0.9375.
        CurveCase{"all_four_terms", AnimationCurve({Keyframe(5, 1, 0, -2), Keyframe(6, 3, 2, 0)}), 5.25f, 0.9375f},
        CurveCase{"step_holds_value", AnimationCurve({Keyframe(0, 2, 0, kInf), Keyframe(1, 8, 0, 0)}), 0.99f, 2.0f},
        CurveCase{"exact_key_time", AnimationCurve({Keyframe(0, 0), Keyframe(1, 5), Keyframe(2, 1)}), 1.0f, 5.0f},
        CurveCase{"single_key", AnimationCurve({Keyframe(3, 7)}), -100.0f, 7.0f},
        CurveCase{"empty_is_zero", AnimationCurve(), 0.5f, 0.0f},
        CurveCase{"unsorted_input_sorted", AnimationCurve({Keyframe(1, 10, 10, 10), Keyframe(0, 0, 10, 10)}), 0.5f, 5.0f}));

TEST(AnimationCurve, SmoothTangentsFollowNeighbourSlopes) {
    AnimationCurve c({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)});
    c.SmoothAllTangents();
    // An end key has one neighbour and takes that slope, 1 here and -1 at the far end. The middle
    // key averages the two, (1 + -1) / 2 = 0.
    EXPECT_FLOAT_EQ(c[0].outTangent, 1.0f);
    EXPECT_FLOAT_EQ(c[1].inTangent, 0.0f);
    EXPECT_FLOAT_EQ(c[2].inTangent, -1.0f);
    // s = 0.5 between (0, 0, out 1) and (1, 1, in 0): 0.125 * 1 + 0.5 * 1.
    EXPECT_NEAR(c.Evaluate(0.5f), 0.625f, 1e-6f);
}

TEST(AnimationCurve, KeysStaySortedAndUnique) {
    AnimationCurve c;
    EXPECT_EQ(c.AddKey(1.0f, 5.0f), 0);
    // The returned index is the position after sorting, so the earlier key lands at 0 and pushes
    // the key at time 1 to index 1.
    EXPECT_EQ(c.AddKey(0.0f, 2.0f), 0);
    EXPECT_EQ(c.AddKey(1.0f, 9.0f), -1) << "a second key at one time is refused";
    EXPECT_EQ(c.length(), 2);
    EXPECT_FLOAT_EQ(c.firstKey().value, 2.0f);
    // Moving the key from time 0 to 3 carries it past the key at 1, so its index changes from 0 to
    // 1. Callers must go on with the returned index.
    EXPECT_EQ(c.MoveKey(0, Keyframe(3.0f, 1.0f)), 1);
    EXPECT_FLOAT_EQ(c.firstKey().time, 1.0f);
    EXPECT_FLOAT_EQ(c.lastKey().value, 1.0f);
    c.RemoveKey(0);
    // An index past the end is ignored, so the key at time 3 is the one left.
    c.RemoveKey(5);
    EXPECT_EQ(c.length(), 1);
}

TEST(AnimationCurve, NaNTimeGivesFirstValueNotNaN) {
    AnimationCurve c = AnimationCurve::Linear(0, 3, 1, 4);
    // NaN compares false with every key time, so range checks by less and greater alone would let
    // it through into the interpolation.
    EXPECT_FLOAT_EQ(c.Evaluate(std::nanf("")), 3.0f);
}

}  // namespace
