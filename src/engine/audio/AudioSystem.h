// AudioSystem.h -- the subsystem that mixes every playing source into the output: a sound device
// (OpenAL Soft), or a silent or capturing backend that consumes exactly the game time's worth of
// samples each frame.
//
// Add it once per context: `ctx.AddSubsystem<AudioSystem>()` picks the device and falls back to
// the silent backend with one log line when there is none. With the Auto setting the environment
// may choose: FIRETEAM_AUDIO=silent, =capture, or =device (an error line when it cannot open).
// Extra contexts in one process (bots, test clients) should ask for Silent. Sources and
// listeners find the subsystem themselves.
//
// Mixing runs on the main thread in PostLateUpdate, after the camera (and so the listener) has
// moved. A device is kept `latencySeconds` ahead; a frame longer than that underruns (a gap, no
// harm).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Context.h"

namespace ft {

class AudioSource;
class AudioListener;
class AudioBackend;
class AudioClip;

enum class AudioBackendKind : uint8_t {
    Auto,      // the device, else silent
    Device,    // the default sound device; silent (with an error) when it cannot be opened
    Silent,    // nothing is produced; playback still advances with game time
    Capture,   // the mix is appended to captured(): for tests and offline rendering
    Loopback,  // the device path through an OpenAL loopback device, rendered into captured()
};

struct AudioSettings {
    AudioSettings(AudioBackendKind kind = AudioBackendKind::Auto, int rate = 48000) : backend(kind), sampleRate(rate) {}
    AudioBackendKind backend = AudioBackendKind::Auto;
    int sampleRate = 48000;
    float latencySeconds = 0.08f;
    std::string deviceName;  // empty: the system's default device
    double captureLimitSeconds = 120.0;  // older captured samples are dropped beyond this
};

class AudioSystem final : public Subsystem {
public:
    explicit AudioSystem(AudioSettings settings = {});
    ~AudioSystem() override;

    void PostLateUpdate() override;
    int order() const override { return 200; }

    // The mixer sources route to; CreateDefault() unless replaced.
    const AudioMixerPtr& mixer() const { return mixer_; }
    void SetMixer(AudioMixerPtr m);

    AudioBackendKind backend() const { return kind_; }
    const char* backendName() const;
    int sampleRate() const { return settings_.sampleRate; }

    // volume × volumeScale × group gain × distance attenuation from the active listener.
    [[nodiscard]] float EffectiveGain(const AudioSource& source, float volumeScale = 1.0f) const;
    [[nodiscard]] AudioListener* activeListener() const;
    // The loudness arithmetic, for a given group gain and listening position.
    [[nodiscard]] static float GainFor(const AudioSource& source, float volumeScale, float groupGain, const Vector3& ear);

    // Capture and Loopback: interleaved stereo float samples mixed so far.
    const std::vector<float>& captured() const { return captured_; }
    void ClearCaptured() { captured_.clear(); }
    // Mixes `frames` frames now, whatever the backend (tests; a device would hear a skip).
    void RenderOffline(int frames, std::vector<float>& outStereo);

    // Silence while the app is in the background: nothing is mixed and the time away is not
    // caught up afterwards (sounds resume where they were).
    void SetSuspended(bool suspended) { suspended_ = suspended; }
    bool suspended() const { return suspended_; }

    size_t voiceCount() const { return voices_.size(); }
    int64_t framesMixed() const { return framesMixed_; }

    // Used by sources, listeners and backends.
    bool Register(AudioSource* s);
    void Register(AudioListener* l);
    // Mixes `frames` stereo frames into `out` (overwritten); null only advances the voices.
    void MixBlock(float* out, int frames);

private:
    struct Voice {
        Ref<AudioSource> source;
        AudioSource* raw = nullptr;
        uint64_t id = 0;
        std::shared_ptr<AudioClip> clip;
        bool main = false;
        float volumeScale = 1.0f;
        double cursor = 0;  // frames into the clip
        float gainL = -1, gainR = -1;  // last block's gains; -1: not mixed yet
    };
    void CollectVoices();
    bool VoiceAlive(const Voice& v) const;
    void ListenerPose(Vector3& position, Vector3& right) const;
    void AppendCapture(const float* data, size_t samples);

    AudioSettings settings_;
    AudioBackendKind kind_ = AudioBackendKind::Silent;
    std::unique_ptr<AudioBackend> backend_;
    AudioMixerPtr mixer_;
    std::vector<Ref<AudioSource>> sources_;
    std::vector<Ref<AudioListener>> listeners_;
    std::vector<Voice> voices_;
    std::vector<float> captured_;
    std::vector<float> scratch_;
    int64_t baseUs_ = -1;      // game time of frame 0 of the output
    int64_t framesMixed_ = 0;  // output frames produced (or skipped) so far
    int64_t dueSoFar_ = 0;     // output frames that game time has asked for so far
    bool warnedListeners_ = false;
    bool suspended_ = false;
    bool warnedNoListener_ = false;
};

}  // namespace ft
