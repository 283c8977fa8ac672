// AudioClip.cpp -- clip validation, integer conversion and WAVE parsing.
#include "engine/audio/AudioClip.h"

#include <cmath>
#include <cstring>

#include "engine/core/Log.h"

namespace ft {

// Turns raw or encoded sound into float clips and reads them back between frames. FromInt16 and
// FromWav convert their input to floats and finish in Create, so the limits on channels, rate and
// whole frames sit in one place and a refusal there reaches their callers as null. The channel
// check comes first because the frame check divides by that count, as does frames() later.
AudioClipPtr AudioClip::Create(std::string name, int channels, int sampleRate, std::vector<float> samples) {
    if (channels != 1 && channels != 2) {
        Log::Error("AudioClip '{}': {} channels; only mono and stereo are played", name, channels);
        return nullptr;
    }
    if (sampleRate < 8000 || sampleRate > 192000) {
        Log::Error("AudioClip '{}': sample rate {} Hz is outside 8000..192000", name, sampleRate);
        return nullptr;
    }
    if (samples.size() % size_t(channels) != 0) {
        Log::Error("AudioClip '{}': {} samples is not a whole number of {}-channel frames", name, samples.size(), channels);
        return nullptr;
    }
    // One NaN or infinity would spread through interpolation and mixing, so it becomes silence;
    // finite values beyond -1..1 are kept as they are.
    for (float& s : samples)
        if (!std::isfinite(s)) s = 0.0f;
    return AudioClipPtr(new AudioClip(std::move(name), channels, sampleRate, std::move(samples)));
}

AudioClipPtr AudioClip::FromInt16(std::string name, int channels, int sampleRate, std::span<const int16_t> samples) {
    std::vector<float> f(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) f[i] = float(samples[i]) / 32768.0f;
    return Create(std::move(name), channels, sampleRate, std::move(f));
}

// Blends the two frames around the position: 2.25 gives three quarters of frame 2 and one quarter
// of frame 3. Past the last frame the neighbour counts as 0, so the end fades out over one frame.
// A channel above the clip's last reads the last one, which lets a mono clip feed both sides.
float AudioClip::SampleAt(double frame, int channel) const {
    int64_t n = frames();
    if (frame < 0 || n == 0) return 0.0f;
    int64_t i = static_cast<int64_t>(frame);
    if (i >= n) return 0.0f;
    float f = float(frame - double(i));
    size_t c = size_t(std::min(channel, channels_ - 1));
    float a = samples_[size_t(i) * size_t(channels_) + c];
    float b = i + 1 < n ? samples_[size_t(i + 1) * size_t(channels_) + c] : 0.0f;
    return a + (b - a) * f;
}

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

AudioClipPtr AudioClip::FromWav(std::string name, std::span<const uint8_t> bytes) {
    auto fail = [&](const char* why) -> AudioClipPtr {
        Log::Error("AudioClip '{}': not a playable WAVE file: {}", name, why);
        return nullptr;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("missing RIFF/WAVE header");
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        size_t size = U32(chunk + 4);
        size_t body = pos + 8;
        // The loop condition keeps body within the buffer, so this subtraction cannot wrap; adding
        // size to body instead could overflow where size_t is 32 bits.
        if (size > bytes.size() - body) {
            if (std::memcmp(chunk, "data", 4) != 0) return fail("a chunk runs past the end of the file");
            size = bytes.size() - body;  // a truncated data chunk keeps the frames it has
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("format chunk too short");
            format = U16(bytes.data() + body);
            channels = U16(bytes.data() + body + 2);
            rate = U32(bytes.data() + body + 4);
            bits = U16(bytes.data() + body + 14);
            // The extensible format keeps the real format code in the first two bytes of its
            // sub-format field, hence the need for 26 bytes.
            if (format == 0xFFFE && size >= 26) format = U16(bytes.data() + body + 24);  // extensible: sub-format
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Only the position is noted here; conversion waits until the walk ends, so the format
            // chunk may come before or after the data.
            data = bytes.data() + body;
            dataSize = size;
        }
        // Chunks are padded to an even length: a 5-byte body advances by 6.
        pos = body + size + (size & 1);
    }
    if (channels == 0) return fail("no format chunk");
    if (!data) return fail("no data chunk");
    bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) return fail("only integer PCM (8/16/24/32 bit) and 32-bit float are read");
    if (channels != 1 && channels != 2) return fail("only mono and stereo are played");
    size_t width = size_t(bits / 8);
    size_t count = dataSize / width;
    // Drops a partial frame: 11 bytes of 16-bit stereo hold 5 whole samples, cut to 4, or 2
    // frames.
    count -= count % size_t(channels);
    std::vector<float> s(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * width;
        if (flt) {
            uint32_t u = U32(p);
            float f;
            std::memcpy(&f, &u, 4);
            s[i] = f;
        } else if (bits == 8) {
            // 8-bit WAVE samples are unsigned with silence at 128, so 0 becomes -1 and 192 becomes
            // 0.5.
            s[i] = (float(p[0]) - 128.0f) / 128.0f;
        } else if (bits == 16) {
            s[i] = float(int16_t(U16(p))) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes go to the top of the word so that the shift back down extends the
            // sign: FF FF FF becomes -1, not 16777215.
            int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            s[i] = float(v) / 8388608.0f;
        } else {
            s[i] = float(double(int32_t(U32(p))) / 2147483648.0);
        }
    }
    // A rate too large for int turns negative here and fails Create's range check.
    return Create(std::move(name), channels, int(rate), std::move(s));
}

}  // namespace ft
