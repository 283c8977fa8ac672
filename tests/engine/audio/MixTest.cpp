// What comes out: the capture backend's samples, the OpenAL loopback path, device fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSynth.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"

using namespace ft;

namespace {

// OpenAL Soft's null driver mixes in real time without a sound card, so the device path runs
// here and on CI. It must be chosen before OpenAL first starts, hence at load time.
const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

// At this rate the 0.02 s step used by many tests is 960 frames, and a step of 1/60 s is 800.
constexpr int kRate = 48000;

// A constant level makes each output sample equal to the gain applied to it, so the tests can read
// gains straight from the mix. Rounding the length keeps float error from dropping a sample: 0.1 s
// gives 4800.
AudioClipPtr Dc(const char* name, float seconds, float level = 1.0f) {
    return AudioClip::Create(name, 1, kRate, std::vector<float>(size_t(std::lround(seconds * kRate)), level));
}

// Takes interleaved stereo, so frame i of a channel is at 2 * i + channel, with 0 for left and 1
// for right. The range excludes `toFrame`, and an empty one gives 0 instead of dividing by zero.
float ChannelRms(const std::vector<float>& stereo, int channel, size_t fromFrame, size_t toFrame) {
    double sum = 0;
    for (size_t i = fromFrame; i < toFrame; ++i) sum += double(stereo[2 * i + size_t(channel)]) * stereo[2 * i + size_t(channel)];
    return toFrame > fromFrame ? float(std::sqrt(sum / double(toFrame - fromFrame))) : 0.0f;
}

TEST(AudioCapture, SamplesFollowGameTimeExactly) {
    Context ctx;
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Capture, kRate});
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    s->clip = Dc("dc", 0.1f);
    s->volume = 0.5f;
    s->outputAudioMixerGroup = audio.mixer()->FindGroup("Music");
    // -6.0206 dB is a factor of 0.5, and with the source's volume of 0.5 the expected level is
    // 0.25.
    audio.mixer()->SetFloat("MusicVolume", -6.0206f);
    // Five silent steps put the start of the sound at frame 4800 instead of 0, so a sound placed
    // too early would show as well.
    ctx.RunFrames(5, 0.02f);  // 0.10
    s->Play();                // starts at 0.10
    ctx.RunFrames(15, 0.02f);  // 0.40
    const auto& out = audio.captured();
    // 0.40 s is 19200 frames, or 38400 floats for two channels.
    ASSERT_EQ(out.size(), size_t(0.40 * kRate) * 2) << "exactly the game time's worth of frames";
    const size_t start = size_t(0.10 * kRate), end = size_t(0.20 * kRate);
    EXPECT_FLOAT_EQ(out[2 * (start - 1)], 0.0f);
    EXPECT_NEAR(out[2 * start], 0.25f, 1e-4f) << "first sample at the frame Play was called in";
    EXPECT_NEAR(out[2 * (end - 1) + 1], 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(out[2 * end], 0.0f) << "and silent right after its length";
    EXPECT_NEAR(ChannelRms(out, 0, start, end), 0.25f, 1e-4f);
    // A source without position plays equally on both sides, so the right channel must also match
    // the gain that the source itself reports.
    EXPECT_NEAR(ChannelRms(out, 1, start, end), s->EffectiveGain(), 1e-4f);
}

TEST(AudioCapture, PositionalSoundIsAttenuatedAndPanned) {
    Context ctx;
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Capture, kRate});
    auto* ears = ctx.CreateObject("Camera");
    ears->AddComponent<AudioListener>();
    auto* go = ctx.CreateObject("Gun");
    go->transform()->SetPosition({4, 0, 0});  // to the listener's right
    auto* s = go->AddComponent<AudioSource>();
    s->spatialBlend = 1.0f;
    s->PlayOneShot(Dc("shot", 0.5f), 1.0f);
    // These 0.2 s are shorter than the 0.5 s clip, so the sound fills the whole capture and the
    // RMS below has no silence to thin it out.
    ctx.RunFrames(10, 0.02f);
    const auto& out = audio.captured();
    size_t frames = out.size() / 2;
    EXPECT_NEAR(ChannelRms(out, 1, 0, frames), 0.25f, 1e-4f) << "log roll-off: 1 m / 4 m";
    EXPECT_NEAR(ChannelRms(out, 0, 0, frames), 0.0f, 1e-5f) << "fully right";
}

TEST(AudioCapture, MixerChangeRampsWithinOneBlock) {
    Context ctx;
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Capture, kRate});
    auto* s = ctx.CreateObject("Music")->AddComponent<AudioSource>();
    s->clip = Dc("pad", 2.0f);
    s->outputAudioMixerGroup = audio.mixer()->FindGroup("Music");
    s->Play();
    ctx.RunFrames(5, 0.02f);
    // The change falls between two steps, at frame 4800, while the clip is still playing.
    audio.mixer()->SetFloat("MusicVolume", -80.0f);
    ctx.RunFrames(5, 0.02f);
    const auto& out = audio.captured();
    size_t frames = out.size() / 2, block = size_t(0.02 * kRate);
    EXPECT_NEAR(out[2 * (frames - 1)], 1e-4f, 1e-6f) << "-80 dB is 1e-4, not silence";
    // Five blocks follow the change and only the last four are measured, frames 5760 to 9600. The
    // block left out is the one in which the gain may still be moving; a longer ramp would raise
    // this RMS.
    EXPECT_NEAR(ChannelRms(out, 0, frames - 4 * block, frames), 1e-4f, 1e-6f);
}

TEST(AudioOffline, RenderOfATone) {
    Context ctx;
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Silent, kRate});
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    s->clip = AudioSynth::ToClip("a440", AudioSynth::Tone(AudioSynth::Wave::Sine, 440.0f, 1.0f, kRate), kRate);
    s->volume = 0.5f;
    s->Play();
    std::vector<float> out;
    // Renders 24000 frames, half a second, without stepping the context. That is 220 whole cycles
    // of 440 Hz, so no partial cycle skews the RMS, which for a sine is its peak divided by the
    // square root of 2: about 0.354 for 0.5.
    audio.RenderOffline(kRate / 2, out);
    EXPECT_NEAR(ChannelRms(out, 0, 0, out.size() / 2), 0.5f / std::sqrt(2.0f), 2e-3f);
}

TEST(AudioOffline, ResamplesAndPitchesByRate) {
    Context ctx;
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Silent, kRate});
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    // 0.5 s at 24 kHz lasts 0.5 s at 48 kHz; pitch 2 makes it 0.25 s.
    s->clip = AudioClip::Create("half-rate", 1, 24000, std::vector<float>(12000, 1.0f));
    // Each output frame now moves 2 * 24000 / 48000 = 1 source sample ahead, so the 12000 samples
    // last 12000 output frames, which is 0.25 s.
    s->pitch = 2.0f;
    s->Play();
    std::vector<float> out;
    audio.RenderOffline(kRate / 2, out);
    // Ends as the index of the last frame above half level. The ideal is 11999, and the tolerance
    // of two frames leaves room for interpolation at the clip's end.
    size_t lastLoud = 0;
    for (size_t i = 0; i < out.size() / 2; ++i)
        if (out[2 * i] > 0.5f) lastLoud = i;
    EXPECT_NEAR(double(lastLoud), 0.25 * kRate, 2.0);
}

TEST(AudioLoopback, DevicePathDeliversTheMix) {
    LogCapture log;
    Context ctx;
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Loopback, kRate});
    // The backend in use can differ from the one asked for, so it is read back before anything is
    // expected of the loopback.
    if (audio.backend() != AudioBackendKind::Loopback) GTEST_SKIP() << "no OpenAL loopback device here";
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    s->clip = AudioSynth::ToClip("a440", AudioSynth::Tone(AudioSynth::Wave::Sine, 440.0f, 2.0f, kRate), kRate);
    s->volume = 0.4f;
    s->Play();
    ctx.RunFrames(30, 1.0f / 60);
    const auto& out = audio.captured();
    ASSERT_EQ(out.size(), size_t(kRate / 2) * 2) << "one frame of samples per frame of game time";
    size_t frames = out.size() / 2;
    // The first quarter is left out so that the start of playback doesn't affect the level. The
    // remaining 18000 frames are 165 whole cycles of the tone.
    EXPECT_NEAR(ChannelRms(out, 0, frames / 4, frames), 0.4f / std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(ChannelRms(out, 1, frames / 4, frames), 0.4f / std::sqrt(2.0f), 0.01f);
}

TEST(AudioDevice, MissingDeviceFallsBackToSilentWithOneLine) {
    // The variable would override the settings made here, and the missing device might then never
    // be tried.
    if (std::getenv("FIRETEAM_AUDIO")) GTEST_SKIP() << "FIRETEAM_AUDIO chooses the backend";
    LogCapture log;
    Context ctx;
    AudioSettings settings;
    settings.deviceName = "no such sound card";
    auto& audio = ctx.AddSubsystem<AudioSystem>(settings);
    EXPECT_EQ(audio.backend(), AudioBackendKind::Silent);
    // Falling back is worth one debug line and isn't an error, since a machine without sound is a
    // normal place to run.
    EXPECT_EQ(log.Count(LogLevel::Debug, "Audio:"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // Still keeps time.
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    s->clip = Dc("x", 0.1f);
    s->Play();
    // Four steps reach 0.08 s of the 0.1 s clip, so it still plays. The fifth reaches its end,
    // which shows that the silent backend moves voices along with game time.
    ctx.RunFrames(4, 0.02f);
    EXPECT_TRUE(s->isPlaying());
    ctx.Step(0.02f);
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace

namespace {

TEST(AudioDevice, StreamsToTheDeviceAndRefillsWhatItPlayed) {
    if (std::getenv("FIRETEAM_AUDIO")) GTEST_SKIP() << "FIRETEAM_AUDIO chooses the backend";
    (void)kNullDriver;
    Context ctx;
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Device, kRate});
    if (audio.backend() != AudioBackendKind::Device) GTEST_SKIP() << "OpenAL cannot open even its null device";
    auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
    // Longer than the wait's bound, so the tone is still playing however late the device asks.
    s->clip = AudioSynth::ToClip("a440", AudioSynth::Tone(AudioSynth::Wave::Sine, 440.0f, 30.0f, kRate), kRate);
    s->Play();
    // The device plays in real time: wait for it to ask for more (the bound only stops a hang).
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    // Stops at the first sign of a refill. Each turn steps the context, then sleeps so that the
    // device has real time to play what it was given.
    while (audio.framesMixed() == 0 && std::chrono::steady_clock::now() < until) {
        ctx.Step(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(audio.framesMixed(), 0) << "played buffers are refilled from the mix";
    EXPECT_TRUE(s->isPlaying());
    // Refilling has to carry on the one voice; a second would mean that the sound had been started
    // again.
    EXPECT_EQ(audio.voiceCount(), 1u);
}

}  // namespace
