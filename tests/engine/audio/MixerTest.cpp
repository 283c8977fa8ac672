// Decibel conversions, group chains and exposed mixer parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

using namespace ft;

namespace {

struct DbCase {
    float dB;
    float linear;
};
void PrintTo(const DbCase& c, std::ostream* os) { *os << c.dB << " dB"; }

class DecibelsToLinear : public ::testing::TestWithParam<DbCase> {};

TEST_P(DecibelsToLinear, MatchesTenToTheDbOverTwenty) {
    const auto& c = GetParam();
    // The tolerance is relative, with a small absolute part so that rows near 1e-4 are not held to
    // less than float rounding.
    EXPECT_NEAR(AudioDecibels::ToLinear(c.dB), c.linear, c.linear * 1e-4f + 1e-7f);
}

// Input is clamped to the range from -80 to +20 dB before conversion: -120 gives the same 1e-4 as
// -80, and 40 gives 10, the value for +20.
INSTANTIATE_TEST_SUITE_P(Table, DecibelsToLinear,
                         ::testing::Values(DbCase{0.0f, 1.0f}, DbCase{-6.0206f, 0.5f}, DbCase{-20.0f, 0.1f},
                                           DbCase{-80.0f, 1e-4f}, DbCase{-120.0f, 1e-4f},  // floor
                                           DbCase{6.0206f, 2.0f}, DbCase{40.0f, 10.0f},     // ceiling +20
                                           DbCase{-3.0980f, 0.7f}, DbCase{-1.9382f, 0.8f}));

TEST(Decibels, FromLinearHasAFloorAtMinusEighty) {
    // Zero, negative and NaN inputs have no usable logarithm and must all land on the floor
    // instead of passing on an infinity or a NaN.
    struct Row {
        float linear, dB;
    } rows[] = {{1.0f, 0.0f}, {0.5f, -6.0206f}, {0.1f, -20.0f}, {1e-4f, -80.0f}, {0.0f, -80.0f}, {-1.0f, -80.0f},
                {std::nanf(""), -80.0f}, {0.7f, -3.0980f}, {0.8f, -1.9382f}};
    for (const Row& r : rows) EXPECT_NEAR(AudioDecibels::FromLinear(r.linear), r.dB, 1e-3f) << r.linear;
}

TEST(AudioMixer, DefaultGroupsAndExposedParameters) {
    auto m = AudioMixer::CreateDefault();
    ASSERT_NE(m->FindGroup("Music"), nullptr);
    ASSERT_NE(m->FindGroup("SFX"), nullptr);
    EXPECT_EQ(m->FindGroup("Music")->parent(), m->master().get());
    EXPECT_TRUE(m->SetFloat("MusicVolume", -6.0206f));
    float v = 1;
    EXPECT_TRUE(m->GetFloat("MusicVolume", v));
    EXPECT_FLOAT_EQ(v, -6.0206f);
    EXPECT_NEAR(m->FindGroup("Music")->effectiveGain(), 0.5f, 1e-4f);
    EXPECT_NEAR(m->FindGroup("SFX")->effectiveGain(), 1.0f, 1e-6f);
    // The master multiplies down the chain.
    EXPECT_TRUE(m->SetFloat("MasterVolume", -6.0206f));
    // Music's own 0.5 times the master's 0.5.
    EXPECT_NEAR(m->FindGroup("Music")->effectiveGain(), 0.25f, 1e-4f);
    // Clearing returns the master to its default of 0 dB, while Music's own setting stays in
    // place.
    EXPECT_TRUE(m->ClearFloat("MasterVolume"));
    EXPECT_NEAR(m->FindGroup("Music")->effectiveGain(), 0.5f, 1e-4f);
}

TEST(AudioMixer, BadParametersAreRefusedWithAWarning) {
    LogCapture log;
    auto m = AudioMixer::CreateDefault();
    EXPECT_FALSE(m->SetFloat("musicvolume", 0.0f)) << "names are exact";
    EXPECT_FALSE(m->SetFloat("SFXVolume", std::nanf("")));
    // An arbitrary marker: a failed GetFloat must leave the caller's variable as it was.
    float v = 123;
    EXPECT_FALSE(m->GetFloat("Nope", v));
    EXPECT_FLOAT_EQ(v, 123.0f);
    EXPECT_TRUE(m->GetFloat("SFXVolume", v));
    EXPECT_FLOAT_EQ(v, 0.0f) << "the NaN left the volume alone";
    // Out of range is not an error: the call succeeds and stores the clamped value.
    EXPECT_TRUE(m->SetFloat("SFXVolume", 50.0f));
    m->GetFloat("SFXVolume", v);
    EXPECT_FLOAT_EQ(v, AudioDecibels::kMax);
    // Three calls have been refused and one clamped by now, yet exactly two warnings are allowed.
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
    EXPECT_EQ(m->AddGroup("Voice", "Nowhere"), nullptr);
    // The group was not created above, since its parent does not exist, so there is nothing to
    // expose.
    EXPECT_FALSE(m->ExposeVolume("VoiceVolume", "Voice"));
}

TEST(AudioMixer, GroupHandleKeepsItsMixerAlive) {
    AudioMixerGroupPtr g;
    {
        auto m = AudioMixer::CreateDefault();
        g = m->AddGroup("Footsteps", "SFX");
        // Set on the parent, so the handle's gain can only be right if the chain above it also
        // survives the mixer pointer.
        m->SetFloat("SFXVolume", -20.0f);
    }
    ASSERT_NE(g, nullptr);
    // Footsteps is at 0 dB, so the whole 0.1 comes from SFX at -20 dB.
    EXPECT_NEAR(g->effectiveGain(), 0.1f, 1e-5f);
}

}  // namespace
