// AudioClip.h -- PCM sound data (mono or stereo, float samples) with its name and length.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ft {

class AudioClip;
using AudioClipPtr = std::shared_ptr<AudioClip>;

// Immutable once made; shared by every source that plays it.
class AudioClip {
public:
    // Interleaved samples in [-1, 1] (non-finite ones become 0). Null, with an error logged, for
    // a channel count other than 1 or 2, a sample rate outside 8000..192000, or a sample count
    // that is not a whole number of frames.
    [[nodiscard]] static AudioClipPtr Create(std::string name, int channels, int sampleRate, std::vector<float> samples);
    [[nodiscard]] static AudioClipPtr FromInt16(std::string name, int channels, int sampleRate, std::span<const int16_t> samples);
    // A RIFF/WAVE file held in memory: PCM 8, 16, 24 or 32 bit, or 32-bit float; mono or stereo.
    // Null with an error naming the problem for anything else or a truncated file.
    [[nodiscard]] static AudioClipPtr FromWav(std::string name, std::span<const uint8_t> bytes);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    int64_t frames() const { return static_cast<int64_t>(samples_.size()) / channels_; }
    // Seconds at pitch 1.
    float length() const { return float(double(frames()) / sampleRate_); }
    double lengthSeconds() const { return double(frames()) / sampleRate_; }
    const std::vector<float>& samples() const { return samples_; }
    // Linear interpolation between frames; 0 outside the clip.
    float SampleAt(double frame, int channel) const;

private:
    AudioClip(std::string name, int channels, int rate, std::vector<float> s)
        : name_(std::move(name)), channels_(channels), sampleRate_(rate), samples_(std::move(s)) {}
    std::string name_;
    int channels_;
    int sampleRate_;
    std::vector<float> samples_;
};

}  // namespace ft
