// Sources: playback timed in game time, one-shots, play-on-enable, roll-off and loudness.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSynth.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"

using namespace ft;

namespace {

// Rounds the frame count instead of truncating it, so a product that lands just under a whole
// number does not lose a frame. The samples are all zero because the tests here look at timing,
// voices and gain, not at output.
AudioClipPtr Silence(const char* name, float seconds, int rate = 48000) {
    return AudioClip::Create(name, 1, rate, std::vector<float>(size_t(std::lround(seconds * rate)), 0.0f));
}

// Starts the clip in a given frame and records isPlaying in every frame's Update.
class Player : public Component {
public:
    Player(AudioSource* s, int frame) : source(s), startFrame(frame) {}
    void Update() override {
        // The start frame only stores its time and is left out of the record, so the record holds
        // the frames before the start and those after it.
        if (context().time().frame() == startFrame) {
            source->Play();
            startUs = context().time().timeUs();
        } else {
            frames.push_back({context().time().timeUs(), source->isPlaying()});
        }
    }
    // Not owned: source and player sit on the same object.
    AudioSource* source;
    int64_t startFrame;
    // Stays -1 if the start frame is not reached, which the test asserts against before using the
    // time.
    int64_t startUs = -1;
    std::vector<std::pair<int64_t, bool>> frames;
};

struct TimingCase {
    const char* name;
    float dt;
    float clipSeconds;
    // Divides the playing time: a 1 s clip at pitch 2 ends after 0.5 s.
    float pitch;
    // When false, no AudioSystem exists and the source has to keep time on its own.
    bool withSystem;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class SourceTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SourceTiming, PlaysUntilStartPlusLengthOverPitch) {
    const auto& c = GetParam();
    Context ctx;
    if (c.withSystem) ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Silent});
    auto* go = ctx.CreateObject("Speaker");
    auto* src = go->AddComponent<AudioSource>();
    src->clip = Silence("reload", c.clipSeconds, 44100);
    src->pitch = c.pitch;
    auto* p = go->AddComponent<Player>(src, 3);
    // Three frames up to the start, enough to cover the sound, and three more so that its end is
    // seen too. For 1 s at pitch 2 and 0.02 s steps that is 3 + 25 + 3 = 31.
    ctx.RunFrames(3 + int(std::ceil(c.clipSeconds / c.pitch / c.dt)) + 3, c.dt);
    ASSERT_GE(p->startUs, 0);
    // Uses the length the clip reports, not the one asked for, since the clip holds whole sample
    // frames. 0.4 s at pitch 0.5 gives 800000 us.
    int64_t endUs = p->startUs + std::llround(src->clip->lengthSeconds() * 1e6 / c.pitch);
    int playing = 0;
    for (auto& [us, on] : p->frames) {
        // The window is half-open: a frame whose time equals the end must already read as stopped.
        // Frames before the start are held to the same rule and must read false.
        EXPECT_EQ(on, us >= p->startUs && us < endUs) << "frame at " << us << " us, end " << endUs;
        playing += on;
    }
    // Makes sure the window held at least one recorded frame, so the loop cannot pass on silence
    // alone.
    EXPECT_GT(playing, 0);
}

// In the fixed-step row 0.3 s is nominally 15 steps of 0.02 s, so the end falls on a frame's own
// time, where the half-open rule decides the result.
INSTANTIATE_TEST_SUITE_P(Table, SourceTiming,
                         ::testing::Values(TimingCase{"silent_backend_60hz", 1.0f / 60, 0.5f, 1.0f, true},
                                           TimingCase{"silent_backend_fixed_step", 0.02f, 0.3f, 1.0f, true},
                                           TimingCase{"double_pitch_halves", 0.02f, 1.0f, 2.0f, true},
                                           TimingCase{"half_pitch_doubles", 0.05f, 0.4f, 0.5f, true},
                                           TimingCase{"no_audio_system", 1.0f / 30, 0.7f, 1.0f, false}));

class SourceFixture : public ::testing::Test {
protected:
    // Must stay declared before audio, whose initializer calls into it.
    Context ctx;
    AudioSystem& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Silent});
    AudioSource* MakeSource(const char* name = "Speaker") {
        auto* go = ctx.CreateObject(name);
        return go->AddComponent<AudioSource>();
    }
};

TEST_F(SourceFixture, LoopPlaysUntilStoppedAndStopEndsOneShots) {
    auto* s = MakeSource();
    s->clip = Silence("music", 0.2f);
    s->loop = true;
    s->Play();
    // Half a second long, so it has run out by 1.05 s while the loop carries on.
    s->PlayOneShot(Silence("shot", 0.5f), 0.4f);
    ctx.RunFrames(21, 0.05f);  // 1.05 s: five loops and a quarter
    EXPECT_TRUE(s->isPlaying());
    // 1.05 s less five whole passes of 0.2 s leaves 0.05 s.
    EXPECT_NEAR(s->time(), 0.05f, 1e-3f) << "wrapped into the clip";
    EXPECT_EQ(s->oneShotsPlaying(), 0);
    EXPECT_GT(audio.voiceCount(), 0u);
    // Gives Stop a fresh one-shot to cut, as the first one has already ended.
    s->PlayOneShot(Silence("shot", 0.5f));
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->oneShotsPlaying(), 0);
    // The voice count is read after a frame has run, so the test does not require Stop to drop
    // voices immediately.
    ctx.Step(0.02f);
    EXPECT_EQ(audio.voiceCount(), 0u);
}

TEST_F(SourceFixture, OneShotsDoNotCountAsPlaying) {
    auto* s = MakeSource();
    s->PlayOneShot(Silence("step", 0.3f), 0.5f);
    s->PlayOneShot(Silence("step", 0.3f), 0.5f);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->oneShotsPlaying(), 2);
    // 15 steps of 0.02 s reach the 0.3 s length exactly, and at that moment the one-shots must
    // already be gone.
    ctx.RunFrames(15, 0.02f);  // 0.30
    EXPECT_EQ(s->oneShotsPlaying(), 0);
    // A null clip has to be accepted and must add nothing to the count.
    s->PlayOneShot(nullptr);
    EXPECT_EQ(s->oneShotsPlaying(), 0);
}

TEST_F(SourceFixture, PlaysOnEnableAndStopsOnDisable) {
    auto* go = ctx.CreateObject("Ambient");
    // Deactivated before the component is added, so the clip can be set before the first
    // activation starts the source. playOnAwake is left alone here, which also checks that it is
    // on by default.
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = Silence("wind", 1.0f);
    go->SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    go->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    // With this off, activating the object again must not bring back the clip that was cut by
    // deactivation.
    s->playOnAwake = false;
    go->SetActive(true);
    EXPECT_FALSE(s->isPlaying());
    // A hidden model told to fire stays silent.
    go->SetActive(false);
    s->Play();
    s->PlayOneShot(Silence("shot", 0.2f));
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->oneShotsPlaying(), 0);
    ctx.Step(0.02f);
    EXPECT_EQ(audio.voiceCount(), 0u);
}

TEST_F(SourceFixture, PlayRestartsAndDestroyCutsTheSound) {
    auto* s = MakeSource();
    s->clip = Silence("long", 1.0f);
    s->Play();
    ctx.RunFrames(10, 0.05f);  // 0.5
    s->Play();
    ctx.RunFrames(15, 0.05f);  // 1.25: the restart at 0.5 runs to 1.5
    EXPECT_TRUE(s->isPlaying());
    // Measured from the second Play: 1.25 - 0.5 = 0.75. Without the restart the 1 s clip would
    // have ended at 1.0.
    EXPECT_NEAR(s->time(), 0.75f, 1e-3f);
    // A restart replaces the running voice; a second voice would mean both starts are sounding.
    EXPECT_EQ(audio.voiceCount(), 1u);
    Destroy(s->gameObject());
    // Destruction is carried out at the end of a frame, so the second step gives the audio system
    // a frame in which the source is gone.
    ctx.Step(0.02f);
    ctx.Step(0.02f);
    EXPECT_EQ(audio.voiceCount(), 0u);
}

struct RolloffCase {
    const char* name;
    AudioRolloffMode mode;
    float minDistance, maxDistance, distance, expected;
};
void PrintTo(const RolloffCase& c, std::ostream* os) { *os << c.name; }

class Rolloff : public ::testing::TestWithParam<RolloffCase> {};

TEST_P(Rolloff, AttenuationAtDistance) {
    const auto& c = GetParam();
    // Neither an audio system nor a listener is created: the gain has to follow from the source's
    // own settings and the distance passed in.
    Context ctx;
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    s->rolloffMode = c.mode;
    s->minDistance = c.minDistance;
    s->maxDistance = c.maxDistance;
    // The row's name decides whether a curve is set, so renaming a row can change what it tests.
    // The curve's axis is distance over maxDistance: 30 of 100 reads it at 0.3, on the flat part.
    if (c.mode == AudioRolloffMode::Custom && std::string(c.name).find("curve") != std::string::npos)
        s->customRolloffCurve = AnimationCurve({Keyframe(0, 1), Keyframe(0.5f, 1), Keyframe(1, 0)});
    EXPECT_NEAR(s->DistanceGain(c.distance), c.expected, 1e-5f);
}

// Logarithmic is minDistance over distance, 2 / 10 = 0.2, and holds its value past maxDistance, 1
// / 50 = 0.02. Linear runs from 1 at the minimum to 0 at the maximum: (11 - 6) / (11 - 1) = 0.5.
// The empty custom curve is measured from zero instead, 1 - 25 / 100 = 0.75, where the Linear
// formula would give 75 / 99.
INSTANTIATE_TEST_SUITE_P(
    Table, Rolloff,
    ::testing::Values(RolloffCase{"log_inside_min", AudioRolloffMode::Logarithmic, 1, 500, 0.5f, 1.0f},
                      RolloffCase{"log_twice_min", AudioRolloffMode::Logarithmic, 1, 500, 2, 0.5f},
                      RolloffCase{"log_ten", AudioRolloffMode::Logarithmic, 2, 500, 10, 0.2f},
                      RolloffCase{"log_held_beyond_max", AudioRolloffMode::Logarithmic, 1, 50, 1000, 0.02f},
                      RolloffCase{"linear_half", AudioRolloffMode::Linear, 1, 11, 6, 0.5f},
                      RolloffCase{"linear_at_max", AudioRolloffMode::Linear, 1, 11, 11, 0.0f},
                      RolloffCase{"linear_beyond", AudioRolloffMode::Linear, 1, 11, 40, 0.0f},
                      RolloffCase{"custom_curve_flat_part", AudioRolloffMode::Custom, 1, 100, 30, 1.0f},
                      // Flat tangents from (0.5, 1) to (1, 0): at s = 0.5 the ease is halfway.
                      RolloffCase{"custom_curve_ease", AudioRolloffMode::Custom, 1, 100, 75, 0.5f},
                      RolloffCase{"custom_curve_beyond_max", AudioRolloffMode::Custom, 1, 100, 300, 0.0f},
                      RolloffCase{"custom_empty_is_linear", AudioRolloffMode::Custom, 1, 100, 25, 0.75f},
                      RolloffCase{"negative_distance", AudioRolloffMode::Linear, 1, 11, -5, 1.0f}));

TEST_F(SourceFixture, EffectiveGainIsVolumeGroupAndDistance) {
    auto* ears = ctx.CreateObject("Camera");
    ears->AddComponent<AudioListener>();
    ears->transform()->SetPosition({0, 0, 10});
    auto* s = MakeSource();
    s->volume = 0.8f;
    s->outputAudioMixerGroup = audio.mixer()->FindGroup("SFX");
    // -6.0206 dB is a factor of 0.5, the second factor in the expectations below.
    audio.mixer()->SetFloat("SFXVolume", -6.0206f);
    EXPECT_NEAR(s->EffectiveGain(), 0.8f * 0.5f, 1e-4f) << "not positional: distance does not matter";
    s->spatialBlend = 1.0f;
    // The source is at the origin, 10 units from the listener, so the default logarithmic roll-off
    // gives 1 / 10.
    EXPECT_NEAR(s->EffectiveGain(), 0.8f * 0.5f * 0.1f, 1e-5f);
    s->spatialBlend = 0.5f;
    // A blend of 0.5 lies halfway between no attenuation and full attenuation: (1 + 0.1) / 2 =
    // 0.55. The argument is a further factor, as for a one-shot's volume.
    EXPECT_NEAR(s->EffectiveGain(0.5f), 0.5f * 0.8f * 0.5f * 0.55f, 1e-5f);
    s->mute = true;
    EXPECT_FLOAT_EQ(s->EffectiveGain(), 0.0f);
}

TEST_F(SourceFixture, LastEnabledListenerIsHeardAndTwoAreWarnedOnce) {
    LogCapture log;
    auto* a = ctx.CreateObject("A");
    a->AddComponent<AudioListener>();
    a->transform()->SetPosition({0, 0, 100});
    auto* b = ctx.CreateObject("B");
    b->AddComponent<AudioListener>();
    b->transform()->SetPosition({0, 0, 2});
    auto* s = MakeSource();
    s->spatialBlend = 1.0f;
    // Listener B was enabled last and is 2 units away, giving 1 / 2. Listener A at 100 units would
    // give 0.01.
    EXPECT_NEAR(s->EffectiveGain(), 0.5f, 1e-5f);
    // Asked a second time so that a warning repeated on each query would show up in the count.
    EXPECT_NEAR(s->EffectiveGain(), 0.5f, 1e-5f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "listeners are active"), 1);
    // With B inactive the choice falls back to A, 1 / 100.
    b->SetActive(false);
    EXPECT_NEAR(s->EffectiveGain(), 0.01f, 1e-5f);
}

TEST(AudioSourceNoSystem, GainStillComputed) {
    Context ctx;
    auto mixer = AudioMixer::CreateDefault();
    // -20 dB is 0.1, and with the volume of 0.5 that makes 0.05. The mixer belongs to the test, as
    // there is no audio system to supply one.
    mixer->SetFloat("MusicVolume", -20.0f);
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    s->outputAudioMixerGroup = mixer->FindGroup("Music");
    s->volume = 0.5f;
    EXPECT_NEAR(s->EffectiveGain(), 0.05f, 1e-5f);
}

}  // namespace
