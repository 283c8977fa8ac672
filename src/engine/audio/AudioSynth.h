// AudioSynth.h -- building blocks for sounds made by code (tones, noise, envelopes, filters) and
// ready-made game sounds: shots, steps, clicks, explosions and simple melodies.
//
// Buffers are mono float samples at a given rate; turn one into a clip with ToClip. Everything
// is deterministic for a given seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace ft::AudioSynth {

inline constexpr int kDefaultRate = 44100;

enum class Wave : uint8_t { Sine, Square, Saw, Triangle };

struct Envelope {
    float attackSeconds = 0.005f;
    float decaySeconds = 0.05f;
    float sustainLevel = 0.7f;    // 0..1 of the peak
    float releaseSeconds = 0.1f;  // at the end of the buffer
};

using Samples = std::vector<float>;

inline size_t FramesFor(float seconds, int rate) { return seconds > 0 ? size_t(double(seconds) * rate + 0.5) : 0; }

Samples Tone(Wave wave, float frequencyHz, float seconds, int rate = kDefaultRate, float amplitude = 1.0f);
// A tone whose pitch glides exponentially from `fromHz` to `toHz`.
Samples Sweep(Wave wave, float fromHz, float toHz, float seconds, int rate = kDefaultRate, float amplitude = 1.0f);
// Uniform white noise in [-amplitude, amplitude].
Samples Noise(float seconds, uint64_t seed, int rate = kDefaultRate, float amplitude = 1.0f);

// One-pole filters, in place.
void LowPass(Samples& s, float cutoffHz, int rate = kDefaultRate);
void HighPass(Samples& s, float cutoffHz, int rate = kDefaultRate);
// Attack, decay to sustain, hold, release over the whole buffer.
void ApplyEnvelope(Samples& s, const Envelope& e, int rate = kDefaultRate);
// Exponential fade: the level halves every `halfLifeSeconds`.
void ApplyDecay(Samples& s, float halfLifeSeconds, int rate = kDefaultRate);
// Adds `src` × gain into `dst` from `atSeconds` on, growing `dst` as needed.
void MixInto(Samples& dst, const Samples& src, float gain = 1.0f, float atSeconds = 0.0f, int rate = kDefaultRate);
// Scales so that the largest magnitude is `peak` (a silent buffer stays silent).
void Normalize(Samples& s, float peak = 0.9f);
float Peak(const Samples& s);
float Rms(const Samples& s);

[[nodiscard]] AudioClipPtr ToClip(std::string name, Samples mono, int rate = kDefaultRate);

// Ready-made sounds ----------------------------------------------------------------------------
// A gunshot: a noise crack over a low thump; `weight` 0 (pistol) .. 1 (heavy rifle/launcher).
[[nodiscard]] AudioClipPtr Gunshot(std::string name, float weight = 0.5f, uint64_t seed = 1);
// A footstep on hard ground: a short, dull, filtered noise burst.
[[nodiscard]] AudioClipPtr Footstep(std::string name, uint64_t seed = 1);
// A mechanical click (dry fire, a magazine latch): `frequencyHz` sets its brightness.
[[nodiscard]] AudioClipPtr Click(std::string name, float frequencyHz = 2500.0f, uint64_t seed = 1);
// A reload: magazine out, magazine in, bolt, spread over `seconds`.
[[nodiscard]] AudioClipPtr Reload(std::string name, float seconds = 2.0f, uint64_t seed = 1);
// A long rumbling explosion.
[[nodiscard]] AudioClipPtr Explosion(std::string name, uint64_t seed = 1);

// A note by MIDI number (69 = A 440 Hz; negative is a rest), length in beats.
struct Note {
    int midi = 69;
    float beats = 1.0f;
    float velocity = 0.8f;  // 0..1
};
float MidiToHz(int midi);
// A melody with an optional bass line (played together), for menu and ambient music.
[[nodiscard]] AudioClipPtr Melody(std::string name, const std::vector<Note>& lead, const std::vector<Note>& bass,
                                  float beatsPerMinute = 100.0f, Wave leadWave = Wave::Triangle, int rate = kDefaultRate);

}  // namespace ft::AudioSynth
