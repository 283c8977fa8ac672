// AudioBackend.h -- what the AudioSystem drives: produce or consume mixed samples (internal).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ft {

class AudioSystem;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    // Called once per frame; `framesDue` output frames of game time passed since the last call.
    virtual void Pump(AudioSystem& system, int64_t framesDue) = 0;
    // Loopback only: samples that came out of the device path.
    virtual void TakeRendered(std::vector<float>& /*out*/) {}
};

// Opens the named (empty: default) device (`loopback`: an OpenAL loopback device rendering on demand). Null,
// with `error` set, when OpenAL cannot provide it.
std::unique_ptr<AudioBackend> OpenOpenALBackend(int sampleRate, float latencySeconds, bool loopback,
                                                const std::string& deviceName, std::string& error);

}  // namespace ft
