// AudioSynth.cpp -- oscillators, noise, filters, envelopes and the ready-made sounds.
#include "engine/audio/AudioSynth.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"

namespace ft::AudioSynth {

namespace {

// Builds sounds from arithmetic alone, as mono float buffers. Generators (Tone, Sweep, Noise) make
// a buffer, filters and envelopes reshape it in place, MixInto layers buffers, and Normalize sets
// the final peak before ToClip hands the result to AudioClip::Create. The ready-made sounds are
// recipes over these steps, and the order matters: layers are shaped separately before mixing, and
// levels are set last. Noise comes from a seeded generator with no global state, so the same
// arguments repeat the same noise.
constexpr double kTau = 6.283185307179586;

float Oscillator(Wave w, double phase) {  // phase in cycles
    // Keeps the fraction of the cycle, for negative phases too: -0.25 becomes 0.75. Sine starts at
    // 0, but saw and triangle start at -1 and square at 1.
    double p = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine: return float(std::sin(kTau * p));
        case Wave::Square: return p < 0.5 ? 1.0f : -1.0f;
        case Wave::Saw: return float(2.0 * p - 1.0);
        case Wave::Triangle: return float(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    }
    return 0.0f;
}

// splitmix64: small, seedable, the same on every platform.
struct Rng {
    uint64_t state;
    float Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 53 bits, as many as a double holds exactly, and maps them from 0..1 to
        // -1..1; the middle value gives 0.
        return float(double(z >> 11) / double(1ull << 53)) * 2.0f - 1.0f;
    }
};

}  // namespace

Samples Tone(Wave wave, float frequencyHz, float seconds, int rate, float amplitude) {
    Samples s(FramesFor(seconds, rate));
    // The phase comes from the index rather than a running sum, so rounding errors do not build
    // up. At 1000 Hz and 48000 samples a second, sample 12 is at phase 0.25, the top of a sine.
    for (size_t i = 0; i < s.size(); ++i) s[i] = amplitude * Oscillator(wave, double(frequencyHz) * double(i) / rate);
    return s;
}

// The pitch moves by equal ratios, as the ear hears it: from 100 to 400 Hz the midpoint is 200.
// The phase is summed sample by sample because the frequency keeps changing, which keeps the wave
// free of jumps. If either end is not positive, the ratio becomes 1 and the tone stays at fromHz.
Samples Sweep(Wave wave, float fromHz, float toHz, float seconds, int rate, float amplitude) {
    Samples s(FramesFor(seconds, rate));
    double phase = 0;
    double ratio = fromHz > 0 && toHz > 0 ? double(toHz) / fromHz : 1.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = s.size() > 1 ? double(i) / double(s.size() - 1) : 0.0;
        double f = fromHz * std::pow(ratio, t);
        s[i] = amplitude * Oscillator(wave, phase);
        phase += f / rate;
    }
    return s;
}

Samples Noise(float seconds, uint64_t seed, int rate, float amplitude) {
    Samples s(FramesFor(seconds, rate));
    Rng rng{seed};
    for (float& x : s) x = amplitude * rng.Next();
    return s;
}

// A one-pole filter: each output moves a fraction a of the way to the input. A 1000 Hz cutoff at
// 48000 gives a of about 0.12; a higher cutoff follows the input faster. The state starts at 0, so
// the output rises from silence.
void LowPass(Samples& s, float cutoffHz, int rate) {
    float a = 1.0f - std::exp(-float(kTau) * cutoffHz / float(rate));
    float y = 0;
    for (float& x : s) x = y += a * (x - y);
}

void HighPass(Samples& s, float cutoffHz, int rate) {
    float a = 1.0f - std::exp(-float(kTau) * cutoffHz / float(rate));
    float low = 0;
    for (float& x : s) {
        // The low part must be updated from the original sample before that sample is overwritten
        // with the difference.
        low += a * (x - low);
        x -= low;
    }
}

// Attack and decay count from the start, release counts back from the end and multiplies whatever
// level is reached, so in a short buffer the stages overlap instead of being cut. With 100 samples
// and a release of 20, fading begins at sample 80 and sample 90 is at half its level. Attack or
// decay of zero length skips its branch, and with it the division by zero.
void ApplyEnvelope(Samples& s, const Envelope& e, int rate) {
    const double n = double(s.size());
    const double a = double(FramesFor(e.attackSeconds, rate));
    const double d = double(FramesFor(e.decaySeconds, rate));
    const double r = std::min(n, double(FramesFor(e.releaseSeconds, rate)));
    const double releaseStart = n - r;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i);
        double level;
        if (t < a) level = t / a;
        else if (t < a + d) level = 1.0 + (e.sustainLevel - 1.0) * (t - a) / d;
        else level = e.sustainLevel;
        if (t >= releaseStart && r > 0) level *= (n - t) / r;
        s[i] *= float(level);
    }
}

void ApplyDecay(Samples& s, float halfLifeSeconds, int rate) {
    if (halfLifeSeconds <= 0) return;
    // The per-sample factor whose repeated product reaches one half after the half-life: 0.01 s at
    // 48000 takes 480 samples.
    double k = std::pow(0.5, 1.0 / (double(halfLifeSeconds) * rate));
    double level = 1.0;
    for (float& x : s) {
        x *= float(level);
        level *= k;
    }
}

void MixInto(Samples& dst, const Samples& src, float gain, float atSeconds, int rate) {
    size_t at = FramesFor(atSeconds, rate);
    // The target grows with silence as needed and is never shortened: 50 samples placed at 80 in a
    // buffer of 100 make it 130 long. An empty target therefore works as a starting point.
    if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[at + i] += src[i] * gain;
}

float Peak(const Samples& s) {
    float p = 0;
    for (float x : s) p = std::max(p, std::fabs(x));
    return p;
}

float Rms(const Samples& s) {
    if (s.empty()) return 0.0f;
    double sum = 0;
    for (float x : s) sum += double(x) * x;
    return float(std::sqrt(sum / double(s.size())));
}

void Normalize(Samples& s, float peak) {
    float p = Peak(s);
    // A silent buffer has no peak to scale from and is left unchanged, which avoids dividing by
    // zero.
    if (p <= 0) return;
    float k = peak / p;
    for (float& x : s) x *= k;
}

AudioClipPtr ToClip(std::string name, Samples mono, int rate) { return AudioClip::Create(std::move(name), 1, rate, std::move(mono)); }

AudioClipPtr Gunshot(std::string name, float weight, uint64_t seed) {
    const int rate = kDefaultRate;
    weight = Mathf::Clamp01(weight);
    // Weight makes the shot longer, duller and lower: from 0 to 1 the length goes from 0.25 to 0.7
    // s, the body's cutoff from 900 to 500 Hz and the start of the thump from 150 to 90 Hz.
    float seconds = 0.25f + 0.45f * weight;
    Samples crack = Noise(seconds, seed, rate);
    HighPass(crack, 900.0f, rate);
    ApplyDecay(crack, 0.018f + 0.03f * weight, rate);
    // A seed derived from the first gives the body its own noise; the same noise in both layers
    // would make them add up as one sound.
    Samples body = Noise(seconds, seed * 7 + 3, rate);
    LowPass(body, 500.0f + 400.0f * (1 - weight), rate);
    ApplyDecay(body, 0.05f + 0.1f * weight, rate);
    Samples thump = Sweep(Wave::Sine, 150.0f - 60.0f * weight, 45.0f, seconds, rate);
    ApplyDecay(thump, 0.04f + 0.06f * weight, rate);
    Samples out;
    MixInto(out, crack, 0.8f, 0, rate);
    MixInto(out, body, 1.6f, 0, rate);
    MixInto(out, thump, 0.7f + 0.5f * weight, 0, rate);
    // The short attack and the fade over the last 30% bring both ends to near zero, so the clip
    // does not click when it starts or stops.
    ApplyEnvelope(out, {0.0008f, 0.0f, 1.0f, seconds * 0.3f}, rate);
    Normalize(out, 0.9f);
    return ToClip(std::move(name), std::move(out), rate);
}

AudioClipPtr Footstep(std::string name, uint64_t seed) {
    const int rate = kDefaultRate;
    Samples s = Noise(0.12f, seed, rate);
    LowPass(s, 700.0f, rate);
    // A second pass steepens the cut, since a single one-pole filter leaves much of the high noise
    // in.
    LowPass(s, 1400.0f, rate);
    Samples knock = Tone(Wave::Sine, 90.0f, 0.12f, rate, 0.5f);
    MixInto(s, knock, 1.0f, 0, rate);
    ApplyEnvelope(s, {0.004f, 0.03f, 0.35f, 0.06f}, rate);
    Normalize(s, 0.6f);
    return ToClip(std::move(name), std::move(s), rate);
}

// Left without normalization so that Reload's gains act on the clicks as generated; Click
// normalizes its own copy.
static Samples ClickSamples(float frequencyHz, uint64_t seed, int rate) {
    Samples s = Noise(0.03f, seed, rate, 0.6f);
    HighPass(s, frequencyHz, rate);
    Samples ring = Tone(Wave::Sine, frequencyHz, 0.03f, rate, 0.5f);
    MixInto(s, ring, 1.0f, 0, rate);
    ApplyDecay(s, 0.004f, rate);
    return s;
}

AudioClipPtr Click(std::string name, float frequencyHz, uint64_t seed) {
    Samples s = ClickSamples(frequencyHz, seed, kDefaultRate);
    Normalize(s, 0.7f);
    return ToClip(std::move(name), std::move(s), kDefaultRate);
}

AudioClipPtr Reload(std::string name, float seconds, uint64_t seed) {
    const int rate = kDefaultRate;
    seconds = std::max(0.3f, seconds);
    Samples out(FramesFor(seconds, rate), 0.0f);
    // Magazine out, magazine in (a double click), then the bolt slide and its slam.
    MixInto(out, ClickSamples(1800.0f, seed, rate), 0.7f, seconds * 0.15f, rate);
    // Offsets are fractions of the total, so the rhythm stretches with the length. For 2 s the
    // clicks fall at 0.3, 1.1, 1.16 and 1.72 s and the slide at 1.56 s.
    MixInto(out, ClickSamples(2200.0f, seed + 1, rate), 0.9f, seconds * 0.55f, rate);
    MixInto(out, ClickSamples(3000.0f, seed + 2, rate), 0.6f, seconds * 0.58f, rate);
    Samples slide = Noise(0.09f, seed + 3, rate, 0.5f);
    HighPass(slide, 1500.0f, rate);
    ApplyEnvelope(slide, {0.02f, 0.03f, 0.6f, 0.03f}, rate);
    MixInto(out, slide, 1.0f, seconds * 0.78f, rate);
    MixInto(out, ClickSamples(1200.0f, seed + 4, rate), 1.0f, seconds * 0.86f, rate);
    // Sounds keep their own length when the reload is short, so they can run past the end: at 0.3
    // s the slide starts at 0.234 s and lasts 0.09 s, to 0.324 s. Cutting back here keeps the clip
    // at the requested length.
    out.resize(FramesFor(seconds, rate));
    Normalize(out, 0.8f);
    return ToClip(std::move(name), std::move(out), rate);
}

AudioClipPtr Explosion(std::string name, uint64_t seed) {
    const int rate = kDefaultRate;
    Samples s = Noise(2.2f, seed, rate);
    LowPass(s, 400.0f, rate);
    LowPass(s, 800.0f, rate);
    ApplyDecay(s, 0.35f, rate);
    Samples boom = Sweep(Wave::Sine, 80.0f, 25.0f, 1.2f, rate);
    // The boom ends at 1.2 s while the noise lasts 2.2 s; after almost five half-lives it is down
    // to about 4%, so its end is barely a step.
    ApplyDecay(boom, 0.25f, rate);
    MixInto(s, boom, 1.2f, 0, rate);
    Samples crack = Noise(0.15f, seed + 9, rate);
    ApplyDecay(crack, 0.02f, rate);
    MixInto(s, crack, 0.6f, 0, rate);
    ApplyEnvelope(s, {0.002f, 0.0f, 1.0f, 0.6f}, rate);
    Normalize(s, 0.95f);
    return ToClip(std::move(name), std::move(s), rate);
}

// Twelve semitones double the frequency, counted from note 69 at 440 Hz: note 81 gives 880 and
// note 60 about 261.6.
float MidiToHz(int midi) { return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f); }

static void Sequence(Samples& out, const std::vector<Note>& notes, float secondsPerBeat, Wave wave, float gain, int rate) {
    float at = 0;
    for (const Note& n : notes) {
        float len = std::max(0.0f, n.beats) * secondsPerBeat;
        if (n.midi >= 0 && len > 0) {
            Samples tone = Tone(wave, MidiToHz(n.midi), len, rate, Mathf::Clamp01(n.velocity));
            // The release takes at most 40% of the note, so a 0.1 s note fades over 0.04 s rather
            // than the usual 0.12.
            ApplyEnvelope(tone, {0.01f, 0.08f, 0.6f, std::min(0.12f, len * 0.4f)}, rate);
            MixInto(out, tone, gain, at, rate);
        }
        // Advances for rests (negative midi) as well, which keeps later notes on the beat. A rest
        // at the very end adds no samples.
        at += len;
    }
}

AudioClipPtr Melody(std::string name, const std::vector<Note>& lead, const std::vector<Note>& bass, float beatsPerMinute,
                    Wave leadWave, int rate) {
    // 120 beats a minute give 0.5 s a beat; the floor of 1 keeps zero or negative tempos from
    // breaking the division.
    float spb = 60.0f / std::max(1.0f, beatsPerMinute);
    Samples out;
    Sequence(out, lead, spb, leadWave, 0.5f, rate);
    Samples low;
    Sequence(low, bass, spb, Wave::Sine, 0.6f, rate);
    // The bass is filtered in its own buffer before mixing, so the lead keeps its high tones.
    LowPass(low, 600.0f, rate);
    MixInto(out, low, 1.0f, 0, rate);
    // Without a sounding note one silent sample stands in, so the clip still has a frame.
    if (out.empty()) out.assign(1, 0.0f);
    Normalize(out, 0.8f);
    return ToClip(std::move(name), std::move(out), rate);
}

}  // namespace ft::AudioSynth
