// Clip validation, WAVE parsing and the generated sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSynth.h"
#include "engine/core/Log.h"

using namespace ft;

namespace {

// Builds a WAVE image with the plain 44-byte header followed by the data. Nothing is validated, so
// the tests can also build headers that must be refused. Multi-byte fields go out lowest byte
// first, as the format requires.
std::vector<uint8_t> Wav(int format, int channels, int rate, int bits, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the data
    // chunk's header make 36, plus the data.
    u32(uint32_t(36 + data.size()));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Size of the format chunk's body: the six fields below take 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(16);
    u16(uint16_t(format));
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    // Bytes per second: 44100 Hz, stereo, 16 bits gives 176400. The next field is the bytes per
    // frame, 4 in that case.
    u32(uint32_t(rate * channels * bits / 8));
    u16(uint16_t(channels * bits / 8));
    u16(uint16_t(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(AudioClip, RejectsBadShapesWithAnError) {
    LogCapture log;
    // Each of the three breaks one rule: too many channels, too low a rate, and 3 samples that do
    // not divide into stereo frames.
    EXPECT_EQ(AudioClip::Create("six", 6, 44100, std::vector<float>(12)), nullptr);
    EXPECT_EQ(AudioClip::Create("slow", 1, 100, std::vector<float>(12)), nullptr);
    EXPECT_EQ(AudioClip::Create("odd", 2, 44100, std::vector<float>(3)), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    // Samples that are not finite do not make Create fail; the NaN is replaced by 0. Four samples
    // in stereo are two frames.
    auto ok = AudioClip::Create("nan", 2, 22050, {1.0f, NAN, INFINITY, -0.5f});
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->frames(), 2);
    EXPECT_EQ(ok->samples()[1], 0.0f);
    EXPECT_NEAR(ok->length(), 2.0f / 22050, 1e-9f);
}

TEST(AudioClip, Int16ScalesToUnitRange) {
    // The divisor is 32768, so 16384 becomes 0.5 and -32768 exactly -1, while 32767 stays just
    // below 1.
    const int16_t pcm[] = {0, 16384, -32768, 32767};
    auto c = AudioClip::FromInt16("pcm", 1, 8000, pcm);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->samples()[1], 0.5f);
    EXPECT_FLOAT_EQ(c->samples()[2], -1.0f);
    EXPECT_FLOAT_EQ(c->length(), 4.0f / 8000);
}

TEST(AudioClip, ReadsWaveFormats) {
    // 16-bit stereo: (0.5, -0.5), (0.25, 0)
    auto w16 = Wav(1, 2, 44100, 16, {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0x00});
    // Read as little-endian, 00 40 is 16384 or 0.5, 00 C0 is -16384 or -0.5, and 00 20 is 8192 or
    // 0.25.
    auto c = AudioClip::FromWav("w16", w16);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->channels(), 2);
    EXPECT_EQ(c->frames(), 2);
    // Samples are interleaved: index 1 is the right channel of the first frame, index 2 the left
    // channel of the second.
    EXPECT_FLOAT_EQ(c->samples()[1], -0.5f);
    EXPECT_FLOAT_EQ(c->samples()[2], 0.25f);
    // 8-bit mono is unsigned around 128.
    auto c8 = AudioClip::FromWav("w8", Wav(1, 1, 8000, 8, {128, 192, 0}));
    ASSERT_NE(c8, nullptr);
    // (192 - 128) / 128 = 0.5, and 0 maps to -1.
    EXPECT_FLOAT_EQ(c8->samples()[1], 0.5f);
    EXPECT_FLOAT_EQ(c8->samples()[2], -1.0f);
    float f = 0.75f;
    std::vector<uint8_t> fb(4);
    // Copies the host's bytes unchanged, which match the file's order on a little-endian machine.
    std::memcpy(fb.data(), &f, 4);
    // Format tag 3 is IEEE float; tag 1 above is integer PCM.
    auto cf = AudioClip::FromWav("wf", Wav(3, 1, 48000, 32, fb));
    ASSERT_NE(cf, nullptr);
    EXPECT_FLOAT_EQ(cf->samples()[0], 0.75f);
}

TEST(AudioClip, BadWavesAreRefused) {
    LogCapture log;
    // 44 header bytes and 4 data bytes, two mono frames. Some rows below cut pieces out of this
    // image.
    auto good = Wav(1, 1, 8000, 16, {0, 0, 0, 0});
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {{"empty", {}},
                {"not_riff", std::vector<uint8_t>(good.begin() + 4, good.end())},
                {"header_only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
                {"adpcm", Wav(2, 1, 8000, 4, {0, 0})},
                {"six_channels", Wav(1, 6, 8000, 16, std::vector<uint8_t>(24))},
                {"absurd_rate", Wav(1, 1, 3, 16, {0, 0})}};
    for (const Row& r : rows) EXPECT_EQ(AudioClip::FromWav(r.name, r.bytes), nullptr) << r.name;
    // Each refusal logs exactly one error, so a parser that reports the same file twice fails here
    // as well.
    EXPECT_EQ(log.Count(LogLevel::Error), int(std::size(rows)));
    // A data chunk cut short keeps the whole frames it has.
    auto cut = std::vector<uint8_t>(good.begin(), good.end() - 1);
    // The header still promises 4 data bytes but 3 are left: one whole 2-byte frame, with the odd
    // byte dropped.
    auto c = AudioClip::FromWav("cut", cut);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frames(), 1);
}

TEST(AudioSynth, ToneHasItsFrequencyAndLength) {
    auto s = AudioSynth::Tone(AudioSynth::Wave::Sine, 441.0f, 1.0f, 44100);
    ASSERT_EQ(s.size(), 44100u);
    int rising = 0;
    // Counts upward zero crossings, one per cycle. The loop starts at 1 because it looks back a
    // sample, so a crossing at the very first sample is not counted; hence the tolerance of 1.
    for (size_t i = 1; i < s.size(); ++i) rising += s[i - 1] < 0 && s[i] >= 0;
    EXPECT_NEAR(rising, 441, 1);
    EXPECT_NEAR(AudioSynth::Rms(s), 1.0f / std::sqrt(2.0f), 1e-3f);
    // Note 81 is twelve semitones above note 69, the 440 Hz A, so the frequency doubles.
    EXPECT_NEAR(AudioSynth::MidiToHz(81), 880.0f, 1e-3f);
}

TEST(AudioSynth, EnvelopeAndDecayShapeTheLevel) {
    auto s = AudioSynth::Samples(1000, 1.0f);
    // At 1000 Hz the attack takes 10 samples, so sample 5 is halfway up the ramp. Sample 500 is
    // also 0.5, but because the sustain level holds it there.
    AudioSynth::ApplyEnvelope(s, {0.01f, 0.0f, 0.5f, 0.0f}, 1000);  // 10 ms attack, sustain 0.5
    EXPECT_NEAR(s[5], 0.5f, 1e-6f);
    EXPECT_NEAR(s[500], 0.5f, 1e-6f);
    // One sample more than a second, so that index 1000 exists.
    auto d = AudioSynth::Samples(1001, 1.0f);
    // The time given is a half-life: 500 samples halve the level and 1000 quarter it.
    AudioSynth::ApplyDecay(d, 0.5f, 1000);
    EXPECT_NEAR(d[500], 0.5f, 1e-3f);
    EXPECT_NEAR(d[1000], 0.25f, 1e-3f);
}

TEST(AudioSynth, ReadyMadeSoundsAreRealAndRepeatable) {
    // Both clips of a row are made by separate calls with the same arguments, so comparing them
    // shows whether any hidden state leaks into the sound.
    struct Row {
        const char* name;
        AudioClipPtr a, b;
        float minSeconds, maxSeconds;
    } rows[] = {{"pistol", AudioSynth::Gunshot("p", 0.0f, 3), AudioSynth::Gunshot("p", 0.0f, 3), 0.2f, 0.5f},
                {"rifle", AudioSynth::Gunshot("r", 1.0f, 3), AudioSynth::Gunshot("r", 1.0f, 3), 0.5f, 1.0f},
                {"step", AudioSynth::Footstep("s", 2), AudioSynth::Footstep("s", 2), 0.05f, 0.3f},
                {"click", AudioSynth::Click("c"), AudioSynth::Click("c"), 0.01f, 0.1f},
                {"reload", AudioSynth::Reload("re", 2.5f), AudioSynth::Reload("re", 2.5f), 2.49f, 2.51f},
                {"explosion", AudioSynth::Explosion("e"), AudioSynth::Explosion("e"), 1.5f, 3.0f}};
    for (const Row& r : rows) {
        // An assertion, because the lines after it dereference the clip.
        ASSERT_NE(r.a, nullptr) << r.name;
        EXPECT_GE(r.a->length(), r.minSeconds) << r.name;
        EXPECT_LE(r.a->length(), r.maxSeconds) << r.name;
        EXPECT_GT(AudioSynth::Rms(r.a->samples()), 0.01f) << r.name << " is audible";
        EXPECT_LE(AudioSynth::Peak(r.a->samples()), 1.0f) << r.name << " does not clip";
        EXPECT_EQ(r.a->samples(), r.b->samples()) << r.name << " is deterministic";
    }
    // Only the last argument differs, and that alone has to change the samples.
    EXPECT_NE(AudioSynth::Gunshot("x", 0.5f, 1)->samples(), AudioSynth::Gunshot("x", 0.5f, 2)->samples());
}

TEST(AudioSynth, MelodyLastsItsBeats) {
    using AudioSynth::Note;
    // Lead and bass both add up to 4 beats, 1 + 1 + 1 + 1 and 2 + 2, so neither outlasts the
    // other.
    std::vector<Note> lead = {{60, 1}, {64, 1}, {-1, 1}, {67, 1}};
    std::vector<Note> bass = {{36, 2}, {43, 2}};
    auto m = AudioSynth::Melody("theme", lead, bass, 120.0f);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->length(), 2.0f, 1e-3f);  // 4 beats at 120 per minute
    EXPECT_GT(AudioSynth::Rms(m->samples()), 0.05f);
}

}  // namespace
